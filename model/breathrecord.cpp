/*
 * Condenses run-by-run volumes into a sliding window in three stages: runs add up to a segment,
 * segments merge into a block, and closed blocks enter a ring from which the window sums are
 * rebuilt. In step the breath state drives segmentChart, which opens, closes and publishes
 * segments, while timeoutCheck handles long pauses and long breaths. Counters pass each result on,
 * so a publication can reach the window within the same run. start must come before step, which
 * does nothing until then.
 */
#include "model/breathrecord.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t lower(uint8_t a, uint8_t b) { return a < b ? a : b; }

BreathSegment segmentOf(const BreathRunIncrement &run)
{
    BreathSegment s{};
    s.start = run.runTime;
    s.end = run.runTime;
    s.totalVolume = run.totalVolume;
    s.oxygenVolume = run.oxygenVolume;
    s.totalState = run.totalState;
    s.oxygenState = run.oxygenState;
    return s;
}

void extend(BreathSegment &s, const BreathRunIncrement &run)
{
    s.end = run.runTime;
    s.totalVolume += run.totalVolume;
    s.oxygenVolume += run.oxygenVolume;
    s.totalState = lower(s.totalState, run.totalState);
    s.oxygenState = lower(s.oxygenState, run.oxygenState);
}

void merge(BreathSegment &into, const BreathSegment &s)
{
    into.start = std::min(into.start, s.start);
    into.end = std::max(into.end, s.end);
    into.totalVolume += s.totalVolume;
    into.oxygenVolume += s.oxygenVolume;
    into.totalState = lower(into.totalState, s.totalState);
    into.oxygenState = lower(into.oxygenState, s.oxygenState);
}

BreathSegment clearedBlock()
{
    BreathSegment s{};
    s.totalState = 1;
    s.oxygenState = 1;
    return s;
}

} // namespace

void BreathRecordBlocks::accumulator(int32_t e, const BreathRunIncrement &run,
                                     const BreathRunIncrement &apnoea)
{
    enum : uint8_t { Resting = 1, Summing = 2, Ended = 3 };
    // Tells step that this run is already dealt with; otherwise the pending extension would add
    // its volume twice.
    if (e != BreathEvent::None)
        accumulatorTouched = 1;
    const int32_t saved = event;
    event = e;
    if (e == BreathEvent::SegmentRestart) {
        accumulatorState = Summing;
        open = segmentOf(run);
    } else if (accumulatorState == Resting) {
        // Waits for a segment start.
    } else if (e == BreathEvent::ApnoeaTimeout) {
        // Replaces the open segment instead of extending it: it now begins at this run without
        // volume and stays so until the next restart.
        accumulatorState = Resting;
        open = segmentOf(apnoea);
        open.start = open.end = run.runTime;
    } else if (accumulatorState == Summing && e == BreathEvent::BreathEndReached) {
        // From here to the next segment the end time and the states still follow, but no volume is
        // added.
        accumulatorState = Ended;
        open.end = run.runTime;
        open.totalState = lower(open.totalState, run.totalState);
        open.oxygenState = lower(open.oxygenState, run.oxygenState);
    } else if (accumulatorState == Summing) {
        extend(open, run);
    } else {
        open.end = run.runTime;
        open.totalState = lower(open.totalState, run.totalState);
        open.oxygenState = lower(open.oxygenState, run.oxygenState);
    }
    event = saved;
}

// Hands on a copy of open with its own end time, so a caller must publish before a restart
// overwrites open. At most one publication happens per run, because step skips timeoutCheck after
// a breath event.
void BreathRecordBlocks::publish(uint32_t end, const BreathRunIncrement &run)
{
    const int32_t saved = event;
    event = BreathEvent::SegmentPublished;
    ++publishCounter;
    published = open;
    published.end = end;
    // From here the lowest states cover only the runs since this publication.
    if (lowestActive && recording) {
        lowestTotal = run.totalState;
        lowestOxygen = run.oxygenState;
    }
    event = saved;
}

void BreathRecordBlocks::timeoutEvent(int32_t e)
{
    timeoutEventSent = 1;
    timeoutState = e == BreathEvent::BreathStarted ? 2 : 1;
    timeoutArmed = 1;
    runTimer = 0;
}

void BreathRecordBlocks::timeoutCheck(const BreathRunIncrement &run,
                                      const BreathRunIncrement &apnoea)
{
    if (!timeoutArmed)
        return;
    // The segment is emptied first, so the published one carries no volume. Disarming then makes a
    // long pause fire once, until the next breath event.
    if (timeoutState == 1 && runTimer > ApnoeaRuns - 1) {
        accumulator(BreathEvent::ApnoeaTimeout, run, apnoea);
        publish(run.runTime, run);
        timeoutArmed = 0;
    } else if (timeoutState == 2 && runTimer > LongBreathRuns - 1) {
        // A long breath is cut every 10 s.
        publish(run.runTime, run);
        // Comes after the publication, which left this run out; the restart takes it in as the
        // first of the next part.
        accumulator(BreathEvent::SegmentRestart, run, apnoea);
        runTimer = 0;
    }
}

// b carries the BreathState codes: 1 waiting, 2 decaying, 3 rising, 4 detected, 5 mandatory. A
// rising effort is collected apart in tentative until it is confirmed or dropped.
void BreathRecordBlocks::segmentChart(int32_t b, const BreathRunIncrement &run,
                                      const BreathRunIncrement &apnoea)
{
    enum : uint8_t { Between = 1, InBreath = 2 };
    enum : uint8_t { Waiting = 1, Tentative = 2 };
    enum : uint8_t { Inspiration = 1, Decaying = 2, Mandatory = 3 };

    if (segmentTop == Between) {
        if (segmentSub == Waiting) {
            if (b == 3) {
                tentative = segmentOf(run);
                segmentSub = Tentative;
            } else if (b == 5) {
                publish(run.runTime, run);
                accumulator(BreathEvent::SegmentRestart, run, apnoea);
                segmentTop = InBreath;
                segmentSub = Mandatory;
                timeoutEvent(BreathEvent::BreathStarted);
            } else {
                extendPending = 1;
            }
            return;
        }
        if (b == 4 || b == 5) {
            // The old segment ends where the effort began. If it rose at run 20000 and is detected
            // at 20100, the old segment ends at 20000 and the new one, once tentative is merged,
            // starts at 20000 with the whole volume of the effort.
            publish(tentative.start, run);
            accumulator(BreathEvent::SegmentRestart, run, apnoea);
            merge(open, tentative);
            segmentTop = InBreath;
            segmentSub = b == 4 ? Inspiration : Mandatory;
            timeoutEvent(BreathEvent::BreathStarted);
        } else if (b == 1) {
            // An abandoned effort leaves no trace.
            segmentSub = Waiting;
            extendPending = 1;
        } else {
            extend(tentative, run);
        }
        return;
    }

    if (b == 1) {
        accumulator(BreathEvent::BreathEndReached, run, apnoea);
        segmentTop = Between;
        segmentSub = Waiting;
        timeoutEvent(BreathEvent::BreathEnded);
        return;
    }
    // The sub-state only follows the breath; a mandatory breath that arrives during an effort
    // stays in the same segment.
    if (segmentSub == Inspiration) {
        if (b == 2)
            segmentSub = Decaying;
        else if (b == 5)
            segmentSub = Mandatory;
    } else if (segmentSub == Decaying) {
        if (b == 4)
            segmentSub = Inspiration;
        else if (b == 5)
            segmentSub = Mandatory;
    }
    extendPending = 1;
}

void BreathRecordBlocks::blockAccumulator(int32_t e, uint32_t runTime)
{
    if (e == 0) {
        openBlock = clearedBlock();
        publishedBlock = clearedBlock();
        return;
    }
    // The cleared block's start 0 makes the first segment a block at once;
    // its states 1 keep that block out of every window.
    const uint32_t before = openBlock.start;
    merge(openBlock, published);
    if (runTime - before >= BlockRuns) {
        publishedBlock = openBlock;
        ++blockCounter;
        openBlock = BreathSegment{};
        // The next segment may have begun before this run; merge then moves the start back to it.
        // The states begin at 7 because merging can only lower them.
        openBlock.start = openBlock.end = runTime;
        openBlock.totalState = 7;
        openBlock.oxygenState = 7;
    }
}

void BreathRecordBlocks::blockWindow(int32_t e, uint32_t runTime)
{
    if (e == 0) {
        slotCount = 1;
        slots[0] = clearedBlock();
    } else {
        // slotCount is the index of the newest slot plus one; it wraps to 1 after the last slot,
        // and a full ring then loses its oldest block.
        slotCount = uint8_t(slotCount >= RingSlots ? 1 : slotCount + 1);
        slots[slotCount - 1] = publishedBlock;
    }

    BlockWindowOutput w{};
    uint8_t totalState = 1;
    uint8_t oxygenState = 1;
    bool first = true;
    bool reachedOld = false;
    int index = slotCount - 1;
    for (int k = 0; k < RingSlots; ++k) {
        const BreathSegment &s = slots[index];
        // The walk goes back from the newest block and ends at the first poor one, so good blocks
        // behind it do not count. Unused slots are zero and end it as well.
        if (s.totalState < 5)
            break;
        // Tests the start, so a block that straddles the edge of the window is left out whole.
        if (runTime - s.start > WindowRuns) {
            reachedOld = true;
            break;
        }
        if (first) {
            w.newestEnd = s.end;
            w.totalVolume = s.totalVolume;
            w.oxygenVolume = s.oxygenVolume;
            totalState = s.totalState;
            oxygenState = s.oxygenState;
            first = false;
        } else {
            w.totalVolume += s.totalVolume;
            w.oxygenVolume += s.oxygenVolume;
            totalState = lower(totalState, s.totalState);
            oxygenState = lower(oxygenState, s.oxygenState);
        }
        w.oldestStart = s.start;
        index = index == 0 ? RingSlots - 1 : index - 1;
    }
    // Good blocks must reach back 25 s before the window counts as valid.
    if (!reachedOld) {
        totalState = lower(totalState, 5);
        oxygenState = lower(oxygenState, 5);
    }
    // Total state in the low byte, oxygen state in the next: 7 and 5 give 0x0507.
    w.states = uint32_t(totalState) | (uint32_t(oxygenState) << 8);
    w.updateCounter = window.updateCounter + 1;
    window = w;
}

void BreathRecordBlocks::start(const BreathRunIncrement &run)
{
    std::memset(static_cast<void *>(this), 0, sizeof *this);
    event = BreathEvent::None;
    recording = 1;
    lowestActive = 1;
    lowestTotal = run.totalState;
    lowestOxygen = run.oxygenState;
    accumulatorState = 1;
    accumulator(BreathEvent::SegmentRestart, run, run);
    segmentTop = 1;
    segmentSub = 1;
    // Counts as a breath end, so the apnoea time runs from the start of the recording.
    timeoutEvent(BreathEvent::BreathEnded);
    blockAccumulator(0, run.runTime);
    blockWindow(0, run.runTime);
}

void BreathRecordBlocks::step(const BreathRunIncrement &run, int32_t breathState,
                              const BreathRunIncrement &apnoea)
{
    if (!recording)
        return;
    if (runTimer < UINT16_MAX)
        ++runTimer;
    accumulatorTouched = 0;
    extendPending = 0;
    timeoutEventSent = 0;
    segmentChart(breathState, run, apnoea);
    // The time-outs look only at runs in which the segment chart sent them
    // no event.
    if (!timeoutEventSent)
        timeoutCheck(run, apnoea);
    if (extendPending && !accumulatorTouched)
        accumulator(BreathEvent::None, run, apnoea);

    lowestTotal = lower(lowestTotal, run.totalState);
    lowestOxygen = lower(lowestOxygen, run.oxygenState);

    if (publishCounter != seenPublish) {
        seenPublish = publishCounter;
        blockAccumulator(1, run.runTime);
    }
    if (blockCounter != seenBlock) {
        seenBlock = blockCounter;
        blockWindow(1, run.runTime);
    }
}

void BreathRecordBlocks::stop()
{
    // Clears recording too, so step returns at once until the next start.
    std::memset(static_cast<void *>(this), 0, sizeof *this);
    event = BreathEvent::None;
}
