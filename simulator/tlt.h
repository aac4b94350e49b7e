#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <list>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"

// Text-length tests: every place on the device screens that draws
// translatable text declares itself as a TLT::Test record (texts, field
// size, pixel size, name, text flags), so that the tester can measure each
// text in every language against the space the screen gives it.
namespace TLT {

class Test
{
public:
    using MeasureFunction = std::function<QSize(const Test&, QFont)>;

    // One keyed text, resolved whenever it is used.
    Test(const BasicsPath& key, const QSize& size, int pixelSize, const QString& name, int flags,
         MeasureFunction measureFunction = MeasureFunction());
    // A string literal names a key, as above.
    Test(const char* key, const QSize& size, int pixelSize, const QString& name, int flags,
         MeasureFunction measureFunction = MeasureFunction());
    // One text as given (keyed or fixed, with its argument).
    Test(const I18nString& text, const QSize& size, int pixelSize, const QString& name, int flags,
         MeasureFunction measureFunction = MeasureFunction());
    Test(const Test&) = default;
    Test& operator=(const Test&) = default;
    // A value type: never deleted through a base pointer.
    ~Test() = default;

    // The texts in the active language, joined with `separator`.
    QString text(const QString& separator) const;
    // Keys of keyed texts; fixed texts as "\"...\"" with line feeds as "\n".
    QString keys(const QString& separator) const;
    // Size the texts take when drawn into the field: the stored function when
    // set (given `font` unchanged), else the painter's bounding rectangle of
    // text(" ") in `font` at pixelSize with flags.
    virtual QSize measure(QFont font) const;
    // Like text(), keyed texts in the basics tree's own (untranslated) text.
    QString untranslatedText(const QString& separator) const;
    // False as soon as one keyed text has no translation in the active language.
    bool isTranslated() const;

    QList<I18nString> texts;
    QSize size;
    QFont font;
    int pixelSize;
    QString name;
    int flags;
    MeasureFunction measureFunction;
};

using Tests = std::list<Test>;

// Measures text(" ") as HTML laid out in the field (word wrap, left and
// vertically centred) in `font` as given; for fields that show rich text.
QSize measureRichText(const Test& test, QFont font);

// For one-line texts whose line box is a little taller than their field:
// the width as measure() finds it, the height as the glyphs drawn into the
// field with the record's flags need it. That is the field's height while
// every glyph stays inside, else the field's height plus what pokes out at
// the top and bottom.
QSize measureDrawnHeight(const Test& test, QFont font);

// The record's texts resolved in the language `code` instead of the active
// one, then measured as the record says; for screens that are always shown
// in that language.
Test::MeasureFunction measureIn(const QString& code);

} // namespace TLT
