#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QTemporaryDir>

class Tag;

// Builds fixture trees from XML into a private temporary directory and
// turns trees back into DOM documents for round trips.
class TreeFixture
{
public:
    TreeFixture();

    // Builds `xmlFile` into <dir>/<name>; returns the tree file's path.
    QString build(const QString& xmlFile, const QString& name);
    // Writes raw bytes as <dir>/<name>; returns the path.
    QString write(const QString& name, const QByteArray& bytes);
    QString path(const QString& name) const { return dir.filePath(name); }

    static QByteArray readFile(const QString& path);
    // The XML form of a tree: attributes in stored order, "txt" texts.
    static QDomDocument toDocument(const Tag* root);

private:
    QTemporaryDir dir;
};
