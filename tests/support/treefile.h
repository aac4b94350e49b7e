#pragma once

#include <QString>

// Builds the XML form of a basics tree and writes the tree to `file`.
// False when the XML does not parse, the builder refuses it or the write fails.
bool writeTreeFile(const QString& xml, const QString& file);
