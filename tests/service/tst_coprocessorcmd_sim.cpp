// Co-processor commands against the simulated input/output layer and the
// real model: the requests travel through IoManager::sendCommand into the
// model, and the replies read what the model reports back.

#include <QtTest>
#include <cmath>
#include <memory>

#include "basics/paths.h"
#include "fakeconnection.h"
#include "service/coprocessorcommands.h"
#include "service/interfacecommands.h"
#include "service/serviceinterpreter.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "stepsim.h"


class TestCoprocessorSim : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sim.reset(new StepSim);
        settings.reset(new SettingManager(false));
        ServiceCommandPool table{new CmdUnlock("unlock", 1, 1, "unlock", QStringLiteral("pw1"))};
        addCoprocessorCommands(table);
        interpreter.reset(new ServiceInterpreter(table));
        conn.reset(new FakeConnection);
        QCOMPARE(send("unlock pw1"), QByteArray("a:unlock *:\r\n"));
    }
    void cleanup()
    {
        interpreter.reset();
        conn.reset();
        settings.reset();
        QCOMPARE(sim->fatalCalls, 0);
        sim.reset();
    }

    void serviceModeThroughTheModel()
    {
        sim->step(10);
        QCOMPARE(send("setblowerpressure 20"), QByteArray("!:setblowerpressure 20:# m4 is not in onState Service\r\n"));

        QCOMPARE(send("setonstate Service"), QByteArray("a:setonstate Service:#OnState set to Service\r\n"));
        // Only a request: the on-state follows when the model reports it.
        QCOMPARE(send("getonstate"), QByteArray("a:getonstate:2 Selftest\r\n"));
        for (int i = 0; i < 1000 && sim->getVStatus().onState != ML::Service; ++i) // after the self test
            sim->step();
        QCOMPARE(send("getonstate"), QByteArray("a:getonstate:7 Service\r\n"));

        QCOMPARE(send("setblowerpressure 20"), QByteArray("a:setblowerpressure 20:\r\n"));
        sim->step();
        const ModelInputs& in = sim->ventilationModel().inputs;
        QCOMPARE(in.commandId, 23u);
        QCOMPARE(in.commandArgument, Icc::Cmd::withFloat(123, 20.0f).argument);

        // The layer answers 152 itself; the trigger is plugged but idle.
        QCOMPARE(send("setkalotriggerleds 1"),
                 QByteArray("!:setkalotriggerleds 1:# m4 is not in onState FcnTest\r\n"));
        QCOMPARE(send("getstatuskalotrigger"), QByteArray("a:getstatuskalotrigger:0 0#not connected, not pressed\r\n"));
    }

    // From simulated standby, as the simulator runs, into the service state
    // and back: the co-processor's self test passes on the way in, and the
    // blower follows its set point.
    void serviceStateOnAHealthyDevice()
    {
        QVector<int> states;
        connect(sim.get(), &IoManager::event_stateChanged, this,
                [&](const Icc::VentilatorStatus& s) { states << s.onState; });
        sim->step(10);
        QCOMPARE(send("setonstate SimStandby"), QByteArray("a:setonstate SimStandby:#OnState set to SimStandby\r\n"));
        sim->step();
        QCOMPARE(send("getonstate"), QByteArray("a:getonstate:9 SimStandby\r\n"));

        states.clear();
        QCOMPARE(send("setonstate Service"), QByteArray("a:setonstate Service:#OnState set to Service\r\n"));
        // The self test ends its blower check within 15 s; a failure would
        // pass through the device error on its way to the service state.
        int steps = 0;
        for (; steps < 750 && sim->getVStatus().onState != ML::Service; ++steps)
            sim->step();
        QCOMPARE(states, (QVector<int>{ML::Selftest, ML::Service}));
        QVERIFY2(steps * 20 < 12000, qPrintable(QString("%1 ms").arg(steps * 20)));
        QCOMPARE(send("getonstate"), QByteArray("a:getonstate:7 Service\r\n"));

        auto slow = [this](SlowSensorId id) {
            return sim->getSlowSensors().entries[int(id) - Icc::SlowSensors::FirstId];
        };
        QCOMPARE(send("setblowerspeed 20000"), QByteArray("a:setblowerspeed 20000:\r\n"));
        for (int i = 0; i < 150; ++i) // 3 s
            sim->step();
        QVERIFY2(std::fabs(slow(SlowSensorId::nBlow_slow).value - 20000.0f) < 1000.0f,
                 qPrintable(QString::number(double(slow(SlowSensorId::nBlow_slow).value))));
        QCOMPARE(slow(SlowSensorId::nBlow_slow).calState, 7u);
        // The closed port: the blower's 15.044 mbar at 20000 rpm.
        QVERIFY2(std::fabs(slow(SlowSensorId::pAw_slow).value - 15.044f) < 0.75f,
                 qPrintable(QString::number(double(slow(SlowSensorId::pAw_slow).value))));

        QCOMPARE(send("setblowerpressure 30"), QByteArray("a:setblowerpressure 30:\r\n"));
        for (int i = 0; i < 150; ++i)
            sim->step();
        QVERIFY2(std::fabs(slow(SlowSensorId::pAw_slow).value - 30.0f) < 1.5f,
                 qPrintable(QString::number(double(slow(SlowSensorId::pAw_slow).value))));

        QCOMPARE(send("setonstate SimStandby"), QByteArray("a:setonstate SimStandby:#OnState set to SimStandby\r\n"));
        for (int i = 0; i < 5; ++i)
            sim->step();
        QCOMPARE(send("getonstate"), QByteArray("a:getonstate:9 SimStandby\r\n"));
        QVERIFY(!states.contains(ML::DeviceError));
    }

    void bitsFollowTheLayer()
    {
        sim->step(10);
        QCOMPARE(send("getinfobitvector cont"), QByteArray("A:getinfobitvector cont:#waiting for data\r\n"));
        Setting* alarms = global::settingManager->getSetting(PATH::settings_simAlarms);
        QVERIFY(alarms);
        QVERIFY(alarms->set(1 << ML::OxygenInletOpen));
        sim->step();
        QCOMPARE(conn->take(), QByteArray("c::+No plug on oxygen inlet\r\n"));
        QVERIFY(alarms->set(0));
        sim->step();
        QCOMPARE(conn->take(), QByteArray("c::-No plug on oxygen inlet\r\n"));
        QCOMPARE(send("abort"), QByteArray("a:abort:#aborted command 'getinfobitvector'\r\n"));
    }

    void serviceFloodWaitsBehindTheDevice()
    {
        sim->step(10);
        // A script's 200 pipelined requests: as many as the queue holds go
        // at once, the rest wait unread until the model has taken some, and
        // every one is answered, in order.
        QByteArray lines, replies;
        for (int i = 0; i < 200; ++i) {
            lines += "setstairsetpoint stair\r\n";
            replies += "a:setstairsetpoint stair:stair: 1\r\n";
        }
        conn->feed(lines);
        interpreter->newServiceData(*conn);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(conn->output, replies.left(32 * (replies.size() / 200)));

        // The device's own command goes to the model next, ahead of them.
        sim->sendCommand(Icc::Cmd::withFloat(123, 20.0f));
        const ModelInputs& in = sim->ventilationModel().inputs;
        // One command per 10 ms run; the device's own ones, this one
        // included, before any of the waiting service commands.
        QList<uint32_t> taken;
        for (int i = 0; i < 10 && !taken.contains(23u); ++i) {
            sim->step(10);
            taken << in.commandId;
        }
        QVERIFY2(taken.contains(23u) && !taken.contains(31u), qPrintable(QString::number(taken.size())));
        QCOMPARE(in.commandArgument, Icc::Cmd::withFloat(123, 20.0f).argument);

        // Another client's request waits its turn behind one of the
        // script's, not behind all of them.
        FakeConnection other;
        other.feed("unlock pw1\r\n");
        interpreter->newServiceData(other);
        QCOMPARE(other.take(), QByteArray("a:unlock *:\r\n"));
        other.feed("setonstate SimStandby\r\n");
        interpreter->newServiceData(other);
        int before = -1;
        for (int i = 0; i < 1000 && conn->output.size() < replies.size(); ++i) {
            sim->step(10);
            QCoreApplication::processEvents();
            if (before < 0 && !other.output.isEmpty())
                before = conn->output.count("\r\n");
        }
        QCOMPARE(conn->take(), replies);
        QCOMPARE(other.take(), QByteArray("a:setonstate SimStandby:#OnState set to SimStandby\r\n"));
        QVERIFY2(before >= 32 && before <= 34, qPrintable(QString::number(before)));

        // A client that goes on sending while it waits is not dropped: its
        // lines wait (a socket holds the sender back meanwhile) and are all
        // answered in turn.
        QByteArray more, moreReplies;
        for (int i = 0; i < 100; ++i) {
            more += "setstairsetpoint stair\r\n";
            moreReplies += "a:setstairsetpoint stair:stair: 1\r\n";
        }
        moreReplies += "?::#line longer than 65536 bytes refused\r\n";
        conn->feed(more + QByteArray(ServiceInterpreter::MaxBufferedBytes, 'x') + "\r\n");
        interpreter->newServiceData(*conn);
        QVERIFY(conn->isOpen());
        for (int i = 0; i < 1000 && conn->output.size() < moreReplies.size(); ++i) {
            sim->step(10);
            QCoreApplication::processEvents();
        }
        QCOMPARE(conn->take(), moreReplies);
        QVERIFY(conn->isOpen());
        QVERIFY(!sim->logged("dropped"));
    }

private:
    QByteArray send(const QByteArray& line)
    {
        conn->feed(line + "\r\n");
        interpreter->newServiceData(*conn);
        return conn->take();
    }

    std::unique_ptr<StepSim> sim;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<ServiceInterpreter> interpreter;
    std::unique_ptr<FakeConnection> conn;
};

QTEST_GUILESS_MAIN(TestCoprocessorSim)
#include "tst_coprocessorcmd_sim.moc"
