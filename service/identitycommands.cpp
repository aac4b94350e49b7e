/*
 * Answers service commands about the unit itself: clock, maintenance deadlines, IDs, versions,
 * reboot, key test and test screen. addIdentityCommands() fills the pool with one object for each
 * command; a command's run() then checks its argument, goes to the hardware through io() and packs
 * the outcome into a Reply. Where a reply text has a '#', the value stands before it and a remark
 * for people after it. The key test is the exception to one call, one answer: setUp() hooks it
 * into the application, eventFilter() sends replies as keys arrive, and tearDown() unhooks it.
 */
#include "service/identitycommands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <climits>
#include <ctime>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/main.h"
#include "operator/maintenance.h"
#include "service/commandgroups.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

// May be null, so callers test the result before using it. It is asked for afresh on each use and
// not kept in the commands.
IoManager* io()
{
    return IoManager::instance();
}

// Null both when there is no I/O layer and when that layer has no Main yet; callers handle the two
// cases alike.
Main* deviceRoot()
{
    return io() ? io()->main : nullptr;
}

// Ties a Qt key code to the number and name that the key test reports.
struct KeyEntry
{
    int key;
    int number;
    const char* name;
};

// Number 0 is taken: keyNumber() returns it for a key that is not listed, so a new entry needs a
// number other than 0.
const KeyEntry keyTable[] = {
    {Qt::Key_O, 1, "mute"},
    {Qt::Key_D, 2, "menu"},
    {Qt::Key_2, 3, "encoder 1 right"},
    {Qt::Key_1, 4, "encoder 1 left"},
    {Qt::Key_W, 5, "encoder 1 button"},
    {Qt::Key_P, 6, "power"},
    {Qt::Key_M, 7, "KALOTrigger"},
};

} // namespace

// ---- date and time -------------------------------------------------------------

const ServiceCommand::Reply CmdGetDateTime::run()
{
    // Zeroed first so that the reply is well defined even if nothing fills it in. With no I/O
    // layer the text starts "19000100000000 0#", because tm counts years from 1900 and months from
    // 0.
    struct tm t = {};
    const bool valid = io() ? io()->currentTime(t) : false;
    return Reply(*this, 0, "%04d%02d%02d%02d%02d%02d %d#yyyyMMddhhmmss %s", t.tm_year + 1900, t.tm_mon + 1,
                 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, valid ? 1 : 0,
                 valid ? "date and time in rtc is valid" : "date and time in rtc is NOT valid");
}

const ServiceCommand::Reply CmdSetDateTime::run()
{
    const QString stamp = args.getString(0);
    // The fixed length matches the 14 digits of yyyyMMddhhmmss and gives a wrong length its own
    // message before parsing.
    if (stamp.size() != 14)
        return Reply(*this, 3, "date or time has wrong length");
    // Also rejects 14 digits that name no real moment, such as 30 February. The text carries no
    // zone, so Qt reads it as local time, and toSecsSinceEpoch() below turns it into UTC seconds.
    const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss"));
    if (!when.isValid())
        return Reply(*this, 3, "failed to parse date or time, expected format is yyyyMMddhhmmss");
    if (!io() || !io()->setSystemTime(time_t(when.toSecsSinceEpoch())))
        return Reply(*this, 6, "failed to set date and time");
    return Reply(*this, 0);
}

// ---- maintenance deadlines -----------------------------------------------------

CmdSetNextDeadline::CmdSetNextDeadline(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                                       const char* settingPath, const char* what)
    : ServiceCommand(name, minArgs, maxArgs, shortHelp), settingPath(settingPath), what(what)
{
}

// Shared by both deadline commands, which differ only in the setting path and the noun in the
// reply. A negative number of days is accepted and puts the deadline in the past.
const ServiceCommand::Reply CmdSetNextDeadline::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "failed to parse number of days");
    const int days = args.getInt(0);
    // Widened to 64 bits before multiplying by the seconds in a day, so no int argument can
    // overflow here. 30 days add 2592000 seconds; 30000 days add 2592000000, which is already more
    // than an int holds.
    const qint64 deadline = maintenance::now() + qint64(days) * 86400;
    // The setting holds 32 bits; a clamped deadline would not be what the
    // reply says.
    if (deadline < INT_MIN || deadline > INT_MAX)
        return Reply(*this, 3, "#%d days are out of range", days);
    // A missing manager and an unknown path both end as null and share the error below.
    Setting* setting = global::settingManager ? global::settingManager->getSetting(BasicsPath(settingPath), false)
                                              : nullptr;
    if (!setting)
        return Reply(*this, 6, "#no setting for the next %s", what);
    setting->set(int(deadline));
    return Reply(*this, 0, "#set next %s to %d days", what, days);
}

CmdSetNextMaintenance::CmdSetNextMaintenance(const char* name, int minArgs, int maxArgs, const char* shortHelp)
    : CmdSetNextDeadline(name, minArgs, maxArgs, shortHelp, "settings/maintenanceTimeT", "maintenance")
{
}

CmdSetNextSafetyCheck::CmdSetNextSafetyCheck(const char* name, int minArgs, int maxArgs, const char* shortHelp)
    : CmdSetNextDeadline(name, minArgs, maxArgs, shortHelp, "settings/safetyCheckTimeT", "safety check")
{
}

// ---- identity ------------------------------------------------------------------

const ServiceCommand::Reply CmdGetDeviceId::run()
{
    // Padded to eight hex digits, so an ID of 0x1a2b is sent as "00001a2b".
    return Reply(*this, 0, "%08x#device ID", io() ? unsigned(io()->deviceId()) : 0u);
}

const ServiceCommand::Reply CmdSetDeviceId::run()
{
    // 0 stands for failure, whether the I/O layer is missing or the write did not succeed, so it
    // is never reported as a new ID.
    const uint32_t id = io() ? io()->generateDeviceId() : 0;
    if (id == 0)
        return Reply(*this, 3, "#failed to write device ID.");
    return Reply(*this, 0, "%08x#device ID generated and written", unsigned(id));
}

const ServiceCommand::Reply CmdGetDeviceType::run()
{
    return Reply(*this, 0, "brevanto_ulvaren");
}

const ServiceCommand::Reply CmdGetSerialMainboard::run()
{
    const uint32_t serial = io() ? io()->readSerialMainboard() : 0;
    if (serial == 0)
        return Reply(*this, 6, "#failed to read serial number from proc file system");
    return Reply(*this, 0, "%u#mainboard serial number read from proc file system", unsigned(serial));
}

const ServiceCommand::Reply CmdSetSerialMainboard::run()
{
    if (!args.isUInt(0))
        return Reply(*this, 3, "#failed to parse serial number");
    const unsigned serial = args.getUInt(0);
    // CmdGetSerialMainboard takes 0 for a failed read, so a stored 0 could not be told from an
    // error.
    if (serial == 0)
        return Reply(*this, 3, "#argument must be positive");
    if (!io() || !io()->writeSerialMainboard(serial))
        return Reply(*this, 6, "#failed to write serial number (already written?)");
    return Reply(*this, 0, "#new serial number will be used after reboot");
}

const ServiceCommand::Reply CmdGetVersions::run()
{
    // The four values must stay in the order named after the '#'. The arg() call with several
    // strings replaces all places in one pass, so a '%1' inside a version text is left alone.
    const VersionInfo v = io() ? io()->versions : VersionInfo();
    const QString text = QStringLiteral("%1 %2 %3 %4 #ePC m4 overall mainboard")
                             .arg(v.epc, v.m4, v.overall, QString::number(v.mainboard));
    // Passed as an argument and not as the format, so a percent sign in a version text is not
    // interpreted. The temporary UTF-8 array lives until the whole return expression is done.
    return Reply(*this, 0, "%s", text.toUtf8().constData());
}

const ServiceCommand::Reply CmdGetUptime::run()
{
    // Whole seconds, rounded down: 59999 ms gives 59.
    const unsigned long long seconds = io() ? io()->uptimeMsecs() / 1000 : 0;
    return Reply(*this, 0, "%llu#[s]", seconds);
}

const ServiceCommand::Reply CmdReboot::run()
{
    // The order matters: shutdown preparation and closing the logs must come before the reboot
    // request, which may leave no time for them.
    if (io()) {
        io()->prepareShutdown();
        io()->finishLogs();
        io()->reboot();
    }
    return Reply(*this, 0);
}

const ServiceCommand::Reply CmdClearStatusLog::run()
{
    if (io())
        io()->clearStatusLog();
    return Reply(*this, 0);
}

const ServiceCommand::Reply CmdGetStatusSDCard::run()
{
    // Both answers carry code 0, since a missing card is a valid result of the query and not a
    // failure of it.
    if (io() && io()->isSdCardInserted())
        return Reply(*this, 0, "1#sdcard is inserted and accessible");
    return Reply(*this, 0, "0#sdcard is not inserted or not accessible");
}

// ---- key test ------------------------------------------------------------------

int CmdTestKey::keyNumber(int key, const char** name)
{
    // The name is optional and is written on both paths, null for an unknown key, so the caller's
    // pointer never keeps an old value. Names are string literals and need no freeing.
    for (const KeyEntry& entry : keyTable) {
        if (entry.key == key) {
            if (name)
                *name = entry.name;
            return entry.number;
        }
    }
    if (name)
        *name = nullptr;
    return 0;
}

const ServiceCommand::Reply CmdTestKey::run()
{
    // Code 1 leaves the command running; the key reports follow from eventFilter() with code 2.
    return Reply(*this, 1, "#command will run until it will be aborted");
}

void CmdTestKey::setUp()
{
    // A filter on the application object sees events before the widgets they are meant for, so
    // keys are reported whichever widget has the focus.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void CmdTestKey::tearDown()
{
    // Undoes setUp(). While the filter stays installed, key presses do not reach the user
    // interface.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool CmdTestKey::eventFilter(QObject*, QEvent* event)
{
    // Other events, key releases among them, go on to their receivers untouched.
    if (event->type() != QEvent::KeyPress)
        return false;
    const char* keyName = nullptr;
    const int number = keyNumber(static_cast<QKeyEvent*>(event)->key(), &keyName);
    // A number other than 0 means that keyName was set, so '%s' never gets null. Qt::Key_D, for
    // example, sends "2#key 'menu' has been pressed".
    if (number)
        send(Reply(*this, 2, "%d#key '%s' has been pressed", number, keyName));
    else
        send(Reply(*this, 2, "0#unknown key"));
    // Swallows the press, so the key under test triggers nothing in the user interface and is not
    // reported again on its way up through parent widgets.
    return true;
}

// ---- test screen ---------------------------------------------------------------

const ServiceCommand::Reply CmdTestScreen::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "#failed to parse argument");
    // 0 hides the screen and any other integer shows it. Hiding twice is harmless, as deleting
    // null does nothing.
    if (args.getInt(0) == 0) {
        delete testScreen.data();
        testScreen.clear();
        return Reply(*this, 0, "#testscreen has been switched %s", "off");
    }
    // A repeated "on" keeps the label that is already there instead of stacking a second one.
    if (!testScreen) {
        Main* root = deviceRoot();
        if (!root)
            return Reply(*this, 6, "#no display to show the testscreen on");
        const Resource* r = Resource::instance();
        // As a child of the root the label is also deleted with it.
        testScreen = new QLabel(root);
        // Without focus the label takes no keys from the widget below, which keeps the device
        // operable while it is covered.
        testScreen->setFocusPolicy(Qt::NoFocus);
        testScreen->setGeometry(r->screenRect);
        testScreen->setPixmap(r->screenTestImage.getPix());
        // A child added to a visible parent stays hidden until shown; raise() then puts it above
        // its siblings.
        testScreen->show();
        testScreen->raise();
    }
    return Reply(*this, 0, "#testscreen has been switched %s", "on");
}

// ---- service view --------------------------------------------------------------

const ServiceCommand::Reply CmdSetServiceMode::run()
{
    Main* root = deviceRoot();
    if (!root)
        return Reply(*this, 6, "#no device to switch");
    root->enterOMode(true);
    return Reply(*this, 0, "#device has been switched to service view");
}

// ---- table ---------------------------------------------------------------------

void addIdentityCommands(ServiceCommandPool& commands)
{
    // Constructor arguments are the name, the least and greatest number of arguments, and the
    // short help. The variable c is reused wherever a command needs further help texts.
    ServiceCommand* c = new CmdGetDateTime("getdatetime", 0, 0, "get date and time");
    c->returnHelp = QStringLiteral(" date-time valid #text[yyyyMMddhhmmss] bool");
    commands.push_back(c);

    // The run() methods of commands with "1, 1" read argument 0 without counting first, so the
    // minimum here must not drop to 0.
    commands.push_back(new CmdSetDateTime("setdatetime", 1, 1, "set date and time"));
    commands.push_back(new CmdSetNextMaintenance("setnextmaintenance", 1, 1, "set days until next maintenance"));
    commands.push_back(new CmdSetNextSafetyCheck("setnextsafetycheck", 1, 1, "set days until next safety check"));

    c = new CmdGetDeviceType("getdevicetype", 0, 0, "get device type");
    c->returnHelp = QStringLiteral("device_type #string");
    commands.push_back(c);

    c = new CmdGetVersions("getversions", 0, 0, "get software versions");
    c->returnHelp = QStringLiteral("ver_ePC ver_m4 ver_overall ver_mb_epc #text text text int");
    commands.push_back(c);

    c = new CmdGetUptime("getuptime", 0, 0, "get uptime in seconds");
    c->returnHelp = QStringLiteral("uptime #int");
    commands.push_back(c);

    c = new CmdTestKey("testkey", 0, 0, "start key test");
    c->longHelp = QStringLiteral(
        "Start key test.\r\nA message will be send for every pressed key.\r\nThe Test must be aborted to be stopped.");
    c->returnHelp = QStringLiteral("key_number #keys are numbered from 1 to 13");
    commands.push_back(c);

    c = new CmdTestScreen("testscreen", 1, 1, "show or hide test screen");
    c->longHelp = QStringLiteral(
        "Displays or hide a test screen.\r\nThe device remains operable via its keys but no feedback will be "
        "visible until the the test screen has been disabled.");
    commands.push_back(c);

    commands.push_back(new CmdSetServiceMode("setservicemode", 0, 0, "switch device to service view"));

    c = new CmdGetStatusSDCard("getstatussdcard", 0, 0, "get sd-card detection status");
    c->returnHelp = QStringLiteral("detection_status #bool");
    commands.push_back(c);

    commands.push_back(new CmdClearStatusLog("clearstatuslog", 0, 0, "close and clear statuslog"));

    c = new CmdReboot("reboot", 0, 0, "reboot device");
    c->longHelp = QStringLiteral("instruct M4 to reboot the device");
    commands.push_back(c);

    c = new CmdGetSerialMainboard("getserialmainboard", 0, 0, "read mainboard serial number");
    c->longHelp = QStringLiteral("Read mainboard serial number from fuses. Returns the mainboard serial number.");
    commands.push_back(c);

    c = new CmdSetSerialMainboard("setserialmainboard", 1, 1, "write mainboard serial number");
    c->longHelp = QStringLiteral(
        "Write mainboard serial number into fuses. The argument is the serial number of the mainboard to be "
        "written into the fuses.");
    commands.push_back(c);

    c = new CmdGetDeviceId("getdeviceid", 0, 0, "read device ID");
    c->longHelp = QStringLiteral("Reads the device ID.");
    commands.push_back(c);

    // Takes no argument because the ID is generated; the reply carries it, so it can be compared
    // with what getdeviceid reads.
    c = new CmdSetDeviceId("setdeviceid", 0, 0, "generate and write device ID");
    c->longHelp = QStringLiteral(
        "Generate random device ID and write it into fuses. Returns the generated device ID for further checks.");
    commands.push_back(c);
}
