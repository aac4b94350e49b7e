// Sensor commands against the simulated input/output layer and the real
// model: streams, slow records and replies come from the model's steps.

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "sensorcmdsession.h"
#include "service/commandgroups.h"
#include "service/interfacecommands.h"
#include "service/sensorcommands.h"
#include "service/serviceinterpreter.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "stepsim.h"


class TestSensorCommandsSim : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StepSim> sim;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<ServiceSession> session;

    QByteArray send(const QByteArray& line) { return session->send(line); }
    template <class T>
    T* command(const char* name)
    {
        return session->command<T>(name);
    }

private slots:
    void init()
    {
        sim.reset(new StepSim);
        settings.reset(new SettingManager(false));
        ServiceCommandPool table{new CmdUnlock("unlock", 1, 1, "unlock", QStringLiteral("pw1"))};
        addSensorCommands(table);
        session = std::make_unique<ServiceSession>(table);
        QCOMPARE(session->unlockReply, QByteArray("a:unlock *:\r\n"));
        sim->step(10);
    }
    void cleanup()
    {
        session.reset();
        settings.reset();
        QCOMPARE(sim->fatalCalls, 0);
        sim.reset();
    }

    // Both streams count their positions from the same 10 ms runs, so they
    // line up however late the second one was requested. For the first
    // 250 ms of model time the blocks only collect.
    void synchronisedStreams()
    {
        command<CmdGetSensors>("getsensors")->setClock([this] { return sim->nowMs; });
        QCOMPARE(send("getsensors 30 1 pAw pDiffOut"), QByteArray("A:getsensors 30 1 pAw pDiffOut:\r\n"));
        for (int ms = 10; ms <= 250; ms += 10) {
            sim->step(10);
            QVERIFY2(session->conn->take().isEmpty(), qPrintable(QStringLiteral("after %1 ms").arg(ms)));
        }
        // The next run's blocks are past the 250 ms: what collected goes out.
        sim->step(10);
        QByteArray out = session->conn->take();
        QVERIFY(out.startsWith("c::0 "));
        for (int i = 0; i < 50 && !out.contains("a:getsensors"); ++i) {
            sim->step();
            out += session->conn->take();
        }
        const QList<QByteArray> lines = out.trimmed().split(QLatin1Char(10).toLatin1());
        QCOMPARE(lines.size(), 31);
        for (int i = 0; i < 30; ++i) {
            const QList<QByteArray> words = lines[i].trimmed().split(' ');
            QCOMPARE(words.size(), 3);
            QVERIFY(words[2] != "-");
            QCOMPARE(words[0], "c::" + QByteArray::number(i));
        }
        QCOMPARE(lines.last(), QByteArray("a:getsensors 30 1 pAw pDiffOut:"));
        // The request was withdrawn: only the layer's own pAw stream is left.
        QSignalSpy blocks(sim.get(), &IoManager::newSensorData);
        sim->step();
        QCOMPARE(blocks.count(), 1);
    }

    // Ten seconds of two streams: one well-formed line per 10 ms run and
    // not one block out of place.
    void tenSecondsOfTwoStreams()
    {
        command<CmdGetSensors>("getsensors")->setClock([this] { return sim->nowMs; });
        QCOMPARE(send("getsensors 990 1 pAw pDiffOut"), QByteArray("A:getsensors 990 1 pAw pDiffOut:\r\n"));
        QByteArray out;
        for (int i = 0; i < 500; ++i) { // 10 s
            sim->step();
            out += session->conn->take();
        }
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 991);
        const QRegularExpression line(QStringLiteral("^c::(\\d+) (-?\\d+\\.\\d{4}) (-?\\d+\\.\\d{4})\r$"));
        for (int i = 0; i < 990; ++i) {
            const QRegularExpressionMatch m = line.match(QString::fromLatin1(lines[i]));
            QVERIFY2(m.hasMatch(), lines[i].constData());
            QCOMPARE(m.captured(1).toInt(), i);
        }
        QCOMPARE(lines.last(), QByteArray("a:getsensors 990 1 pAw pDiffOut:"));
        QVERIFY2(!sim->logged("wrong position"), sim->logLines.value(0).constData());
    }

    void diffPressureAnsweredAtOnce()
    {
        QCOMPARE(send("setdiffpressure 20"), QByteArray("a:setdiffpressure 20:#differential pressure is now stable\r\n"));
        QVERIFY(!session->interpreter->getActiveCommand());
    }

    void zeroAdjustOnModelReadings()
    {
        // The layer stores the new offset in its data directory: one of
        // this test's own, so that no later run starts with it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray dataDirectory = qgetenv("BREVANTO_DATA_DIR");
        qputenv("BREVANTO_DATA_DIR", dir.path().toUtf8());
        auto restore = qScopeGuard([&] { qputenv("BREVANTO_DATA_DIR", dataDirectory); });
        QCOMPARE(send("setzeroadjust pAw"), QByteArray("A:setzeroadjust pAw:#waiting for stabilisation\r\n"));
        for (int i = 0; i < 50; ++i)
            sim->step();
        QMetaObject::invokeMethod(&command<CmdSetZeroAdjust>("setzeroadjust")->pressureUtils(), "calibrate");
        const QByteArray reply = session->conn->take();
        QVERIFY2(reply.startsWith("a:setzeroadjust pAw:#done 0.000000 "), reply.constData());
        QVERIFY(sim->calibration.pAwOffset.valid);
        QVERIFY(std::fabs(sim->calibration.pAwOffset.offset) < 180.0f);
        QVERIFY(QFileInfo(sim->calibrationFile()).isFile());
    }

    void pneumaticLineFromTheModel()
    {
        QCOMPARE(send("getpneudata"), QByteArray("A:getpneudata:#waiting for data\r\n"));
        QByteArray out;
        for (int i = 0; i < 20 && out.isEmpty(); ++i) {
            sim->step();
            out = session->conn->take();
        }
        QVERIFY2(out.startsWith("a:getpneudata:"), out.constData());
        QCOMPARE(out.size(), int(strlen("a:getpneudata:") + 5 + 5 + 5 + 5 + 6 + 4 + 4 + 3 + 4 + 4 + 4 + 4 + 2));
    }
};

QTEST_MAIN(TestSensorCommandsSim)
#include "tst_sensorcmd_sim.moc"
