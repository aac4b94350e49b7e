#include "basics/xmlcheck.h"

#include <QTextCodec>
#include <cstring>

namespace {

class Scanner
{
public:
    explicit Scanner(const QByteArray& data) : p(data.constData()), end(data.constData() + data.size()) {}

    XmlCheck::Outcome run(int maxDepth)
    {
        XmlCheck::Outcome outcome;
        int depth = 0;
        while (advanceTo('<')) {
            if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>");
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!")) {
                outcome.result = XmlCheck::HasDoctype;
                outcome.line = line;
                return outcome;
            } else if (startsWith("</")) {
                skipTag();
                --depth;
            } else if (!skipTag()) {
                // "<name .../>": no level of its own.
            } else if (++depth > maxDepth) {
                outcome.result = XmlCheck::TooDeep;
                outcome.line = line;
                return outcome;
            }
        }
        return outcome;
    }

private:
    bool startsWith(const char* text) const
    {
        const size_t n = std::strlen(text);
        return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
    }

    void step()
    {
        if (*p == '\n')
            ++line;
        ++p;
    }

    // Stops on `c` (true) or at the end (false).
    bool advanceTo(char c)
    {
        while (p < end && *p != c)
            step();
        return p < end;
    }

    void skipPast(const char* text)
    {
        while (p < end && !startsWith(text))
            step();
        for (size_t i = std::strlen(text); i > 0 && p < end; --i)
            step();
    }

    // Past the '>' of a tag, quoted attribute values skipped whole; true
    // when the tag opens an element (does not end in "/>").
    bool skipTag()
    {
        char previous = 0;
        step();
        while (p < end && *p != '>') {
            if (*p == '"' || *p == '\'') {
                const char quote = *p;
                step();
                advanceTo(quote);
            }
            if (p < end) {
                previous = *p;
                step();
            }
        }
        if (p < end)
            step();
        return previous != '/';
    }

    const char* p;
    const char* const end;
    int line = 1;
};

} // namespace

XmlCheck::Outcome XmlCheck::scan(const QByteArray& data, int maxDepth)
{
    // A text with a UTF-16 or UTF-32 byte-order mark is looked at in UTF-8,
    // so that its markup bytes are found.
    QTextCodec* codec = QTextCodec::codecForUtfText(data, nullptr);
    if (codec && codec->mibEnum() != 106)
        return Scanner(codec->toUnicode(data).toUtf8()).run(maxDepth);
    return Scanner(data).run(maxDepth);
}
