/*
 * Fills a two-way lookup between on-states and their names from the contiguous enum range, then
 * searches it by key or, entry by entry, by name.
 */
#include "service/onstatemap.h"

OnStateMap::OnStateMap()
{
    for (int v = ML::Undefined; v <= ML::SimVentilation; ++v)
        emplace(ML::OnState(v), ML::onStateName(v));
}

const char* OnStateMap::nameOf(ML::OnState state) const
{
    // The base class is named because this class's own find() hides it.
    const auto it = std::map<ML::OnState, const char*>::find(state);
    return it == end() ? nullptr : it->second;
}

bool OnStateMap::find(const QString& name, ML::OnState& state) const
{
    for (const auto& entry : *this) {
        if (name == QLatin1String(entry.second)) {
            // Written only on a match.
            state = entry.first;
            return true;
        }
    }
    return false;
}

QStringList OnStateMap::names() const
{
    QStringList list;
    for (const auto& entry : *this)
        list << QString::fromLatin1(entry.second);
    return list;
}
