// The 22 built-in translations as the store serves them: one text for each
// translatable path and nothing else, no empty text (it would fall back to
// German on screen), the same "%N" markers and line breaks as the English,
// and "settings/language" switching the store to the matching tree.

#include <algorithm>

#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/bxmltree.h"
#include "basics/i18nstring.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

namespace {

const QString resourceDir = QStringLiteral(BR_RESOURCE_DIR);

// The values of "settings/language" and the trees they name.
const struct
{
    int value;
    const char* code;
} languages[] = {
    {0, "de-DE"},  {1, "en-US"},  {2, "es-ES"},  {3, "fr-FR"},  {4, "ar-SA"},  {5, "cs-CZ"},
    {6, "fa-IR"},  {7, "he-IL"},  {8, "hi-IN"},  {9, "id-ID"},  {10, "it-IT"}, {11, "nl-NL"},
    {12, "pl-PL"}, {13, "pt-BR"}, {14, "pt-PT"}, {15, "ru-RU"}, {16, "sv-SE"}, {17, "th-TH"},
    {18, "zh-CN"}, {19, "tr-TR"}, {20, "kk-KZ"}, {21, "uk-UA"},
};

QString sourceFile(const QString& code)
{
    return resourceDir + QStringLiteral("/language_") + code + QStringLiteral(".xml");
}

// Texts of a tree by tuid; a tuid given twice keeps every text.
QMap<QString, QStringList> textsOf(const Tag* root)
{
    QMap<QString, QStringList> texts;
    for (const Tag* t = root->getSubTag(); t; t = t->getNext()) {
        const char* tuid = t->getAttribute("tuid");
        texts[tuid ? QString::fromUtf8(tuid) : QString()].append(QString::fromUtf8(t->getText()));
    }
    return texts;
}

QStringList markers(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QStringList list;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        list.append(it.next().captured());
    return list;
}

// The line breaks of a text in order ("\r\n" or "\n"), plus whether it
// starts or ends with one: the layout of the boxes relies on them.
QString breakShape(const QString& text)
{
    QString shape;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            shape += i > 0 && text[i - 1] == QLatin1Char('\r') ? QStringLiteral("R") : QStringLiteral("N");
    }
    if (text.startsWith(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\n')))
        shape.prepend(QLatin1Char('^'));
    if (text.endsWith(QLatin1Char('\n')))
        shape.append(QLatin1Char('$'));
    return shape;
}

// The text of `tuid` in the XML source of a language, read without the store.
QString sourceText(const QString& code, const QString& tuid)
{
    QFile file(sourceFile(code));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return QString();
    const QDomNodeList list = doc.documentElement().elementsByTagName(QStringLiteral("txt"));
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).toElement().attribute(QStringLiteral("tuid")) == tuid)
            return list.at(i).toElement().text();
    return QString();
}

// Every text of the XML source of a language by tuid.
QMap<QString, QString> sourceTexts(const QString& code)
{
    QMap<QString, QString> texts;
    QFile file(sourceFile(code));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return texts;
    const QDomNodeList list = doc.documentElement().elementsByTagName(QStringLiteral("txt"));
    for (int i = 0; i < list.count(); ++i)
        texts.insert(list.at(i).toElement().attribute(QStringLiteral("tuid")), list.at(i).toElement().text());
    return texts;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestIoManager> io;
    std::unique_ptr<SettingManager> manager;

    Basics& basics() { return io->basics(); }

private slots:
    void initTestCase()
    {
        io = std::make_unique<TestIoManager>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        QCOMPARE(io->fatalCalls, 0);
    }
    void cleanupTestCase()
    {
        manager.reset();
        io.reset();
    }

    void treeFollowsTheRules_data()
    {
        QTest::addColumn<QString>("code");
        for (const auto& l : languages)
            QTest::newRow(l.code) << QString::fromLatin1(l.code);
    }
    void treeFollowsTheRules()
    {
        QFETCH(QString, code);
        QVERIFY2(QFile::exists(sourceFile(code)), qPrintable(QStringLiteral("missing ") + sourceFile(code)));
        {
            QFile file(sourceFile(code));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QDomDocument doc;
            QString error;
            int line = 0;
            QVERIFY2(doc.setContent(&file, &error, &line),
                     qPrintable(QStringLiteral("%1 line %2: %3").arg(sourceFile(code)).arg(line).arg(error)));
        }

        const auto english = basics().getLanguage(QStringLiteral("en-US"));
        QVERIFY(english != basics().languagesEnd());
        const auto tree = basics().getLanguage(code);
        QVERIFY2(tree != basics().languagesEnd(), qPrintable(QStringLiteral("no embedded tree for ") + code));
        const Tag* root = tree->second;
        QVERIFY(root->isNamed("resource"));
        QCOMPARE(QString::fromUtf8(root->getAttribute("lang")), code);

        const QMap<QString, QStringList> base = textsOf(english->second);
        QMap<QString, QStringList> texts = textsOf(root);
        QStringList problems;
        for (const BasicsPath& path : basics().getAllTranslatables()) {
            const QString tuid = path.toQString();
            const QStringList found = texts.take(tuid);
            if (found.size() != 1) {
                problems << QStringLiteral("%1: %2 texts").arg(tuid).arg(found.size());
                continue;
            }
            const QString& text = found.first();
            const QString en = base.value(tuid).value(0);
            if (text.trimmed().isEmpty())
                problems << tuid + QStringLiteral(": empty");
            if (markers(text) != markers(en))
                problems << tuid + QStringLiteral(": markers ") + markers(text).join(QLatin1Char(' '));
            if (breakShape(text) != breakShape(en))
                problems << tuid + QStringLiteral(": line breaks ") + breakShape(text) + QStringLiteral(" for ")
                                + breakShape(en);
        }
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            problems << it.key() + QStringLiteral(": unknown tuid");
        QVERIFY2(problems.isEmpty(), qPrintable(code + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
    }

    void settingActivatesTree_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("code");
        for (const auto& l : languages)
            QTest::newRow(l.code) << l.value << QString::fromLatin1(l.code);
    }
    void settingActivatesTree()
    {
        QFETCH(int, value);
        QFETCH(QString, code);
        Setting* language = global::settingManager->getSetting(PATH::settings_language, true);
        QCOMPARE(int(language->getValueDomain().getMap().size()), int(std::size(languages)));

        // Start from another language so that every row really switches.
        const int other = value == 1 ? 0 : 1;
        language->set(other);
        io->fatalCalls = 0;
        language->set(value);
        QVERIFY2(io->fatalCalls == 0, qPrintable(QStringLiteral("no tree for ") + code));
        QCOMPARE(language->get(), value);
        QCOMPARE(basics().getActiveLanguage(), code);

        // Texts now resolve from that language's own file.
        const QString probe = QStringLiteral("menus/operator/settings/menu/lang");
        const QString expected = sourceText(code, probe);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(I18nString(BasicsPath(probe)).toQString(), expected);
        QCOMPARE(QString::fromUtf8(basics().translate(PATH::settings_ventilationMode)),
                 sourceText(code, QStringLiteral("settings/ventilationMode")));
    }

    // Slips a native-speaker review found, and the key term of the wording
    // that mended them (a rewording keeps it); the German and English texts
    // are given and not ours to change.
    void reviewedSlipsStayMended_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tuid");
        QTest::addColumn<QString>("slip");    // a pattern the text must not match
        QTest::addColumn<QString>("mended");  // the mend's key term, a pattern the text must match

        // Told to repair the device instead of sending it to be repaired: send.
        const struct
        {
            const char* code;
            const char* mended;
        } repairs[] = {{"es-ES", "enviar"}, {"id-ID", "kirim"}, {"fa-IR", "بفرست"}};
        for (const auto& r : repairs)
            QTest::newRow(qPrintable(QStringLiteral("repair ") + r.code))
                << r.code << "strings/functiontest/result_overview_message_failed_rerun"
                << "reparar el equipo|perbaiki alat|دستگاه را تعمیر کنید" << r.mended;
        // "hygiene filter" cut down to a bare filter or put word for word:
        // it is the bacterial filter.
        const struct
        {
            const char* code;
            const char* bare;
            const char* mended;
        } filters[] = {{"ru-RU", "и фильтр\\.", "бактериальн"}, {"uk-UA", "і фільтр\\.", "бактеріальн"},
                       {"kk-KZ", "және сүзгіні", "бактериял"},  {"pl-PL", "i filtr\\.", "bakteryjn"},
                       {"tr-TR", "ve filtreyi", "bakteri"},     {"pt-BR", "e filtro\\.", "bacterian"},
                       {"pt-PT", "e filtro\\.", "bacterian"},  {"th-TH", "และตัวกรอง$", "แบคทีเรีย"},
                       {"zh-CN", "卫生过滤器", "细菌"},          {"ar-SA", "المرشح الصحي", "بكتيري"}};
        for (const auto& f : filters)
            QTest::newRow(qPrintable(QStringLiteral("hygiene filter ") + f.code))
                << f.code << "strings/functiontest_result_message/hose_system_error" << f.bare << f.mended;
        // Seconds in Latin letters: the Cyrillic abbreviation after the number.
        for (const char* code : {"ru-RU", "uk-UA", "kk-KZ"})
            QTest::newRow(qPrintable(QStringLiteral("seconds ") + code))
                << code << "strings/functiontest/timeout" << "[A-Za-z]" << "%1\\s*с";
        // "Out" left in English: the outlet in the language's words.
        const struct
        {
            const char* code;
            const char* mended;
        } flowOut[] = {{"ru-RU", "выход"}, {"uk-UA", "вих[оі]д"}, {"pl-PL", "wyjści"}, {"pt-BR", "saída"}, {"pt-PT", "saída"}};
        for (const auto& f : flowOut)
            QTest::newRow(qPrintable(QStringLiteral("flow out ") + f.code))
                << f.code << "strings/flowcalibration/title_flow_out" << "\\b[Oo]ut\\b" << f.mended;
        // Chinese: service is maintenance (维护), not repair (维修); the
        // device error sends the user to the technical service (技术服务).
        for (const char* tuid : {"strings/alarms/serviceRequired", "strings/functiontest_result_hint/service_blower",
                                 "strings/functiontest_result_hint/service_required", "menus/service",
                                 "menus/operator/imexport/menu/logExport"})
            QTest::newRow(qPrintable(QStringLiteral("service zh-CN ") + tuid)) << "zh-CN" << tuid << "维修" << "维护";
        QTest::newRow("service zh-CN strings/device_error/message")
            << "zh-CN" << "strings/device_error/message" << "维修" << "技术服务";
        // The filter's load (负荷, حمل, भार), not its abrasion.
        QTest::newRow("filter load zh-CN") << "zh-CN" << "settings/filterLoad" << "磨损" << "负荷";
        // Arabic: the rate of breathing, not the physics word; spontaneous,
        // not automatic; load, not corrosion; no noun after the number of
        // days, whose form would depend on the number.
        QTest::newRow("freq ar-SA") << "ar-SA" << "settings/freq" << "التردد" << "معدل";
        QTest::newRow("freq spont ar-SA") << "ar-SA" << "strings/simulation/freq_spont" << "التردد|التلقائي"
                                          << "^(?=.*معدل)(?=.*عفوي)";
        QTest::newRow("filter load ar-SA") << "ar-SA" << "settings/filterLoad" << "تآكل" << "حمل";
        QTest::newRow("filter load hi-IN") << "hi-IN" << "settings/filterLoad" << "घिसाव" << "भार";
        // Czech and Polish likewise: their day nouns take three forms. The
        // days named before the number.
        const struct
        {
            const char* code;
            const char* mended;
        } days[] = {{"ar-SA", "أيام.*%1"}, {"cs-CZ", "dn[íů].*%1"}, {"pl-PL", "dni.*%1"}};
        for (const auto& d : days)
            for (const char* tuid :
                 {"strings/operator/suppressMaintenance_Question", "strings/operator/suppressMaintenance_Accepted"})
                QTest::newRow(qPrintable(QStringLiteral("days %1 %2").arg(d.code, tuid)))
                    << d.code << tuid << "%1\\s*\\S" << d.mended;
        // Flow is a word of the language, not left in English.
        for (const char* tuid : {"strings/flowcalibration/title_flow_out", "strings/flowcalibration/title_flow_o2",
                                 "strings/service_module_test/flow"})
            QTest::newRow(qPrintable(QStringLiteral("flow th-TH ") + tuid))
                << "th-TH" << tuid << "[Ff]low|\\bout\\b" << "ไหล";
    }
    void reviewedSlipsStayMended()
    {
        QFETCH(QString, code);
        QFETCH(QString, tuid);
        QFETCH(QString, slip);
        QFETCH(QString, mended);
        const QString text = sourceText(code, tuid);
        QVERIFY2(!text.isEmpty(), qPrintable(code + QStringLiteral(" has no ") + tuid));
        QVERIFY2(!text.contains(QRegularExpression(slip)), qPrintable(code + QStringLiteral(" ") + tuid + ": " + text));
        QVERIFY2(text.contains(QRegularExpression(mended)),
                 qPrintable(code + QStringLiteral(" ") + tuid + ": " + text + QStringLiteral(" lacks ") + mended));
    }

    // "On", "Off" and "inch" are words of each language too; Dutch writes
    // "inch" itself.
    void unitsAndSwitchesTranslated_data()
    {
        QTest::addColumn<QString>("code");
        for (const auto& l : languages)
            if (QLatin1String(l.code) != QLatin1String("de-DE") && QLatin1String(l.code) != QLatin1String("en-US"))
                QTest::newRow(l.code) << QString::fromLatin1(l.code);
    }
    void unitsAndSwitchesTranslated()
    {
        QFETCH(QString, code);
        for (const char* tuid : {"settings/blowerOnOff/on", "settings/blowerOnOff/off", "settings/lengthUnit/inch"}) {
            if (code == QLatin1String("nl-NL") && QLatin1String(tuid) == QLatin1String("settings/lengthUnit/inch"))
                continue;
            const QString text = sourceText(code, QString::fromLatin1(tuid));
            QVERIFY2(text.compare(sourceText(QStringLiteral("en-US"), QString::fromLatin1(tuid)), Qt::CaseInsensitive),
                     qPrintable(code + QStringLiteral(" leaves ") + tuid + QStringLiteral(" in English")));
        }
    }

    // A language written in another script keeps a text in English only
    // where every translation does (units, mode and sensor names), for the
    // button "OK", or where its clinicians write the English abbreviation.
    // German is given, so it does not decide what every translation keeps.
    void otherScriptsKeepEnglishOnlyByCustom_data()
    {
        QTest::addColumn<QString>("code");
        for (const char* code : {"ar-SA", "fa-IR", "he-IL", "hi-IN", "kk-KZ", "ru-RU", "th-TH", "uk-UA", "zh-CN"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void otherScriptsKeepEnglishOnlyByCustom()
    {
        QFETCH(QString, code);
        const QMap<QString, QString> english = sourceTexts(QStringLiteral("en-US"));
        QVERIFY(!english.isEmpty());
        QList<QMap<QString, QString>> others;
        for (const auto& l : languages)
            if (QLatin1String(l.code) != QLatin1String("en-US") && QLatin1String(l.code) != QLatin1String("de-DE"))
                others << sourceTexts(QString::fromLatin1(l.code));
        const QStringList custom{QStringLiteral("OK"), QStringLiteral("COPD"), QStringLiteral("ARDS")};
        const QMap<QString, QString> own = sourceTexts(code);
        QStringList left;
        for (auto it = english.constBegin(); it != english.constEnd(); ++it) {
            if (own.value(it.key()) != it.value() || custom.contains(it.value()))
                continue;
            const bool everyone = std::all_of(others.cbegin(), others.cend(), [&](const QMap<QString, QString>& t) {
                return t.value(it.key()) == it.value();
            });
            if (!everyone)
                left << it.key() + QStringLiteral(" '") + it.value() + QLatin1Char('\'');
        }
        QVERIFY2(left.isEmpty(), qPrintable(code + QStringLiteral(" keeps in English: ") + left.join(QStringLiteral(", "))));
    }

    // Words the language has, which a review found left in English.
    void wordsOfTheLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tuid");
        QTest::addColumn<QString>("word");
        QTest::newRow("pl-PL flow") << "pl-PL" << "strings/service_module_test/flow" << "Przepł";
        QTest::newRow("nl-NL resistance") << "nl-NL" << "strings/simulation/lung_resistance" << "Weerstand";
        QTest::newRow("pt-PT compliance") << "pt-PT" << "strings/simulation/lung_compliance" << "Complacência";
    }
    void wordsOfTheLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, tuid);
        QFETCH(QString, word);
        const QString text = sourceText(code, tuid);
        QVERIFY2(text.contains(word, Qt::CaseInsensitive), qPrintable(code + QLatin1Char(' ') + tuid + ": " + text));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
