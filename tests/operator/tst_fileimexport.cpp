// SD-card transfer: log export with its headers, configuration export and
// import (access codes travel, local settings stay home), and the outcome of
// every failure as marker and events.

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/logentry.h"
#include "basics/md5xml.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "cardio.h"
#include "operator/exportpath.h"
#include "operator/fileimexport.h"
#include "settings/settingmanager.h"
#include "widgets/field.h"

namespace {

class MarkerField : public Field
{
public:
    MarkerField() : Field(BasicsPath("menus/operator/imexport/menu/logExport"), nullptr, MenuStyleConfig()) {}
    bool hasValue() const override { return false; }
};

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFileImExport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io = std::make_unique<CardIo>();
        manager = std::make_unique<SettingManager>(false);
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        S(PATH::settings_serialDevice)->set(1234);
        for (const QString& name : QDir(io->dataDirectory()).entryList({"*-1.*", "*-2.*", "deviceconfig.xml"}))
            QFile::remove(io->dataDirectory() + QLatin1Char('/') + name);
        field = MarkerField();
    }
    void cleanup()
    {
        SafeFile::setWriteFault(nullptr);
        manager.reset();
        io.reset();
    }

    void noCard()
    {
        io->inserted = false;
        run(LogExport);
        QCOMPARE(field.getMarker(), int(Field::Failed));
        QVERIFY(io->entries.isEmpty());
        QCOMPARE(io->mountCalls, (QList<QPair<bool, bool>>{{false, false}}));
    }

    // Pairs joined "-2" first; status logs behind the header without their
    // own "#" lines; a missing pair writes nothing and the export goes on.
    void logExport()
    {
        const QString dir = io->dataDirectory() + QLatin1Char('/');
        write(dir + "debug-1.zqvx", "#kept\ndebug one\n");
        write(dir + "status_A-2.txt", "#old header\nA two\n");
        write(dir + "status_A-1.txt", "A one\n#again\n");
        write(dir + "status_C-1.txt", "C one\n");
        write(dir + "fcheck-2.txt", "F two\n");
        run(LogExport);
        QCOMPARE(field.getMarker(), int(Field::Done));
        QCOMPARE(events(5024), QStringList{"success"});
        QCOMPARE(io->mountCalls.first(), qMakePair(true, true));
        QCOMPARE(io->mountCalls.last(), qMakePair(false, false));

        const ExportPath path(io->card, "brs", "BREVANTO Ulvaren", "1234");
        QCOMPARE(path.deviceDirectory(), io->card + "/BREVANTO Ulvaren SN1234");
        const QByteArray header = "#BREVANTO Ulvaren\t1234\t" + io->softwareVersion.toLatin1() + "\n\n" +
                                  QByteArray::fromStdString(LogEntry::getHeader());
        QCOMPARE(read(path.filePath("debug", "zqvx")), QByteArray("#kept\ndebug one\n"));
        QCOMPARE(read(path.filePath("status_A", "txt")), header + "A two\nA one\n");
        QVERIFY(!QFileInfo::exists(path.filePath("status_B", "txt")));
        QCOMPARE(read(path.filePath("status_C", "txt")), header + "C one\n");
        const QByteArray fcheck = read(path.filePath("fcheck", "txt"));
        QVERIFY(fcheck.startsWith("#date\ttime\tsequence\tuid\tfcheck\tresult\t"));
        QVERIFY(fcheck.endsWith("\toxygeninletopen\nF two\n"));
        QCOMPARE(fcheck.count('\n'), 2);
    }

    void logExportWithoutLogs()
    {
        run(LogExport);
        QCOMPARE(field.getMarker(), int(Field::Done));
        QCOMPARE(events(5024), QStringList{"success"});
    }

    // Every way an export or import fails: the marker says failed, the
    // event log says why, the card is asked to unmount, and an import
    // leaves the device's values as they were.
    void failures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expectedEvents");
        // "@file": the card's configuration file; "@config": the device's copy.
        QTest::addColumn<QByteArray>("logLine");
        QTest::newRow("log mount") << int(LogExport) << "mount" << QStringList{"failed to mount SD card"} << QByteArray();
        QTest::newRow("log unmount") << int(LogExport) << "unmount" << QStringList{"failed to unmount SD card"}
                                     << QByteArray();
        QTest::newRow("card folder missing")
            << int(LogExport) << "no card folder" << QStringList{"failed to copy debug.zqvx"}
            << QByteArray("doesn't exist");
        QTest::newRow("export mount") << int(ConfExport) << "mount" << QStringList{"fail mount"} << QByteArray();
        QTest::newRow("export unmount") << int(ConfExport) << "unmount" << QStringList{"success", "fail unmount"}
                                        << QByteArray();
        // Copying to the card checks that every byte arrived: the old file
        // on the card stays.
        QTest::newRow("export to a full card")
            << int(ConfExport) << "full card" << QStringList{"fail copy file /tmp/deviceconfig.xml"}
            << QByteArray("failed to write @file: No space left on device");
        QTest::newRow("import mount") << int(ConfImport) << "mount" << QStringList{"fail mount"} << QByteArray();
        // The copy is done when the event is written, before the unmount
        // and the load.
        QTest::newRow("import unmount") << int(ConfImport) << "unmount" << QStringList{"success", "fail unmount"}
                                        << QByteArray();
        // Nothing to copy counts as a copy; the load then finds no file.
        QTest::newRow("import without file")
            << int(ConfImport) << "" << QStringList{"success"} << QByteArray("failed to open file '@config'");
        QTest::newRow("import of a link")
            << int(ConfImport) << "link" << QStringList{"fail copy file /tmp/deviceconfig.xml"}
            << QByteArray("failed to copy configuration from sdcard");
        QTest::newRow("import too large")
            << int(ConfImport) << "large" << QStringList{"fail copy file /tmp/deviceconfig.xml"}
            << QByteArray("failed to copy configuration from sdcard");
        // A copied file that the load refuses: the copy's "success" stands,
        // the marker says failed.
        QTest::newRow("import corrupt") << int(ConfImport) << "corrupt" << QStringList{"success"} << QByteArray();
        // One value that is no number refuses the whole import.
        QTest::newRow("import with one invalid value")
            << int(ConfImport) << "invalid value" << QStringList{"success"} << QByteArray();
        // A version from another software is refused as a whole.
        QTest::newRow("import of another version")
            << int(ConfImport) << "other version" << QStringList{"success"} << QByteArray();
    }
    void failures()
    {
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(QStringList, expectedEvents);
        QFETCH(QByteArray, logLine);
        write(io->dataDirectory() + "/debug-1.zqvx", "debug\n");
        const QString cardFile = FileImExport::cardConfigFile(io->card);
        // What a configuration on the card would set, where there is one.
        Setting* volume = S(PATH::settings_audioVolume);
        Setting* vt = S(PATH::settings_vt);
        volume->set(volume->getMax());
        vt->set(700);
        QDomDocument doc = manager->getXML(true);
        if (setup == "mount")
            io->mountResult = false;
        if (setup == "unmount")
            io->unmountResult = false;
        if (setup == "no card folder")
            QVERIFY(QDir(io->card).removeRecursively());
        if (setup == "full card") {
            write(cardFile, "previous export");
            SafeFile::setWriteFault([cardFile](const QString& path) { return path == cardFile; });
        }
        if (setup == "link") {
            QVERIFY(manager->saveXML(io->dataDirectory() + "/outside.xml", false));
            QVERIFY(QFile::link(io->dataDirectory() + "/outside.xml", cardFile));
        }
        if (setup == "large")
            write(cardFile, QByteArray(FIECopyThread::maxConfigSize + 1, ' '));
        if (setup == "corrupt")
            write(cardFile, "<settings version=\"x\"/>");
        if (setup == "invalid value") {
            const QDomNodeList list = doc.elementsByTagName("setting");
            for (int i = 0; i < list.count(); ++i)
                if (list.at(i).toElement().attribute("gid") == "settings/vt")
                    list.at(i).toElement().setAttribute("value", "7x0");
            write(cardFile, Md5Xml::create(doc));
        }
        if (setup == "other version") {
            doc.documentElement().setAttribute("version", "0_0");
            write(cardFile, Md5Xml::create(doc));
        }
        // The values the device has when the transfer starts.
        volume->set(volume->getMin());
        vt->set(500);

        run(CopyMode(mode));
        SafeFile::setWriteFault(nullptr);
        QCOMPARE(field.getMarker(), int(Field::Failed));
        QCOMPARE(events(5024 + mode), expectedEvents);
        if (!logLine.isEmpty())
            QVERIFY2(io->logged(logLine.replace("@file", cardFile.toUtf8())
                                    .replace("@config", FileImExport::configFile().toUtf8())),
                     logLine.constData());
        // The card is asked to unmount on every way out.
        QCOMPARE(io->mountCalls.last(), qMakePair(false, false));
        if (setup == "full card")
            QCOMPARE(read(cardFile), QByteArray("previous export"));
        if (mode == ConfImport) {
            QCOMPARE(volume->get(), volume->getMin());
            QCOMPARE(vt->get(), 500);
        }
    }

    // The exported file carries the access codes; importing it back restores
    // them with the other values.
    void configurationRoundTrip()
    {
        Setting* volume = S(PATH::settings_audioVolume);
        Setting* pin = S(PATH::settings_pinOpMode);
        const int exportedVolume = volume->getMax();
        volume->set(exportedVolume);
        pin->set(4711);
        run(ConfExport);
        QCOMPARE(field.getMarker(), int(Field::Done));
        QCOMPARE(events(5025), QStringList{"success"});
        const QByteArray exported = read(FileImExport::cardConfigFile(io->card));
        QVERIFY(exported.contains("settings/audioVolume"));
        QVERIFY(exported.contains("settings/pinOpMode"));
        QVERIFY(!exported.contains("settings/serialDevice"));
        QCOMPARE(io->mountCalls.first(), qMakePair(true, true));

        volume->set(volume->getMin());
        pin->set(1);
        io->clearRecords();
        io->mountCalls.clear();
        run(ConfImport);
        QCOMPARE(field.getMarker(), int(Field::Done));
        QCOMPARE(events(5026), QStringList{"success"});
        QCOMPARE(io->mountCalls.first(), qMakePair(true, false));
        QCOMPARE(volume->get(), exportedVolume);
        QCOMPARE(pin->get(), 4711);
    }

    // A configuration that holds access codes and local settings (the
    // device's own file, or one made by hand) applies them all.
    void importAppliesCodesAndLocalSettings()
    {
        Setting* pin = S(PATH::settings_pinOpMode);
        Setting* serial = S(PATH::settings_serialDevice);
        Setting* volume = S(PATH::settings_audioVolume);
        pin->set(1111);
        serial->set(4242);
        volume->set(volume->getMax());
        QDomDocument doc = manager->getXML(false);
        write(FileImExport::cardConfigFile(io->card), Md5Xml::create(doc));
        pin->set(2222);
        serial->set(1);
        volume->set(volume->getMin());
        run(ConfImport);
        QCOMPARE(field.getMarker(), int(Field::Done));
        QCOMPARE(pin->get(), 1111);
        QCOMPARE(serial->get(), 4242);
        QCOMPARE(volume->get(), volume->getMax());
        // No log line carries a code's value.
        for (const auto& line : io->lines)
            QVERIFY(!line.message.contains("1111"));
    }


    // copyFile on its own: targets outside the card and the data directory,
    // and a malformed target, are refused.
    void copyTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("logLine");
        QTest::newRow("card") << "@card/x.txt" << true << QByteArray();
        QTest::newRow("new folder on card") << "@card/new/x.txt" << true << QByteArray();
        QTest::newRow("two new levels") << "@card/a/b/x.txt" << false << QByteArray("doesn't exist");
        QTest::newRow("outside") << "@card/../../x.txt" << false << QByteArray("outside");
        QTest::newRow("no folder") << "x.txt" << false << QByteArray("Wrong target");
    }
    void copyTargets()
    {
        QFETCH(QString, target);
        QFETCH(bool, ok);
        QFETCH(QByteArray, logLine);
        target.replace("@card", io->card);
        write(io->dataDirectory() + "/debug-1.zqvx", "one\n");
        FIECopyThread thread(LogExport);
        thread.cardPath = io->card;
        thread.dataDirectory = io->dataDirectory();
        QCOMPARE(thread.copyFile(target, io->dataDirectory() + "/debug-1.zqvx", QString(), QString()), ok);
        if (ok)
            QCOMPARE(read(target), QByteArray("one\n"));
        if (!logLine.isEmpty())
            QVERIFY(io->logged(logLine, 3));
        // Nothing to copy counts as done, wherever it would go.
        QVERIFY(thread.copyFile(target, io->dataDirectory() + "/none-1", QString(), QString()));
    }

private:
    void run(CopyMode mode)
    {
        FileImExport transfer(nullptr, mode, &field);
        QSignalSpy closed(&transfer, SIGNAL(close()));
        transfer.start();
        QVERIFY(closed.wait(10000));
    }
    // The extra texts of the events with `uid`, in order.
    QStringList events(int uid) const
    {
        QStringList texts;
        for (const auto& e : io->entriesWithUid(uid))
            texts << e.column(6);
        return texts;
    }

    std::unique_ptr<CardIo> io;
    std::unique_ptr<SettingManager> manager;
    MarkerField field;
};

QTEST_MAIN(TestFileImExport)
#include "tst_fileimexport.moc"
