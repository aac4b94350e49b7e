/*
 * Builds the settings from the basics tree, owns them until it is destroyed, and moves their
 * values to and from a checksummed XML file. Loading runs from readXML(), which reads and verifies
 * the bytes, to setXML(), which hands each element to its setting; an import passes checkXML()
 * first. Saving runs the other way, from getXML() through Md5Xml to SafeFile. The constructor
 * fixes the order: settings are built, then loaded if asked, then the language is applied.
 * global::io must exist before that.
 */
#include "settings/settingmanager.h"

#include <QDir>
#include <QFile>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/logentry.h"
#include "basics/md5xml.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "device/iomanager.h"

namespace global {
SettingManager* settingManager = nullptr;
}

namespace {

// Null when global::io is not an IoManager; callers then do without a data directory, a version or
// status messages.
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
    // Set before the settings are built and loaded, as SettingLimits reaches them through this
    // pointer.
    global::settingManager = this;
    CHECK_CALL(!readFromBasics());
    if (load) {
        const bool loadSuccess = loadSettingsFile();
        if (loadSuccess) {
            const IoManager* io = ioManager();
            const Setting* serial = getSetting(PATH::settings_serialDevice, true);
            // A serialDevice of 0 is reported as an unconfigured device even though the file
            // loaded, except in simulation.
            if (io && !io->isSimulation && serial && serial->get() == 0)
                reportUnconfiguredDevice();
        } else {
            CHECK_CALL(!loadSuccess);
            reportUnconfiguredDevice();
        }
        const IoManager* io = ioManager();
        // Removed whether or not the XML file loaded; this class never reads it.
        if (io)
            QFile::remove(io->dataDirectory() + QDir::separator() + QStringLiteral("brSettings.bin"));
    }
    // Connected only after loading, so a language change made by the file does not reach the slot;
    // the direct call below applies the resulting language, default or loaded.
    ASSERT(connect(getSetting(PATH::settings_language), SIGNAL(changed(const BasicSetting&, int)),
                   this, SLOT(languageChanged())));
    languageChanged();
}

SettingManager::~SettingManager()
{
    ASSERT(global::settingManager == this);
    // The global pointer is cleared first, so no lookup through it can return a setting that is
    // being deleted.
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
        // Replacing a setting deletes the earlier object, so pointers kept to it become invalid if
        // this runs again.
        Setting* setting = new Setting(gid);
        // A later tag with the same lid takes the earlier one's place.
        Setting*& slot = settings[gid];
        delete slot;
        slot = setting;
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
    const QString path = defaultPath();
    const LoadOutcome outcome = readXML(path, false);
    // A missing file leaves nothing to keep. NotApplied is set aside as damaged too, although
    // setXML() may have applied its good elements by then.
    if (outcome != Loaded && outcome != Missing)
        setAside(path, outcome == NotRegular ? "is not a regular file" : "is damaged");
    return outcome == Loaded;
}

bool SettingManager::loadXML(QString path, bool checkVersion)
{
    if (path.isNull())
        path = defaultPath();
    return readXML(path, checkVersion) == Loaded;
}

// Keeps the ways a load can fail apart, so that loadSettingsFile() can decide what to set aside;
// loadXML() reduces them to true or false. No setting changes before the checksum is verified.
SettingManager::LoadOutcome SettingManager::readXML(const QString& path, bool checkVersion)
{
    const QByteArray name = path.toUtf8();
    LOG(2, "Load '%s'", name.constData());
    QByteArray data;
    QString error;
    switch (SafeFile::read(path, MaxFileSize, data, &error)) {
    case SafeFile::Read:
        break;
    case SafeFile::NotFound:
        LOG(3, "error: failed to open file '%s' errorstring: %s", name.constData(), error.toUtf8().constData());
        return Missing;
    case SafeFile::NotRegular:
        LOG(3, "error: '%s' is not a regular file", name.constData());
        return NotRegular;
    case SafeFile::TooLarge:
        LOG(3, "error: '%s' is larger than %lld bytes", name.constData(), static_cast<long long>(MaxFileSize));
        return Damaged;
    case SafeFile::Unreadable:
        LOG(3, "error: failed to open file '%s' errorstring: %s", name.constData(), error.toUtf8().constData());
        return Damaged;
    }
    QDomDocument doc;
    if (!Md5Xml::verify(data, doc))
        return Damaged;
    // Cleared as soon as the checksum holds, so an import then refused for its version or a bad
    // value clears it as well.
    defaultSettings = false;
    // An imported configuration is taken whole or not at all.
    if (checkVersion && !checkXML(doc, true))
        return NotApplied;
    return setXML(doc, checkVersion) ? Loaded : NotApplied;
}

// A failed move is only logged, and the callers carry on either way.
void SettingManager::setAside(const QString& path, const char* why) const
{
    QString error;
    const QString kept = SafeFile::setAside(path, &error);
    if (kept.isNull())
        LOG(3, "settings file '%s' %s and could not be kept aside: %s", path.toUtf8().constData(), why,
            error.toUtf8().constData());
    else
        LOG(3, "settings file '%s' %s: kept as '%s'", path.toUtf8().constData(), why, kept.toUtf8().constData());
}

bool SettingManager::saveXML(QString path, bool skipLocal) const
{
    // Resolved first, so that a null path also gets the check of the default place below; a path
    // elsewhere skips that check.
    if (path.isNull())
        path = defaultPath();
    // A link, device or FIFO in the place of the settings file is never
    // written through; it is moved aside and a plain file takes its place.
    if (path == defaultPath() && SafeFile::kindOf(path) == SafeFile::Other)
        setAside(path, "is not a regular file");
    const QByteArray text = Md5Xml::create(getXML(skipLocal));
    QString error;
    if (!SafeFile::write(path, text, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        LOG(3, "failed to save to file '%s': %s", path.toUtf8().constData(), error.toUtf8().constData());
        return false;
    }
    return true;
}

QDomDocument SettingManager::getXML(bool skipLocal) const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("settings"));
    root.setAttribute(QStringLiteral("version"), softwareVersion());
    doc.appendChild(root);
    // The map is sorted by gid, so the order of elements in the file does not depend on the order
    // of the tags.
    for (const auto& entry : settings) {
        const Setting* setting = entry.second;
        if (!setting->isPersistent())
            continue;
        if (skipLocal && setting->isLocal())
            continue;
        QDomElement e = doc.createElement(QStringLiteral("setting"));
        setting->getData(e);
        root.appendChild(e);
    }
    return doc;
}

bool SettingManager::checkRoot(const QDomElement& root, bool checkVersion) const
{
    if (root.tagName() != QLatin1String("settings")) {
        LOG(3, "error: root element name is '%s' which is not 'settings'",
            root.tagName().toUtf8().constData());
        return false;
    }
    if (checkVersion) {
        const QString found = root.attribute(QStringLiteral("version"));
        const QString expected = softwareVersion();
        // Versions must match exactly as text; there is no notion of a compatible one.
        if (found != expected) {
            LOG(1, "version mismatch: got '%s', expected '%s'", found.toUtf8().constData(),
                expected.toUtf8().constData());
            return false;
        }
    }
    return true;
}

// Null means skip, not failure: a file naming settings that are gone or no longer persistent still
// loads. checkXML() passes false for report, so an element is not logged twice when setXML()
// follows.
Setting* SettingManager::settingFor(const QDomElement& e, bool report) const
{
    const QByteArray gid = e.attribute(QStringLiteral("gid")).toUtf8();
    Setting* setting = getSetting(BasicsPath(gid), false);
    if (!setting) {
        if (report)
            LOG(3, "setting '%s' no longer exists", gid.constData());
        return nullptr;
    }
    if (!setting->isPersistent()) {
        if (report)
            LOG(3, "Setting '%s' is no longer persistent", gid.constData());
        return nullptr;
    }
    return setting;
}

bool SettingManager::checkXML(const QDomDocument& doc, bool checkVersion) const
{
    const QDomElement root = doc.documentElement();
    if (!checkRoot(root, checkVersion))
        return false;
    bool result = true;
    // This finds setting elements at any depth, not just children of the root; setXML() must use
    // the same search so that both see the same elements.
    const QDomNodeList elements = root.elementsByTagName(QStringLiteral("setting"));
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        if (!settingFor(e, false))
            continue;
        // The two attributes whose failure fails the element; the text is
        // not shown, it may be an access code.
        for (const char* attribute : {"value", "last_patient"}) {
            bool ok = false;
            // A missing attribute fails as well, as does a number beyond the range of int. Base 10
            // reads 010 as 10 and refuses 0x10. The loop goes on after a failure so that every bad
            // attribute is logged.
            e.attribute(QLatin1String(attribute)).toInt(&ok, 10);
            if (!ok) {
                LOG(3, "attribute '%s' of setting '%s' is not a number: nothing applied", attribute,
                    e.attribute(QStringLiteral("gid")).toUtf8().constData());
                result = false;
            }
        }
    }
    return result;
}

bool SettingManager::applyAllOrNothing(const QDomDocument& doc, bool checkVersion)
{
    // The check has to come first, since setXML() does not undo values it has already set.
    return checkXML(doc, checkVersion) && setXML(doc, checkVersion);
}

bool SettingManager::setXML(const QDomDocument& doc, bool checkVersion)
{
    const QDomElement root = doc.documentElement();
    if (!checkRoot(root, checkVersion))
        return false;
    bool result = true;
    const QDomNodeList elements = root.elementsByTagName(QStringLiteral("setting"));
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        Setting* setting = settingFor(e, true);
        // One bad element does not stop the rest, so a false result can still mean that some
        // values changed.
        if (setting && !setting->setData(e))
            result = false;
    }
    return result;
}

QString SettingManager::getLanguageCode(const BasicsPath& valuePath)
{
    const QString name = valuePath.name().toQString();
    // The name is split after two characters, so value tags must be named by a two-letter language
    // followed by its region.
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
