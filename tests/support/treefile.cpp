/*
 * Turns XML text into the builder's binary form and writes it out, stopping at the first step that
 * fails.
 */
#include "treefile.h"

#include <QDomDocument>
#include <QFile>

#include "basics/bxmlbuilder.h"

bool writeTreeFile(const QString& xml, const QString& file)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return false;
    BxmlBuilder builder(doc);
    if (!builder.buffer())
        return false;
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(builder.bytes()) == builder.size();
}
