/*
 * Lets a service client read and change the settings by name, one at a time or as a whole XML
 * document. Single values go through settingOf() and the setting's value domain; the document
 * commands go through the setting manager and the Md5Xml checksum. setallconfig is the one command
 * here that runs on after its first answer: run() empties the buffer, readInput() collects lines
 * as they arrive, and finish() verifies, applies and saves them in that order. setconfig and
 * setallconfig write the settings file, setfactorydefaults does not.
 */
#include "service/configcommands.h"

#include <QDomDocument>
#include <QIODevice>

#include "basics/log.h"
#include "basics/md5xml.h"
#include "device/iomanager.h"
#include "service/commandgroups.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"

namespace {

const char* const deviceIdName = "deviceId";
const char* const serialMainboardName = "serialMainboard";
const char* const savingFailed = "set but not saved: failed to write the settings file";

QByteArray utf8(const QString& text)
{
    // The array returned is a temporary, so a pointer from constData() holds only to the end of
    // the statement. Build the Reply in that same statement, as the callers here do.
    return text.toUtf8();
}

SettingManager* manager()
{
    // Can be null. settingOf() gives null in that case, so code that holds a Setting may use
    // manager() without a test of its own.
    return global::settingManager;
}

} // namespace

// ---- shared ------------------------------------------------------------------

namespace ConfigCommands {

Setting* settingOf(const QString& localName)
{
    if (!manager() || localName.isEmpty())
        return nullptr;
    return manager()->getSetting(BasicsPath("settings") + BasicsPath(localName), false);
}

QString configList()
{
    QString list;
    if (manager()) {
        for (const auto& entry : manager()->getSettings())
            list += QLatin1Char(' ') + entry.first.name().toQString();
    }
    // These two are no settings, so they are appended by hand, and they appear even when there is
    // no manager.
    list += QStringLiteral(" deviceId serialMainboard");
    return list;
}

QString valueName(const Setting& setting)
{
    return setting.getValueDomain().getAttributes(setting.get()).path.name().toQString();
}

} // namespace ConfigCommands

using ConfigCommands::settingOf;
using ConfigCommands::valueName;

// ---- getconfig -----------------------------------------------------------------

const ServiceCommand::Reply CmdGetConfig::run()
{
    const QString name = args.getString(0);
    IoManager* io = IoManager::instance();
    // The two identity names are answered before the settings are searched, and read as 0 without
    // an input/output layer. Serial number 42 goes out as "000000042", device id 42 as "0000002a".
    if (name == QLatin1String(deviceIdName))
        return Reply(*this, 0, "%08x", io ? unsigned(io->versions.deviceId) : 0u);
    if (name == QLatin1String(serialMainboardName))
        return Reply(*this, 0, "%09u", io ? unsigned(io->readSerialMainboard()) : 0u);

    const Setting* setting = settingOf(name);
    if (!setting)
        return Reply(*this, 3, "#invalid config variable");
    return Reply(*this, 0, "%d#[%s] %s", setting->get(), setting->getUnit().c_str(),
                 utf8(valueName(*setting)).constData());
}

// ---- setconfig -----------------------------------------------------------------

const ServiceCommand::Reply CmdSetConfig::setSerialMainboard()
{
    if (!args.isUInt(1))
        return Reply(*this, 3, "#failed to parse serial number [deprecated, please use writeserialmainboard, instead]");
    const unsigned serial = args.getUInt(1);
    if (serial == 0)
        return Reply(*this, 3, "#argument must be positive [deprecated, please use writeserialmainboard, instead]");
    IoManager* io = IoManager::instance();
    // The tests run left to right: the device id is generated only after the serial number has
    // been written, and an id of 0 counts as failure.
    if (!io || !io->writeSerialMainboard(serial) || io->generateDeviceId() == 0)
        return Reply(*this, 6,
                     "#failed to write serial number (already written?) [deprecated, please use "
                     "writeserialmainboard, instead]");
    return Reply(*this, 0, "#new serial number will be used after reboot [deprecated, please use writeserialmainboard, instead]");
}

const ServiceCommand::Reply CmdSetConfig::run()
{
    const QString name = args.getString(0);
    Setting* setting = settingOf(name);
    if (!setting) {
        // The serial number is handled here because no setting answers to its name; "deviceId" has
        // no such branch and is refused as invalid.
        if (name == QLatin1String(serialMainboardName))
            return setSerialMainboard();
        return Reply(*this, 3, "#invalid config variable [deprecated, please use writeserialmainboard, instead]");
    }

    // A word that parses as an integer is taken as a number, never as a value name; "0x10" stands
    // for 16. A number that fails the check is refused, and the setting keeps its old value.
    if (args.isInt(1)) {
        const int value = args.getInt(1);
        if (!setting->check(value, false))
            return Reply(*this, 3, "#value out of range");
        setting->set(value);
    } else {
        const QString word = args.getString(1);
        // A value name is looked up below its own setting, as in "settings/vt/word" for vt. The
        // domain is asked first, so a value that is itself called "default" wins over the keyword.
        const BasicsPath valuePath = BasicsPath("settings") + setting->getGid().name() + BasicsPath(word);
        if (setting->getValueDomain().hasValue(valuePath))
            setting->set(valuePath, Setting::CURRENT);
        else if (word == QLatin1String("default"))
            setting->set(setting->getDefault());
        else
            return Reply(*this, 3, "#value invalid");
    }
    // The value stays live either way; the answer says whether it will
    // survive a restart.
    if (!manager()->saveXML(QString(), false))
        return Reply(*this, 6, "#%s", savingFailed);
    return Reply(*this, 0, "#%d %s", setting->get(), utf8(valueName(*setting)).constData());
}

// ---- getallconfig --------------------------------------------------------------

const ServiceCommand::Reply CmdGetAllConfig::run()
{
    if (!manager())
        return Reply(*this, 6, "#no configuration");
    QByteArray text = Md5Xml::create(manager()->getXML(false));
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    // Blank lines are left out: an empty line would end the transfer early if the client sent the
    // text back through setallconfig.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        send(Reply(*this, 2, "%s", utf8(line).constData()));
    return Reply(*this, 0);
}

// ---- setallconfig --------------------------------------------------------------

const ServiceCommand::Reply CmdSetAllConfig::run()
{
    received.clear();
    if (!manager())
        return Reply(*this, 6, "#no configuration");
    return Reply(*this, 1, "#ready to receive lines, end with empty line");
}

bool CmdSetAllConfig::readInput()
{
    if (!device)
        return false;
    // Takes whole lines only; a partial one stays in the device until its line feed arrives. The
    // result is true once the command has given its final answer and false while more lines are
    // awaited.
    while (device->canReadLine()) {
        QByteArray raw = device->readLine();
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        // Both "\n" and "\r\n" endings go, so a line holding nothing else is the empty line that
        // ends the transfer.
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty()) {
            finish();
            return true;
        }
        const QString line = QString::fromUtf8(raw);
        send(Reply(*this, 2, "%s", utf8(line).constData()));
        received += line;
        received += QLatin1Char('\n');
        // Tested after the line has been echoed and appended: a text of exactly 4194304 characters
        // still passes, one more ends the command and drops everything.
        if (received.size() > MaxReceived) {
            received.clear();
            commandDone(Reply(*this, 3, "#received configuration is too large"));
            return true;
        }
    }
    return false;
}

bool CmdSetAllConfig::abort()
{
    received.clear();
    return true;
}

void CmdSetAllConfig::finish()
{
    QDomDocument doc;
    const bool valid = Md5Xml::verify(received.toLatin1(), doc);
    received.clear();
    if (!valid) {
        commandDone(Reply(*this, 3, "#received configuration is inconsistent"));
        return;
    }
    // Values outside their domain are moved to the nearest valid one and
    // logged by the setting manager; a value that is no number at all
    // refuses the whole document.
    if (!manager()->applyAllOrNothing(doc, false)) {
        commandDone(Reply(*this, 3, "#received configuration is not applicable, nothing changed"));
        return;
    }
    // The new values are already in force here, so a failed save leaves them live and changes only
    // the answer.
    if (!manager()->saveXML(QString(), false)) {
        commandDone(Reply(*this, 6, "#%s", savingFailed));
        return;
    }
    commandDone(Reply(*this, 0));
}

// ---- getconfiglist -------------------------------------------------------------

const ServiceCommand::Reply CmdGetConfigList::run()
{
    return Reply(*this, 0, "%s", utf8(ConfigCommands::configList()).constData());
}

// ---- setfactorydefaults --------------------------------------------------------

const ServiceCommand::Reply CmdSetFactoryDefaults::run()
{
    if (!manager())
        return Reply(*this, 6, "#no configuration");
    const PatientPresets::PATIENT types[] = {PatientPresets::ADULT, PatientPresets::CHILD,
                                             PatientPresets::INFANT};
    for (const auto& entry : manager()->getSettings()) {
        Setting* setting = entry.second;
        setting->set(setting->getDefault());
        // Only a setting that keeps emergency presets can take one.
        if (!setting->hasPresets() || !setting->hasEmergencyPreset() || setting->isHidden(ML::IPPV))
            continue;
        // The loop below moves the setting's preset patient through all three types. Without the
        // saved marker each such setting would be left at INFANT, the last in the list.
        const PatientPresets::PATIENT marker = setting->getPresetPatient();
        for (PatientPresets::PATIENT type : types) {
            setting->setPresetPatient(type);
            setting->set(setting->getDefault(type), Setting::CURRENT, type);
        }
        setting->setPresetPatient(marker);
    }
    // The live values only: the settings file follows with the next save.
    return Reply(*this, 0);
}

// ---- table ---------------------------------------------------------------------

void addConfigCommands(ServiceCommandPool& commands)
{
    ServiceCommand* c = new CmdGetConfigList("getconfiglist", 0, 0, "get list with all config variables");
    // The list in the help text is taken when the command is built; a setting added later shows up
    // only in the answer of getconfiglist.
    c->longHelp = QStringLiteral("Get list with all config variables:\r\n") + ConfigCommands::configList();
    c->returnHelp = QStringLiteral("list with all configuration variables");
    commands.push_back(c);

    c = new CmdGetConfig("getconfig", 1, 1, "get value of config variable");
    c->returnHelp = QStringLiteral("value #int");
    commands.push_back(c);

    c = new CmdSetConfig("setconfig", 2, 2, "set value of config variable");
    c->longHelp = QStringLiteral(
        "Set value of config variable. First argument is the name of the config variable, second the "
        "new value.The new value can be an integer, a symbolic value or 'default' for default value.");
    commands.push_back(c);

    c = new CmdGetAllConfig("getallconfig", 0, 0, "get all persistent config variables");
    c->longHelp = QStringLiteral("Get all persistent config variables as xml.");
    c->returnHelp = QStringLiteral("#xml document");
    commands.push_back(c);

    c = new CmdSetAllConfig("setallconfig", 0, 0, "set all persistent config variables");
    c->longHelp = QStringLiteral(
        "Set all persistent config variables from xml.\r\nThe xml description can be send line by "
        "line.Sending an empty line terminates the reading.");
    c->returnHelp = QStringLiteral("#copy of every received line");
    commands.push_back(c);

    commands.push_back(new CmdSetFactoryDefaults("setfactorydefaults", 0, 0, "reset all config variables to factory defaults"));
}
