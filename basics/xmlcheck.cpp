#include "basics/xmlcheck.h"

#include <QBuffer>
#include <QDomDocument>
#include <QXmlInputSource>

namespace {

class Scanner
{
public:
    explicit Scanner(const QString& text) : p(text.constData()), end(text.constData() + text.size()) {}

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
    // `text` is ASCII.
    bool startsWith(const char* text) const
    {
        const QChar* q = p;
        for (; *text; ++text, ++q)
            if (q == end || q->unicode() != ushort(static_cast<unsigned char>(*text)))
                return false;
        return true;
    }

    void step()
    {
        if (*p == QLatin1Char('\n'))
            ++line;
        ++p;
    }

    // Stops on `c` (true) or at the end (false).
    bool advanceTo(char c)
    {
        while (p < end && *p != QLatin1Char(c))
            step();
        return p < end;
    }

    void skipPast(const char* text)
    {
        while (p < end && !startsWith(text))
            step();
        for (uint i = qstrlen(text); i > 0 && p < end; --i)
            step();
    }

    // Past the '>' of a tag, quoted attribute values skipped whole; true
    // when the tag opens an element (does not end in "/>").
    bool skipTag()
    {
        QChar previous;
        step();
        while (p < end && *p != QLatin1Char('>')) {
            if (*p == QLatin1Char('"') || *p == QLatin1Char('\'')) {
                const char quote = p->toLatin1();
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
        return previous != QLatin1Char('/');
    }

    const QChar* p;
    const QChar* const end;
    int line = 1;
};

} // namespace

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QString XmlCheck::decode(const QByteArray& data)
{
    // The input source of the DOM parser, read the way the parser reads it:
    // chunk after chunk until one decodes to nothing, which ends the
    // document for the parser as well.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QXmlInputSource source(&buffer);
    QString text = source.data();
    for (;;) {
        source.fetchData();
        const QString chunk = source.data();
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    return text;
}
QT_WARNING_POP

XmlCheck::Outcome XmlCheck::scan(const QString& text, int maxDepth)
{
    return Scanner(text).run(maxDepth);
}

XmlCheck::Outcome XmlCheck::parse(const QByteArray& data, QDomDocument& doc, int maxDepth)
{
    const QString text = decode(data);
    Outcome outcome = scan(text, maxDepth);
    if (outcome.result != Fine)
        return outcome;
    // The text, not the bytes: the parser must not decode again.
    int line = 0, column = 0;
    if (!doc.setContent(text, &outcome.error, &line, &column)) {
        outcome.result = Malformed;
        outcome.line = line;
        outcome.column = column;
    }
    return outcome;
}
