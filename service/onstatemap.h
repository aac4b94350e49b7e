#pragma once

#include <QString>
#include <QStringList>
#include <map>

#include "device/ml.h"

// The names of the co-processor on-states, ascending by value, for the
// commands that read or request an on-state.
class OnStateMap : public std::map<ML::OnState, const char*>
{
public:
    OnStateMap();

    // The name of `state`, or null.
    const char* nameOf(ML::OnState state) const;
    // The state called `name` (case-sensitive); false when there is none.
    bool find(const QString& name, ML::OnState& state) const;
    // All names, ascending by value.
    QStringList names() const;
};
