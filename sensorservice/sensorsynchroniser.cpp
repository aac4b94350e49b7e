/*
 * Collects samples per sensor, each list tagged with the stream position after its last sample,
 * and cuts the lists to the range they share. The expected cycle is addData() as blocks arrive,
 * alignStarts() to get equal starts and the number of complete lines, then dropAligned() once
 * those are used.
 */
#include "sensorservice/sensorsynchroniser.h"

#include <algorithm>
#include <climits>

#include "basics/log.h"
#include "device/sensor.h"

namespace {

const char* nameOf(int id)
{
    const char* n = Sensor(id).name();
    return n ? n : "(null)";
}

} // namespace

void SensorSynchroniser::SensorData::addData(const SensorSampleBlock& block)
{
    const int n = block.sampleCount();
    // The block's position counts to the end of its samples: position 100 with 10 samples starts
    // at 90.
    const int first = int(block.position) - n;
    if (data.empty()) {
        endPosition = first;
    } else if (endPosition != first) {
        LOG(3, "wrong position for sensor %s, expected %d, got %d",
            nameOf(int(block.blockId) - int(SensorSampleBlock::BlockIdBase)), endPosition, first);
    }
    for (int i = 0; i < n; ++i) {
        data.push_back(block.samples[i]);
        ++endPosition;
    }
}

void SensorSynchroniser::SensorData::crop(int first)
{
    ASSERT(first >= getStart());
    while (getStart() < first) {
        ASSERT(!data.empty());
        if (data.empty())
            return;
        // Invalidates iterators to the removed element, so a help_iter standing on it must be set
        // again before use.
        data.pop_front();
    }
}

void SensorSynchroniser::addData(const InputDataHdr& block)
{
    if (block.kind != InputDataHdr::SampleBlock || !block.data)
        return;
    addData(*block.data);
}

void SensorSynchroniser::addData(const SensorSampleBlock& block)
{
    // Stops here because the map access below would create an empty entry at position 0, which
    // would then take part in the alignment.
    if (block.sampleCount() == 0)
        return;
    sensors[int(block.blockId) - int(SensorSampleBlock::BlockIdBase)].addData(block);
}

int SensorSynchroniser::alignStarts()
{
    if (sensors.empty())
        return -1;
    int latestStart = INT_MIN;
    int earliestEnd = INT_MAX;
    for (const auto& entry : sensors) {
        latestStart = std::max(latestStart, entry.second.getStart());
        earliestEnd = std::min(earliestEnd, entry.second.getEnd());
    }
    if (earliestEnd < latestStart)
        return 0;
    // With ranges 10-30 and 15-28 both are cut to start at 15 and the result is 13. The check
    // above ensures that no list is cropped past its end.
    for (auto& entry : sensors)
        entry.second.crop(latestStart);
    return earliestEnd - latestStart;
}

void SensorSynchroniser::dropAligned()
{
    if (sensors.empty())
        return;
    int latestStart = INT_MIN;
    int earliestEnd = INT_MAX;
    for (const auto& entry : sensors) {
        latestStart = std::max(latestStart, entry.second.getStart());
        earliestEnd = std::min(earliestEnd, entry.second.getEnd());
    }
    if (earliestEnd < latestStart)
        return;
    // In the same example 28-30 stays in the first list and the second becomes empty, but its end
    // position 28 is kept.
    for (auto& entry : sensors)
        entry.second.crop(earliestEnd);
}

void SensorSynchroniser::print() const
{
    for (const auto& entry : sensors)
        LOG(1, "%2d/%10s, %4d, %d-%d", entry.first, nameOf(entry.first), int(entry.second.getData().size()),
            entry.second.getStart(), entry.second.getEnd());
}
