#pragma once

#include <QByteArray>

class QDomDocument;

// XML text followed by "<!--", the lower-case MD5 digest of that text and
// "-->\n". Detects damage only: anyone editing the text can recompute it.
namespace Md5Xml {

// The document serialised with an indentation of 1, plus its checksum.
QByteArray create(const QDomDocument& doc);

// Checks the trailing checksum and parses `data` into `doc`; false (with a
// warning, except for data of 40 bytes or less) when either fails.
bool verify(const QByteArray& data, QDomDocument& doc);

} // namespace Md5Xml
