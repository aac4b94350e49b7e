/*
 * Resolves a shown text when it is read. Every read goes through update(), which does nothing for
 * a fixed text and otherwise fetches the key's text again once the store's generation differs from
 * the cached one. An argument is resolved through its own toQString(), so nested arguments follow
 * the language too.
 */
#include "basics/i18nstring.h"

#include "basics/basiciomanager.h"
#include "basics/basics.h"

namespace {

// Replaces every occurrence of the lowest-numbered place marker ("%1", else
// "%2", ... up to "%99") by `value`; a text without marker stays as it is.
QString substituteLowestMarker(const QString& text, const QString& value)
{
    // One above the largest two-digit marker, so it means "none found".
    int lowest = 100;
    const int n = text.size();
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != QLatin1Char('%') || !text[i + 1].isDigit())
            continue;
        int number = text[i + 1].digitValue();
        // Two digits are taken greedily: "%105" is marker 10 followed by a 5.
        if (i + 2 < n && text[i + 2].isDigit())
            number = number * 10 + text[i + 2].digitValue();
        // "%0" is no marker and stays in the text.
        if (number >= 1 && number < lowest)
            lowest = number;
    }
    if (lowest == 100)
        return text;
    QString result;
    result.reserve(n + value.size());
    for (int i = 0; i < n; ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < n && text[i + 1].isDigit()) {
            int number = text[i + 1].digitValue();
            int length = 2;
            if (i + 2 < n && text[i + 2].isDigit()) {
                number = number * 10 + text[i + 2].digitValue();
                length = 3;
            }
            if (number == lowest) {
                // The inserted value is not scanned again, so markers inside it survive: "%2 of
                // %10" with "%1" becomes "%1 of %10".
                result += value;
                i += length - 1;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace

I18nString::I18nString(const char* fixed) : text(QString::fromUtf8(fixed)) {}

I18nString::I18nString(const QString& fixed) : text(fixed) {}

I18nString::I18nString(const BasicsPath& path) : key(path) {}

I18nString::I18nString(const I18nString& other)
    : generation(other.generation),
      text(other.text),
      utf8(other.utf8),
      untranslated(other.untranslated),
      key(other.key),
      argument(other.argument ? new I18nString(*other.argument) : nullptr)
{
}

I18nString::I18nString(I18nString&& other) noexcept = default;
I18nString& I18nString::operator=(I18nString&& other) noexcept = default;
I18nString::~I18nString() = default;

I18nString& I18nString::operator=(const I18nString& other)
{
    if (this == &other)
        return *this;
    // Copy the chain first: `other` may live inside our own chain.
    std::unique_ptr<I18nString> chain(other.argument ? new I18nString(*other.argument) : nullptr);
    generation = other.generation;
    text = other.text;
    utf8 = other.utf8;
    untranslated = other.untranslated;
    key = other.key;
    // Comes last because it frees the old chain, which may hold `other`.
    argument = std::move(chain);
    return *this;
}

I18nString& I18nString::arg(const I18nString& value)
{
    // The copy is complete before the old argument is freed, so `value` may be part of it.
    argument.reset(new I18nString(value));
    generation = -1;
    return *this;
}

void I18nString::update() const
{
    if (key.isEmpty())
        return;
    BasicIoManager* io = global::io;
    if (!io || !io->hasBasics()) {
        LOG(3, "no resource store to resolve '%s'", key.c_str());
        // The generation stays unchanged, so the next read tries again.
        return;
    }
    Basics& store = io->basics();
    const int current = store.getGeneration();
    if (generation == current)
        return;

    untranslated = false;
    if (const char* translation = store.translate(key)) {
        text = QString::fromUtf8(translation);
    } else {
        // The added "text" entry is keyed by this very path: take what it
        // holds as stored instead of resolving it again.
        text = store.getTagAttribute(key, QStringLiteral("text")).value.text;
    }
    // Also reached when a translation exists but is empty.
    if (text.isEmpty()) {
        untranslated = true;
        text = QString::fromUtf8(store.getText(key));
    }
    if (argument)
        text = substituteLowestMarker(text, argument->toQString());
    generation = current;
}

QString I18nString::toQString() const
{
    update();
    // A fixed text keeps its original; its argument is filled in on read.
    if (key.isEmpty() && argument)
        return substituteLowestMarker(text, argument->toQString());
    return text;
}

const char* I18nString::c_str() const
{
    // Held in a member so that the returned pointer outlives this call.
    utf8 = toQString().toUtf8();
    return utf8.constData();
}
