/*
 * Looks up entries, attributes and texts in a binary tag tree, and translations in one further
 * tree per language. Paths are resolved by findEntry(), on which the attribute, list and text
 * queries build. Languages are loaded on first use and cached, and setActiveLanguage() announces a
 * change through languageChanged. replaceTranslation() turns an XML file into such a tree and
 * swaps it in for the cached one. Each tree is a single buffer owned by this object, so the tags
 * and C strings handed out last only as long as their tree.
 */
#include "basics/basics.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <cstring>

#include "basics/bxmlbuilder.h"
#include "basics/log.h"
#include "basics/safefile.h"
#include "basics/xmlcheck.h"

namespace {

const char* const lidName = "lid";
const char* const gidName = "gid";

// The device's translations are about 30 kB.
constexpr qint64 MaxTranslationSize = 4 * 1024 * 1024;

// Component that addresses a tag within its parent: its "lid", else its name.
const char* localName(const Tag* tag)
{
    const char* lid = tag->getAttribute(lidName);
    // A tag with a "lid" can be reached by that alone, not by its tag name.
    return lid ? lid : tag->getName();
}

} // namespace

Basics::Basics(const QString& bxmlFile, const QString& prefix) : languagePrefix(prefix)
{
    repository = loadBXML(bxmlFile);
    // If execution continues after this, the repository is null and findEntry() answers every path
    // with null.
    if (!repository)
        FATAL("failed to load repository from file '%s'!", qUtf8Printable(bxmlFile));
}

Basics::~Basics()
{
    releaseBXML(repository);
    // This covers trees from files as well as those put in by replaceTranslation().
    for (auto& entry : languages)
        releaseBXML(entry.second);
}

const Tag* Basics::loadBXML(const QString& file) const
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        LOG(3, "Failed to open bxml file '%s'", qUtf8Printable(file));
        return nullptr;
    }
    const qint64 size = in.size();
    // The tree consists of 32-bit words, so a size such as 30 bytes (remainder 2) cannot be one.
    // The upper limit of 1 GiB also keeps the conversions to unsigned below within range.
    if (size <= 0 || size % 4 != 0 || size > 0x40000000) {
        LOG(3, "bxml file '%s' has an impossible size of %lld bytes", qUtf8Printable(file),
            static_cast<long long>(size));
        return nullptr;
    }
    // Allocated as quint32 so that the words are aligned. The caller owns the result and must free
    // it with releaseBXML(), which casts back to this type for the matching delete[].
    quint32* buffer = new quint32[size / 4];
    const qint64 got = in.read(reinterpret_cast<char*>(buffer), size);
    // A failed read returns -1 and ends up here too, like a short one.
    if (got != size) {
        LOG(3, "failed to read all data from '%s': expected %u, read %u", qUtf8Printable(file),
            unsigned(size), unsigned(got < 0 ? 0 : got));
        delete[] buffer;
        return nullptr;
    }
    unsigned bad = 0;
    // Checked before the cast, because the tag accessors used afterwards walk the buffer without
    // looking at its size.
    if (!bxml::checkTree(reinterpret_cast<const unsigned char*>(buffer), unsigned(size), &bad)) {
        LOG(3, "corrupt bxml tree in '%s' at offset %u", qUtf8Printable(file), bad);
        delete[] buffer;
        return nullptr;
    }
    return reinterpret_cast<const Tag*>(buffer);
}

void Basics::releaseBXML(const Tag* tree)
{
    delete[] reinterpret_cast<const quint32*>(tree);
}

const Tag* Basics::findEntry(const BasicsPath& name) const
{
    enum { SIZE = 120 };
    // A path of up to 119 characters fits together with its terminator; a longer one is refused,
    // not cut off.
    if (!(name.length() < SIZE)) {
        ASSERT(name.length() < SIZE);
        return nullptr;
    }
    if (!repository)
        return nullptr;
    // The empty path stands for the root itself.
    if (name.isEmpty())
        return repository;

    char buffer[SIZE];
    // Copied because the loop writes terminators over the slashes.
    std::memcpy(buffer, name.c_str(), size_t(name.length()) + 1);
    const Tag* current = repository;
    char* component = buffer;
    for (;;) {
        char* slash = std::strchr(component, '/');
        // For "strings/alarms" the first round compares the children of the root with "strings",
        // the second compares that tag's children with "alarms" and returns the match, as no slash
        // is left.
        if (slash)
            *slash = '\0';
        const Tag* match = nullptr;
        // An empty component, as in "a//b" or "a/", matches nothing, so the whole lookup fails.
        if (*component) {
            for (const Tag* child = current->getSubTag(); child; child = child->getNext()) {
                if (std::strcmp(localName(child), component) == 0) {
                    // Among siblings with the same local name the first one wins; the others
                    // cannot be reached by path.
                    match = child;
                    break;
                }
            }
        }
        if (!match) {
            LOG(3, "not found");
            return nullptr;
        }
        current = match;
        if (!slash)
            return current;
        component = slash + 1;
    }
}

bool Basics::getTagAttributes(const BasicsPath& path, NameValueList& list) const
{
    // Cleared first, so a failed lookup leaves an empty list and no old entries.
    list.clear();
    const Tag* tag = findEntry(path);
    if (!tag) {
        LOG(3, "tag not found: '%s'", path.c_str());
        return false;
    }
    bool hasLid = false;
    for (const TagAttribute* a = tag->getAttr(); a; a = a->getNext()) {
        if (std::strcmp(a->getName(), lidName) == 0)
            hasLid = true;
        list.append(NameValue{QString::fromLatin1(a->getName()), I18nString(QString::fromUtf8(a->getValue()))});
    }
    // The tag's own attributes come first, then the derived ones. A tag at "strings/alarms/apnea"
    // without a "lid" gets gid "strings/alarms/apnea" and lid "apnea".
    list.append(NameValue{QString::fromLatin1(gidName), I18nString(path.toQString())});
    if (!hasLid)
        list.append(NameValue{QString::fromLatin1(lidName), I18nString(path.name().toQString())});
    for (const Tag* child = tag->getSubTag(); child; child = child->getNext()) {
        if (child->isNamed("txt")) {
            // The entry carries the path as its key, not the text found in the tree. One is
            // enough, however many "txt" children there are.
            list.append(NameValue{QStringLiteral("text"), I18nString(path)});
            break;
        }
    }
    return true;
}

NameValue Basics::getTagAttribute(const BasicsPath& path, const QString& name) const
{
    NameValueList list;
    if (!getTagAttributes(path, list)) {
        LOG(3, "failed to find requested attribute '%s' in '%s'", qUtf8Printable(name), path.c_str());
        // A missing tag and a missing attribute both give a default NameValue; only the missing
        // tag is logged.
        return NameValue();
    }
    for (const NameValue& entry : list)
        if (entry.name == name)
            return entry;
    return NameValue();
}

bool Basics::getTagList(const BasicsPath& path, NameValueList& list, const char* name) const
{
    list.clear();
    const Tag* tag = findEntry(path);
    if (!tag) {
        LOG(3, "key not found: %s", path.c_str());
        return false;
    }
    for (const Tag* child = tag->getSubTag(); child; child = child->getNext()) {
        // "txt" children are content and not entries, so they are left out even if asked for by
        // name. A null name lets all other children through.
        if (child->isNamed("txt") || (name && !child->isNamed(name)))
            continue;
        // The name is the component to append to the path for the child, the value is the child's
        // tag name.
        list.append(NameValue{QString::fromUtf8(localName(child)), I18nString(QString::fromLatin1(child->getName()))});
    }
    return true;
}

const char* Basics::getText(const BasicsPath& path) const
{
    const Tag* tag = findEntry(path);
    if (!tag)
        return nullptr;
    for (const Tag* child = tag->getSubTag(); child; child = child->getNext())
        if (child->isNamed("txt"))
            return child->getText();
    // Null stands for an entry without text as well as for an unknown path.
    return nullptr;
}

Basics::BasicsPathList Basics::getAllTranslatables() const
{
    BasicsPathList result;
    ASSERT(repository);
    if (!repository)
        return result;
    // Explicit stack: a deep tree cannot exhaust the call stack.
    struct Level
    {
        const Tag* tag;
        BasicsPath prefix;
    };
    // Starts with the children of the root, so the root's name is in no path, just as findEntry()
    // expects.
    std::vector<Level> stack{{repository->getSubTag(), BasicsPath()}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const Tag* tag = level.tag;
        if (!tag) {
            stack.pop_back();
            continue;
        }
        // Step on and copy the prefix before anything is pushed: push_back() may move the vector's
        // elements, after which "level" must not be used.
        level.tag = tag->getNext();
        const BasicsPath prefix = level.prefix;
        // The text belongs to the parent, so the parent's path is recorded. For a "txt" below
        // "strings", "alarms", "apnea" that is the path made of these three.
        if (tag->isNamed("txt"))
            result.append(prefix);
        if (tag->getSubTag())
            stack.push_back({tag->getSubTag(), prefix + BasicsPath(localName(tag))});
    }
    return result;
}

Basics::LanguageMap::const_iterator Basics::getLanguage(const QString& code) const
{
    // The map serves as a cache that const queries may fill. A failed load is not remembered, so
    // the next request tries the file again.
    auto found = languages.find(code);
    if (found != languages.end())
        return found;
    // With the prefix ":language" and the code "de-DE" this opens ":language_de-DE.bxml".
    const Tag* tree = loadBXML(languagePrefix + QLatin1Char('_') + code + QStringLiteral(".bxml"));
    if (!tree) {
        LOG(3, "failed to load translation '%s'", qUtf8Printable(code));
        return languages.end();
    }
    return languages.emplace(code, tree).first;
}

bool Basics::setActiveLanguage(const QString& code)
{
    if (code == activeLanguage)
        return true;
    // Loaded before anything is changed, so an unknown code leaves the old language active and
    // sends no signal.
    if (getLanguage(code) == languages.end()) {
        LOG(3, "language '%s' not found", qUtf8Printable(code));
        return false;
    }
    activeLanguage = code;
    // Raised before the signal, so slots already see the new number.
    ++generation;
    emit languageChanged();
    return true;
}

const char* Basics::translate(const BasicsPath& key, const QString& code) const
{
    const Tag* tree = nullptr;
    // A null string asks for the active language, which is looked up in the cache only. A string
    // that is empty but not null counts as a code and goes through getLanguage().
    if (code.isNull()) {
        auto found = languages.find(activeLanguage);
        tree = found != languages.end() ? found->second : nullptr;
    } else {
        auto found = getLanguage(code);
        tree = found != languages.end() ? found->second : nullptr;
    }
    if (!tree)
        return nullptr;
    for (const Tag* child = tree->getSubTag(); child; child = child->getNext()) {
        const char* tuid = child->getAttribute("tuid");
        // The tree is a flat list whose "tuid" holds the full path of the text. It is searched
        // from the start on every call, and the first match counts.
        if (tuid && std::strcmp(tuid, key.c_str()) == 0)
            return child->getText();
    }
    return nullptr;
}

QString Basics::reformatLocaleString(const QString& code)
{
    const int dash = code.indexOf(QLatin1Char('-'));
    const QString lower = (dash < 0 ? code : code.left(dash)).toLower();
    QString upper;
    if (dash >= 0) {
        const int nextDash = code.indexOf(QLatin1Char('-'), dash + 1);
        // For "EN-us-x" the dashes are at 2 and 5, so two characters are taken and the result is
        // "en-US". Without a second dash the rest of the string is used.
        upper = code.mid(dash + 1, nextDash < 0 ? -1 : nextDash - dash - 1).toUpper();
    }
    const QString joined = QStringLiteral("%1-%2").arg(lower, upper);
    static const QRegularExpression form(QStringLiteral("^[a-z]{2}-[A-Z]{2}$"));
    // "de" has no region, becomes "de-" and fails the pattern; the input is then returned
    // unchanged and logged.
    if (form.match(joined).hasMatch())
        return joined;
    LOG(3, "Active language has incorrect format: %s", qUtf8Printable(code));
    return code;
}

void Basics::replaceTranslation(QString file)
{
    QByteArray text;
    // Every step up to the tree check may refuse the file and return. Nothing stored has been
    // touched by then, so the previous translation stays in use.
    const SafeFile::ReadResult read = SafeFile::read(file, MaxTranslationSize, text, nullptr, SafeFile::FollowLinks);
    if (read == SafeFile::TooLarge) {
        LOG(3, "translation '%s' refused: larger than %lld bytes", qUtf8Printable(file),
            static_cast<long long>(MaxTranslationSize));
        return;
    }
    if (read != SafeFile::Read) {
        LOG(3, "failed to read translation from '%s'", qUtf8Printable(file));
        return;
    }
    QDomDocument document;
    const XmlCheck::Outcome checked = XmlCheck::parse(text, document);
    if (checked.result == XmlCheck::TooDeep) {
        LOG(3, "translation '%s' refused: elements nested deeper than %d levels (line %d)", qUtf8Printable(file),
            XmlCheck::MaxDepth, checked.line);
        return;
    }
    if (checked.result == XmlCheck::HasDoctype) {
        LOG(3, "translation '%s' refused: document type declaration (line %d)", qUtf8Printable(file), checked.line);
        return;
    }
    if (checked.result == XmlCheck::Malformed) {
        LOG(3, "error reading translation from '%s' at line %d, column %d : '%s'", qUtf8Printable(file),
            checked.line, checked.column, qUtf8Printable(checked.error));
        return;
    }
    const QString lang = document.documentElement().attribute(QStringLiteral("lang"));
    const QString code = reformatLocaleString(lang);
    const bool wasActive = code == activeLanguage;

    // Built from the document already read, so the file is parsed once and
    // what was checked is what gets stored.
    BxmlBuilder builder(document);
    unsigned bad = 0;
    // The built tree must pass the same check as one loaded from a file, since the same accessors
    // will walk it.
    if (!builder.buffer()
        || !bxml::checkTree(reinterpret_cast<const unsigned char*>(builder.buffer()), unsigned(builder.size()), &bad)) {
        LOG(3, "failed to load translation");
        return;
    }

    bool activate = !wasActive;
    auto old = languages.find(code);
    if (old != languages.end()) {
        // Texts that translate() returned from the old tree become invalid here and must not be
        // kept across this call.
        releaseBXML(old->second);
        languages.erase(old);
        activate = true;
    }
    // release() hands the buffer over to the map; from now on releaseBXML() frees it.
    languages.emplace(code, reinterpret_cast<const Tag*>(builder.release()));
    if (activate) {
        // If this language is already active, setActiveLanguage() would return early without
        // raising the generation or sending the signal, and users of the old texts would not learn
        // of the new ones.
        activeLanguage.clear();
        setActiveLanguage(code);
        emit languageChanged();
    }
}
