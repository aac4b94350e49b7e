#pragma once

#include <QByteArray>
#include <QList>

#include "simulator/simiomanager.h"

// The simulated layer on a test clock: each step advances the model by
// exactly the milliseconds given. Log messages are kept, fatal calls counted.
class StepSim : public SimIoManager
{
public:
    StepSim() { setStepClock([this] { return nowMs; }); }
    void log(unsigned, const char*, const char* message) override { logLines.append(QByteArray(message)); }
    void fatal() override { ++fatalCalls; }
    void step(qint64 ms = StepIntervalMs)
    {
        nowMs += ms;
        timeSteps();
    }
    bool logged(const QByteArray& part) const
    {
        for (const QByteArray& line : logLines)
            if (line.contains(part))
                return true;
        return false;
    }
    qint64 nowMs = 1000;
    int fatalCalls = 0;
    QList<QByteArray> logLines;
};
