/*
 * Fills a bounded integer setting from its definition in the basics tree and guards later changes
 * to it. init() feeds attributes to parseAttribute() and children to parseTag(), stops at the
 * first failure and compares the bounds last. Afterwards set() and setSilently() refuse a value
 * that check() rejects, while setData() first moves an imported number into the range through
 * parseXml() and nearestValid(). Subclasses can reshape the valid values by overriding check(),
 * stepUp() and stepDown().
 */
#include "basics/basicsetting.h"

#include <algorithm>
#include <cstdlib>

#include "basics/basiciomanager.h"
#include "basics/log.h"

// While this constructor runs, virtual calls reach this class's own versions, so overrides of
// parseAttribute() or parseTag() take part only when init() is called after construction.
BasicSetting::BasicSetting(const BasicsPath& gid_, bool initialise)
    : QObject(nullptr), gid(gid_), secret(isSecretGid(gid_))
{
    if (initialise)
        CHECK_CALL(!init());
}

BasicSetting::~BasicSetting() = default;

// Tests the last path component by prefix and case-sensitively: "a/pin1" counts, "pin/a" does not.
bool BasicSetting::isSecretGid(const BasicsPath& gid)
{
    return QString::fromUtf8(gid.name().c_str()).startsWith(QLatin1String("pin"));
}

// Parsing in 64 bits lets the range test catch overflow: "2147483648" converts but is refused.
// Base 0 follows the prefix, so "010" gives 8. On failure v stays untouched, which
// parseAttribute() relies on.
bool BasicSetting::parseCInt(const QString& text, int& v)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 0);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return false;
    v = static_cast<int>(n);
    return true;
}

bool BasicSetting::init()
{
    NameValueList attributes;
    bool ret = global::io->basics().getTagAttributes(gid, attributes);
    CHECK_CALL(!ret);
    bool result = ret;
    for (const NameValue& nv : attributes) {
        if (!result)
            break;
        if (nv.name == QLatin1String("lid") || nv.name == QLatin1String("gid"))
            continue;
        result = parseAttribute(nv);
    }

    NameValueList children;
    ret = global::io->basics().getTagList(gid, children, nullptr);
    CHECK_CALL(!ret);
    if (!ret)
        result = false;
    for (const NameValue& nv : children) {
        if (!result)
            break;
        result = parseTag(nv);
    }
    // Compared only after the attributes are in, since one bound or value may clash with the
    // defaults until the others are read.
    return result ? BasicSetting::isConsistent() : false;
}

bool BasicSetting::isConsistent() const
{
    const int v = get();
    if (v <= maxValue && defaultValue <= maxValue && std::min(v, defaultValue) >= minValue)
        return true;
    LOG(3, "inconsistency detected [%s]", gid.c_str());
    if (secret)
        LOG(3, "minValue %d  maxValue %d", minValue, maxValue);
    else
        LOG(3, "value %d  defaultValue %d  minValue %d  maxValue %d", v, defaultValue, minValue,
            maxValue);
    valueError(-1);
    return false;
}

void BasicSetting::valueError(int v) const
{
    if (secret)
        FATAL("value error detected [%s]", gid.c_str());
    else
        FATAL("value error detected %d [%s]", v, gid.c_str());
}

// An invalid v is replaced by the closer of its two step results, the stepDown() one on a tie.
// With range 0 to 10, 15 steps to 16 and 14, both clamped to 10.
int BasicSetting::nearestValid(int v, bool strict) const
{
    if (check(v, strict))
        return v;
    const int up = stepUp(v);
    const int down = stepDown(v);
    // Widened because the gap may exceed an int: from INT_MIN up to 0 it is 2147483648.
    const long long distUp = std::llabs(static_cast<long long>(v) - up);
    const long long distDown = std::llabs(static_cast<long long>(v) - down);
    return distUp < distDown ? up : down;
}

// Base 10 only, unlike parseCInt(): "010" gives 10, and "0x10" fails and leaves v untouched.
bool BasicSetting::parseXml(const QDomElement& e, const QString& attribute, int& v,
                            bool adjust) const
{
    const QString text = e.attribute(attribute);
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok) {
        if (secret)
            LOG(3, "failed to parse attribute '%s' [%s]", attribute.toUtf8().constData(),
                gid.c_str());
        else
            LOG(3, "failed to parse attribute '%s=\"%s\"' [%s]", attribute.toUtf8().constData(),
                text.toUtf8().constData(), gid.c_str());
        return false;
    }
    v = n;
    if (adjust) {
        v = nearestValid(n, false);
        if (v != n) {
            if (secret)
                LOG(3, "adjusting value [%s]", gid.c_str());
            else
                LOG(3, "adjusting value from %d to %d", n, v);
        }
    }
    return true;
}

void BasicSetting::setMinMax(int min, int max)
{
    minValue = min;
    maxValue = max;
}

bool BasicSetting::setSilently(const State& state)
{
    if (!check(state.value, false)) {
        valueError(state.value);
        return false;
    }
    storeValue(state.value);
    return true;
}

bool BasicSetting::set(int v)
{
    if (!check(v, false)) {
        valueError(v);
        return false;
    }
    const int old = storedValue();
    if (v == old)
        return true;
    storeValue(v);
    // Emitted after the store, so a slot that calls get() sees the new value and gets the old one
    // as argument.
    emit changed(*this, old);
    return true;
}

int BasicSetting::get() const
{
    return storedValue();
}

int BasicSetting::getDefault() const
{
    return defaultValue;
}

// Leaving INT_MAX alone avoids signed overflow. Through the clamp the maximum steps to itself and
// a value below the range lands on the minimum.
int BasicSetting::stepUp(int v) const
{
    const int n = v == INT_MAX ? v : v + 1;
    return std::min(std::max(n, minValue), maxValue);
}

int BasicSetting::stepDown(int v) const
{
    const int n = v == INT_MIN ? v : v - 1;
    return std::min(std::max(n, minValue), maxValue);
}

bool BasicSetting::check(int v, bool) const
{
    return minValue <= v && v <= maxValue;
}

void BasicSetting::getData(QDomElement& e) const
{
    CHECK_CALL(e.hasAttribute("gid"));
    e.setAttribute("gid", QString::fromUtf8(gid.c_str()));
    CHECK_CALL(e.hasAttribute("value"));
    e.setAttribute("value", QString::number(get()));
}

bool BasicSetting::setData(const QDomElement& e)
{
    ASSERT(e.attribute("gid") == gid.c_str());
    int v = 0;
    const bool ok = parseXml(e, "value", v, true);
    if (ok)
        ASSERT(set(v));
    return ok;
}

bool BasicSetting::parseAttribute(const NameValue& nv)
{
    const QString& name = nv.name;
    const QString text = nv.value.toQString();
    if (name == QLatin1String("val")) {
        int v = 0;
        const bool ok = parseCInt(text, v);
        defaultValue = v;
        storeValue(v);
        if (ok)
            return true;
    } else if (name == QLatin1String("min")) {
        // The literal INT_MIN skips the parse and leaves v at its preset; an unreadable bound
        // becomes 0 and fails init().
        int v = INT_MIN;
        const bool ok = text == QLatin1String("INT_MIN") || parseCInt(text, v);
        minValue = ok ? v : 0;
        if (ok)
            return true;
    } else if (name == QLatin1String("max")) {
        int v = INT_MAX;
        const bool ok = text == QLatin1String("INT_MAX") || parseCInt(text, v);
        maxValue = ok ? v : 0;
        if (ok)
            return true;
    } else if (name == QLatin1String("pers")) {
        persistent = true;
        return true;
    } else if (name == QLatin1String("local")) {
        local = true;
        return true;
    }
    LOG(3, "failed to parse attribute '%s' [%s]", name.toUtf8().constData(), gid.c_str());
    return false;
}

// This class accepts no child tags, so one in the definition fails init() unless a subclass
// overrides this.
bool BasicSetting::parseTag(const NameValue& nv)
{
    LOG(3, "unknown tag %s [%s]", nv.value.toQString().toUtf8().constData(), gid.c_str());
    return false;
}
