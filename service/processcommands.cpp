/*
 * Implements the commands that start work elsewhere and report how it ended: a process, a firmware
 * update screen, a battery query and a co-processor load query. run() checks the request and
 * answers with code 1 when the result is still to come; a signal from the process, the screen or
 * the input/output layer then reaches a slot, which closes the request through commandDone(). The
 * two queries connect to the layer in setUp() and disconnect in tearDown(), so they hear its
 * records only between those calls.
 */
#include "service/processcommands.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QTextStream>
#include <QWidget>

#include "basics/i18nstring.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/main.h"
#include "operator/kaloprocess.h"
#include "service/commandgroups.h"
#include "service/serviceinterpreter.h"

namespace {

IoManager* io()
{
    return IoManager::instance();
}

const char* const updateFailed = "#update failed, see display output for details";

// The canonical path of `file` when it is a regular file inside the
// directory `card`; null otherwise. Links are resolved first.
QString fileOnCard(const QString& card, const QString& file)
{
    if (card.isEmpty())
        return QString();
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return QString();
    // canonicalFilePath() gives an empty string for a path that does not exist, which the check
    // below turns into "not on the card".
    const QString cardDir = QFileInfo(card).canonicalFilePath();
    const QString path = info.canonicalFilePath();
    if (cardDir.isEmpty() || path.isEmpty())
        return QString();
    // The closing slash keeps a neighbouring directory from matching: "/mmc2/a.hex" starts with
    // "/mmc" but not with "/mmc/". A card path that already ends in a slash gets no second one.
    const QString prefix = cardDir.endsWith(QLatin1Char('/')) ? cardDir : cardDir + QLatin1Char('/');
    return path.startsWith(prefix) ? path : QString();
}

} // namespace

// ---- run -----------------------------------------------------------------------

CmdRun::~CmdRun()
{
    delete p;
}

// Cuts the signals and gives up the process object. deleteLater() is needed because activated()
// calls this while that object is still emitting its signal, so it must outlive the call. The null
// pointer marks that nothing runs, which makes a second call harmless.
void CmdRun::release()
{
    if (!p)
        return;
    p->disconnect(this);
    p->deleteLater();
    p = nullptr;
}

const ServiceCommand::Reply CmdRun::run()
{
    // A process left from an earlier request cannot be here (it is released
    // when it ends, fails to start or loses its connection); drop it anyway.
    release();
    p = io() ? io()->newProcess() : nullptr;
    if (!p)
        return Reply(*this, 3, "#failed to start requested command");
    // Connected before start(), so a signal given during the start is not missed.
    ASSERT(connect(p, SIGNAL(activated(int)), this, SLOT(activated(int))));
    if (p->start(args.dropFirstArgument()) != 0) {
        release();
        return Reply(*this, 3, "#failed to start requested command");
    }
    // Code 1 leaves the request open; activated() sends the closing reply.
    return Reply(*this, 1, "#output of command follows");
}

// Hands the client's bytes to the process unchanged. False means they were not taken on: no
// process, no connection or a failed write.
bool CmdRun::readInput()
{
    if (!p || !device)
        return false;
    return p->write(device->readAll()) != -1;
}

void CmdRun::activated(int)
{
    if (!p)
        return;
    // One signal serves for output and for the end. A non-null array is output, even when it is
    // empty, and keeps the request open; a null array means that the process has ended.
    const QByteArray out = p->readOutput();
    if (!out.isNull()) {
        if (!device)
            return;
        device->write(out);
        // Output the client does not read is not thrown away: the program
        // is stopped instead, and the client told so.
        if (device->bytesToWrite() > MaxPendingBytes) {
            // Released before commandDone(), so no further signal of the process can close the
            // request a second time.
            release();
            device->write("\r\n");
            commandDone(Reply(*this, 3, "#client does not read, command ended"));
        }
        return;
    }
    // The exit code is read after finish() and kept in a local, because release() gives the object
    // away.
    p->finish();
    const int code = p->exitCode();
    release();
    // Program output may stop in the middle of a line; the break puts the closing reply on a line
    // of its own.
    if (device)
        device->write("\r\n");
    commandDone(Reply(*this, 0, "#command terminated with %d", code));
}

void CmdRun::connectionClosed()
{
    // Nobody is left to read the output or end the input.
    release();
}

// ---- firmwareupdate ------------------------------------------------------------

const ServiceCommand::Reply CmdFirmwareUpdate::run()
{
    IoManager* layer = io();
    const QString name = args.getString(0);
    QString path;
    // A file under the name given is taken wherever it is; only a name that
    // names nothing is looked for on the card.
    if (QFileInfo::exists(name)) {
        // A relative name that exists is resolved against the current directory, and the card is
        // then not mounted at all.
        path = QFileInfo(name).absoluteFilePath();
    } else {
        if (!layer)
            return Reply(*this, 6, "#no sd-card inserted");
        // The call with false comes first, and the one with true only once a card is reported. The
        // false call is repeated below when the file is missing, so a failed request does not
        // leave the card mounted.
        layer->mountSdCard(false, false);
        if (!layer->isSdCardInserted())
            return Reply(*this, 6, "#no sd-card inserted");
        if (!layer->mountSdCard(true, false))
            return Reply(*this, 6, "#failed to mount sd-card");
        path = layer->sdCardPath() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) {
            layer->mountSdCard(false, false);
            return Reply(*this, 3, "#updatefile '%s' not found", path.toUtf8().constData());
        }
    }
    // Reached with a null layer only when the file was found under its own name, since the card
    // branch has already returned in that case.
    if (!layer)
        return Reply(*this, 6, "%s", updateFailed);

    // The update screen checks a file of the card against the card's path as
    // the layer names it, which may lead through a link: hand it that form.
    const QString card = layer->sdCardPath();
    // Example: the layer names the card "/mmc", a link to "/media/sd", and the file is
    // "/media/sd/fw/a.hex". The relative part is "fw/a.hex", so the path becomes "/mmc/fw/a.hex".
    // A file outside the card gives null here and keeps its path.
    const QString canonical = fileOnCard(card, path);
    if (!canonical.isNull())
        path = card + QLatin1Char('/') + QDir(QFileInfo(card).canonicalFilePath()).relativeFilePath(canonical);

    // The screen of an earlier request may still be open; its end must not be taken for the end of
    // this one.
    if (update)
        update->disconnect(this);
    Main* root = layer->main;
    update = root ? root->fwUpdate(I18nString(PATH::menus_operator_update), path) : nullptr;
    if (!update)
        return Reply(*this, 6, "%s", updateFailed);
    // The screen can end in two ways, by reporting or by being destroyed, and each has to close
    // the request.
    ASSERT(connect(update, SIGNAL(fwUpdateDone(bool)), this, SLOT(updateDone(bool))));
    ASSERT(connect(update, SIGNAL(destroyed()), this, SLOT(updateGone())));
    return Reply(*this, 1, "#running update, please be patient");
}

void CmdFirmwareUpdate::connectionClosed()
{
    if (update)
        update->disconnect(this);
}

// Disconnects before answering, so that the destruction of the same screen later does not reach
// updateGone() and answer again.
void CmdFirmwareUpdate::updateDone(bool ok)
{
    if (update)
        update->disconnect(this);
    if (ok)
        commandDone(Reply(*this, 0, "#update finished successfully"));
    else
        commandDone(Reply(*this, 6, "%s", updateFailed));
}

// Acts only while this command is the active one; otherwise there is no request left to close.
void CmdFirmwareUpdate::updateGone()
{
    // The screen went without reporting; the request must not hang, since
    // it cannot be aborted.
    if (interpreter && interpreter->getActiveCommand() == this)
        commandDone(Reply(*this, 6, "%s", updateFailed));
}

// ---- getpowerinfo --------------------------------------------------------------

QMap<QString, PowerNet> CmdGetPowerinfo::powerNets(const Icc::BatteryInfo& bi)
{
    // Only the value 1 counts as present. The flag is copied into device-measured nets too, so a
    // reader has to weigh it together with batteryNet.
    const bool available = bi.batteryPresent == 1;
    QMap<QString, PowerNet> nets;
    // Every value passes through a float, which holds whole numbers exactly up to 16777216, so a
    // 16-bit word such as the manufacture date loses nothing.
    auto add = [&](const char* name, float value, const char* description, bool batteryNet) {
        nets.insert(QLatin1String(name), PowerNet{available, value, QLatin1String(description), batteryNet});
    };
    add("cellTemp", bi.cellTemp, "[C] Battery overall cell temperature (bat)", true);
    add("charging", bi.charging, "Battery is charging 1: true, 0: false (dev)", false);
    add("current", bi.current, "[A] Battery current (bat)", true);
    add("cycleCount", bi.cycleCount, "Battery charge cycle count (bat)", true);
    add("fcc", bi.fcc, "[mAh] Battery full charge capacity (bat)", true);
    add("mainsVoltage", bi.mainsVoltage, "[V] Mains voltage / power supply voltage (dev)", false);
    add("manufactureDate", bi.manufactureDate,
        "Battery manufacture date as in SBS, Revision 1.1; 16 bit integer; bit format yyyyyyymmmmddddd, 1 based, "
        "year starts at 1980 (bat)",
        true);
    add("maxError", bi.maxError, "maximum Error in remainingCapacity (bat)", true);
    add("measVoltage", bi.measVoltage, "[V] Battery voltage (dev)", false);
    add("remainingCapacity", bi.remainingCapacity, "[mAh] Battery remaining capacity (bat)", true);
    add("rsoc", bi.rsoc, "[%] Battery relative state of charge (bat)", true);
    add("serialNumber", bi.serialNumber, "Battery serial number (bat)", true);
    add("status", bi.status, "Status word as in Smart Battery Data Specification (SBS), Revision 1.1 (bat)", true);
    add("voltage", bi.voltage, "[V] Battery voltage (bat)", true);
    return nets;
}

// The stream's default is six significant digits: 12.5 gives "12.5", 1234567 gives "1.23457e+06".
QString CmdGetPowerinfo::formatValue(float value)
{
    QString text;
    QTextStream stream(&text);
    stream << value;
    stream.flush();
    return text;
}

CmdGetPowerinfo::CmdGetPowerinfo(const char* name, int minArgs, int maxArgs, const char* shortHelp)
    : DelayedServiceCommand(name, minArgs, maxArgs, shortHelp, true)
{
    longHelp = QStringLiteral(
        "Get a battery property or the value of a powernet. Measured by the battery (bat) or by the device "
        "itself (dev).\r\nValid properties/powernets are:");
    // A default record will do, as only names and descriptions are used. Taking them from
    // powerNets() keeps the help in step with the names that run() accepts.
    const QMap<QString, PowerNet> nets = powerNets(Icc::BatteryInfo());
    for (auto it = nets.cbegin(); it != nets.cend(); ++it)
        longHelp += QStringLiteral("\r\n%1: %2").arg(it.key(), 18).arg(it.value().description);
    returnHelp = QStringLiteral("value #[varies by net]");
}

const ServiceCommand::Reply CmdGetPowerinfo::run()
{
    // The name is checked before any record has arrived, and `net` changes only when it is known,
    // so newBatteryInfo() can look it up without a further check.
    const QString requested = args.getString(0);
    if (!powerNets(Icc::BatteryInfo()).contains(requested))
        return Reply(*this, 3, "#requested net doesn't exist");
    net = requested;
    return Reply(*this, 1, "#waiting for value");
}

void CmdGetPowerinfo::setUp()
{
    if (IoManager* layer = io())
        ASSERT(connect(layer, &IoManager::event_BatteryInfo, this, &CmdGetPowerinfo::newBatteryInfo));
}

void CmdGetPowerinfo::tearDown()
{
    // The null arguments stand for any signal and any slot, so every connection from the layer to
    // this command is cut.
    if (IoManager* layer = io())
        disconnect(layer, nullptr, this, nullptr);
}

void CmdGetPowerinfo::newBatteryInfo(Icc::BatteryInfo bi)
{
    const PowerNet entry = powerNets(bi).value(net);
    // A missing battery matters only for values the battery itself measures: "rsoc" is then
    // answered with -1 and code 6, while "mainsVoltage" is still reported with code 0.
    if (!entry.available && entry.batteryNet) {
        const QString text = QStringLiteral("-1#value of net '%1' is not available (e.g. the battery is not inserted)")
                                 .arg(net);
        commandDone(Reply(*this, 6, "%s", text.toUtf8().constData()));
        return;
    }
    // An rsoc of 85 reads "85#[%] Battery relative state of charge (bat)". The percent sign in it
    // is why the text goes through "%s".
    const QString text = formatValue(entry.value) + QLatin1Char('#') + entry.description;
    commandDone(Reply(*this, 0, "%s", text.toUtf8().constData()));
}

// ---- getprofiling --------------------------------------------------------------

const ServiceCommand::Reply CmdGetProfiling::run()
{
    return Reply(*this, 1, "#waiting for profiling information");
}

void CmdGetProfiling::setUp()
{
    IoManager* layer = io();
    if (!layer)
        return;
    // Connected before the command is sent, so that a quick report is not lost. If the command
    // cannot be queued, the request is closed at once, as no report would follow.
    ASSERT(connect(layer, &IoManager::event_profInfoChanged, this, &CmdGetProfiling::profInfo));
    if (!layer->sendServiceCommand(Icc::Cmd(1, 0)))
        commandDone(Reply(*this, 3, "#too many commands waiting for the co-processor, try again later"));
}

void CmdGetProfiling::tearDown()
{
    if (IoManager* layer = io())
        disconnect(layer, nullptr, this, nullptr);
}

void CmdGetProfiling::profInfo(Icc::VentilatorStatus s)
{
    // One line with code 2 per task, numbered from 0, then the closing reply. The doubled percent
    // signs come out as single ones.
    for (int task = 0; task < 5; ++task)
        send(Reply(*this, 2, "%d %4.1f %4.1f #task mean [%%] max [%%]", task, double(s.taskLoad[task].mean),
                   double(s.taskLoad[task].max)));
    commandDone(Reply(*this, 0));
}

// ---- table ---------------------------------------------------------------------

void addProcessCommands(ServiceCommandPool& commands)
{
    // The two numbers are the fewest and the most arguments; help shows them as "[1-10]".
    ServiceCommand* c = new CmdRun("run", 1, 10, "run shell command");
    c->longHelp = QStringLiteral(
        "Run a shell command. Examples:\r\n'run /bin/sh' to start an interactive shell\r\n'run /bin/ls -l /etc'");
    c->returnHelp = QStringLiteral("#interactive connection");
    commands.push_back(c);

    c = new CmdFirmwareUpdate("firmwareupdate", 1, 1, "update firmware from file");
    c->longHelp = QStringLiteral(
        "flash new firmware given as HEX-file either full path wherever on system or relative to '/mmc/'.\r\n"
        "If the filename is relative, the service command tries to mount the MMC device and search for that file "
        "on MMC.\r\nRun the 'reboot' service command in any case after this command!");
    commands.push_back(c);

    // The longer help texts of this command are set in its constructor, where the list of nets is
    // built.
    commands.push_back(new CmdGetPowerinfo("getpowerinfo", 1, 1, "get battery property or powernet value"));
    commands.push_back(new CmdGetProfiling("getprofiling", 0, 0, "get task loads of co-processor", true));
}
