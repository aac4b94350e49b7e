// The simulator program: the main window with the device skin.

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "simulator/deviceroot.h"
#include "simulator/mainwindow.h"
#include "simulator/usage.h"
#include "widgets/resource.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(simulatorUsage(), stdout);
            return 0;
        }
    int rc = 0;
    {
        QApplication app(argc, argv);
        initShellResources();
        MainWindow window;
        initShellResources();
        window.show();
        rc = app.exec();
        Resource::release();
    }
    return rc;
}
