#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <map>

#include "basics/basicspath.h"
#include "basics/bxmltree.h"
#include "basics/i18nstring.h"

// One attribute or child of a tag: a name and a (fixed or translatable) value.
struct NameValue
{
    QString name;
    I18nString value;
};
typedef QList<NameValue> NameValueList;

// The resource store: the basics tree (texts, menus, setting definitions),
// the translation trees loaded on first use, the active language and the
// language generation that I18nString compares against.
class Basics : public QObject
{
    Q_OBJECT
public:
    typedef QList<BasicsPath> BasicsPathList;
    typedef std::map<QString, const Tag*> LanguageMap;

    Basics(const QString& bxmlFile, const QString& languagePrefix);
    ~Basics() override;

    // Reads a whole tree file (resource or file path) into one buffer after
    // checking its records; null on failure. Release with releaseBXML.
    const Tag* loadBXML(const QString& file) const;
    static void releaseBXML(const Tag* tree);

    const Tag* findEntry(const BasicsPath& path) const;
    bool getTagAttributes(const BasicsPath& path, NameValueList& list) const;
    NameValue getTagAttribute(const BasicsPath& path, const QString& name) const;
    bool getTagList(const BasicsPath& path, NameValueList& list, const char* name = nullptr) const;
    const char* getText(const BasicsPath& path) const;
    BasicsPathList getAllTranslatables() const;

    // The loaded (or now loaded) tree of a language, or languagesEnd().
    LanguageMap::const_iterator getLanguage(const QString& code) const;
    LanguageMap::const_iterator languagesEnd() const { return languages.end(); }
    bool setActiveLanguage(const QString& code);
    const QString& getActiveLanguage() const { return activeLanguage; }
    // Translation of `key` in `code`, or in the active language for a null
    // code; null when there is none.
    const char* translate(const BasicsPath& key, const QString& code = QString()) const;
    int getGeneration() const { return generation; }

    // "de-de" -> "de-DE"; anything that does not come out as xx-XX is
    // reported and returned unchanged.
    static QString reformatLocaleString(const QString& code);

public slots:
    // Loads a user's translation file, stores it under its language code and
    // makes that language active.
    void replaceTranslation(QString file);

signals:
    void languageChanged();

private:
    const Tag* repository = nullptr;
    mutable LanguageMap languages;
    QString languagePrefix;
    QString activeLanguage;
    int generation = 0;
};
