// Checks of the resource data: the basics tree (texts, menus, encoder
// fields, setting definitions) and the en-US and de-DE translations, as the
// build embeds them and as the tree builder converts their XML sources.

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "basics/basics.h"
#include "basics/bxmlbuilder.h"
#include "basics/bxmltree.h"
#include "basics/i18nstring.h"
#include "basics/paths.h"
#include "testbasiciomanager.h"

namespace {

// BR_RESOURCE_DIR comes from outside this source and must expand to a string literal, since
// QStringLiteral builds its data at compile time. It carries no trailing slash, as initTestCase
// adds one before the file name.
const QString resourceDir = QStringLiteral(BR_RESOURCE_DIR);
// Gives one row each to translations(). A further language also needs its XML source in
// initTestCase() and its row in roundTrip_data(), which spell the names out themselves.
const char* const languages[] = {"en-US", "de-DE"};

// Keys of the table that name no tag: the root (reached by the empty path
// only) and plain CPAP, which neither the mode setting nor the user menu
// offers.
const char* const nameOnlyKeys[] = {"global", "menus/main/mode/menu/CPAP", "settings/ventilationMode/CPAP"};

// An absent attribute gives a null string, a present but empty one a string that is empty but not
// null. settingsInTreeOrder() uses isNull() to skip settings without a unit. The tag itself must
// not be null.
QString attribute(const Tag* tag, const char* name)
{
    const char* value = tag->getAttribute(name);
    return value ? QString::fromUtf8(value) : QString();
}

// The lid is what a path step matches; a tag without one goes by its tag name. So a submenu, which
// has no lid, is labelled "menu", as in "menus/main/mode/menu".
QString label(const Tag* tag)
{
    const char* lid = tag->getAttribute("lid");
    return QString::fromLatin1(lid ? lid : tag->getName());
}

// Collects direct children only, in tree order, and all of them if no name is given. The pointers
// refer to the tree's own tags, so the list is good only as long as the tree is.
QList<const Tag*> childTags(const Tag* tag, const char* name = nullptr)
{
    QList<const Tag*> list;
    for (const Tag* child = tag->getSubTag(); child; child = child->getNext())
        if (!name || child->isNamed(name))
            list.append(child);
    return list;
}

// Keeps the order of the tags, so comparing the result with a written list checks order and
// completeness at once.
QStringList labels(const QList<const Tag*>& tags)
{
    QStringList list;
    for (const Tag* tag : tags)
        list.append(label(tag));
    return list;
}

// Names only, without values, for the checks against the sets of permitted attributes.
QStringList attributeNames(const Tag* tag)
{
    QStringList names;
    for (const TagAttribute* a = tag->getAttr(); a; a = a->getNext())
        names.append(QString::fromLatin1(a->getName()));
    return names;
}

// The definition's number syntax: C notation, or INT_MIN / INT_MAX.
bool parseNumber(const QString& text, long long& value)
{
    if (text == QLatin1String("INT_MIN")) {
        value = INT_MIN;
        return true;
    }
    if (text == QLatin1String("INT_MAX")) {
        value = INT_MAX;
        return true;
    }
    const QByteArray bytes = text.toLatin1();
    // Without this test an empty string would pass as 0: strtoll reads nothing, leaves end at the
    // start, and the terminator found there looks like a clean finish.
    if (bytes.isEmpty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an error left by an
    // earlier call would make a good number fail.
    errno = 0;
    // Base 0 reads the notation from the prefix: "20" is decimal, "0x3f800000" is hexadecimal and
    // gives 1065353216, and a leading 0 alone means octal.
    value = std::strtoll(bytes.constData(), &end, 0);
    // Text left after the number, as in "12a", leaves end before the terminator and fails. The
    // range test is needed because long long holds more than the int that a definition may use.
    return errno == 0 && *end == '\0' && value >= INT_MIN && value <= INT_MAX;
}

// The XML form of a loaded tree, rebuilt in memory.
QDomElement toDom(QDomDocument& document, const Tag* tag)
{
    QDomElement element = document.createElement(QString::fromLatin1(tag->getName()));
    for (const TagAttribute* a = tag->getAttr(); a; a = a->getNext())
        element.setAttribute(QString::fromLatin1(a->getName()), QString::fromUtf8(a->getValue()));
    // Text is copied for txt tags alone; the other tags carry their content in attributes and
    // children.
    if (tag->isNamed("txt"))
        element.appendChild(document.createTextNode(QString::fromUtf8(tag->getText())));
    // The loop takes the siblings in order and the recursion goes one level down, so the call
    // depth equals the nesting of the tree. Child order has to survive for roundTrip() to get the
    // same bytes back.
    for (const Tag* child = tag->getSubTag(); child; child = child->getNext())
        element.appendChild(toDom(document, child));
    return element;
}

// Lists the numbered placeholders in order of appearance, repeats included: "%1 of %2, %1" gives
// %1, %2, %1. The pattern takes all digits that follow, so %10 is one marker and not %1 with a 0
// behind it.
QStringList markers(const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    return found;
}

} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase() first and
// cleanupTestCase() last, and calls a slot once for each row of its _data partner. The slots share
// two things made in initTestCase(): the store inside io, holding the embedded trees, and the
// freshly converted sources in built. The store's active language is shared state too, and
// quotedTexts() changes it. A failed check macro returns from the function it stands in, so later
// lines may rely on what earlier ones verified.
class TestResourceData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void treeShape();
    void everyKeyFound();
    void settingsInTreeOrder();
    void settingAttributes_data();
    void settingAttributes();
    void definitionsAreReadable();
    void menuVocabulary();
    void accessCodes();
    void translations_data();
    void translations();
    void quotedTexts_data();
    void quotedTexts();
    void roundTrip_data();
    void roundTrip();

private:
    // Usable only once initTestCase() has created io, since the pointer is followed unchecked.
    Basics& store() { return io->basics(); }
    // Gives null for a path that names no tag. The helpers above follow their tag unchecked, so
    // pass the result on directly only for a path that must exist.
    const Tag* tag(const char* path) { return store().findEntry(BasicsPath(path)); }

    // Owned by this class: created in initTestCase() and deleted in cleanupTestCase().
    TestBasicIoManager* io = nullptr;
    // Converted bytes of each XML source, keyed by its bare file name, such as "basics.xml";
    // roundTrip() looks them up by the same name.
    std::map<QString, QByteArray> built;
};

void TestResourceData::initTestCase()
{
    for (const char* source : {"basics.xml", "language_en-US.xml", "language_de-DE.xml"}) {
        BxmlBuilder builder(resourceDir + QLatin1Char('/') + QLatin1String(source));
        // A source that yields no bytes stops the run here, with its file name as the message,
        // before any test compares against an empty tree.
        QVERIFY2(builder.size() > 0, source);
        built[QLatin1String(source)] = builder.bytes();
    }
    // The store the program opens: the trees embedded by the build.
    io = new TestBasicIoManager();
    io->echo = false;
    QVERIFY(io->hasBasics());
    QCOMPARE(io->fatalCalls, 0);
}

void TestResourceData::cleanupTestCase()
{
    // io is still null if a source failed to convert and initTestCase() returned early; deleting
    // null does nothing.
    delete io;
    io = nullptr;
}

// Pins the upper levels of the basics tree, names and order both, so adding, removing or moving a
// group, menu or encoder field means changing the lists here.
void TestResourceData::treeShape()
{
    const Tag* root = store().findEntry(BasicsPath());
    QVERIFY(root);
    QCOMPARE(QString::fromLatin1(root->getName()), QStringLiteral("global"));
    QVERIFY(!root->getAttr());
    const QList<const Tag*> top = childTags(root);
    QCOMPARE(top.size(), 4);
    const char* const names[] = {"strings", "menus", "encoderfields", "settings"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(top[i]->isNamed(names[i]));
    // This tag has a lid, and lookup goes by the lid rather than the tag name. The path
    // "encoderfields" therefore has to find nothing although a tag of that name exists.
    QCOMPARE(attribute(top[2], "lid"), QStringLiteral("efMain"));
    QVERIFY(!store().findEntry(BasicsPath("encoderfields")));

    QCOMPARE(labels(childTags(top[0])),
             QStringList({"accessCode", "vModes", "dialog", "alarms", "functiontest_result_title",
                          "functiontest_result_message", "functiontest_result_hint", "functiontest", "units", "misc",
                          "measureFields", "operator", "service_module_test", "mainview", "simulation",
                          "flowcalibration", "device_error"}));
    // The list above proves 17 children and this proves 17 of them are sgroup tags, so together no
    // child is of another kind.
    QCOMPARE(childTags(top[0], "sgroup").size(), 17);
    for (const Tag* group : childTags(top[0]))
        for (const Tag* string : childTags(group)) {
            QVERIFY(string->isNamed("string"));
            QCOMPARE(childTags(string, "txt").size(), 1);
        }

    // This list takes menu tags alone; the count of 12 for unfiltered children below then rules
    // out other tags between them.
    QCOMPARE(labels(childTags(top[1], "menu")),
             QStringList({"backdummy", "startmenu", "patPresParamPrev", "patsize", "confirmPresets", "main",
                          "service_sensors", "gasTypeOverride", "nosdcard", "nosdcardfw", "service", "operator"}));
    QCOMPARE(childTags(top[1]).size(), 12);

    const QList<const Tag*> fields = childTags(top[2]);
    QCOMPARE(labels(fields), QStringList({"vt", "peep", "dpPS", "triggerInspSimple", "pmax", "freq"}));
    QStringList edits;
    for (const Tag* item : fields) {
        QVERIFY(item->isNamed("item"));
        edits.append(attribute(item, "edit"));
    }
    // The edit attribute names a setting and need not equal the field's own lid: the field "pmax"
    // edits the setting "pMax", and names are case-sensitive.
    QCOMPARE(edits, QStringList({"vt", "peep", "dpPS", "triggerInspSimple", "pMax", "freq"}));
}

// Looks up each path of the key table in the loaded tree, which ties the compiled keys to the
// resource data. A key without a tag fails, and so does a name-only key that suddenly finds one.
void TestResourceData::everyKeyFound()
{
    const std::set<QByteArray> nameOnly(std::begin(nameOnlyKeys), std::end(nameOnlyKeys));
    // Pins the size of the table, so a key added or removed has to be matched by a deliberate
    // change here.
    QCOMPARE(PATH::tableSize, 522);
    io->clearLog();
    for (int i = 0; i < PATH::tableSize; ++i) {
        const BasicsPath& path = *PATH::table[i].path;
        const bool found = store().findEntry(path) != nullptr;
        // Exactly one of the two must hold. For "settings/pMax" found is true and the count 0,
        // which passes; for "global" found is false and the count 1, which passes as well.
        QVERIFY2(found != (nameOnly.count(path.toByteArray()) > 0), path.c_str());
    }
    // The name-only keys miss on purpose, so this also shows that a failed lookup is not reported
    // as fatal.
    QCOMPARE(io->fatalCalls, 0);
}

void TestResourceData::settingsInTreeOrder()
{
    const QStringList expected = {
        "patientType", "patientSex", "lengthUnit", "patientSize", "patientSizeDisplay", "pressureUnit", "volumeUnit",
        "frequencyUnit", "complianceUnit", "resistanceUnit", "pInsp", "pMax", "pMaxCPR", "vtkgUnit", "peep",
        "peepWarning", "vt", "dpPS", "freqSpont", "freq", "gasType", "gasTypeOverride", "triggerLevelUnit",
        "triggerInspSimple", "fHigh", "ventilationMode", "language", "brightness", "audioVolume", "vtKg", "year",
        "month", "day", "hour", "minute", "Paw", "Pamb", "nBlower", "blowerOnOff", "remainingBlowerLifeTime",
        "blowerRuntime", "daysToNextSafetyCheck", "daysToNextMaintenance", "flow", "lastFunctioncheck", "pDiffOut",
        "pBlower", "uptime", "powerCycles", "safetyCheckEnabled", "safetyCheckTimeT", "maintenanceTimeT",
        "allowMaintenanceSuppress", "maintenanceSuppressed", "filterServiceLifeTimeT", "filterRuntime", "filterLoad",
        "serialDevice", "serialBlower", "pinOpMode", "pinFilterReset", "pinSMode", "patsimR", "patsimC",
        "deviceType", "logMaintenanceVisible", "updateFailure", "settingsClosed", "simAlarms", "simErrors",
        "simServiceErrors", "simDebugErrors", "simSOC", "simCharging", "simFcnTestResult", "simBatCycles",
        "simBatManufactureDate", "simpambinvalid", "simtgasinvalid", "capacitorState", "pinFilterResetMaster"};
    // Guards the list itself: an entry dropped from it by mistake shows up as a wrong count before
    // the long comparison with the tree.
    QCOMPARE(expected.size(), 81);
    // The name filter matters, as the settings tag also holds a config tag that is no setting; see
    // accessCodes().
    const QList<const Tag*> settings = childTags(tag("settings"), "setting");
    QCOMPARE(labels(settings), expected);

    // A unit setting is built before the settings that name it.
    QStringList seen;
    for (const Tag* setting : settings) {
        const QString unit = attribute(setting, "unitSetting");
        if (!unit.isNull())
            QVERIFY2(seen.contains(unit), qPrintable(label(setting) + " names " + unit));
        // Added only after the check, so a setting that names itself as its unit fails too. For
        // example, patientSizeDisplay names lengthUnit, which stands two places before it and has
        // been seen by then.
        seen.append(label(setting));
    }
}

// Samples single attributes of settings, values and presets. Expected values are the raw text of
// the attribute, so "0x3f800000" or "INT_MIN" must be written as in the definition and not as a
// converted number.
void TestResourceData::settingAttributes_data()
{
    // An absent attribute is expected as a null string.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString absent;
    const struct {
        const char* path;
        const char* name;
        const char* expected;
    } rows[] = {
        {"settings/patientType", "val", "2"},
        {"settings/patientType/infant", "imgN", ":missionmenu_neo"},
        {"settings/patientType/adult", "imgC", ":missionmenu_adult_cursor"},
        {"settings/patientType/adult", "imgE", ":missionmenu_adult_focus"},
        {"settings/lengthUnit", "val", "0x3f800000"},
        {"settings/lengthUnit/inch", "val", "0x3ec9932d"},
        {"settings/patientSize", "step", "5"},
        {"settings/patientSizeDisplay", "unitSetting", "lengthUnit"},
        {"settings/pressureUnit/cmH2O", "val", "2"},
        {"settings/pInsp/AllModes", "a", "20"},
        {"settings/pMax", "max", "60"},
        {"settings/pMax", "prev", ""},
        {"settings/pMax/CPAP", "h", ""},
        {"settings/pMaxCPR", "prev", nullptr},
        {"settings/peep", "max", "20"},
        {"settings/peep/CprManu", "h", ""},
        {"settings/peep/CPAP_PS", "i", "5"},
        {"settings/peepWarning", "min", "1"},
        {"settings/vt", "min", "50"},
        {"settings/vt", "max", "2000"},
        {"settings/vt", "unitSetting", "volumeUnit"},
        {"settings/vt/AllModes", "c", "200"},
        {"settings/vt/CPAP_PS", "h", ""},
        {"settings/dpPS/AllModes", "h", ""},
        {"settings/dpPS/PRVC", "h", nullptr},
        {"settings/freq", "val", "12"},
        {"settings/freq/CprManu", "h", ""},
        {"settings/gasType", "unit", "%"},
        {"settings/gasTypeOverride", "val", "10"},
        {"settings/gasTypeOverride/Air", "val", "2"},
        {"settings/triggerInspSimple/sensitive", "text", "1"},
        {"settings/triggerInspSimple/normal", "imgE", ":triggerInspSimple_normal-zoom"},
        {"settings/triggerInspSimple", "pers", nullptr},
        {"settings/triggerInspSimple/SIPPV", "a", "2"},
        {"settings/fHigh", "max", "140"},
        {"settings/fHigh", "prev", nullptr},
        {"settings/fHigh/CprManu", "h", ""},
        {"settings/ventilationMode/CprManu", "val", "8"},
        {"settings/language/ukUA", "val", "21"},
        {"settings/brightness", "step", "10"},
        {"settings/audioVolume", "min", "50"},
        {"settings/vtKg", "unitSetting", "vtkgUnit"},
        {"settings/year", "max", "2037"},
        {"settings/nBlower", "step", "1000"},
        {"settings/blowerRuntime", "local", ""},
        {"settings/flow", "scale", "2"},
        {"settings/flow", "unit", "l/min"},
        {"settings/safetyCheckTimeT", "min", "INT_MIN"},
        {"settings/filterLoad/veryhigh", "val", "200"},
        {"settings/serialBlower", "max", "999999999"},
        {"settings/pinSMode", "val", "870921"},
        {"settings/pinSMode", "pers", nullptr},
        {"settings/pinFilterResetMaster", "pers", nullptr},
        {"settings/patsimR", "text", "R"},
        {"settings/patsimC", "unitSetting", "complianceUnit"},
        {"settings/deviceType", "text", "BREVANTO Ulvaren"},
        {"settings/settingsClosed", "val", "1"},
        {"settings/capacitorState", "local", ""},
    };
    // The row name joins path and attribute because one path appears several times, as
    // "settings/pMax" does with max and prev. Streaming a C string into a row stores a QString,
    // which fits the column types.
    for (const auto& r : rows)
        QTest::addRow("%s %s", r.path, r.name) << r.path << r.name << (r.expected ? QString(r.expected) : absent);
}

void TestResourceData::settingAttributes()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const Tag* t = store().findEntry(BasicsPath(path));
    // Has to come before attribute(), which follows the tag unchecked; a mistyped path then fails
    // as a row instead of crashing the program.
    QVERIFY(t);
    QCOMPARE(attribute(t, name.toLatin1().constData()), expected);
}

// Checks the whole settings branch against a closed vocabulary and number syntax. A new attribute,
// mode or child tag in the definitions fails here until it is entered in the sets below.
void TestResourceData::definitionsAreReadable()
{
    const std::set<QString> settingAttributes = {"lid", "val", "min", "max", "pers", "local", "step", "prev",
                                                 "unit", "unitSetting", "scale", "text"};
    const std::set<QString> valueAttributes = {"lid", "val", "text", "imgN", "imgC", "imgE"};
    const std::set<QString> presetAttributes = {"lid", "i", "c", "a", "h"};
    const std::set<QString> modes = {"AllModes", "NoVent", "IPPV", "CPAP", "CPAP_PS", "PRVC",
                                     "SIMV", "SIPPV", "PCV", "CprManu"};
    for (const Tag* setting : childTags(tag("settings"), "setting")) {
        const QString gid = label(setting);
        for (const QString& a : attributeNames(setting))
            QVERIFY2(settingAttributes.count(a), qPrintable(gid + ": " + a));
        // These are the limits of a setting that states none. Without a min attribute, a negative
        // default or preset is thus out of range.
        long long value = 0, min = 0, max = INT_MAX, number = 0;
        QVERIFY2(parseNumber(attribute(setting, "val"), value), qPrintable(gid));
        if (setting->getAttribute("min"))
            QVERIFY2(parseNumber(attribute(setting, "min"), min), qPrintable(gid));
        if (setting->getAttribute("max"))
            QVERIFY2(parseNumber(attribute(setting, "max"), max), qPrintable(gid));
        // These two must be plain decimals above zero. toInt() gives 0 for text it cannot read, so
        // "0x10" fails in the same way as "0" does.
        for (const char* decimal : {"step", "scale"})
            if (setting->getAttribute(decimal))
                QVERIFY2(attribute(setting, decimal).toInt() > 0, qPrintable(gid));

        // Holds the numbers of the value tags for two checks: no number occurs twice, and the
        // default is one of them. If there are value tags, the default is not compared with min
        // and max.
        std::set<long long> values;
        for (const Tag* child : childTags(setting)) {
            if (child->isNamed("txt"))
                continue;
            if (child->isNamed("value")) {
                for (const QString& a : attributeNames(child))
                    QVERIFY2(valueAttributes.count(a), qPrintable(gid + "/" + label(child) + ": " + a));
                QVERIFY2(parseNumber(attribute(child, "val"), number), qPrintable(gid + "/" + label(child)));
                // Compares numbers and not their spelling, so "16" and "0x10" in one setting count
                // as a duplicate.
                QVERIFY2(values.insert(number).second, qPrintable(gid + "/" + label(child)));
            } else {
                QVERIFY2(child->isNamed("preset"), qPrintable(gid + ": " + child->getName()));
                QVERIFY2(modes.count(label(child)), qPrintable(gid + "/" + label(child)));
                for (const QString& a : attributeNames(child))
                    QVERIFY2(presetAttributes.count(a), qPrintable(gid + "/" + label(child) + ": " + a));
                for (const char* p : {"i", "c", "a"}) {
                    bool ok = true;
                    // An absent preset number counts as 0. In a setting whose min is 50, a preset
                    // without h that leaves out one of the three therefore fails the range check.
                    const int v = child->getAttribute(p) ? attribute(child, p).toInt(&ok, 10) : 0;
                    // The h attribute, whatever its value, lifts the range check but not the
                    // syntax: a number that is present must still be decimal. With the limits 50
                    // and 2000 of "settings/vt", the c value 200 of AllModes passes.
                    QVERIFY2(ok && (child->getAttribute("h") || (v >= min && v <= max)),
                             qPrintable(gid + "/" + label(child) + " " + p));
                }
            }
        }
        // The default lies in the domain: among the values, or in the range.
        if (!values.empty())
            QVERIFY2(values.count(value), qPrintable(gid));
        else
            QVERIFY2(min <= value && value <= max, qPrintable(gid));
    }
}

void TestResourceData::menuVocabulary()
{
    const std::set<QString> menuAttributes = {"lid", "noback", "wide", "txtXOffs", "imgN", "imgC",
                                              "imgE", "imgW", "imgL", "fromSetting"};
    const std::set<QString> itemAttributes = {"lid", "edit", "view", "checkbox", "presetEdit", "split",
                                              "useNumVal", "notSelectable", "center", "color", "imgN",
                                              "imgC", "imgE", "imgL", "txtXOffs"};
    // Walks every menu below "menus"; an item holds at most one submenu.
    std::function<void(const Tag*, const QString&)> walk = [&](const Tag* menu, const QString& path) {
        // The macros return from the lambda only, so a failure ends the check of this menu while
        // the menus beside it are still walked; the test counts as failed all the same.
        QVERIFY2(menu->isNamed("menu"), qPrintable(path));
        for (const QString& a : attributeNames(menu))
            QVERIFY2(menuAttributes.count(a), qPrintable(path + ": " + a));
        // Such a menu refers to a setting by its lid, and that setting must exist and have value
        // tags. The language menu at the end of this method is an example.
        if (menu->getAttribute("fromSetting")) {
            const Tag* setting = tag(qPrintable("settings/" + attribute(menu, "fromSetting")));
            QVERIFY2(setting && !childTags(setting, "value").isEmpty(), qPrintable(path));
        }
        for (const Tag* item : childTags(menu)) {
            if (item->isNamed("txt"))
                continue;
            QVERIFY2(item->isNamed("item"), qPrintable(path));
            const QString id = path + "/" + label(item);
            for (const QString& a : attributeNames(item))
                QVERIFY2(itemAttributes.count(a), qPrintable(id + ": " + a));
            // These attributes hold the lid of a setting without the "settings/" part, which is
            // put in front for the lookup. A renamed setting is caught here if an item still uses
            // its old name.
            for (const char* ref : {"edit", "view", "checkbox"})
                if (item->getAttribute(ref))
                    QVERIFY2(tag(qPrintable("settings/" + attribute(item, ref))), qPrintable(id + " " + ref));
            if (item->getAttribute("presetEdit"))
                QVERIFY2(QStringList({"i", "c", "a"}).contains(attribute(item, "presetEdit")), qPrintable(id));
            const QList<const Tag*> sub = childTags(item, "menu");
            // The second half leaves no room for other child tags: with one txt and one menu, 2 -
            // 1 equals 1 and passes, while an extra tag of another kind would make it 2 against 1.
            QVERIFY2(sub.size() <= 1 && childTags(item).size() - childTags(item, "txt").size() == sub.size(),
                     qPrintable(id));
            if (!sub.isEmpty()) {
                // A lid on the submenu would replace the step "menu" in its path, and keys such as
                // "menus/main/mode/menu" would no longer match.
                QVERIFY2(!sub.first()->getAttribute("lid"), qPrintable(id));
                walk(sub.first(), id + "/menu");
            }
        }
    };
    for (const Tag* menu : childTags(tag("menus")))
        walk(menu, "menus/" + label(menu));

    // Edge cases the screens rely on.
    QVERIFY(store().getText(BasicsPath("menus/main/deviceSettings/menu/dateTime/menu")) == nullptr);
    // getText() gives null, not an empty string, for a menu without a text of its own, so code
    // that shows a menu's title has to allow for null.
    QVERIFY(store().getText(BasicsPath("menus/operator/settings/menu/dateTime/menu")) == nullptr);
    QVERIFY(store().getText(BasicsPath("menus/service/counters/menu")) == nullptr);
    QCOMPARE(attribute(tag("menus/service"), "noback"), QStringLiteral("1"));
    QVERIFY(!tag("menus/operator")->getAttribute("noback"));
    // Names the modes in the order in which the menu lists them, so a reordering fails as well as
    // a missing entry.
    QCOMPARE(labels(childTags(tag("menus/main/mode/menu"), "item")),
             QStringList({"IPPV", "CPAP_PS", "PRVC", "SIMV", "SIPPV", "CprManu"}));
    QCOMPARE(attribute(tag("menus/operator/settings/menu/lang/menu"), "fromSetting"), QStringLiteral("language"));
}

void TestResourceData::accessCodes()
{
    // Operator and filter codes are typed as four decimal digits.
    for (const char* path : {"settings/pinOpMode", "settings/pinFilterReset", "settings/pinFilterResetMaster"}) {
        // A missing or unreadable val turns into 0, which the lower limit below rejects.
        const int code = attribute(tag(path), "val").toInt();
        QVERIFY2(code > 0 && code <= 9999, path);
        // The range in the definition reaches far beyond 9999, so the range check in
        // definitionsAreReadable() would let a longer default pass; the four-digit limit is held
        // by the line above alone.
        QCOMPARE(attribute(tag(path), "max"), QStringLiteral("1679615"));
    }
    // The codes the operator can change are kept in the settings file.
    for (const char* path : {"settings/pinOpMode", "settings/pinFilterReset"})
        QVERIFY2(tag(path)->getAttribute("pers"), path);
    // Equal defaults would make the two codes impossible to tell apart when one is entered.
    QVERIFY(attribute(tag("settings/pinFilterReset"), "val") != attribute(tag("settings/pinFilterResetMaster"), "val"));

    // The operator menu's master code is configuration data beside the
    // settings, not a setting of its own: four lower-case letters.
    const Tag* master = tag("settings/opModeMasterCode");
    QVERIFY(master);
    QVERIFY(master->isNamed("config"));
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{4}$")).match(attribute(master, "val")).hasMatch());
    // Compares tag pointers, so it shows that this very tag is left out when the children are
    // filtered by the name "setting", as the other tests do.
    QVERIFY(!childTags(tag("settings"), "setting").contains(master));
}

void TestResourceData::translations_data()
{
    QTest::addColumn<QString>("code");
    for (const char* code : languages)
        QTest::newRow(code) << QString(code);
}

// Shows that a translation and the basics tree fit one to one, then compares each pair of texts in
// the parts that must not change with the language: placeholders and line breaks.
void TestResourceData::translations()
{
    QFETCH(QString, code);
    const auto it = store().getLanguage(code);
    QVERIFY(it != store().languagesEnd());
    const Tag* root = it->second;
    QVERIFY(root->isNamed("resource"));
    QCOMPARE(attribute(root, "lang"), code);

    const Basics::BasicsPathList paths = store().getAllTranslatables();
    std::set<QByteArray> translatable;
    // A path listed twice would leave the set smaller than the list and spoil the size comparison
    // further down.
    for (const BasicsPath& path : paths)
        QVERIFY2(translatable.insert(path.toByteArray()).second, path.c_str());

    std::map<QByteArray, QString> texts;
    for (const Tag* txt : childTags(root)) {
        QVERIFY(txt->isNamed("txt"));
        // A missing attribute gives a null pointer, which QByteArray turns into an empty array, so
        // the next line catches a missing and an empty tuid alike.
        const QByteArray tuid(txt->getAttribute("tuid"));
        QVERIFY2(!tuid.isEmpty(), "txt without tuid");
        QVERIFY2(translatable.count(tuid), "unknown tuid " + tuid);
        QVERIFY2(texts.emplace(tuid, QString::fromUtf8(txt->getText())).second, "second txt for " + tuid);
    }
    // Each tuid is known and occurs once by now, so equal sizes mean that no text is missing:
    // three different tuids out of three known paths must be all three.
    QCOMPARE(texts.size(), translatable.size());

    for (const BasicsPath& path : paths) {
        const QString base = QString::fromUtf8(store().getText(path));
        // operator[] would silently add an empty text for an unknown path; the size check above
        // has ruled that out.
        const QString text = texts[path.toByteArray()];
        QVERIFY2(!text.isEmpty(), path.c_str());
        // Goes first for its message, which names the lost marker; the set comparison below would
        // only name the path.
        for (const QString& marker : markers(base))
            QVERIFY2(text.contains(marker), qPrintable(path.toQString() + " lost " + marker));
        const QStringList own = markers(text), wanted = markers(base);
        // Sets ignore order and repeats, as word order differs between languages. For a base of
        // "%1 of %2", the text "%2: %1" passes, while "%1 %3" fails for the marker lost and the
        // one added.
        QVERIFY2(QSet<QString>(own.begin(), own.end()) == QSet<QString>(wanted.begin(), wanted.end()), path.c_str());
        // Only the line feed is counted, so "\r\n" in a translation equals "\n" in the base. The
        // breaks may stand elsewhere: "menus/nosdcardfw/cardtext" has one in both languages, at
        // different words.
        QVERIFY2(text.count(QLatin1Char('\n')) == base.count(QLatin1Char('\n')), path.c_str());
    }
}

// Texts are quoted character for character, with their line ends, spaces and spelling as the data
// has them. A nullptr leaves that language out of the comparison, while the path still goes
// through the language switch in quotedTexts().
void TestResourceData::quotedTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("english");
    const struct {
        const char* path;
        const char* base;
        const char* english;
    } rows[] = {
        {"strings/dialog/ok", "Ok", "OK"},
        {"menus/backdummy/item", "zurück", "Back"},
        {"menus/confirmPresets", "Parameter %1", "Parameters %1"},
        {"menus/startmenu/emInfant", "Notfall Kleinkin", "Emergency Infant"},
        {"menus/main/mode/menu/CPAP_PS", "CPAP+PS", "CPAP + PS"},
        {"menus/service", "Service menu", "Service menu"},
        {"menus/service_sensors/calibration", "Calibration", "Calibration"},
        {"menus/nosdcard/cardtext", "Insert SD card!", "Insert SD card"},
        {"menus/nosdcardfw/cardtext", "Insert SD card\nwith valid Firmware!", "Insert SD card with valid\nsoftware version."},
        {"menus/operator/preset/menu/pAdult/menu/reset", "Zurücksetzen", "Reset to factory settings"},
        {"strings/alarms/oxygenInletOpen", "Schutzkappe für Sauerstoffeingang prüfen", "Oxygen inlet leakage"},
        {"strings/alarms/stenosis", "Stenose", "Vt low ↓ / Stenosis"},
        {"strings/functiontest/sound", nullptr, "Alarm system test:\r\nDoes an alarm\r\ntone sound?"},
        {"strings/functiontest/timeout", nullptr, "or wait %1 s."},
        {"strings/operator/suppressMaintenance_Question", "Wartungshinweis für %1 Tage unterdrücken ?",
         "Suppress maintenance reminder for %1 days?"},
        {"strings/simulation/patient_type_current_prefix", "Patient:\n", nullptr},
        {"strings/flowcalibration/waiting_for_no_flow_condition", "\n\nWaiting for No-Flow condition...",
         "\r\n\r\nWaiting for No-Flow condition..."},
        {"strings/flowcalibration/pdiff_invalid_value2_compare", " %1 Pa INVALID!\n", " %1 Pa INVALID!\r\n"},
        {"strings/flowcalibration/please_enter_flow", "Please enter the next\nexternally measured flow (STP): ",
         nullptr},
        {"settings/dpPS", "ΔpPS", "ΔpPS"},
        {"settings/gasType/MedicalO2", nullptr, "100"},
        {"settings/gasTypeOverride/default", nullptr, "Not set"},
        {"settings/language/deDE", "Deutsch", "Deutsch"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.path) << QString(r.path) << (r.base ? QString(r.base) : QString())
                              << (r.english ? QString(r.english) : QString());
}

void TestResourceData::quotedTexts()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(QString, english);
    const BasicsPath p(path);
    // Tests for null and not for empty, so a row could also demand an empty text by quoting "".
    if (!base.isNull())
        QCOMPARE(QString::fromUtf8(store().getText(p)), base);
    if (!english.isNull())
        QCOMPARE(QString::fromUtf8(store().translate(p, QStringLiteral("en-US"))), english);

    // Through a translatable string, following the active language.
    QVERIFY(store().setActiveLanguage(QStringLiteral("en-US")));
    // Created once and read under both languages: the string has to look its text up at each
    // reading, not keep the one that was valid when it was made.
    I18nString text(p);
    QCOMPARE(text.toQString(), QString::fromUtf8(store().translate(p, QStringLiteral("en-US"))));
    QVERIFY(!text.isUntranslated());
    // The store is shared and de-DE stays active after the last row, so a test added behind this
    // one must set the language it needs.
    QVERIFY(store().setActiveLanguage(QStringLiteral("de-DE")));
    QCOMPARE(text.toQString(), QString::fromUtf8(store().translate(p, QStringLiteral("de-DE"))));
}

// The resource names start with a colon, which makes QFile read from the data linked into the
// program instead of the disk. The size limits are wide on purpose, to let texts change but catch
// a tree cut short.
void TestResourceData::roundTrip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("minSize");
    QTest::addColumn<int>("maxSize");
    // The basics tree is about 47 KB; a translation some 27 to 34 KB.
    QTest::newRow("basics") << "basics.xml" << ":basics.bxml" << 40000 << 54000;
    QTest::newRow("en-US") << "language_en-US.xml" << ":language_en-US.bxml" << 22000 << 36000;
    QTest::newRow("de-DE") << "language_de-DE.xml" << ":language_de-DE.bxml" << 22000 << 36000;
}

void TestResourceData::roundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, resource);
    QFETCH(int, minSize);
    QFETCH(int, maxSize);
    // The row's source must be spelled as in initTestCase(); an unknown name would give an empty
    // array here and fail the size check.
    const QByteArray tree = built[source];
    QVERIFY(tree.size() >= minSize && tree.size() <= maxSize);
    QFile embedded(resource);
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    // Ties the program to its sources: an embedded tree that was not rebuilt after a change to the
    // XML differs from the fresh conversion.
    QCOMPARE(embedded.readAll(), tree);
    unsigned bad = 0;
    QVERIFY(bxml::checkTree(reinterpret_cast<const unsigned char*>(tree.constData()), unsigned(tree.size()), &bad));

    // The tree's XML form converts back to the same bytes.
    QDomDocument document;
    // The root tag lies at the very start of the bytes, so the array can be read as a Tag
    // directly. The tags point into tree, which has to outlive the call; the document receives
    // copies of the strings.
    document.appendChild(toDom(document, reinterpret_cast<const Tag*>(tree.constData())));
    BxmlBuilder again(document);
    QCOMPARE(again.bytes(), tree);

    // So does its written form, parsed anew.
    QDomDocument reread;
    // Going through text adds what the document in memory does not show: characters such as & are
    // escaped and read back, and the indentation between tags must not end up in the tree.
    QVERIFY(reread.setContent(document.toString()));
    QCOMPARE(BxmlBuilder(reread).bytes(), tree);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestResourceData)
#include "tst_resourcedata.moc"
