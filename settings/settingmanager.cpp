#include "settings/settingmanager.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/logentry.h"
#include "basics/md5xml.h"
#include "basics/paths.h"
#include "device/iomanager.h"

namespace global {
SettingManager* settingManager = nullptr;
}

namespace {

IoManager* ioManager()
{
    return dynamic_cast<IoManager*>(global::io);
}

QString softwareVersion()
{
    const IoManager* io = ioManager();
    return io ? io->softwareVersion : QString();
}

} // namespace

SettingManager::SettingManager(bool load) : QObject(nullptr)
{
    ASSERT(global::settingManager == 0);
    global::settingManager = this;
    CHECK_CALL(!readFromBasics());
    if (load) {
        const bool loadSuccess = loadSettingsFile();
        if (loadSuccess) {
            const IoManager* io = ioManager();
            const Setting* serial = getSetting(PATH::settings_serialDevice, true);
            if (io && !io->isSimulation && serial && serial->get() == 0)
                reportUnconfiguredDevice();
        } else {
            CHECK_CALL(!loadSuccess);
            reportUnconfiguredDevice();
        }
        const IoManager* io = ioManager();
        if (io)
            QFile::remove(io->dataDirectory() + QDir::separator() + QStringLiteral("brSettings.bin"));
    }
    ASSERT(connect(getSetting(PATH::settings_language), SIGNAL(changed(const BasicSetting&, int)),
                   this, SLOT(languageChanged())));
    languageChanged();
}

SettingManager::~SettingManager()
{
    ASSERT(global::settingManager == this);
    global::settingManager = nullptr;
    for (auto& entry : settings)
        delete entry.second;
    settings.clear();
}

Setting* SettingManager::getSetting(const BasicsPath& gid, bool mustExist) const
{
    const auto it = settings.find(gid);
    if (it != settings.end())
        return it->second;
    if (mustExist)
        FATAL("no Setting with gid '%s' exists.", gid.c_str());
    return nullptr;
}

bool SettingManager::readFromBasics()
{
    NameValueList list;
    bool result = global::io->basics().getTagList(PATH::settings, list, "setting");
    if (!result)
        LOG(3, "failed to find settings.");
    for (const NameValue& entry : list) {
        const BasicsPath gid = BasicsPath(PATH::settings) + BasicsPath(entry.name);
        // Two tags with one lid would share one definition and one file
        // element: a data error, refused.
        if (settings.count(gid)) {
            LOG(3, "duplicate setting '%s' refused", gid.c_str());
            result = false;
            continue;
        }
        Setting* setting = new Setting(gid);
        settings[gid] = setting;
        ASSERT(connect(setting, SIGNAL(changed(const BasicSetting&, int)), this,
                       SIGNAL(settingChanged(const BasicSetting&, int))));
    }
    return result;
}

QString SettingManager::defaultPath() const
{
    const IoManager* io = ioManager();
    return (io ? io->dataDirectory() : QString()) + fileName;
}

bool SettingManager::loadSettingsFile()
{
    return loadXML(QString(), false);
}

bool SettingManager::loadXML(QString path, bool checkVersion)
{
    if (path.isNull())
        path = defaultPath();
    const QByteArray name = path.toUtf8();
    LOG(2, "Load '%s'", name.constData());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG(3, "error: failed to open file '%s' errorstring: %s", name.constData(),
            file.errorString().toUtf8().constData());
        return false;
    }
    const QByteArray data = file.readAll();
    QDomDocument doc;
    if (!Md5Xml::verify(data, doc))
        return false;
    defaultSettings = false;
    return setXML(doc, checkVersion);
}

bool SettingManager::saveXML(QString path, bool skipLocal) const
{
    if (path.isNull())
        path = defaultPath();
    const QByteArray text = Md5Xml::create(getXML(skipLocal));
    QSaveFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(ownerOnly);
        ok = file.write(text) == text.size() && file.commit();
        if (ok)
            ok = QFile::setPermissions(path, ownerOnly);
    }
    if (!ok) {
        file.cancelWriting();
        LOG(3, "failed to save to file '%s'", path.toUtf8().constData());
    }
    return ok;
}

QDomDocument SettingManager::getXML(bool skipLocal) const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("settings"));
    root.setAttribute(QStringLiteral("version"), softwareVersion());
    doc.appendChild(root);
    for (const auto& entry : settings) {
        const Setting* setting = entry.second;
        if (!setting->isPersistent())
            continue;
        if (skipLocal && (setting->isLocal() || setting->isSecret()))
            continue;
        QDomElement e = doc.createElement(QStringLiteral("setting"));
        setting->getData(e);
        root.appendChild(e);
    }
    return doc;
}

bool SettingManager::setXML(const QDomDocument& doc, bool checkVersion)
{
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("settings")) {
        LOG(3, "error: root element name is '%s' which is not 'settings'",
            root.tagName().toUtf8().constData());
        return false;
    }
    if (checkVersion) {
        const QString found = root.attribute(QStringLiteral("version"));
        const QString expected = softwareVersion();
        if (found != expected) {
            LOG(1, "version mismatch: got '%s', expected '%s'", found.toUtf8().constData(),
                expected.toUtf8().constData());
            return false;
        }
    }
    bool result = true;
    const QDomNodeList elements = root.elementsByTagName(QStringLiteral("setting"));
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        const QByteArray gid = e.attribute(QStringLiteral("gid")).toUtf8();
        Setting* setting = getSetting(BasicsPath(gid), false);
        if (!setting) {
            LOG(3, "setting '%s' no longer exists", gid.constData());
            continue;
        }
        if (!setting->isPersistent()) {
            LOG(3, "Setting '%s' is no longer persistent", gid.constData());
            continue;
        }
        // An imported configuration comes from outside media: it carries
        // neither the device's own values nor its access codes.
        if (checkVersion && (setting->isLocal() || setting->isSecret())) {
            LOG(2, "setting '%s' is not taken from an imported configuration", gid.constData());
            continue;
        }
        if (!setting->setData(e))
            result = false;
    }
    return result;
}

QString SettingManager::getLanguageCode(const BasicsPath& valuePath)
{
    const QString name = valuePath.name().toQString();
    return name.left(2) + QLatin1Char('-') + name.mid(2);
}

void SettingManager::languageChanged() const
{
    const Setting* language = getSetting(PATH::settings_language, true);
    if (!language)
        return;
    const SValue::VAttr& attributes = language->getValueDomain().getAttributes(language->get());
    const QString code = getLanguageCode(attributes.path);
    if (!global::io->basics().setActiveLanguage(code))
        FATAL("failed to set language to '%s' / '%s'", code.toUtf8().constData(),
              attributes.text.c_str());
}

void SettingManager::reportUnconfiguredDevice() const
{
    IoManager* io = ioManager();
    if (io)
        io->reportStatusMessage(LogEntry_Service(LogEntry_Service::UNCONFIGURED_DEVICE, std::string()));
}
