#pragma once

#include <QVector>

#include "device/iomanager.h"

// One sample block of a fast stream as the layer delivers it: `samples`
// end just before `position`.
inline SensorSampleBlock sampleBlock(int sensorId, const QVector<float>& samples, int position)
{
    SensorSampleBlock block;
    block.blockId = uint32_t(SensorSampleBlock::BlockIdBase + sensorId);
    block.length = uint32_t(4 + 4 * samples.size());
    block.byteCount = uint16_t(4 * samples.size());
    block.position = uint16_t(position);
    for (int i = 0; i < samples.size() && i < int(SensorSampleBlock::MaxSamples); ++i)
        block.samples[i] = samples[i];
    return block;
}

// Delivers the block through the layer's newSensorData.
inline void emitSampleBlock(IoManager& io, int sensorId, const QVector<float>& samples, int position)
{
    const SensorSampleBlock block = sampleBlock(sensorId, samples, position);
    InputDataHdr hdr;
    hdr.data = &block;
    emit io.newSensorData(hdr);
}
