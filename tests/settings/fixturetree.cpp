/*
 * Turns XML into a temporary tree file and stays invalid on failure.
 */
#include "fixturetree.h"

#include "treefile.h"

FixtureTree::FixtureTree(const QString& xml)
{
    if (!dir.isValid())
        return;
    file = dir.filePath(QStringLiteral("fixture.bxml"));
    valid = writeTreeFile(xml, file);
}
