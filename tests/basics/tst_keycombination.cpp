// The key-combination detector: which sequences trigger, and that events
// pass through untouched.
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

#include "basics/keycombinationdetector.h"
#include "testbasiciomanager.h"

namespace {
// Receiver that counts the key events that reach it.
class Receiver : public QObject
{
public:
    // Counts presses and releases alike, so a step in either direction adds one.
    int keyEvents = 0;
    // Key events are consumed here by returning true; the rest goes to QObject, which needs it for
    // its own handling such as timers and queued calls.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            ++keyEvents;
            return true;
        }
        return QObject::event(e);
    }
};
} // namespace

class TestKeyCombination : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void emittedAfterDelivery();
    void noRepeatWhileHeld();
};

void TestKeyCombination::sequences_data()
{
    // Steps: "+X" press of key X, "-X" release; "0" is key code 0.
    QTest::addColumn<int>("key3");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("triggers");
    QTest::newRow("D then O") << 0 << QStringList{"+D", "+O"} << 1;
    QTest::newRow("O then D") << 0 << QStringList{"+O", "+D"} << 1;
    // Releasing D forgets it, so the later O stands alone. The next row shows that releasing X,
    // which is not part of the combination, clears D as well.
    QTest::newRow("release between") << 0 << QStringList{"+D", "-D", "+O"} << 0;
    QTest::newRow("release of another key") << 0 << QStringList{"+D", "-X", "+O"} << 0;
    QTest::newRow("other key between") << 0 << QStringList{"+D", "+X", "+O"} << 0;
    // Key code 0 is the (unset) third key: it never clears the other two.
    QTest::newRow("key code 0 between") << 0 << QStringList{"+D", "+0", "+O"} << 1;
    QTest::newRow("key code 0 first") << 0 << QStringList{"+0", "+O", "+D"} << 1;
    QTest::newRow("three keys") << int('M') << QStringList{"+D", "+O", "+M"} << 1;
    // With a third key set, D and O alone are not enough; compare the first row, where key3 is 0
    // and the same two presses trigger.
    QTest::newRow("three keys, two held") << int('M') << QStringList{"+D", "+O"} << 0;
    QTest::newRow("third key first") << int('M') << QStringList{"+M", "+D", "+O"} << 1;
    QTest::newRow("third key between") << int('M') << QStringList{"+D", "+M", "+O"} << 1;
    // A trigger starts the matching afresh: D, O gives the first, then O, D the second. If the
    // keys stayed marked after the first trigger, each further press would count and the result
    // would be 3.
    QTest::newRow("again after a trigger") << 0 << QStringList{"+D", "+O", "+O", "+D"} << 2;
    QTest::newRow("repeat of the first key") << 0 << QStringList{"+D", "+D", "+O"} << 1;
}

void TestKeyCombination::sequences()
{
    QFETCH(int, key3);
    QFETCH(QStringList, steps);
    QFETCH(int, triggers);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    Receiver target;
    // Declared after target, so the detector is destroyed while the object it watches still
    // exists.
    KeyCombinationDetector detector(&target, Qt::Key_D, Qt::Key_O, key3);
    QSignalSpy spy(&detector, &KeyCombinationDetector::triggered);
    int delivered = 0;
    for (const QString& step : steps) {
        const QChar k = step.at(1);
        // Letters work because Qt::Key_D and the like equal the character codes of the capitals.
        // The character 0 would give 48, so it is mapped to key code 0 by hand.
        const int key = k == QLatin1Char('0') ? 0 : int(k.unicode());
        QKeyEvent event(step.at(0) == QLatin1Char('+') ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
        ++delivered;
        // The signal is emitted from the event loop, not inside sendEvent, so pending events have
        // to run before the spy can count it.
        QCoreApplication::processEvents();
    }
    QCOMPARE(target.keyEvents, delivered);
    QCOMPARE(spy.count(), triggers);
    QCOMPARE(io.fatalCalls, 0);
}

void TestKeyCombination::emittedAfterDelivery()
{
    Receiver target;
    KeyCombinationDetector detector(&target, Qt::Key_D, Qt::Key_O, 0);
    QSignalSpy spy(&detector, &KeyCombinationDetector::triggered);
    QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &d);
    QCoreApplication::sendEvent(&target, &o);
    QCOMPARE(target.keyEvents, 2);
    // Both keys have reached the receiver but the signal has not yet come; a direct emission would
    // already show 1 here.
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(1000));
    QCOMPARE(spy.count(), 1);
}

void TestKeyCombination::noRepeatWhileHeld()
{
    Receiver target;
    KeyCombinationDetector detector(&target, Qt::Key_D, Qt::Key_O, 0);
    QSignalSpy spy(&detector, &KeyCombinationDetector::triggered);
    QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &d);
    QCoreApplication::sendEvent(&target, &o);
    QCoreApplication::processEvents();
    // Nothing new arrives while the keys stay down.
    QCoreApplication::processEvents();
    // The first processEvents delivers the one trigger; the second must leave the count alone.
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestKeyCombination)
#include "tst_keycombination.moc"
