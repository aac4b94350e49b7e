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
    // carry this software's version, and access codes and local settings in
    // it are not applied.
    bool loadXML(QString path, bool checkVersion);
    // Written through a temporary file and an atomic rename, mode 0600. With
    // `skipLocal` (an export) local settings and access codes are left out.
    bool saveXML(QString path, bool skipLocal) const;
    bool setXML(const QDomDocument& doc, bool checkVersion);
    QDomDocument getXML(bool skipLocal) const;
    bool loadSettingsFile();
    QString defaultPath() const;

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
    void reportUnconfiguredDevice() const;

    Map settings;
};
