// The README is the newcomer's manual: every code, option, path, port and
// command it names must be what the program really has.

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include "basics/paths.h"
#include "operator/updatemode.h"
#include "service/commandtable.h"
#include "service/serviceconfig.h"
#include "service/servicecommand.h"
#include "service/tcpconnections.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "simulator/usage.h"
#include "tools/modelrun/options.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"

namespace {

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
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 4)
            continue;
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
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("`([^`]+)`")).match(cell);
    return m.hasMatch() ? m.captured(1) : QString();
}

class Sim : public SimIoManager
{
public:
    void log(unsigned, const char*, const char*) override {}
    void fatal() override {}
};

} // namespace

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
    void filesAndPictures();

private:
    QString text;
    Sim* sim = nullptr;
};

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
    delete sim;
    global::io = nullptr;
}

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
    QVERIFY2(cells.size() == 3, qPrintable(name));
    const QString documented = codeSpan(cells.at(1));
    const QString lid = setting.section(QLatin1Char('/'), 1);
    QVERIFY2(cells.at(2).contains(lid), qPrintable(cells.at(2)));

    const int value =
        sim->basics().getTagAttribute(BasicsPath(setting), QStringLiteral("val")).value.toQString().toInt();
    QCOMPARE(documented, CodeDialog::codeString(value, 4, characters));
    // Where the README names the stored number, it is the same.
    const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("is (\\d+)")).match(cells.at(2));
    if (stored.hasMatch())
        QCOMPARE(stored.captured(1).toInt(), value);
}

void TestReadme::options()
{
    const QString simulator = QString::fromLatin1(simulatorUsage());
    const QString runner = QString::fromLatin1(runUsage());
    int seen = 0;
    // Options in a paragraph about the model runner belong to it, all others
    // to the simulator.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    for (const QString& line : text.split(QStringLiteral("\n\n"))) {
        const bool forRunner = line.contains(QLatin1String("modelrun"));
        auto it = option.globalMatch(line);
        while (it.hasNext()) {
            const QString name = it.next().captured(0);
            const QString& usage = forRunner ? runner : simulator;
            QVERIFY2(QRegularExpression(QStringLiteral("\\s") + QRegularExpression::escape(name) + QStringLiteral("\\b"))
                         .match(usage)
                         .hasMatch(),
                     qPrintable(name + QStringLiteral(" in: ") + line));
            ++seen;
        }
    }
    QVERIFY(seen > 0);
}

void TestReadme::dataPaths()
{
    const QStringList dir = row(text, QStringLiteral("data directory"));
    QVERIFY(dir.size() == 2);
    QVERIFY(dir.at(1).contains(QLatin1String("$BREVANTO_DATA_DIR")));
    QVERIFY(dir.at(1).contains(QLatin1String("~/.local/share/brevanto")));
    const QString data = IoManager::defaultDataDirectory();
    QCOMPARE(data, qEnvironmentVariable("BREVANTO_DATA_DIR"));
    {
        // Without the variable: the user's data location, in a home of our own.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldData = qgetenv("BREVANTO_DATA_DIR");
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("BREVANTO_DATA_DIR");
        qunsetenv("XDG_DATA_HOME");
        const QString fallback = IoManager::defaultDataDirectory();
        qputenv("HOME", oldHome);
        qputenv("BREVANTO_DATA_DIR", oldData);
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
    QCOMPARE(QDir::match(UpdateMode::firmwareFileNames(QStringLiteral("*")), update), true);
}

void TestReadme::servicePort()
{
    QVERIFY(text.contains(QStringLiteral("TCP %1").arg(int(TcpConnections::FirstPort))));
    QVERIFY(text.contains(QStringLiteral("takes %1").arg(int(TcpConnections::FirstPort) + 1)));
    QVERIFY(text.contains(QStringLiteral("up to %1)").arg(int(TcpConnections::FirstPort) + TcpConnections::PortCount - 1)));

    // The session: the password is the shipped one, every command exists.
    const QString session = text.section(QLatin1String("```"), 1, 1);
    QVERIFY(!session.isEmpty());
    QTemporaryDir empty;
    const QByteArray oldData = qgetenv("BREVANTO_DATA_DIR");
    qputenv("BREVANTO_DATA_DIR", empty.path().toLocal8Bit());
    const QString shipped = ServiceConfig::password();
    qputenv("BREVANTO_DATA_DIR", oldData);
    QVERIFY(session.contains(QStringLiteral("unlock ") + shipped + QLatin1Char('\n')));
    QVERIFY(text.contains(QStringLiteral("(default `") + shipped + QLatin1Char('`')));

    QStringList names;
    for (ServiceCommand* c : createServiceCommands(shipped)) {
        names << QString::fromLatin1(c->name);
        delete c;
    }
    for (const QString& line : session.split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('$')) || line.contains(QLatin1Char(':')))
            continue;
        QVERIFY2(names.contains(line.section(QLatin1Char(' '), 0, 0)), qPrintable(line));
        // Its reply follows with the command's name.
        QVERIFY2(session.contains(QStringLiteral("a:") + line.section(QLatin1Char(' '), 0, 0)), qPrintable(line));
    }
    QVERIFY(names.contains(QStringLiteral("help")));
    QVERIFY(names.contains(QStringLiteral("setconfig")));
}

void TestReadme::filesAndPictures()
{
    for (const char* script : {"run.sh", "test.sh", "tools/readme-pictures.sh"}) {
        const QFileInfo f(QStringLiteral(SOURCE_DIR "/") + QLatin1String(script));
        QVERIFY2(f.isFile() && f.isExecutable(), script);
        QVERIFY2(text.contains(QLatin1String(script)), script);
    }
    const QRegularExpression picture(QStringLiteral("\\]\\((docs/[^)]+\\.png)\\)"));
    auto it = picture.globalMatch(text);
    int pictures = 0;
    while (it.hasNext()) {
        const QString file = it.next().captured(1);
        const QImage image(QStringLiteral(SOURCE_DIR "/") + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(800, 600));
        ++pictures;
    }
    QVERIFY(pictures > 0);
}

QTEST_MAIN(TestReadme)
#include "tst_readme.moc"
