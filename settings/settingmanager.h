#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <map>

#include "basics/basicspath.h"
#include "settings/setting.h"

class SettingManager;

namespace global {
// The one setting manager; null before it is built and after it is gone.
extern SettingManager* settingManager;
}

// Owner of every setting: builds them from the "settings" node of the basics
// tree, finds them by path key, re-emits their changes, reads and writes the
// settings file and keeps the store's language in step with
// "settings/language".
class SettingManager : public QObject
{
    Q_OBJECT
public:
    typedef std::map<BasicsPath, Setting*> Map;

    // With `load` the settings file of the data directory is read.
    explicit SettingManager(bool load);
    ~SettingManager() override;

    // Null for an unknown gid; with `mustExist` that is also a fatal error.
    Setting* getSetting(const BasicsPath& gid, bool mustExist = true) const;
    const Map& getSettings() const { return settings; }

    bool readFromBasics();

    // A null path means the data directory's settings file.
    // With `checkVersion` the file is an imported configuration: it must
    // carry this software's version and is applied whole or not at all.
    // Whatever settings a file holds, local ones included, are applied. Only
    // a regular file of at most MaxFileSize bytes is read.
    bool loadXML(QString path, bool checkVersion);
    // Written through a temporary file that replaces the old one only when
    // every byte reached it, mode 0600; false (and the old file kept) when
    // not. With `skipLocal` (an export) local settings are left out. Whatever stands in the place of the default file without
    // being a regular one is moved aside first.
    bool saveXML(QString path, bool skipLocal) const;
    // Applies what it can read; false when an element failed.
    bool setXML(const QDomDocument& doc, bool checkVersion);
    // True when setXML() would apply every element without a failure;
    // changes nothing.
    bool checkXML(const QDomDocument& doc, bool checkVersion) const;
    // setXML() after checkXML() passed: every value or none.
    bool applyAllOrNothing(const QDomDocument& doc, bool checkVersion);
    QDomDocument getXML(bool skipLocal) const;
    // The default file at start. Anything there that does not load (other
    // than a missing file) is kept aside under a ".damaged-<time>" name and
    // reported.
    bool loadSettingsFile();
    QString defaultPath() const;

    // The device's file is about 5 kB.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // "settings/language/ptBR" -> "pt-BR".
    static QString getLanguageCode(const BasicsPath& valuePath);

    // True until a settings file passed its checksum.
    bool defaultSettings = true;
    const QString fileName = QStringLiteral("/brSettings.xml");

signals:
    void settingChanged(const BasicSetting& setting, int oldValue);

private slots:
    void languageChanged() const;

private:
    enum LoadOutcome { Loaded, Missing, NotRegular, Damaged, NotApplied };

    void reportUnconfiguredDevice() const;
    LoadOutcome readXML(const QString& path, bool checkVersion);
    void setAside(const QString& path, const char* why) const;
    bool checkRoot(const QDomElement& root, bool checkVersion) const;
    Setting* settingFor(const QDomElement& e, bool report) const;

    Map settings;
};
