// Integer settings, value domains, patient presets and the ventilation
// setting, on a small fixture tree.
#include <QDomDocument>
#include <QtTest>
#include <memory>

#include "basics/basicsetting.h"
#include "fixturetree.h"
#include "settings/patientpresets.h"
#include "settings/setting.h"
#include "settings/svalue.h"
#include "testbasiciomanager.h"

namespace {

// The tests look settings up as "settings/" plus the lid, and their expected numbers come straight
// from these attributes, so a changed val, bound, step or preset has to be followed there. Tags
// such as tooHigh, badNumber, noVal, modeCase and presetJunk are malformed because tests expect
// particular log lines from them.
const char* const fixtureXml = R"(<global>
 <settings>
  <setting lid="hex" val="0x10" min="INT_MIN" pers="0"/>
  <setting lid="octal" val="010" max="INT_MAX"/>
  <setting lid="range" val="100" min="50" max="250"/>
  <setting lid="tooHigh" val="300" max="250"/>
  <setting lid="badNumber" val="12abc"/>
  <setting lid="unknownAttr" val="1" colour="red"/>
  <setting lid="withChild" val="1"><preset lid="AllModes" a="1"/></setting>
  <setting lid="step5" val="0" min="0" max="20" step="5"/>
  <setting lid="patsimR" val="5" min="1" max="50"/>
  <setting lid="gasTypeOverride" val="10">
   <txt>O2 type</txt>
   <value lid="default" val="10"/>
   <value lid="MedicalO2" val="0" imgN=":gas_med"><txt>Medical</txt></value>
   <value lid="ConcentratorO2" val="1"/>
   <value lid="Air" val="2"/>
  </setting>
  <setting lid="ventilationMode" val="1" prev="">
   <value lid="IPPV" val="1"/><value lid="CPAP_PS" val="3"/><value lid="PRVC" val="4"/>
   <value lid="SIMV" val="5"/><value lid="SIPPV" val="6"/><value lid="CprManu" val="8"/>
  </setting>
  <setting lid="noVal" val="1"><value lid="one" val="1"/><value lid="broken" text="x"/></setting>
  <setting lid="abcVal" val="1"><value lid="one" val="1"/><value lid="broken" val="abc"/></setting>
  <setting lid="dupVal" val="1">
   <value lid="one" val="1" text="first"/><value lid="uno" val="1" text="second"/>
  </setting>
  <setting lid="vt" val="500" min="50" max="2000" pers="" prev="">
   <txt>Vt</txt>
   <preset lid="AllModes" i="60" c="200" a="500"/>
   <preset lid="CPAP" i="60" c="200" a="500" h=""/>
   <preset lid="CPAP_PS" i="60" c="200" a="500" h=""/>
  </setting>
  <setting lid="peep" val="0" max="20" pers="" prev="">
   <preset lid="AllModes" i="0" c="0" a="0"/>
   <preset lid="CPAP" i="5" c="5" a="5"/>
   <preset lid="CPAP_PS" i="5" c="5" a="5"/>
   <preset lid="CprManu" i="0" c="0" a="0" h="0"/>
  </setting>
  <setting lid="dpPS" val="0" max="30" pers="" prev="">
   <preset lid="AllModes" h=""/>
   <preset lid="CPAP_PS"/>
   <preset lid="PRVC"/>
  </setting>
  <setting lid="modeCase" val="0"><preset lid="ippv" a="1"/></setting>
  <setting lid="presetJunk" val="0"><preset lid="SIMV" a="x" q="1"/></setting>
  <setting lid="samePreset" val="0">
   <preset lid="SIMV" a="3"/><preset lid="SIMV" a="9" h=""/>
  </setting>
  <setting lid="patientSize" val="180" min="50" max="250" step="5"/>
 </settings>
</global>)";

// Keeps the arguments of the change signals of a setting so that a test can compare them as lists.
// The connected lambdas hold a pointer to this object, so it must stay at its address for as long
// as the setting can emit.
struct Recorder
{
    QVector<int> oldValues;
    QVector<int> valuesSeen;
    QVector<int> presetOld;
    QVector<int> presetPatient;
    void attach(Setting& s)
    {
        // Reading the value inside the handler records what a listener sees at the moment of the
        // signal. Both vectors grow together, so equal indexes belong to the same change.
        QObject::connect(&s, &BasicSetting::changed, [this](const BasicSetting& b, int old) {
            oldValues.append(old);
            valuesSeen.append(b.get());
        });
        // Changes of an emergency preset arrive on this separate signal, which lets a test tell
        // them from changes of the setting's own value.
        QObject::connect(&s, &Setting::presetChanged,
                         [this](const Setting&, int old, PatientPresets::PATIENT p) {
                             presetOld.append(old);
                             presetPatient.append(p);
                         });
    }
};

} // namespace

// The fixture file and the io manager are built once and shared by the tests, while each test
// builds its own settings. State left in io would leak between tests, so init() empties the log
// and the fatal counter before every test and every data row.
class TestSetting : public QObject
{
    Q_OBJECT
private:
    // The order matters: io is opened on the path of this tree, and members are destroyed in
    // reverse, so the file outlasts its reader.
    std::unique_ptr<FixtureTree> tree;
    std::unique_ptr<TestBasicIoManager> io;
    // Also called in the middle of a test, where a later check must not count lines or fatal calls
    // provoked by an earlier step.
    void clear()
    {
        io->clearLog();
        io->fatalCalls = 0;
    }

private slots:
    // If a check fails here, Qt Test runs none of the test functions, so they can use io without
    // testing it for null.
    void initTestCase()
    {
        tree = std::make_unique<FixtureTree>(QString::fromUtf8(fixtureXml));
        QVERIFY(tree->isValid());
        // Settings are built from a path alone, yet their definitions and log lines go through
        // this object, so it has to exist before the first setting.
        io = std::make_unique<TestBasicIoManager>(tree->path(), QStringLiteral(":nolanguage"));
        io->echo = false;
    }
    void cleanupTestCase()
    {
        // Resetting also works when initTestCase() stopped early and io is still null.
        io.reset();
    }
    void init() { clear(); }

    // The setting starts at 100 within 50 to 250. Setting 100 again succeeds silently, 120 emits
    // once with old value 100, and 251 is refused, leaving 120 in place.
    void setEmitsOnlyOnChange()
    {
        BasicSetting s("settings/range", true);
        int calls = 0;
        int seenInside = -1;
        int oldValue = -1;
        connect(&s, &BasicSetting::changed, [&](const BasicSetting& b, int old) {
            ++calls;
            // Proves that the new value is stored before the signal goes out: the handler must
            // read 120, not 100.
            seenInside = b.get();
            oldValue = old;
        });
        QVERIFY(s.set(100));
        QCOMPARE(calls, 0);
        QVERIFY(s.set(120));
        QCOMPARE(calls, 1);
        QCOMPARE(oldValue, 100);
        QCOMPARE(seenInside, 120);
        QVERIFY(!s.set(251));
        QCOMPARE(s.get(), 120);
        QVERIFY(io->logged("value error detected 251 [settings/range]", 4));
        QCOMPARE(io->fatalCalls, 1);
    }

    // A start value outside the range is moved to the nearer bound, whichever way the step goes:
    // 10 gives 50 and 400 gives 250. At a bound the value stays where it is.
    void stepAndNearest()
    {
        BasicSetting s("settings/range", true);
        QCOMPARE(s.stepUp(250), 250);
        QCOMPARE(s.stepDown(50), 50);
        QCOMPARE(s.stepUp(10), 50);
        QCOMPARE(s.stepDown(400), 250);
        QCOMPARE(s.nearestValid(300, false), 250);
        QCOMPARE(s.nearestValid(120, false), 120);
        // A tie between the neighbours goes down: 6 lies between 2 and 10.
        Setting gas("settings/gasTypeOverride");
        QCOMPARE(gas.nearestValid(6, false), 2);
        // 7 is five away from 2 but three away from 10, so the upper neighbour wins without a tie.
        QCOMPARE(gas.nearestValid(7, false), 10);
    }

    // Numbers in a definition follow the C notation, so "0x10" is 16 and "010" is 8, and the names
    // INT_MIN and INT_MAX are understood. Values in a settings file are read differently, see
    // fileElement_data().
    void definitionSyntax()
    {
        BasicSetting hex("settings/hex", true);
        QCOMPARE(hex.get(), 16);
        QCOMPARE(hex.getDefault(), 16);
        QCOMPARE(hex.getMin(), INT_MIN);
        // The tag has pers="0" and still counts as persistent, so the presence of the attribute
        // decides and not its text. The octal tag has no pers and is not persistent.
        QVERIFY(hex.isPersistent());
        BasicSetting octal("settings/octal", true);
        QCOMPARE(octal.get(), 8);
        QCOMPARE(octal.getMax(), INT_MAX);
        QVERIFY(!octal.isPersistent());
        QCOMPARE(io->fatalCalls, 0);
        QVERIFY(io->lines.isEmpty());
    }

    // Each row lists lines that must appear when the constructor reads the tag. Further lines are
    // tolerated, because the test looks for the listed ones and does not compare the whole log.
    void definitionErrors_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QByteArrayList>("messages");
        QTest::addColumn<int>("fatalCalls");
        // The tag gives no min, and the expected line reports 0 for it. The default 300 lies above
        // the maximum 250, and this row is the one that expects a fatal call.
        QTest::newRow("default above max")
            << "settings/tooHigh"
            << QByteArrayList{"\"inconsistency detected [settings/tooHigh]\"",
                              "\"value 300  defaultValue 300  minValue 0  maxValue 250\"",
                              "value error detected -1 [settings/tooHigh]",
                              "call \"!init()\" returned 1."}
            << 1;
        QTest::newRow("malformed number")
            << "settings/badNumber"
            << QByteArrayList{"failed to parse attribute 'val' [settings/badNumber]",
                              "call \"!init()\" returned 1."}
            << 0;
        QTest::newRow("unknown attribute")
            << "settings/unknownAttr"
            << QByteArrayList{"failed to parse attribute 'colour' [settings/unknownAttr]"} << 0;
        QTest::newRow("child tag")
            << "settings/withChild"
            << QByteArrayList{"unknown tag preset [settings/withChild]"} << 0;
        QTest::newRow("missing tag")
            << "settings/nothing" << QByteArrayList{"call \"!ret\" returned 1."} << 0;
    }
    void definitionErrors()
    {
        QFETCH(QString, gid);
        QFETCH(QByteArrayList, messages);
        QFETCH(int, fatalCalls);
        // With false the constructor leaves initialisation to the caller, so the result of init()
        // can be checked directly. The second object below passes true and reports the failed
        // init() in the log instead.
        BasicSetting s(BasicsPath(gid), false);
        QVERIFY(!s.init());
        // Drops what the direct init() reported, so the messages and the fatal count below come
        // from the constructor alone.
        clear();
        BasicSetting viaConstructor(BasicsPath(gid), true);
        for (const QByteArray& m : messages)
            QVERIFY2(io->logged(m), m.constData());
        QCOMPARE(io->fatalCalls, fatalCalls);
    }

    // The value column is what the setting holds afterwards. Refused text leaves the default 100,
    // while a readable number outside 50 to 250 is accepted and moved to the nearer bound.
    void fileElement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("decimal") << "120" << true << 120 << QByteArray();
        // The message tells the number bases apart: decimal reading gives 10 and octal would give
        // 8, but both would end at the minimum 50.
        QTest::newRow("leading zero is decimal") << "010" << true << 50 << QByteArray("adjusting value from 10 to 50");
        QTest::newRow("hex refused") << "0x10" << false << 100
                                     << QByteArray("failed to parse attribute 'value=\"0x10\"' [settings/range]");
        QTest::newRow("trailing junk") << "12abc" << false << 100 << QByteArray("'value=\"12abc\"'");
        QTest::newRow("adjusted") << "5000" << true << 250 << QByteArray("adjusting value from 5000 to 250");
    }
    // Feeds one element to setData() and then writes the setting into a fresh element, which must
    // carry the value that was kept and not the text that was read. An empty message means that
    // nothing may be logged.
    void fileElement()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        QFETCH(QByteArray, message);
        BasicSetting s("settings/range", true);
        QDomDocument doc;
        QDomElement e = doc.createElement("setting");
        e.setAttribute("gid", "settings/range");
        e.setAttribute("value", text);
        QCOMPARE(s.setData(e), ok);
        QCOMPARE(s.get(), value);
        if (!message.isEmpty())
            QVERIFY2(io->logged(message, 3), message.constData());
        else
            QVERIFY(io->lines.isEmpty());

        QDomElement out = doc.createElement("setting");
        s.getData(out);
        QCOMPARE(out.attribute("gid"), QString("settings/range"));
        QCOMPARE(out.attribute("value").toInt(), value);
    }

    // A missing attribute reads as empty text in QDomElement, which is why the expected line shows
    // value="". The setting keeps its default 100.
    void fileElementMissingValue()
    {
        BasicSetting s("settings/range", true);
        QDomDocument doc;
        QDomElement e = doc.createElement("setting");
        e.setAttribute("gid", "settings/range");
        QVERIFY(!s.setData(e));
        QVERIFY(io->logged("failed to parse attribute 'value=\"\"' [settings/range]", 3));
        QCOMPARE(s.get(), 100);
        // The element now names another setting. This must trip the assertion on the gid, although
        // the value 60 itself would be in range.
        e.setAttribute("gid", "settings/other");
        e.setAttribute("value", "60");
        s.setData(e);
        QVERIFY(io->logged("Assertion \"e.attribute(\"gid\") == gid.c_str()\" failed.", 4));
    }

    // The value tags allow 0, 1, 2 and 10, and the bounds follow from the smallest and largest of
    // them. Steps go to the next listed value, so from 2 the way up leads to 10, and from the gap
    // at 5 it leads to 10 or 2.
    void mapDomain()
    {
        Setting gas("settings/gasTypeOverride");
        QCOMPARE(io->fatalCalls, 0);
        const SValue& d = gas.getValueDomain();
        QCOMPARE(d.getMin(), 0);
        QCOMPARE(d.getMax(), 10);
        QCOMPARE(gas.getMin(), 0);
        QCOMPARE(gas.getMax(), 10);
        QCOMPARE(gas.stepUp(2), 10);
        QCOMPARE(gas.stepDown(10), 2);
        QCOMPARE(gas.stepUp(10), 10);
        QCOMPARE(gas.stepDown(0), 0);
        QCOMPARE(gas.stepUp(5), 10);
        QCOMPARE(gas.stepDown(5), 2);
        // Outside the listed values both directions end at the nearer end: -3 gives 0 and 99 gives
        // 10, even for a step that points further away.
        QCOMPARE(gas.stepUp(-3), 0);
        QCOMPARE(gas.stepDown(-3), 0);
        QCOMPARE(gas.stepUp(99), 10);
        QCOMPARE(gas.stepDown(99), 10);
        // A value is looked up by its full path, and case counts: "Air" is found and "air" is not.
        QVERIFY(d.hasValue("settings/gasTypeOverride/Air"));
        QVERIFY(!d.hasValue("settings/gasTypeOverride/air"));
        QCOMPARE(d.getAttributes(0).text.toQString(), QString("Medical"));
        QCOMPARE(d.getAttributes(0).imgN.name(), QString(":gas_med"));
        QVERIFY(d.getAttributes(1).imgN.isEmpty());

        // An unlisted value yields an entry with empty fields and a log line, so the returned
        // reference can be read without a prior check.
        const SValue::VAttr& missing = d.getAttributes(7);
        QVERIFY(missing.path.isEmpty());
        QVERIFY(missing.text.toQString().isEmpty());
        QVERIFY(missing.imgN.isEmpty());
        QVERIFY(io->logged("no attributes for 7", 3));

        Setting mode("settings/ventilationMode");
        // The mode list has no 2. It is refused even with false as second argument, whereas a
        // range accepts an off-step value that way, see rangeCheckAndRedefinition().
        QVERIFY(!mode.check(2, false));
        QVERIFY(mode.check(3, true));
        // The tag has prev="", so an empty attribute is enough to make the preview available.
        QVERIFY(mode.isPreviewAvailable());
    }

    void badValueTags_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no val") << "settings/noVal"
                                << QByteArray("no value attribute found [settings/noVal/broken]");
        QTest::newRow("val abc") << "settings/abcVal"
                                 << QByteArray("failed to parse attribute 'val' [settings/abcVal/broken]");
    }
    // A bad value tag makes init() fail, but the good tag beside it is kept, which leaves exactly
    // one entry in the map.
    void badValueTags()
    {
        QFETCH(QString, gid);
        QFETCH(QByteArray, message);
        // The braces are needed: with parentheses this line would declare a function taking a
        // BasicsPath named gid.
        Setting s{BasicsPath(gid)};
        QVERIFY(io->logged(message, 3));
        QVERIFY(io->logged("call \"!init()\" returned 1.", 3));
        QCOMPARE(s.getValueDomain().getMap().size(), size_t(1));
    }

    // Two tags share the value 1. The first one keeps its text and path, the second is dropped,
    // and nothing is logged about it.
    void duplicateValueKeepsFirst()
    {
        Setting s("settings/dupVal");
        QCOMPARE(s.getValueDomain().getMap().size(), size_t(1));
        QCOMPARE(s.getValueDomain().getAttributes(1).text.toQString(), QString("first"));
        QCOMPARE(s.getValueDomain().getAttributes(1).path, BasicsPath("settings/dupVal/one"));
        QVERIFY(io->lines.isEmpty());
    }

    // The grid is 0, 5, 10, 15, 20. A start between two points goes to the next point in the
    // step's direction, so 12 goes up to 15 and 17 goes down to 15, and a start below the range
    // ends at 0.
    void rangeDomain_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("up 12") << true << 12 << 15;
        QTest::newRow("up 15") << true << 15 << 20;
        QTest::newRow("up 20") << true << 20 << 20;
        QTest::newRow("down 17") << false << 17 << 15;
        QTest::newRow("down 15") << false << 15 << 10;
        QTest::newRow("down 0") << false << 0 << 0;
        QTest::newRow("down below") << false << -7 << 0;
    }
    void rangeDomain()
    {
        QFETCH(bool, up);
        QFETCH(int, from);
        QFETCH(int, to);
        Setting s("settings/step5");
        QCOMPARE(up ? s.stepUp(from) : s.stepDown(from), to);
    }

    void rangeCheckAndRedefinition()
    {
        Setting s("settings/step5");
        // The second argument asks for the step grid to be respected: 7 lies in 0 to 20 but is no
        // multiple of 5, so it passes with false alone. The bounds hold either way, as 21 shows.
        QVERIFY(!s.check(7, true));
        QVERIFY(s.check(7, false));
        QVERIFY(s.check(10, true));
        QVERIFY(!s.check(21, false));
        // A domain made from min, max and step has no named values, so its map is empty and no
        // path matches.
        QVERIFY(s.getValueDomain().getMap().empty());
        QVERIFY(!s.getValueDomain().hasValue("settings/step5"));

        // The span must be a whole number of steps. Here 10 % 3 leaves 1, so the assertion fails
        // and counts as one fatal call.
        s.setMinMaxStepValue(0, 10, 3, 0);
        QVERIFY(io->logged("Assertion \"((max-min)%step) == 0\" failed.", 4));
        QCOMPARE(io->fatalCalls, 1);
        clear();
        // 30 % 10 leaves 0, so this redefinition is accepted. The value 30 lies above the old
        // maximum 20, and stepping from 10 to 20 instead of 15 shows that the new step is in use.
        s.setMinMaxStepValue(0, 30, 10, 30);
        QCOMPARE(io->fatalCalls, 0);
        QCOMPARE(s.get(), 30);
        QCOMPARE(s.stepUp(10), 20);

        // A step function needs a range domain. This setting has a list of values, so registering
        // one must trip the assertion.
        Setting gas("settings/gasTypeOverride");
        gas.registerStepFunction(vtStepSize);
        QVERIFY(io->logged("Assertion \"svs\" failed.", 4));
    }

    // The step size depends on the value and on the direction. At 150 the way up adds 25 and the
    // way down takes 5, so 175 and 150 lead to each other and stepping up and back returns to the
    // start.
    void stepFunctions_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("vt up 145") << "settings/vt" << true << 145 << 150;
        QTest::newRow("vt up 150") << "settings/vt" << true << 150 << 175;
        QTest::newRow("vt down 175") << "settings/vt" << false << 175 << 150;
        QTest::newRow("vt down 150") << "settings/vt" << false << 150 << 145;
        QTest::newRow("vt up 300") << "settings/vt" << true << 300 << 350;
        QTest::newRow("vt down 350") << "settings/vt" << false << 350 << 300;
        // The last step down may be shorter than 5: 52 ends at 50, the minimum of the setting.
        QTest::newRow("vt down 52") << "settings/vt" << false << 52 << 50;
        QTest::newRow("R up 10") << "settings/patsimR" << true << 10 << 15;
        QTest::newRow("R down 15") << "settings/patsimR" << false << 15 << 10;
        QTest::newRow("R up 50") << "settings/patsimR" << true << 50 << 50;
        QTest::newRow("R up 1") << "settings/patsimR" << true << 1 << 2;
    }
    void stepFunctions()
    {
        QFETCH(QString, gid);
        QFETCH(bool, up);
        QFETCH(int, from);
        QFETCH(int, to);
        Setting s{BasicsPath(gid)};
        s.registerStepFunction(gid.endsWith("vt") ? vtStepSize : patsimStepSize);
        QCOMPARE(up ? s.stepUp(from) : s.stepDown(from), to);
    }

    void presetTable()
    {
        Setting peep("settings/peep");
        QCOMPARE(io->fatalCalls, 0);
        const PatientPresets& p = peep.getPresets();
        // SIMV has no preset tag of its own here, so the lookup returns the very AllModes entry,
        // and comparing the pointers proves it is no copy.
        QVERIFY(p.findPreset(ML::SIMV) == p.findPreset(ML::AllModes));
        QCOMPARE(p.findPreset(ML::CPAP)->values[PatientPresets::ADULT], 5);
        // "h" with any text, also "0", hides.
        QVERIFY(p.findPreset(ML::CprManu)->hidden);
        QVERIFY(peep.isHidden(ML::CprManu));
        QVERIFY(!peep.isHidden(ML::SIMV));
        // The AllModes tag of peep carries i, c and a, which gives it an emergency preset even
        // though all three are 0. The AllModes tag of dpPS below has just h and gives none.
        QVERIFY(p.hasEmergencyPreset());

        Setting dpPS("settings/dpPS");
        QVERIFY(!dpPS.hasEmergencyPreset());
        const PatientPresets::EmergencyPresets e = dpPS.getPresets().getEmergencyPresets();
        // Without an emergency preset the three values read as 0, so 0 alone does not tell whether
        // a preset exists. Ask hasEmergencyPreset() for that.
        QCOMPARE(e.values[0] + e.values[1] + e.values[2], 0);
        QCOMPARE(dpPS.getPresets().findPreset(ML::PRVC)->values[PatientPresets::INFANT], 0);
        // Only the log line matters here: asking for a patient's value without an emergency preset
        // is reported.
        dpPS.get(Setting::CURRENT, PatientPresets::ADULT);
        QVERIFY(io->logged("setting has no emergency preset [settings/dpPS]", 4));

        Setting plain("settings/range");
        QVERIFY(!plain.hasPresets());
        QVERIFY(plain.getPresets().findPreset(ML::IPPV) == nullptr);
        QVERIFY(!plain.hasEmergencyPreset());
    }

    // Editing one patient's emergency value gives IPPV its own entry, copied from AllModes with
    // the child value replaced: 60, 180, 500. The count rises from 2 to 3, SIMV still reads 200
    // from AllModes, and the default 200 remains available.
    void emergencyPresetEdit()
    {
        PatientPresets p;
        QVERIFY(p.addFromTag("settings/vt/AllModes"));
        QVERIFY(p.addFromTag("settings/vt/CPAP"));
        p.updateEmergencyPreset();
        p.setEmergencyPreset(PatientPresets::CHILD, 180);
        const PatientPresets::Preset* ippv = p.findPreset(ML::IPPV);
        QVERIFY(ippv != p.findPreset(ML::AllModes));
        QCOMPARE(ippv->values[0], 60);
        QCOMPARE(ippv->values[1], 180);
        QCOMPARE(ippv->values[2], 500);
        QCOMPARE(p.findPreset(ML::SIMV)->values[1], 200);
        QCOMPARE(p.getDefaultEmergency().values[1], 200);
        QCOMPARE(p.count(), 3);

        // With an empty table there is nothing to copy from, so the call is logged and adds no
        // entry.
        PatientPresets none;
        none.setEmergencyPreset(PatientPresets::ADULT, 1);
        QVERIFY(io->logged("no emergency presets found", 4));
        QCOMPARE(none.count(), 0);
    }

    // The stored column tells whether a preset remains although addFromTag() returns false. An
    // unknown mode name or a missing tag stores nothing, while a bad attribute is reported and the
    // entry is kept.
    void malformedPresets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArrayList>("messages");
        QTest::addColumn<bool>("stored");
        QTest::newRow("mode in lower case")
            << "settings/modeCase/ippv"
            << QByteArrayList{"failed to parse attribute 'lid' [settings/modeCase/ippv]"} << false;
        QTest::newRow("bad value and attribute")
            << "settings/presetJunk/SIMV"
            << QByteArrayList{"failed to parse attribute 'a' [settings/presetJunk/SIMV]",
                              "failed to parse attribute 'q' [settings/presetJunk/SIMV]"}
            << true;
        QTest::newRow("missing tag") << "settings/presetJunk/CPAP"
                                     << QByteArrayList{"failed to read attributes [settings/presetJunk/CPAP]"}
                                     << false;
    }
    void malformedPresets()
    {
        QFETCH(QString, path);
        QFETCH(QByteArrayList, messages);
        QFETCH(bool, stored);
        PatientPresets p;
        QVERIFY(!p.addFromTag(BasicsPath(path)));
        for (const QByteArray& m : messages)
            QVERIFY2(io->logged(m, 3), m.constData());
        QCOMPARE(p.count(), stored ? 1 : 0);
    }

    // The second SIMV tag has a="9" and h. Neither is merged into the first one, so the adult
    // value is 3 and the mode stays visible.
    void samePresetLidReadsFirst()
    {
        Setting s("settings/samePreset");
        const PatientPresets::Preset* e = s.getPresets().findPreset(ML::SIMV);
        QCOMPARE(e->values[PatientPresets::ADULT], 3);
        QVERIFY(!e->hidden);
    }

    void preview()
    {
        Setting vt("settings/vt");
        Recorder r;
        r.attach(vt);
        // Without an open preview PREV reads and writes the own value.
        QCOMPARE(vt.get(Setting::PREV, PatientPresets::NOPRESET), 500);
        QVERIFY(vt.set(550, Setting::PREV, PatientPresets::NOPRESET));
        QCOMPARE(r.oldValues, QVector<int>{500});
        r.oldValues.clear();

        // An open preview holds its own value: PREV reads 700 while the current value stays 550.
        // Closing with false discards the 700, and no listener hears of it.
        vt.startPreview();
        QVERIFY(vt.set(700, Setting::PREV, PatientPresets::NOPRESET));
        QCOMPARE(vt.get(Setting::PREV, PatientPresets::NOPRESET), 700);
        QCOMPARE(vt.get(), 550);
        vt.stopPreview(false);
        QCOMPARE(vt.get(), 550);
        QVERIFY(r.oldValues.isEmpty());

        vt.startPreview();
        vt.set(700, Setting::PREV, PatientPresets::NOPRESET);
        // Accepting moves the 700 into the current value, and this is when the single change
        // signal goes out, with old value 550.
        vt.stopPreview(true);
        QCOMPARE(vt.get(), 700);
        QCOMPARE(r.oldValues, QVector<int>{550});
        QVERIFY(io->lines.isEmpty());

        // No preview is open any more, so there is nothing to accept, and the call is reported.
        // The range setting after it has no prev attribute and cannot start one.
        vt.stopPreview(true);
        QVERIFY(io->logged("call \"!preview.active && accept\" returned 1.", 3));
        Setting plain("settings/range");
        plain.startPreview();
        QVERIFY(io->logged("call \"!preview.available\" returned 1.", 3));
    }

    void setByValuePath()
    {
        Setting gas("settings/gasTypeOverride");
        Recorder r;
        r.attach(gas);
        // The path "default" stands for 10, which is already the current value, so the call
        // succeeds without a signal.
        QVERIFY(gas.set(BasicsPath("settings/gasTypeOverride/default"), Setting::CURRENT));
        QVERIFY(r.oldValues.isEmpty());
        QVERIFY(gas.set(BasicsPath("settings/gasTypeOverride/Air"), Setting::CURRENT));
        QCOMPARE(gas.get(), 2);
        QCOMPARE(r.oldValues, QVector<int>{10});
        // An unknown path ends up as the value -1, which the domain refuses, so the log names -1
        // and not the path.
        QVERIFY(!gas.set(BasicsPath("settings/gasTypeOverride/Helium"), Setting::CURRENT));
        QVERIFY(io->logged("value error detected -1", 4));
    }

    void peepModeChange()
    {
        Setting peep("settings/peep");
        // IPPV has no tag of its own for peep, so the adult value 0 comes from AllModes.
        peep.beginMode(PatientPresets::ADULT, ML::IPPV);
        QCOMPARE(peep.get(), 0);
        QVERIFY(peep.isPresetLoaded());
        peep.set(8);
        // peep is hidden in CprManu. The patient's 8 is put aside as last-patient value, the
        // preset 0 takes its place, and changing back to a visible mode restores the 8.
        peep.changeMode(PatientPresets::ADULT, ML::IPPV, ML::CprManu);
        QCOMPARE(peep.getLastPatient(), 8);
        QCOMPARE(peep.get(), 0);
        peep.changeMode(PatientPresets::ADULT, ML::CprManu, ML::IPPV);
        QCOMPARE(peep.get(), 8);
        // Two visible modes keep the value even when their presets differ.
        peep.changeMode(PatientPresets::ADULT, ML::IPPV, ML::CPAP_PS);
        QCOMPARE(peep.get(), 8);

        // Starting in a hidden mode without a patient value does not count as a loaded preset. The
        // next visible mode therefore loads its own preset, 5 for an adult in CPAP_PS, instead of
        // restoring a value.
        peep.beginMode(PatientPresets::ADULT, ML::CprManu);
        QVERIFY(!peep.isPresetLoaded());
        QCOMPARE(peep.get(), 0);
        peep.changeMode(PatientPresets::ADULT, ML::CprManu, ML::CPAP_PS);
        QCOMPARE(peep.get(), 5);
        QVERIFY(peep.isPresetLoaded());

        // Hidden in the mode: the value stays at the preset and the
        // patient's value waits as last-patient value.
        peep.beginMode(PatientPresets::CHILD, ML::CprManu, 7);
        QCOMPARE(peep.get(), 0);
        QCOMPARE(peep.getLastPatient(), 7);
        QVERIFY(peep.isPresetLoaded());
        QCOMPARE(io->fatalCalls, 0);
    }

    // With an open preview a mode change works on the preview value: PREV becomes 0 while the
    // current value stays 8. After discarding, the last-patient value is still 0 too, so nothing
    // of the mode change remains.
    void modeChangeInPreview()
    {
        Setting peep("settings/peep");
        Recorder r;
        r.attach(peep);
        peep.set(8);
        r.oldValues.clear();
        peep.startPreview();
        peep.changeMode(PatientPresets::ADULT, ML::IPPV, ML::CprManu);
        QCOMPARE(peep.get(Setting::PREV, PatientPresets::NOPRESET), 0);
        QCOMPARE(peep.get(), 8);
        peep.stopPreview(false);
        QCOMPARE(peep.get(), 8);
        QCOMPARE(peep.getLastPatient(), 0);
        QVERIFY(r.oldValues.isEmpty());
    }

    void vtEmergencyPreset()
    {
        Setting vt("settings/vt");
        Recorder r;
        r.attach(vt);
        // Naming a patient changes the emergency preset and not the current value. The signal
        // carries the old preset 500, and repeating the same 450 emits nothing.
        QVERIFY(vt.set(450, Setting::CURRENT, PatientPresets::ADULT));
        QCOMPARE(r.presetOld, QVector<int>{500});
        QCOMPARE(r.presetPatient, QVector<int>{PatientPresets::ADULT});
        QVERIFY(vt.set(450, Setting::CURRENT, PatientPresets::ADULT));
        QCOMPARE(r.presetOld.size(), 1);
        QCOMPARE(vt.get(Setting::CURRENT, PatientPresets::ADULT), 450);
        QCOMPARE(vt.getDefault(PatientPresets::ADULT), 500);
        // The edited 450 is loaded in IPPV, while SIMV still starts with 500 from AllModes. The
        // preset obeys the bounds as well, so 3000 is refused against the maximum 2000.
        vt.beginMode(PatientPresets::ADULT, ML::IPPV);
        QCOMPARE(vt.get(), 450);
        vt.beginMode(PatientPresets::ADULT, ML::SIMV);
        QCOMPARE(vt.get(), 500);
        QVERIFY(!vt.set(3000, Setting::CURRENT, PatientPresets::ADULT));
        QCOMPARE(io->fatalCalls, 1);
    }

    // Without presets, starting or changing a mode keeps the 170 and logs nothing.
    void noPresetsLeftAlone()
    {
        Setting size("settings/patientSize");
        size.set(170);
        size.beginMode(PatientPresets::ADULT, ML::IPPV);
        size.changeMode(PatientPresets::ADULT, ML::IPPV, ML::CprManu);
        QCOMPARE(size.get(), 170);
        QVERIFY(io->lines.isEmpty());
    }

    // Brings value, last-patient value and presets into different states, so that a mix-up between
    // attributes would show. beginMode() replaces the 600 with 500, the 650 is put aside when CPAP
    // hides the setting, and the child preset alone differs from its default.
    void settingElement()
    {
        Setting vt("settings/vt");
        vt.set(600);
        vt.beginMode(PatientPresets::ADULT, ML::IPPV);
        vt.set(650);
        vt.set(450, Setting::CURRENT, PatientPresets::CHILD);
        vt.changeMode(PatientPresets::ADULT, ML::IPPV, ML::CPAP);
        QDomDocument doc;
        QDomElement e = doc.createElement("setting");
        vt.getData(e);
        QCOMPARE(e.attribute("value"), QString("500"));
        QCOMPARE(e.attribute("last_patient"), QString("650"));
        QCOMPARE(e.attribute("emergency_infant"), QString("60"));
        QCOMPARE(e.attribute("emergency_child"), QString("450"));
        QCOMPARE(e.attribute("emergency_adult"), QString("500"));
        QCOMPARE(e.attribute("preset_loaded"), QString("1"));

        Setting fresh("settings/vt");
        Recorder r;
        r.attach(fresh);
        QVERIFY(fresh.setData(e));
        QCOMPARE(fresh.get(), 500);
        QCOMPARE(fresh.getLastPatient(), 650);
        QCOMPARE(fresh.get(Setting::CURRENT, PatientPresets::CHILD), 450);
        QVERIFY(fresh.isPresetLoaded());
        // Just the child preset differs from the defaults of the fresh setting, going from 200 to
        // 450. Infant 60 and adult 500 are unchanged and emit nothing.
        QCOMPARE(r.presetOld, QVector<int>{200});
        QCOMPARE(fresh.getPresetPatient(), PatientPresets::NOPRESET);

        // Without an emergency preset only the three base attributes.
        Setting range("settings/range");
        QDomElement plain = doc.createElement("setting");
        range.getData(plain);
        QCOMPARE(plain.attributes().count(), 3);
        QVERIFY(plain.hasAttribute("last_patient"));
        QVERIFY(io->lines.isEmpty());

        // Writing into an element that is already filled is reported.
        range.getData(plain);
        QVERIFY(io->logged("call \"e.hasAttribute(\"gid\")\" returned 1.", 3));
    }

    // Emergency values are optional on reading: a missing child value and the unreadable "abc" for
    // the adult both fall back to the defaults 200 and 500 with a log line, and setData() still
    // succeeds. Value and last-patient value are clamped to 50 to 2000.
    void settingElementMissingAndAdjusted()
    {
        Setting vt("settings/vt");
        QDomDocument doc;
        QDomElement e = doc.createElement("setting");
        e.setAttribute("gid", "settings/vt");
        e.setAttribute("value", "5000");
        e.setAttribute("last_patient", "10");
        e.setAttribute("emergency_infant", "70");
        e.setAttribute("emergency_adult", "abc");
        QVERIFY(vt.setData(e));
        QCOMPARE(vt.get(), 2000);
        QCOMPARE(vt.getLastPatient(), 50);
        QVERIFY(io->logged("adjusting value from 5000 to 2000", 3));
        QVERIFY(io->logged("adjusting value from 10 to 50", 3));
        QCOMPARE(vt.get(Setting::CURRENT, PatientPresets::INFANT), 70);
        QCOMPARE(vt.get(Setting::CURRENT, PatientPresets::CHILD), 200);
        QCOMPARE(vt.get(Setting::CURRENT, PatientPresets::ADULT), 500);
        for (const char* name : {"emergency_child", "emergency_adult", "preset_loaded"}) {
            const QByteArray m =
                QByteArray("Setting [settings/vt] has no preset stored for '") + name + "', use default";
            QVERIFY2(io->logged(m, 1), m.constData());
        }

        // Unlike an emergency value, an unreadable last-patient value makes the whole call fail.
        e.setAttribute("last_patient", "x");
        QVERIFY(!vt.setData(e));
    }

    // Copies the state from one object to another of the same setting. In contrast to setData(),
    // which emits for a changed preset, setState() must change value and preset without a signal.
    void stateRoundTrip()
    {
        Setting vt("settings/vt");
        vt.set(700);
        vt.set(300, Setting::CURRENT, PatientPresets::INFANT);
        const Setting::State s = vt.getState();
        Setting other("settings/vt");
        Recorder r;
        r.attach(other);
        QVERIFY(other.setState(s));
        QCOMPARE(other.get(), 700);
        QCOMPARE(other.get(Setting::CURRENT, PatientPresets::INFANT), 300);
        QVERIFY(r.oldValues.isEmpty());
        QVERIFY(r.presetOld.isEmpty());
    }
};

// This main function runs the tests with a QCoreApplication, so no display is needed. The moc file
// has to be included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSetting)
#include "tst_setting.moc"
