// Converts the XML form of a resource tree into the binary tree format.
#include <QCoreApplication>
#include <QSaveFile>
#include <iostream>

#include "basics/bxmlbuilder.h"
#include "basics/bxmltree.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as an argument, so two file names make three. Wrong usage exits with
    // 2, later failures with 1.
    if (args.size() != 3) {
        std::cerr << "usage: bxmlc input.xml output.bxml" << std::endl;
        return 2;
    }
    const QString input = args.at(1);
    const QString output = args.at(2);

    BxmlBuilder builder(input);
    if (!builder.buffer()) {
        std::cerr << "\nbxmlc: no tree built from '" << input.toLocal8Bit().constData() << "'" << std::endl;
        return 1;
    }
    unsigned bad = 0;
    // The check runs before the output is opened, so an inconsistent tree leaves an existing
    // output file untouched.
    if (!bxml::checkTree(reinterpret_cast<const unsigned char*>(builder.buffer()), unsigned(builder.size()), &bad)) {
        std::cerr << "bxmlc: built tree of '" << input.toLocal8Bit().constData() << "' is inconsistent at offset "
                  << bad << std::endl;
        return 1;
    }
    QSaveFile out(output);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). The || chain
    // stops at the first failure, including a short write, and the old output then stays in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(builder.buffer(), builder.size()) != builder.size()
        || !out.commit()) {
        std::cerr << "bxmlc: cannot write '" << output.toLocal8Bit().constData()
                  << "': " << out.errorString().toLocal8Bit().constData() << std::endl;
        return 1;
    }
    return 0;
}
