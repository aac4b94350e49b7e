#include "treefixture.h"

#include <QFile>
#include <QtTest>

#include "basics/bxmlbuilder.h"
#include "basics/bxmltree.h"

namespace {
QString privateTemplate()
{
    const QString base = qEnvironmentVariable("BREVANTO_DATA_DIR");
    // QTemporaryDir replaces the X's with random characters, so test programs running at once do
    // not share files.
    return base.isEmpty() ? QString() : base + QStringLiteral("/fixture-XXXXXX");
}

void appendChildren(QDomDocument& doc, QDomElement& parent, const Tag* first)
{
    for (const Tag* tag = first; tag; tag = tag->getNext()) {
        QDomElement element = doc.createElement(QString::fromLatin1(tag->getName()));
        for (const TagAttribute* a = tag->getAttr(); a; a = a->getNext())
            element.setAttribute(QString::fromLatin1(a->getName()), QString::fromUtf8(a->getValue()));
        // Tags with empty text get no text node.
        if (*tag->getText())
            element.appendChild(doc.createTextNode(QString::fromUtf8(tag->getText())));
        appendChildren(doc, element, tag->getSubTag());
        parent.appendChild(element);
    }
}
} // namespace

TreeFixture::TreeFixture() : dir(privateTemplate()) {}

QString TreeFixture::build(const QString& xmlFile, const QString& name)
{
    BxmlBuilder builder(xmlFile);
    if (!builder.buffer())
        return QString();
    return write(name, builder.bytes());
}

QString TreeFixture::write(const QString& name, const QByteArray& bytes)
{
    QFile out(dir.filePath(name));
    // A short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return QString();
    return out.fileName();
}

QByteArray TreeFixture::readFile(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QDomDocument TreeFixture::toDocument(const Tag* root)
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QString::fromLatin1(root->getName()));
    for (const TagAttribute* a = root->getAttr(); a; a = a->getNext())
        element.setAttribute(QString::fromLatin1(a->getName()), QString::fromUtf8(a->getValue()));
    appendChildren(doc, element, root->getSubTag());
    doc.appendChild(element);
    return doc;
}
