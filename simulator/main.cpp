// The simulator program: the main window with the device skin.

#include <QApplication>

#include "simulator/deviceroot.h"
#include "simulator/mainwindow.h"
#include "widgets/resource.h"

int main(int argc, char** argv)
{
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
