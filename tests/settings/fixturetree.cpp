#include "fixturetree.h"

#include <QDomDocument>
#include <QFile>

#include "basics/bxmlbuilder.h"

FixtureTree::FixtureTree(const QString& xml)
{
    QDomDocument doc;
    if (!dir.isValid() || !doc.setContent(xml))
        return;
    BxmlBuilder builder(doc);
    if (!builder.buffer())
        return;
    file = dir.filePath(QStringLiteral("fixture.bxml"));
    QFile out(file);
    valid = out.open(QIODevice::WriteOnly) && out.write(builder.bytes()) == builder.size();
}
