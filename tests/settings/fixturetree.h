#pragma once

#include <QString>
#include <QTemporaryDir>

// Builds the XML form of a basics tree into a BXML file inside a private
// temporary directory; the file lives as long as the object.
class FixtureTree
{
public:
    explicit FixtureTree(const QString& xml);
    const QString& path() const { return file; }
    bool isValid() const { return valid; }

private:
    QTemporaryDir dir;
    QString file;
    bool valid = false;
};
