#pragma once

#include <list>
#include <map>

#include "device/icc.h"

// Lines up the sample streams of several fast sensors by their running
// stream position, so that one line per sampling instant can be printed.
class SensorSynchroniser
{
public:
    class SensorData
    {
    public:
        using List = std::list<float>;

        // Appends the block's samples; an empty sensor takes the block's
        // positions, a block that does not continue the stored ones is
        // logged and appended anyway.
        void addData(const SensorSampleBlock& block);
        // Drops samples from the front until getStart() == first.
        void crop(int first);

        int getStart() const { return endPosition - int(data.size()); }
        int getEnd() const { return endPosition; }
        const List& getData() const { return data; }

        // Read cursor of the user; the synchroniser never touches it.
        List::const_iterator help_iter;

    private:
        int endPosition = 0;
        List data;
    };

    using Map = std::map<int, SensorData>;

    // Blocks of another kind or without samples are ignored.
    void addData(const InputDataHdr& block);
    void addData(const SensorSampleBlock& block);
    // Cuts every sensor to the common stretch; its length, 0 when the
    // stretches do not overlap, -1 without sensors.
    int alignStarts();
    // Drops the common stretch up to the earliest end of all sensors.
    void dropAligned();
    void print() const;
    void clear() { sensors.clear(); }

    Map& getSensors() { return sensors; }
    const Map& getSensors() const { return sensors; }

private:
    Map sensors;
};
