#pragma once

#include "basics/log.h"

// Additional base of a class of which only one object may live at a time.
// A second instance is reported as a failed assertion and then takes the
// registration over.
template <class Derived>
class SingleInstance
{
public:
    SingleInstance()
    {
        ASSERT(m_instance == nullptr);
        m_instance = this;
    }
    virtual ~SingleInstance()
    {
        if (m_instance == this)
            m_instance = nullptr;
    }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    static inline SingleInstance* m_instance = nullptr;
};
