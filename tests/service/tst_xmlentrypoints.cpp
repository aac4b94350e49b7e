// Every reader of outside XML over every encoding its parser accepts: the
// settings file at start, setallconfig, the configuration import from the
// card and a translation file. A nest of 80,000 levels that a byte scan
// cannot see (UTF-16 or UTF-32 without a byte-order mark, markup hidden in
// a declared encoding) is refused by its line in the decoded text, and a
// valid file in the same encoding is read as the parser decodes it.
#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>
#include <memory>

#include "basics/i18nstring.h"
#include "basics/paths.h"
#include "operator/fileimexport.h"
#include "settings/setting.h"
#include "tst_cmdfixture.h"

namespace {

enum Entry { AtStart, SetAllConfig, CardImport, Translation };

struct Encoding
{
    const char* name;
    const char* codec;
    const char* declared; // encoding declaration, or none
    bool mark;            // byte-order mark in front
    // Characters whose bytes hold "<?", which a byte scan takes for the
    // start of a processing instruction and skips to the end of the text.
    QString hidingCharacter;
    // No NUL and no byte above 127: crosses the service port's lines and
    // carries the ASCII checksum behind the document.
    bool sevenBit;
};

const QList<Encoding>& encodings()
{
    static const QList<Encoding> list = {
        {"UTF-8", "UTF-8", nullptr, false, QString(), false},
        {"UTF-16LE without mark", "UTF-16LE", nullptr, false, QString(QChar(0x3F3C)), false},
        {"UTF-16BE without mark", "UTF-16BE", nullptr, false, QString(QChar(0x3C3F)), false},
        {"UTF-16LE with mark", "UTF-16LE", nullptr, true, QString(QChar(0x3F3C)), false},
        {"UTF-32LE without mark", "UTF-32LE", nullptr, false, QString(QChar(0x3F3C)), false},
        {"ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP", false, QString(), true},
        {"UTF-7", "UTF-7", "UTF-7", false, QString(), true},
    };
    return list;
}

// `text` in the encoding; at the start of a file with the mark, if any.
QByteArray encode(const Encoding& e, const QString& text, bool start = true)
{
    QTextCodec* codec = QTextCodec::codecForName(e.codec);
    if (!codec)
        return QByteArray();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString all = e.mark && start ? QString(QChar(0xFEFF)) + text : text;
    return codec->fromUnicode(all.constData(), all.size(), &state);
}

// Line 1: the declaration.
QString declaration(const Encoding& e)
{
    return e.declared ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(e.declared))
                      : QStringLiteral("<?xml version=\"1.0\"?>\n");
}

constexpr int Levels = 80000;

// The root on line 2, then on line 3 80,000 open elements, hidden from a
// byte scan where the encoding allows. The 33rd level is on line 3.
QByteArray deepDocument(const Encoding& e, const QString& root)
{
    const QByteArray head = encode(e, declaration(e) + QLatin1Char('<') + root + QStringLiteral(">\n"));
    if (QByteArray(e.codec) == "ISO-2022-JP") // a double-byte character "<?"
        return head + "\x1b$B<?\x1b(B" + QByteArray("<n>").repeated(Levels);
    if (QByteArray(e.codec) == "UTF-7") // '<' in base64
        return head + QByteArray("+ADw-n>").repeated(Levels);
    return head + encode(e, e.hidingCharacter + QStringLiteral("<n>").repeated(Levels), false);
}

QByteArray sealed(const QByteArray& text)
{
    return text + "<!--" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() + "-->\n";
}

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// The current configuration with vt at 600 and a comment beyond ASCII.
QByteArray settingsDocument(const Encoding& e)
{
    S(PATH::settings_vt)->set(600);
    QDomDocument doc = global::settingManager->getXML(false);
    S(PATH::settings_vt)->set(500);
    QDomElement root = doc.documentElement();
    root.insertBefore(doc.createComment(QStringLiteral("\u65e5\u672c")), root.firstChild());
    return encode(e, declaration(e) + doc.toString(1));
}

// More than 32 tags, so that counting closing tags as opening ones refuses it.
QByteArray translationDocument(const Encoding& e)
{
    QString text = declaration(e) + QStringLiteral("<resource lang=\"de-DE\">\n"
                                                   "<txt tuid=\"strings/dialog/ok\">\u65e5\u672c</txt>\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("<txt tuid=\"strings/test/t%1\">x</txt>\n").arg(i);
    return encode(e, text + QStringLiteral("</resource>\n"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

} // namespace

class TestXmlEntryPoints : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io = std::make_unique<CommandTestIo>();
        io->cardPath = io->dataDirectory() + QStringLiteral("/card");
        io->cardInserted = true;
        QDir(io->cardPath).removeRecursively();
        QVERIFY(QDir().mkpath(io->cardPath));
        QDir data(io->dataDirectory());
        for (const QString& name : data.entryList({"brSettings.xml*", "translation.xml"}, QDir::Files | QDir::System))
            QVERIFY(data.remove(name));
        rig = std::make_unique<CommandRig>();
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("de-DE")));
    }
    void cleanup()
    {
        rig.reset();
        io.reset();
    }

    void readers_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("deep");
        const char* entries[] = {"settings file at start", "setallconfig", "card import", "translation file"};
        for (int entry = AtStart; entry <= Translation; ++entry) {
            for (int i = 0; i < encodings().size(); ++i) {
                const Encoding& e = encodings()[i];
                // Lines of the service port carry no NUL, and what they
                // carry is checksummed as Latin-1; a checksum in ASCII behind
                // UTF-16 or UTF-32 is no part of a valid document.
                const bool utf8 = i == 0;
                if (entry == SetAllConfig && !e.sevenBit && !utf8)
                    continue;
                QTest::addRow("%s, %s, 80000 levels", entries[entry], e.name) << entry << i << true;
                if (entry == Translation || e.sevenBit || (utf8 && entry != SetAllConfig))
                    QTest::addRow("%s, %s, valid", entries[entry], e.name) << entry << i << false;
            }
        }
    }
    void readers()
    {
        QFETCH(int, entry);
        QFETCH(int, encoding);
        QFETCH(bool, deep);
        const Encoding& e = encodings()[encoding];
        QVERIFY2(QTextCodec::codecForName(e.codec), e.codec);
        const QByteArray bytes = entry == Translation ? (deep ? deepDocument(e, QStringLiteral("resource lang=\"de-DE\""))
                                                              : translationDocument(e))
                                                      : (deep ? deepDocument(e, QStringLiteral("settings"))
                                                              : settingsDocument(e));
        const QByteArray refused = "elements nested deeper than 32 levels (line 3)";
        const QString settingsFile = global::settingManager->defaultPath();

        switch (entry) {
        case AtStart: {
            writeFile(settingsFile, sealed(bytes));
            QCOMPARE(global::settingManager->loadSettingsFile(), !deep);
            if (deep) {
                // Kept aside, the defaults in force.
                QVERIFY(!QFile::exists(settingsFile));
                QCOMPARE(QDir(io->dataDirectory()).entryList({"brSettings.xml.damaged-*"}).size(), 1);
            }
            break;
        }
        case SetAllConfig: {
            QCOMPARE(rig->send("setallconfig\r\n"),
                     QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
            const QByteArray reply = rig->send(sealed(bytes) + "\n");
            QVERIFY2(reply.endsWith(deep ? "!:setallconfig:#received configuration is inconsistent\r\n"
                                         : "a:setallconfig:\r\n"),
                     reply.right(200).constData());
            break;
        }
        case CardImport: {
            writeFile(FileImExport::cardConfigFile(io->cardPath), sealed(bytes));
            FileImExport transfer(nullptr, ConfImport, nullptr);
            QSignalSpy closed(&transfer, SIGNAL(close()));
            transfer.start();
            QVERIFY(closed.wait(10000));
            QCOMPARE(transfer.succeeded(), !deep);
            break;
        }
        case Translation: {
            const QString file = io->dataDirectory() + QStringLiteral("/translation.xml");
            writeFile(file, bytes);
            const QString before = I18nString(PATH::strings_dialog_ok).toQString();
            io->basics().replaceTranslation(file);
            QCOMPARE(I18nString(PATH::strings_dialog_ok).toQString(), deep ? before : QString("\u65e5\u672c"));
            if (deep)
                QVERIFY(io->logged("translation '" + file.toUtf8() + "' refused: " + refused, 3));
            break;
        }
        }
        if (entry != Translation) {
            QCOMPARE(S(PATH::settings_vt)->get(), deep ? 500 : 600);
            if (deep)
                QVERIFY(io->logged("xml refused: " + refused, 3));
        }
        QCOMPARE(io->fatalCalls, 0);
    }

private:
    std::unique_ptr<CommandTestIo> io;
    std::unique_ptr<CommandRig> rig;
};

QTEST_MAIN(TestXmlEntryPoints)
#include "tst_xmlentrypoints.moc"
