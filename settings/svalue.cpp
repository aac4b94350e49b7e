/*
 * Implements the two kinds of value domain that tell a setting which integers are allowed and
 * which one comes next. SValueMap steps between the keys of a sorted map, filled tag by tag
 * through addFromTag(). SValueStep calculates multiples of a step size, fixed or taken from a step
 * function such as vtStepSize(), and limits them to min and max.
 */
#include "settings/svalue.h"

#include <climits>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/basicsetting.h"
#include "basics/log.h"

namespace {
// Every range domain hands out this one empty map.
const SValue::Map emptyMap;
}

SValue::~SValue() = default;

const SValue::VAttr& SValue::emptyAttributes()
{
    static const VAttr empty;
    return empty;
}

int SValueMap::getMin() const
{
    return map.empty() ? 0 : map.begin()->first;
}

int SValueMap::getMax() const
{
    return map.empty() ? 0 : map.rbegin()->first;
}

int SValueMap::stepUp(int v) const
{
    ASSERT(!map.empty());
    if (map.empty())
        return v;
    // Looks strictly above v, so v need not be a key: with keys 1, 3 and 7, both 3 and 4 step up
    // to 7, and 7 stays.
    const auto it = map.upper_bound(v);
    return it == map.end() ? getMax() : it->first;
}

int SValueMap::stepDown(int v) const
{
    ASSERT(!map.empty());
    if (map.empty())
        return v;
    // The entry before the first key not below v is the next lower one: with keys 1, 3 and 7, 4
    // steps down to 3.
    auto it = map.lower_bound(v);
    if (it == map.begin())
        return getMin();
    --it;
    return it->first;
}

bool SValueMap::check(int v, bool) const
{
    return map.count(v) != 0;
}

bool SValueMap::hasValue(const BasicsPath& valuePath) const
{
    for (const auto& entry : map)
        if (entry.second.path == valuePath)
            return true;
    return false;
}

const SValue::VAttr& SValueMap::getAttributes(int v) const
{
    const auto it = map.find(v);
    if (it != map.end())
        return it->second;
    LOG(3, "no attributes for %d", v);
    return emptyAttributes();
}

bool SValueMap::addFromTag(const BasicsPath& valuePath, const VAttr& defaults)
{
    NameValueList attributes;
    if (!global::io->basics().getTagAttributes(valuePath, attributes)) {
        LOG(3, "failed to read attributes [%s]", valuePath.c_str());
        return false;
    }
    VAttr record = defaults;
    record.path = valuePath;
    bool result = true;
    bool haveValue = false;
    int value = 0;
    for (const NameValue& nv : attributes) {
        const QString& name = nv.name;
        if (name == QLatin1String("lid") || name == QLatin1String("gid"))
            continue;
        if (name == QLatin1String("text")) {
            record.text = nv.value;
        } else if (name == QLatin1String("imgN")) {
            record.imgN = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("imgC")) {
            record.imgC = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("imgE")) {
            record.imgE = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("val")) {
            haveValue = BasicSetting::parseCInt(nv.value.toQString(), value);
            if (!haveValue)
                LOG(3, "failed to parse attribute '%s' [%s]", name.toUtf8().constData(),
                    valuePath.c_str());
        } else {
            LOG(3, "failed to parse attribute '%s' [%s]", name.toUtf8().constData(),
                valuePath.c_str());
            // An unknown attribute makes the result false, but the value is still added; a missing
            // or unreadable val keeps it out.
            result = false;
        }
    }
    if (!haveValue) {
        LOG(3, "no value attribute found [%s]", valuePath.c_str());
        return false;
    }
    map.emplace(value, record);
    return result;
}

SValueStep::SValueStep(int min_, int max_, int step_, const VAttr& attributes_)
    : min(min_), max(max_), step(step_), attributes(attributes_)
{
}

int SValueStep::clamp(int candidate) const
{
    if (candidate > max)
        return max;
    if (candidate <= min)
        return min;
    return candidate;
}

int SValueStep::stepUp(int v) const
{
    // The step function is asked about v + 1, the range being entered, while stepDown() asks about
    // v. With vtStepSize(), 150 therefore goes up to 175 and 175 comes back to 150.
    const long long s = stepFunction ? stepFunction(v == INT_MAX ? v : v + 1) : step;
    if (s <= 0)
        return clamp(v);
    const long long n = static_cast<long long>(v) + s;
    const long long candidate = n - n % s;
    // Compared as long long before the cast, so a large step cannot overflow int.
    return candidate > max ? max : clamp(static_cast<int>(candidate));
}

int SValueStep::stepDown(int v) const
{
    const long long s = stepFunction ? stepFunction(v) : step;
    if (s <= 0)
        return clamp(v);
    // For v 160 and s 25, r is 135 % 25 = 10, so the step lands on 150; an aligned v goes down a
    // whole step.
    const long long r = (static_cast<long long>(v) - s) % s;
    const long long candidate = r != 0 ? v - r : v - s;
    return candidate <= min ? min : clamp(static_cast<int>(candidate));
}

bool SValueStep::check(int v, bool strict) const
{
    if (v < min || v > max)
        return false;
    // Multiples count from 0, not from min, and the fixed step applies even when a step function
    // is set.
    return !strict || step <= 0 || v % step == 0;
}

const SValue::Map& SValueStep::getMap() const
{
    return emptyMap;
}

void SValueStep::setMinMaxStep(int min, int max, int step)
{
    ASSERT(min <= max);
    ASSERT(step > 0);
    // Keeps the modulo from dividing by zero should ASSERT return.
    if (step > 0)
        ASSERT(((max-min)%step) == 0);
    this->min = min;
    this->max = max;
    this->step = step;
}

int vtStepSize(int v)
{
    if (v <= 150)
        return 5;
    if (v <= 300)
        return 25;
    return 50;
}

// Each limit belongs to the smaller step: 10 steps up to 15 but down to 9.
int patsimStepSize(int v)
{
    if (v <= 10)
        return 1;
    if (v <= 50)
        return 5;
    return 10;
}
