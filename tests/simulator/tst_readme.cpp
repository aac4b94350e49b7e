// The README is the newcomer's manual: every code, option, path, port and
// command it names must be what the program really has.

#include <QCheckBox>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include "alarms/alarmnotifier.h"
#include "basics/i18nstring.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/slideshow.h"
#include "functiontest/functiontestresults.h"
#include "functiontest/functiontestsound.h"
#include "operator/fileimexport.h"
#include "operator/updatemode.h"
#include "service/commandtable.h"
#include "service/serviceconfig.h"
#include "service/servicecommand.h"
#include "service/serviceinterpreter.h"
#include "service/tcpconnections.h"
#include "settings/settingmanager.h"
#include "shellfixture.h"
#include "simulator/contextmenu.h"
#include "simulator/debugwindows.h"
#include "simulator/patientcontrols.h"
#include "simulator/patientwindow.h"
#include "simulator/simiomanager.h"
#include "simulator/skin.h"
#include "tools/modelrun/options.h"
#include "widgets/buttonwidget.h"
#include "widgets/codedialog.h"
#include "widgets/efwidget.h"
#include "widgets/numbereditor.h"

namespace {

// The path is put together at compile time from SOURCE_DIR. A file that cannot be opened gives a
// null string and an empty file an empty one; initTestCase refuses both with the same check.
QString readme()
{
    QFile f(QStringLiteral(SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The cells of the README table row whose first cell is `first`.
QStringList row(const QString& text, const QString& first)
{
    // The first matching row wins, and the first cell must equal `first` exactly after trimming.
    // With no such row the list is empty, so a caller's value(1) is an empty string and its
    // comparison with the expected words fails instead of reading out of range.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList cells = line.split(QLatin1Char('|'));
        // `| a | b |` splits into four pieces, "", " a ", " b " and "", so a line with fewer than
        // four cannot be a row of two cells between outer bars.
        if (cells.size() < 4)
            continue;
        // Drops the pieces outside the outer bars: the four pieces of `| a | b |` leave the two
        // cells a and b. A bar inside a cell would split that cell as well.
        cells = cells.mid(1, cells.size() - 2);
        for (QString& c : cells)
            c = c.trimmed();
        if (cells.first() == first)
            return cells;
    }
    return {};
}

// The first `code` span of a table cell.
QString codeSpan(const QString& cell)
{
    // A span needs at least one character between its backticks. Without a span the result is a
    // null string, which dataPaths refuses before it uses the name.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("`([^`]+)`")).match(cell);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Keeps the event-log lines (level 0) it is given.
class Sim : public SimIoManager
{
public:
    // The text is copied into a QString, so the caller's buffer need not outlive the call. Lines
    // of other levels are dropped, which lets tests count event lines exactly.
    void log(unsigned level, const char*, const char* message) override
    {
        if (level == 0)
            eventLines << QString::fromUtf8(message);
    }
    // The empty body makes a fatal report return to its caller, so the test goes on.
    void fatal() override {}

    // Grows for as long as this Sim lives. serviceDataExport counts its lines, so it clears the
    // list between its two parts.
    QStringList eventLines;
};

// The switches the program compares its arguments with: the "--name"
// literals of its sources.
QStringList programSwitches()
{
    QStringList found;
    // The quotes belong to the pattern, so the switch must be the whole literal: "--tr" is found,
    // while a literal with a space, a digit or an equals sign after the name is not. Capture 1 is
    // the name without the quotes.
    const QRegularExpression literal(QStringLiteral("\"(--[a-z][a-z-]*)\""));
    // The folders are listed by hand, so a new source folder has to be added here or its switches
    // stay unknown to options(). The tools folder is left out: the model runner's options are
    // compared with its own usage text.
    for (const char* folder : {"alarms", "basics", "device", "functiontest", "model", "operator", "screens",
                               "sensorservice", "service", "settings", "simulator", "widgets"}) {
        QDirIterator it(QStringLiteral(SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A source that cannot be opened is passed over without a failure; options() then
            // checks that at least "--tr" was found.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            auto m = literal.globalMatch(QString::fromUtf8(f.readAll()));
            while (m.hasNext()) {
                const QString name = m.next().captured(1);
                // The same literal may stand in several sources, and each name is kept once.
                if (!found.contains(name))
                    found << name;
            }
        }
    }
    return found;
}

} // namespace

// Qt Test runs initTestCase first, then the slots in their declared order, then cleanupTestCase.
// The tests share the README text and one Sim, which is also global::io. Tests that build a Skin
// lose that Sim with it and must put a new one in place before they return.
class TestReadme : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void accessCodes_data();
    void accessCodes();
    void options();
    void dataPaths();
    void servicePort();
    void servicePortBounds();
    void filesAndPictures();
    void knobAndKeys();
    void serviceDataExport();
    void screenshots();
    void toolEntries();
    void slideShow();
    void helpIsNoSwitch_data();
    void helpIsNoSwitch();
    void languageInTheOperatorMenu();
    void oxygenWheel();
    void alarmToneStep();
    void m4Bits();

private:
    // The README as read, line breaks included. row() needs those breaks, while tests that look
    // for whole sentences work on a simplified() copy, in which a wrapped sentence is one line.
    QString text;
    // Owned by this class and the same object as global::io, so both pointers must be changed
    // together.
    Sim* sim = nullptr;
};

// If a check fails here, Qt Test skips the test functions. hasBasics() is verified because access
// codes, menu texts and menu entries are all read from the basics store.
void TestReadme::initTestCase()
{
    text = readme();
    QVERIFY2(!text.isEmpty(), "README.md not readable");
    sim = new Sim;
    global::io = sim;
    QVERIFY(sim->hasBasics());
}

void TestReadme::cleanupTestCase()
{
    // This may be a later Sim than the one initTestCase made, since knobAndKeys, oxygenWheel and
    // m4Bits each leave a new one behind.
    delete sim;
    global::io = nullptr;
}

// Each row gives the first cell of the README's table row, the path of the setting behind the
// code, and the character set in which the code is written.
void TestReadme::accessCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("characters");
    // The operator and filter codes are typed as the setting's decimal
    // digits; the service code is the setting read as a base-36 number.
    QTest::newRow("operator") << "operator menu" << "settings/pinOpMode" << numericCharacterSet;
    QTest::newRow("service") << "service menu" << "settings/pinSMode" << alphanumericCharacterSet;
    QTest::newRow("filter") << "filter reset (function check)" << "settings/pinFilterReset" << numericCharacterSet;
}

void TestReadme::accessCodes()
{
    QFETCH(QString, name);
    QFETCH(QString, setting);
    QFETCH(QString, characters);
    const QStringList cells = row(text, name);
    // These rows have three cells: the name, the code in backticks and a remark that must mention
    // the setting. A missing row has none and fails here, before at(1) is used.
    QVERIFY2(cells.size() == 3, qPrintable(name));
    const QString documented = codeSpan(cells.at(1));
    // Takes what follows the first slash: "settings/pinOpMode" gives "pinOpMode", the name
    // expected in the remark.
    const QString lid = setting.section(QLatin1Char('/'), 1);
    QVERIFY2(cells.at(2).contains(lid), qPrintable(cells.at(2)));

    const int value =
        sim->basics().getTagAttribute(BasicsPath(setting), QStringLiteral("val")).value.toQString().toInt();
    // The expected text comes from the code dialog's own conversion, so a changed setting or a
    // changed notation both show up as a difference from the README.
    QCOMPARE(documented, CodeDialog::codeString(value, 4, characters));
    // Where the README names the stored number, it is the same.
    const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("is (\\d+)")).match(cells.at(2));
    // The stored number is optional: a remark without "is" and digits passes, and one with them
    // must give the same value as the setting.
    if (stored.hasMatch())
        QCOMPARE(stored.captured(1).toInt(), value);
}

// The simulator's switches: the README names each one the program reads,
// and no other.
void TestReadme::options()
{
    const QStringList switches = programSwitches();
    // These two lines test the scan itself. A scan that found nothing would leave the last loop of
    // this test with nothing to check.
    QVERIFY(switches.contains(QStringLiteral("--tr")));
    QVERIFY(!switches.contains(QStringLiteral("--help")));
    const QString runner = QString::fromLatin1(runUsage());
    QStringList named;
    // Options in a paragraph about the model runner belong to it, all others
    // to the simulator.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    // Paragraphs end at blank lines, so a table or a list without blank lines counts as one. A
    // single mention of "modelrun" in it assigns all its options to the runner.
    for (const QString& line : text.split(QStringLiteral("\n\n"))) {
        const bool forRunner = line.contains(QLatin1String("modelrun"));
        auto it = option.globalMatch(line);
        while (it.hasNext()) {
            const QString name = it.next().captured(0);
            if (forRunner) {
                // The usage text must have white space before the name and a word boundary after
                // it, so `--foo` is not taken as found inside `--foobar`.
                QVERIFY2(QRegularExpression(QStringLiteral("\\s") + QRegularExpression::escape(name) + QStringLiteral("\\b"))
                             .match(runner)
                             .hasMatch(),
                         qPrintable(name + QStringLiteral(" in: ") + line));
            } else {
                // First direction: what the README names must exist in the sources. The names are
                // collected for the opposite check below.
                QVERIFY2(switches.contains(name), qPrintable(name + QStringLiteral(" in: ") + line));
                named << name;
            }
        }
    }
    // Second direction: a switch found in the sources must be named in a paragraph that is not
    // about the runner. A mention next to "modelrun" does not count, because `named` is not filled
    // there.
    for (const QString& name : switches)
        QVERIFY2(named.contains(name), qPrintable(name + QStringLiteral(" is not in the README")));
}

void TestReadme::dataPaths()
{
    const QStringList dir = row(text, QStringLiteral("data directory"));
    QVERIFY(dir.size() == 2);
    QVERIFY(dir.at(1).contains(QLatin1String("$BREVANTO_DATA_DIR")));
    QVERIFY(dir.at(1).contains(QLatin1String("~/.local/share/brevanto")));
    const QString data = IoManager::defaultDataDirectory();
    // The run must have BREVANTO_DATA_DIR set. Without it the program falls back to the user's
    // data location, while the right-hand side is empty.
    QCOMPARE(data, qEnvironmentVariable("BREVANTO_DATA_DIR"));
    {
        // Without the variable: the user's data location, in a home of our own.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldData = qgetenv("BREVANTO_DATA_DIR");
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("BREVANTO_DATA_DIR");
        // XDG_DATA_HOME would take precedence over `.local/share` in the home directory, so it has
        // to be out of the way for the fallback to be predictable.
        qunsetenv("XDG_DATA_HOME");
        const QString fallback = IoManager::defaultDataDirectory();
        // The environment is put back before the comparison. A failing QCOMPARE returns at once,
        // and later tests would then run with a home directory that has been deleted.
        qputenv("HOME", oldHome);
        qputenv("BREVANTO_DATA_DIR", oldData);
        // qgetenv gives an empty array for a variable that is not set, so it is only put back when
        // it held something. Otherwise an unset variable would become an empty one.
        if (!oldXdg.isEmpty())
            qputenv("XDG_DATA_HOME", oldXdg);
        QCOMPARE(fallback, home.path() + QStringLiteral("/.local/share/brevanto"));
    }

    QVERIFY(row(text, QStringLiteral("settings")).value(1).contains(QLatin1String("`brSettings.xml`")));
    SettingManager manager(false);
    QCOMPARE(manager.defaultPath(), data + QStringLiteral("/brSettings.xml"));

    QVERIFY(row(text, QStringLiteral("service password")).value(1).contains(QLatin1String("`service.conf`")));
    QCOMPARE(ServiceConfig::configFile(), data + QStringLiteral("/service.conf"));
    QVERIFY(text.contains(QLatin1String("`servicePassword=...`")));

    QVERIFY(row(text, QStringLiteral("SD card")).value(1).contains(QLatin1String("`brs`")));
    QCOMPARE(sim->sdCardPath(), data + QStringLiteral("/brs"));

    const QString update = codeSpan(row(text, QStringLiteral("software update")).value(1));
    QVERIFY(!update.isEmpty());
    // QDir::match takes the pattern first and the name second. The program's pattern, built with
    // `*` in the variable place, has to accept the README's span as a file name.
    QCOMPARE(QDir::match(UpdateMode::firmwareFileNames(QStringLiteral("*")), update), true);
}

void TestReadme::servicePort()
{
    QVERIFY(text.contains(QStringLiteral("TCP %1").arg(int(TcpConnections::FirstPort))));
    QVERIFY(text.contains(QStringLiteral("takes %1").arg(int(TcpConnections::FirstPort) + 1)));
    // The range includes its first port, hence the minus one: a count of 5 would end four above
    // FirstPort.
    QVERIFY(text.contains(QStringLiteral("up to %1)").arg(int(TcpConnections::FirstPort) + TcpConnections::PortCount - 1)));

    // The session: the password is the shipped one, every command exists.
    const QString session = text.section(QLatin1String("```"), 1, 1);
    // The session is the text between the README's first two fences. A code block placed before it
    // would be read in its stead.
    QVERIFY(!session.isEmpty());
    // The configuration file lies in the data directory. With an empty one there is no
    // service.conf, so password() has to answer with the built-in default and not with what an
    // earlier run stored.
    QTemporaryDir empty;
    const QByteArray oldData = qgetenv("BREVANTO_DATA_DIR");
    qputenv("BREVANTO_DATA_DIR", empty.path().toLocal8Bit());
    const QString shipped = ServiceConfig::password();
    // Put back before the checks that may return early.
    qputenv("BREVANTO_DATA_DIR", oldData);
    // The line break ends the match, so the documented password cannot merely begin with the
    // shipped one.
    QVERIFY(session.contains(QStringLiteral("unlock ") + shipped + QLatin1Char('\n')));
    QVERIFY(text.contains(QStringLiteral("(default `") + shipped + QLatin1Char('`')));

    QStringList names;
    // The caller owns the created commands. Only the name is wanted, and fromLatin1 copies it
    // before the object is deleted.
    for (ServiceCommand* c : createServiceCommands(shipped)) {
        names << QString::fromLatin1(c->name);
        delete c;
    }
    for (const QString& line : session.split(QLatin1Char('\n'))) {
        // Shell lines start with `$` and replies contain a colon. What remains is taken as a typed
        // command, so a command line shown with a colon in it would go unchecked.
        if (line.isEmpty() || line.startsWith(QLatin1Char('$')) || line.contains(QLatin1Char(':')))
            continue;
        // Only the first word is the command: from `unlock` and a password, `unlock` is looked up.
        QVERIFY2(names.contains(line.section(QLatin1Char(' '), 0, 0)), qPrintable(line));
        // Its reply follows with the command's name.
        QVERIFY2(session.contains(QStringLiteral("a:") + line.section(QLatin1Char(' '), 0, 0)), qPrintable(line));
    }
    // These two are asked for by name, whether the sample session uses them or not.
    QVERIFY(names.contains(QStringLiteral("help")));
    QVERIFY(names.contains(QStringLiteral("setconfig")));
}

// The service port's bounds as the README states them, worked out from the
// design's numbers: places, waiting newcomers, gone and closing clients, the
// pacing of password tries, the waits of a closing connection and the
// sizes.
void TestReadme::servicePortBounds()
{
    // Joins wrapped lines with single spaces, so a sentence is found wherever the README breaks
    // it. The table checks still go through `text`, because row() needs the line breaks.
    const QString flat = text.simplified();
    const int places = TcpConnections::MaxConnections;
    // Default-constructed, so the intervals are the ones the interpreter's limits start with.
    const ServiceInterpreter::UnlockLimits limits;
    // QVERIFY reports its expression but not the sentence that was missing, so the lambda warns
    // with the full text and leaves the failing to the caller's QVERIFY.
    auto says = [&](const QString& sentence) {
        if (!flat.contains(sentence))
            qWarning("README lacks: %s", qPrintable(sentence));
        return flat.contains(sentence);
    };
    // The table of bounds: each row starts with its number.
    auto bound = [&](const QString& what, const QString& starts) {
        // A missing row gives an empty cell, which fails like a wrong number. Only the start is
        // compared, so a row may add explanations after its bound.
        const QString cell = row(text, what).value(1);
        if (!cell.startsWith(starts))
            qWarning("README row %s: %s, not %s", qPrintable(what), qPrintable(cell), qPrintable(starts));
        return cell.startsWith(starts);
    };
    QVERIFY(bound(QStringLiteral("places"), QStringLiteral("%1 connections served at once").arg(places)));
    QVERIFY(bound(QStringLiteral("newcomers"), QStringLiteral("%1 wait for a place").arg(places)));
    QVERIFY(bound(QStringLiteral("gone clients"), QStringLiteral("%1 clients that reset").arg(places)));
    QVERIFY(bound(QStringLiteral("closing connections"), QStringLiteral("%1 whose last replies").arg(places)));
    QVERIFY(bound(QStringLiteral("locked connection"),
                  QStringLiteral("closed %1 s after it connected").arg(ServiceInterpreter::DefaultLockedGraceMs / 1000)));
    // The README spells this number as a word, which cannot be built from the constant. The
    // constant is therefore pinned first: changing it fails here and shows that the sentence below
    // must change too. The one-second intervals and the 1 MB further down are handled the same
    // way.
    QCOMPARE(int(ServiceInterpreter::MaxWrongGuesses), 3);
    QVERIFY(says(QStringLiteral("after three wrong passwords or after %1 lines").arg(int(ServiceInterpreter::MaxLockedLines))));
    QCOMPARE(int(TcpConnections::ReplaceIntervalMs), 1000);
    QVERIFY(says(QStringLiteral("at most one such place a second")));
    QCOMPARE(limits.peerIntervalMs, 1000);
    QVERIFY(bound(QStringLiteral("password tries"),
                  QStringLiteral("answered in the order they came: one per second from one address, and at most one "
                                 "per %1 ms over all connections after a wrong one")
                      .arg(limits.globalIntervalMs)));
    QVERIFY(bound(QStringLiteral("closing wait"),
                  QStringLiteral("as long as the client keeps taking replies; %1 s without taking any")
                      .arg(ServiceSocket::ReplyWaitMs / 1000)));
    QVERIFY(says(QStringLiteral("%1 s for the client's close once it has taken them all")
                     .arg(ServiceSocket::CloseTimeoutMs / 1000)));
    QCOMPARE(ServiceCommand::MaxPendingBytes, qint64(1024 * 1024));
    QVERIFY(bound(QStringLiteral("unread replies"), QStringLiteral("1 MB: further lines wait")));
    QVERIFY(bound(QStringLiteral("line"), QStringLiteral("%1 bytes; a longer one is refused")
                                              .arg(int(ServiceInterpreter::MaxLineLength))));
    QVERIFY(bound(QStringLiteral("unhandled input"),
                  QStringLiteral("%1 KB per connection").arg(ServiceSocket::ReadLimit / 1024)));

    // A refusal: every place unlocked, or the newcomers' line full; places
    // and newcomers together are what reconnecting clients can fill.
    QVERIFY(says(QStringLiteral("%1 newcomers already wait for one").arg(places)));
    // Clients being served and clients waiting add up to twice the places, because the waiting
    // line is as long as the number of places.
    QVERIFY(says(QStringLiteral("%1 connections that reconnect the moment they are closed").arg(2 * places)));
    // Every place and every gone client may hold one try.
    const int holders = 2 * places;
    QVERIFY(says(QStringLiteral("every place and every gone client, %1 connections, may each hold a try").arg(holders)));
    // One address gets one try per second, so the last of all holders waits as many seconds as
    // there are holders. The check below accepts 110 to 130 s, which means 55 to 65 places;
    // outside that range "about two minutes" must be reworded.
    const int ownWait = holders * limits.peerIntervalMs / 1000;
    QVERIFY2(ownWait >= 110 && ownWait <= 130, "about two minutes");
    QVERIFY(says(QStringLiteral("from your own address it can wait about two minutes")));
    // Whole-number division: intervals from 201 to 250 ms give 4, while 200 ms gives 5. The wait
    // below uses the exact interval; 120 holders at 250 ms would make 30 s.
    QCOMPARE(1000 / limits.globalIntervalMs, 4);
    QVERIFY(says(QStringLiteral("behind other addresses (four tries a second) about %1 s")
                     .arg(holders * limits.globalIntervalMs / 1000)));
}

void TestReadme::filesAndPictures()
{
    for (const char* script : {"run.sh", "test.sh", "tools/readme-pictures.sh"}) {
        // Each script must exist as a file, be executable and be named in the README. A script
        // that lost its executable bit fails although its text is unchanged.
        const QFileInfo f(QStringLiteral(SOURCE_DIR "/") + QLatin1String(script));
        QVERIFY2(f.isFile() && f.isExecutable(), script);
        QVERIFY2(text.contains(QLatin1String(script)), script);
    }
    // Finds the targets of Markdown links that point to a PNG under docs/. Pictures linked from
    // elsewhere are not looked at.
    const QRegularExpression picture(QStringLiteral("\\]\\((docs/[^)]+\\.png)\\)"));
    auto it = picture.globalMatch(text);
    int pictures = 0;
    while (it.hasNext()) {
        const QString file = it.next().captured(1);
        // A missing or damaged file gives a null image, so one check covers both.
        const QImage image(QStringLiteral(SOURCE_DIR "/") + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(800, 600));
        ++pictures;
    }
    // Without a match the loop above would pass without having checked a picture.
    QVERIFY(pictures > 0);
}

// The sense of each knob arrow and of the wheel, as the skin sends them and
// the device reads them, and the keyboard's keys.
void TestReadme::knobAndKeys()
{
    // The knob filter's reading of the turn keys: clockwise is the next
    // field and a value up.
    const auto sense = [](int key) {
        // Any other key gives an empty string, so the sentence built from it has no direction in
        // it.
        return key == EFWidget::KeyClockwise          ? QStringLiteral("clockwise")
               : key == EFWidget::KeyCounterClockwise ? QStringLiteral("counter-clockwise")
                                                      : QString();
    };
    // Everything but the clockwise key is read as counter-clockwise. The loop below passes only
    // areas that hold one of the two turn keys.
    const auto does = [](int key) {
        return key == EFWidget::KeyClockwise ? QStringList{"to the next field", "raises its value"}
                                             : QStringList{"to the previous field", "lowers its value"};
    };

    // The skin takes the layer with it when it goes; a new one follows.
    auto* skin = new Skin(nullptr, QStringLiteral(":basic.xml"), false, fakeDeviceFactory());
    // Runs on every way out, including the return of a failed check. The skin goes first and its
    // layer with it; only then is a new Sim made, so that later tests find a live global::io.
    const auto restore = qScopeGuard([&] {
        delete skin;
        sim = new Sim;
        global::io = sim;
    });
    // Remembers the key of each named area, so the menu and mute keys can be looked up for the
    // keyboard phrases further down.
    QMap<QString, int> keyOf;
    QRect push;
    QList<Skin::KeyArea> turns;
    for (const Skin::KeyArea& a : skin->keyAreas()) {
        keyOf.insert(a.name, a.key);
        if (a.key == EFWidget::KeyPush)
            push = a.rect;
        else if (a.key == EFWidget::KeyClockwise || a.key == EFWidget::KeyCounterClockwise)
            turns << a;
    }
    // Left and right are judged from the centre of the push area, so it must have been found
    // before the arrows are compared.
    QVERIFY(push.isValid());
    QCOMPARE(turns.size(), 2);
    for (const Skin::KeyArea& a : turns) {
        // The side comes from the geometry and the direction from the key. Swapping the two arrows
        // in the skin therefore fails until the README's rows are swapped as well.
        const QString side = a.rect.center().x() < push.center().x() ? QStringLiteral("left-hand")
                                                                      : QStringLiteral("right-hand");
        const QString cell = row(text, side + QStringLiteral(" arrow around the knob")).value(1);
        QVERIFY2(cell.startsWith(QStringLiteral("turns the knob one step ") + sense(a.key) + QLatin1Char(':')),
                 qPrintable(side + ": " + cell));
        for (const QString& effect : does(a.key))
            QVERIFY2(cell.contains(effect), qPrintable(side + " lacks " + effect));
    }

    // A notch turned away from the user (positive), and one towards; tilted
    // to the left (positive, as the window system reports the wheel's
    // left button) and to the right.
    const QString wheel = row(text, QStringLiteral("mouse wheel over the knob")).value(1);
    const QPoint knob = push.center();
    const struct
    {
        QPoint delta;
        const char* way;
    } notches[] = {{{0, 120}, "turned away from you, "},
                   {{0, -120}, "turned towards you, "},
                   {{120, 0}, "tilted to the left, "},
                   {{-120, 0}, "tilted to the right, "}};
    for (const auto& notch : notches) {
        // A new recorder for each notch, so the count below covers this notch alone.
        KeyRecorder keys;
        // 120 is the angle Qt reports for one ordinary wheel notch. The vertical value is in y and
        // the tilt in x, and the pixel delta stays empty.
        QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), notch.delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(skin, &e);
        QCoreApplication::processEvents();
        // Exactly one key per notch: none would mean the wheel is ignored, two that one notch
        // moves the knob two steps.
        QCOMPARE(keys.keys.size(), 1);
        const QString phrase = QLatin1String(notch.way) + sense(keys.keys.first().key);
        QVERIFY2(wheel.contains(phrase), qPrintable(phrase + " not in: " + wheel));
    }

    // The keyboard sends what the areas send. Phrases may run over a line.
    const QString flat = text.simplified();
    // The README must use Qt's own name of the key, so a change of a key constant changes the
    // phrase that is looked for. An area name missing from keyOf gives key 0, which has an empty
    // name.
    const auto name = [](int key) { return QKeySequence(key).toString(); };
    for (const QString& phrase :
         {QStringLiteral("`%1` turns the knob clockwise").arg(name(EFWidget::KeyClockwise)),
          QStringLiteral("`%1` counter-clockwise").arg(name(EFWidget::KeyCounterClockwise)),
          QStringLiteral("`%1` pushes it").arg(name(EFWidget::KeyPush)),
          QStringLiteral("`%1` is the menu key").arg(name(keyOf.value(QStringLiteral("MenuButton")))),
          QStringLiteral("`%1` the mute key").arg(name(keyOf.value(QStringLiteral("MuteButton"))))})
        QVERIFY2(flat.contains(phrase), qPrintable(phrase));

    const QString mute = row(text, QStringLiteral("key with the crossed-out bell")).value(1);
    // The constant is in milliseconds and the README speaks of minutes: 120000 would read "for 2
    // minutes".
    QVERIFY2(mute.contains(QStringLiteral("for %1 minutes").arg(AlarmNotifier::muteMsecs / 60000)), qPrintable(mute));
}

// The menu entries as the English device names them; what the export finds
// in the simulator (no event-log files, so nothing reaches the card) and
// where the configuration goes.
void TestReadme::serviceDataExport()
{
    // The entries are compared with their English texts, so the language is set first and does not
    // depend on what an earlier test left active.
    QVERIFY(sim->basics().setActiveLanguage(QStringLiteral("en-US")));
    const QString flat = text.simplified();
    for (const BasicsPath* path :
         {&PATH::menus_operator_imexport, &PATH::menus_operator_imexport_menu_logExport,
          &PATH::menus_operator_imexport_menu_confExport, &PATH::menus_operator_imexport_menu_confImport}) {
        const QString entry = QLatin1Char('"') + I18nString(*path).toQString() + QLatin1Char('"');
        QVERIFY2(flat.contains(entry), qPrintable(entry));
    }
    const QString log = row(text, QStringLiteral("event log")).value(1);
    for (const char* phrase : {"keeps no event-log files", "copies none", "reports success"})
        QVERIFY2(log.contains(QLatin1String(phrase)), phrase);

    SettingManager manager(false);
    const QDir data(sim->dataDirectory());
    // Taken after the SettingManager was made and before the messages are sent, so files the
    // manager may create are not blamed on the messages.
    const QStringList before = data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    sim->reportStatusMessage(LogEntry_Event(LogEntry_Event::FILTER_RESET_OPERATOR, "from the menu"));
    sim->reportStatusMessage(LogEntry_FCheck(true, true, true, true, true, 0xffff, true, false));
    // The count is exact and assumes an empty list at the start. In a full run, knobAndKeys has
    // just left a new Sim.
    QCOMPARE(sim->eventLines.size(), 2);
    QCOMPARE(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    {
        // Dropped so that the count below is the export's own line.
        sim->eventLines.clear();
        FileImExport transfer(nullptr, LogExport, nullptr);
        // The spy is connected before start(). wait() then runs the event loop and answers true
        // only for a signal that arrives while it waits, up to ten seconds.
        QSignalSpy closed(&transfer, SIGNAL(close()));
        transfer.start();
        QVERIFY(closed.wait(10000));
        QVERIFY(transfer.succeeded());
        QCOMPARE(sim->eventLines.size(), 1);
        // The event line is split at its tabs. value() gives an empty string when there are fewer
        // fields, so a shortened line fails the comparison instead of reading past the end.
        const QStringList event = sim->eventLines.first().split(QLatin1Char('\t'));
        QCOMPARE(event.value(3), QStringLiteral("5024"));
        QCOMPARE(event.value(6), QStringLiteral("success"));
        // Hidden entries count too, so even a dot file left on the card fails.
        QVERIFY(QDir(sim->sdCardPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    const QString card = row(text, QStringLiteral("SD card")).value(1);
    // Cuts the data directory and the slash after it: with "/data" as the directory, "/data/brs/x"
    // becomes "brs/x", the form the README uses.
    const QString config = FileImExport::cardConfigFile(sim->sdCardPath()).mid(sim->dataDirectory().size() + 1);
    QVERIFY2(card.contains(QLatin1Char('`') + config + QLatin1Char('`')), qPrintable(config));
}

// The context menu's screenshot entries by their names, and the folders
// named by language code.
void TestReadme::screenshots()
{
    const QString flat = text.simplified();
    QWidget owner;
    // Built with false, the menu has just the two screenshot entries; toolEntries builds it with
    // true to get the longer one.
    PopupMenuController menu(&owner, false);
    QStringList entries;
    for (QAction* a : menu.contextMenu().actions())
        entries << a->text();
    QCOMPARE(entries.size(), 2);
    for (const QString& entry : entries)
        QVERIFY2(flat.contains(QLatin1Char('"') + entry + QLatin1Char('"')), qPrintable(entry));
    // Two sample values, each passed through the program's own conversion; the README must show
    // the result in backticks.
    for (const char* value : {"deDE", "thTH"})
        QVERIFY(flat.contains(QLatin1Char('`') + ScreenshotSaver::languageCode(QLatin1String(value)) + QLatin1Char('`')));
    QVERIFY(flat.contains(QStringLiteral("one folder per language")));
}

// The tool entries of the context menu, by their names and in their order.
void TestReadme::toolEntries()
{
    QWidget owner;
    PopupMenuController plain(&owner, false);
    PopupMenuController tools(&owner, true);
    QStringList entries;
    for (QAction* a : tools.contextMenu().actions())
        entries << a->text();
    // The longer menu starts with the entries of the plain one, so dropping as many as the plain
    // menu has leaves the tool entries. Their order is kept, and the sentence below lists them in
    // it.
    entries = entries.mid(plain.contextMenu().actions().size());
    QVERIFY(entries.contains(QStringLiteral("show license information")));
    const QString sentence = QStringLiteral("The tool entries of that menu (%1) are there only when the simulator is "
                                            "started with `--tr` (or `--debug`)")
                                 .arg(entries.join(QStringLiteral(", ")));
    QVERIFY2(text.simplified().contains(sentence), qPrintable(sentence));
}

// "--slideshow": the PNG pictures of the SD card folder, a knob step each;
// nothing shown while the folder holds none.
void TestReadme::slideShow()
{
    const QString flat = text.simplified();
    QVERIFY(flat.contains(QStringLiteral("`--slideshow`: instead of the start view, a slide show of the PNG pictures in "
                                         "the SD card folder (`brs` in the data directory), one knob step per picture; "
                                         "the display stays black while the folder holds none;")));
    QVERIFY(row(text, QStringLiteral("SD card")).value(1).contains(QLatin1String("the folder `brs` in the data directory")));
    QDir card(sim->sdCardPath());
    // Removes whatever earlier tests left in the folder, so the first part really starts without
    // pictures. removeRecursively() also succeeds when the folder does not exist.
    QVERIFY(card.removeRecursively());
    const auto emptied = qScopeGuard([&card] { card.removeRecursively(); });
    SlideShow show(nullptr);
    QKeyEvent turn(QEvent::KeyPress, EFWidget::KeyClockwise, Qt::NoModifier);
    // A call without an event and a real turn both have to leave the display without a picture
    // while the folder is missing.
    show.keyPressEvent(nullptr);
    show.keyPressEvent(&turn);
    QVERIFY(show.pixmap(Qt::ReturnByValue).isNull());

    // Two pictures told apart by their widths, and a file that is none.
    QVERIFY(QDir().mkpath(card.path()));
    // The width identifies the picture on display, and it also stands in the file name.
    for (int width : {21, 22}) {
        QImage picture(width, 5, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(card.filePath(QStringLiteral("slide%1.png").arg(width)), "PNG"));
    }
    QFile other(card.filePath(QStringLiteral("slide23.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    QList<int> shown;
    for (int i = 0; i < 3; ++i) {
        show.keyPressEvent(&turn);
        shown << show.pixmap(Qt::ReturnByValue).width();
    }
    // The show already exists when the files appear, so it must notice them by itself. The first
    // turn gives 22, the next wraps round to 21, and the third is back at 22. If the text file
    // counted as a slide, the sequence would not return after two steps.
    QCOMPARE(shown, QList<int>({22, 21, 22}));
}

// Qt's own option parser is not the program's: "--help" and "-h" start
// the simulator like any other argument it leaves alone, and print nothing.
void TestReadme::helpIsNoSwitch_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("-h") << QStringLiteral("-h");
}

void TestReadme::helpIsNoSwitch()
{
    QFETCH(QString, argument);
    // Declared before the process, so the directory is removed only after the program that uses it
    // has been stopped.
    QTemporaryDir data;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BREVANTO_DATA_DIR"), data.path());
    // The offscreen platform lets the program open its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BREVANTO_PROGRAM), {argument});
    // The program is expected to be still running at the end, so it is stopped on every way out,
    // before the QProcess is destroyed.
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(10000);
    });
    QVERIFY(program.waitForStarted(10000));
    // The device logs its start on standard error: from then on the
    // program is past its arguments.
    QByteArray errors;
    // Output may arrive in pieces, so it is collected until the text is complete. The loop also
    // ends when the program does, so an early exit is reported at once and not after the full
    // minute.
    QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running
                                 || (errors += program.readAllStandardError()).contains("Watchdog disabled"),
                             60000);
    // One more second for an exit that comes just after the log line. waitForFinished() returns
    // false when that time runs out, which is the wanted outcome.
    const bool ended = program.state() != QProcess::Running || program.waitForFinished(1000);
    const QByteArray out = program.readAllStandardOutput();
    QVERIFY2(!ended, qPrintable(QStringLiteral("ended with %1, printing: ").arg(program.exitCode()) + out));
    // Only standard output has to stay empty; the device's log goes to standard error.
    QVERIFY2(out.isEmpty(), out.constData());
}

// Where the language is changed: the operator menu's device settings end
// with it; the user menu's device settings have none.
void TestReadme::languageInTheOperatorMenu()
{
    QVERIFY(sim->basics().setActiveLanguage(QStringLiteral("en-US")));
    const QString flat = text.simplified();
    const QString settings = I18nString(PATH::menus_operator_settings).toQString();
    const QString language = I18nString(PATH::menus_operator_settings_menu_lang).toQString();
    const QString back = I18nString(PATH::menus_backdummy_item).toQString();
    const QString sentence = QStringLiteral("The device's language is changed in the operator menu (its code above): "
                                            "\"%1\", then \"%2\", the last entry before \"%3\".")
                                 .arg(settings, language, back);
    QVERIFY2(flat.contains(sentence), qPrintable(sentence));
    QVERIFY(row(text, QStringLiteral("operator menu")).size() == 3);

    const Basics& store = sim->basics();
    NameValueList items;
    // The order of the list matters: the README calls the language the last entry before Back, so
    // the last item must be `lang`.
    QVERIFY(store.getTagList(PATH::menus_operator_settings_menu, items, "item"));
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.last().name, QStringLiteral("lang"));
    // The menu keeps its Back entry after it.
    NameValueList attributes;
    QVERIFY(store.getTagAttributes(PATH::menus_operator_settings_menu, attributes));
    for (const NameValue& a : attributes)
        QVERIFY(a.name != QLatin1String("noback"));
    // The language submenu takes its choices from the setting `language`, which ties the entry to
    // the setting it changes and not just to its name.
    QCOMPARE(store.getTagAttribute(BasicsPath(QStringLiteral("menus/operator/settings/menu/lang/menu")),
                                   QStringLiteral("fromSetting"))
                 .value.toQString(),
             QStringLiteral("language"));

    const QString user = I18nString(PATH::menus_main_deviceSettings).toQString();
    QVERIFY2(flat.contains(QStringLiteral("The user menu's \"%1\" has no language entry.").arg(user)), qPrintable(user));
    // The list is used a second time, so the operator menu's items must not remain in it.
    items.clear();
    QVERIFY(store.getTagList(PATH::menus_main_deviceSettings_menu, items, "item"));
    QVERIFY(!items.isEmpty());
    for (const NameValue& item : items) {
        const QString path = PATH::menus_main_deviceSettings_menu.toQString() + QLatin1Char('/') + item.name;
        // An entry could reach the language in two ways: by editing the setting directly, or
        // through a submenu filled from a setting. The second check is the stricter one and
        // refuses a submenu filled from any setting.
        QVERIFY2(store.getTagAttribute(BasicsPath(path), QStringLiteral("edit")).value.toQString() != QLatin1String("language"),
                 qPrintable(path));
        QVERIFY2(store.getTagAttribute(BasicsPath(path + QStringLiteral("/menu")), QStringLiteral("fromSetting"))
                         .value.toQString()
                         .isEmpty(),
                 qPrintable(path));
    }
}

// The oxygen wheel: which half raises the flow, where the mouse wheel
// turns it and which way, and the step past the top.
void TestReadme::oxygenWheel()
{
    auto* skin = new Skin(nullptr, QStringLiteral(":basic.xml"), false, fakeDeviceFactory());
    const auto restore = qScopeGuard([&] {
        delete skin;
        sim = new Sim;
        global::io = sim;
    });
    PatientSimulator* window = skin->patientSimulator();
    ValveWheel* wheel = window->getValveWheel();
    const QString cell = row(text, QStringLiteral("wheel at the top")).value(1);
    QVERIFY2(cell.contains(QStringLiteral("oxygen flow into the device, 0 to 15 l/min")), qPrintable(cell));

    QList<QRect> halves;
    // The two halves are found by their keys, without assuming which is on the left; that is
    // worked out from their positions below.
    for (const PatientSimulator::Area& a : window->keyedAreas())
        if (a.key == QLatin1String("3") || a.key == QLatin1String("4"))
            halves << a.rect;
    QCOMPARE(halves.size(), 2);
    // The rectangle around both halves also covers the gap between them, so its centre serves to
    // tell left from right and to hit the middle.
    const QRect whole = halves.first().united(halves.last());
    // An unchanged flow gives an empty string, which is how the middle of the wheel is recognised
    // further down.
    const auto verb = [](float before, float after) {
        return after > before ? QStringLiteral("raises") : after < before ? QStringLiteral("lowers") : QString();
    };
    // Each action starts from 0.5 l/min. Starting from 0, a step down would wrap to 15 and look
    // like a raise; starting from 15, a step up would look like a fall.
    const auto flowAfter = [&](const std::function<void()>& act) {
        wheel->rotate(1); // 0.5 l/min: room both ways
        // Turning in one direction reaches position 1 from anywhere, because the step past the top
        // leads back to 0.
        while (wheel->getPosition() != 1)
            wheel->rotate(1);
        const float before = wheel->currentFlow();
        act();
        return verb(before, wheel->currentFlow());
    };
    for (const QRect& half : halves) {
        const QString side =
            half.center().x() < whole.center().x() ? QStringLiteral("left") : QStringLiteral("right");
        const QString clicked = flowAfter([&] {
            // Press and release are both sent, so the window is not left with a button held down
            // when the next action starts.
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, half.center());
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, half.center());
        });
        QVERIFY(!clicked.isEmpty());
        const QString phrase = QStringLiteral("a click on its %1 half %2").arg(side, clicked);
        QVERIFY2(cell.contains(phrase), qPrintable(phrase));
        // Each half is tried with both wheel directions. The phrase does not name the half, so
        // both halves must turn the same way.
        for (int delta : {120, -120}) {
            const QString turned = flowAfter([&] {
                QWheelEvent e(half.center(), window->mapToGlobal(half.center()), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(window, &e);
            });
            const QString wheelPhrase =
                (delta > 0 ? QStringLiteral("turned away from you it ") : QStringLiteral("towards you it ")) + turned;
            QVERIFY2(!turned.isEmpty() && cell.contains(wheelPhrase), qPrintable(side + ": " + wheelPhrase));
        }
    }
    // Between the halves the wheel stays where it is.
    const QPoint middle(whole.center().x(), whole.center().y());
    // Makes sure the chosen point lies in the gap. Otherwise the check that nothing moves would be
    // testing one of the halves.
    QVERIFY(!halves.first().contains(middle) && !halves.last().contains(middle));
    const QString unmoved = flowAfter([&] {
        QWheelEvent e(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &e);
    });
    QVERIFY(unmoved.isEmpty());
    QVERIFY(cell.contains(QStringLiteral("only over those two halves, not over the middle")));
    // One step up from the top.
    while (wheel->currentFlow() != 15.0f)
        wheel->rotate(1);
    wheel->rotate(1);
    QCOMPARE(wheel->currentFlow(), 0.0f);
    // And one down from 0: a click on the half that lowers it.
    const QRect lower = halves.first().center().x() < whole.center().x() ? halves.first() : halves.last();
    // From 0 to the first step, so the two clicks below go 0.5, 0, 15: an ordinary step down and
    // then the one past the bottom.
    wheel->rotate(1);
    QCOMPARE(wheel->currentFlow(), 0.5f);
    for (float expected : {0.0f, 15.0f}) {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, lower.center());
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, lower.center());
        QCOMPARE(wheel->currentFlow(), expected);
    }
    QVERIFY(sim->basics().setActiveLanguage(QStringLiteral("en-US")));
    const QString request = I18nString(PATH::strings_functiontest_blower_end).toQString();
    QVERIFY2(cell.contains(QStringLiteral("One step past 15 l/min is 0 again, and one step below 0 is 15 l/min: where "
                                          "the function check asks \"%1\", one click too many on the left half gives "
                                          "full flow.")
                               .arg(request)),
             qPrintable(request));
}

// The alarm tone step answered by ear: Yes passes it, No fails it and with
// it the function check.
void TestReadme::alarmToneStep()
{
    QVERIFY(sim->basics().setActiveLanguage(QStringLiteral("en-US")));
    const QString question = I18nString(PATH::strings_functiontest_sound).toQString().simplified();
    const QString yes = I18nString(PATH::strings_dialog_yes).toQString();
    const QString no = I18nString(PATH::strings_dialog_no).toQString();
    // The stored question may contain line breaks, so it was simplified first. Only its end is
    // compared, because the README quotes just the last sentence.
    QVERIFY2(question.endsWith(QStringLiteral("Does an alarm tone sound?")), qPrintable(question));
    const QString flat = text.simplified();
    // The two-argument arg() fills both places in one go, so a button text that contained a
    // percent sign and a digit would not be filled again.
    const QString sentence = QStringLiteral("Without one, answer \"%1\" to the function check's \"Does an alarm tone "
                                            "sound?\" (the knob's mark is already on it): \"%2\" fails the check")
                                 .arg(yes, no);
    QVERIFY2(flat.contains(sentence), qPrintable(sentence));

    FunctionTestSound page(nullptr);
    QCOMPARE(page.buttons()->button(Dialog::Right)->getText().toQString(), yes);
    QCOMPARE(page.buttons()->button(Dialog::Left)->getText().toQString(), no);
    page.show();
    // The knob's mark is on the element that holds the filter. After show() this must be the Yes
    // button, as the sentence in the README says.
    QCOMPARE(EFWidget::getFilter()->holder(), page.buttons()->button(Dialog::Right));
    QSignalSpy finished(&page, &FunctionTestInterface::finished);
    // The button row's signal is emitted directly, so both answers can be given to one page. The
    // first argument of `finished` tells whether the step passed.
    emit page.buttons()->userSelect(Dialog::Right);
    emit page.buttons()->userSelect(Dialog::Left);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    page.hide();

    // A check whose every other step passed fails on this answer alone.
    SettingManager manager(false);
    FunctionTestResults results(nullptr);
    Icc::CmdReply allPassed;
    allPassed.id = 51;
    allPassed.value = 0xffffffffu;
    // The slot is called by its name. The direct connection runs it before invokeMethod returns,
    // and a slot that was renamed or takes other arguments gives false.
    QVERIFY(QMetaObject::invokeMethod(&results, "onCommandReply", Qt::DirectConnection,
                                      Q_ARG(Icc::CmdReply, allPassed)));
    results.setDeviceConfigStatus(true);
    results.setAlarmLEDStatus(true);
    results.setButtonStatus(true);
    results.setKALOtriggerStatus(true);
    results.setFilterWearStatus(true);
    results.setAlarmSoundStatus(true);
    // Confirmed as passed first, so the failure below can only come from the one answer that
    // changes.
    QVERIFY(results.passed());
    results.setAlarmSoundStatus(false);
    QVERIFY(!results.passed());
}

// What the M4 window's bits do: they reach the device root's handlers,
// which log them, and nothing of the layer that alarms, screens and the
// service port follow.
void TestReadme::m4Bits()
{
    const QString flat = text.simplified();
    QVERIFY(flat.contains(QStringLiteral("The window of \"Simulate M4 errors\" sends the co-processor bits ticked in it to "
                                         "the device, which writes each newly set bit to the event log: nothing else a "
                                         "trainee sees changes")));
    auto* skin = new Skin(nullptr, QStringLiteral(":basic.xml"), false, fakeDeviceFactory());
    const auto restore = qScopeGuard([&] {
        delete skin;
        sim = new Sim;
        global::io = sim;
    });
    BRSimM4Widget* m4 = skin->m4Window();
    QCOMPARE(m4->windowTitle(), QStringLiteral("Simulate M4 errors"));
    // The spies watch the layer, while the bits are expected at the device; both have to be in
    // place before the window sends.
    QSignalSpy layerBits(skin->layer(), &IoManager::event_devErrBitsChanged);
    QSignalSpy alarms(skin->layer(), &IoManager::event_alarmsChanged);
    m4->errorBoxes().first()->setChecked(true);
    // Every button is pressed, so the test does not depend on the name of the one that sends. The
    // single call expected below shows that only one of them does.
    for (QPushButton* b : m4->findChildren<QPushButton*>())
        b->click();
    auto* device = qobject_cast<FakeDevice*>(skin->device());
    QCOMPARE(device->errorCalls.size(), 1);
    // The first box stands for the lowest bit, so ticking it alone gives 1.
    QCOMPARE(device->errorCalls.first().devErrBits, 1u);
    // The layer's own status must still show no bit, and neither of its signals may have been
    // sent.
    QCOMPARE(skin->layer()->getVStatus().devErrBits, 0u);
    QCOMPARE(layerBits.size(), 0);
    QCOMPARE(alarms.size(), 0);
}

// Qt Test's main creates the application object before the tests run, which the widgets built here
// need.
QTEST_MAIN(TestReadme)
#include "tst_readme.moc"
