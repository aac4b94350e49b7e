#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "basics/basicspath.h"

// A text the device shows: either fixed, or the text of a basics path key
// resolved in the active language when it is read and cached until the
// store's language generation moves on. It may own one argument that is
// substituted for its lowest place marker ("%1"). Copies are deep.
class I18nString
{
public:
    I18nString(const char* text = nullptr);
    I18nString(const QString& text);
    I18nString(const BasicsPath& key);
    I18nString(const I18nString& other);
    I18nString(I18nString&& other) noexcept;
    I18nString& operator=(const I18nString& other);
    I18nString& operator=(I18nString&& other) noexcept;
    ~I18nString();

    // Replaces the argument by a deep copy of `argument`; the text resolves
    // again on its next read.
    I18nString& arg(const I18nString& argument);

    // Brings the cached text up to date with the store's language.
    void update() const;
    QString toQString() const;
    // UTF-8 bytes, valid until the next c_str(), assignment or destruction.
    const char* c_str() const;

    const BasicsPath& getKey() const { return key; }
    bool isTranslatable() const { return !key.isEmpty(); }
    // True when the last resolution fell back to the base text.
    bool isUntranslated() const { update(); return untranslated; }
    const I18nString* getArgument() const { return argument.get(); }

private:
    mutable int generation = -1;
    mutable QString text;
    mutable QByteArray utf8;
    mutable bool untranslated = false;
    BasicsPath key;
    std::unique_ptr<I18nString> argument;
};

Q_DECLARE_METATYPE(I18nString)
