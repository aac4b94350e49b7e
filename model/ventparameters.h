#pragma once

// Ventilation parameter record: builds the co-processor's parameter record
// for the selected ventilation mode from the settings, and the clamped
// parameter set that the breath monitoring and the controller read.

#include "model/ventrecords.h"

#include <cstdint>

struct VentilationModel;
struct SettingInputs;

// Parameter kind by ventilation mode.
namespace ParameterKind {
constexpr uint8_t Spontaneous = 0;
constexpr uint8_t Volume = 1;
constexpr uint8_t VolumeSynchronised = 2;
constexpr uint8_t VolumeTriggered = 3;
constexpr uint8_t Pressure = 4;
constexpr uint8_t Manual = 5;
constexpr uint8_t Invalid = 6;
constexpr uint8_t NoVentilation = 255;
} // namespace ParameterKind

struct VentParametersState
{
    VentParameterRecord record;  // active record
    VentParameterRecord clamped; // clamped parameter set of this run
    uint8_t kind;                // kind of the previous run
    uint8_t modeInvalid;         // status bit 31
    uint8_t recordActive;
    uint8_t peepMargin;
    uint32_t statusWord[3];
};

uint8_t parameterKindFor(int32_t ventilationMode);
// Template A (start of every build) and template B (no ventilation).
VentParameterRecord parameterTemplateA();
VentParameterRecord parameterTemplateB();
// The record of a kind for the settings.
VentParameterRecord buildParameterRecord(uint8_t kind, const SettingInputs &in);
VentParameterRecord clampParameterRecord(const VentParameterRecord &r);
// True when PEEP leaves less than 3 mbar to the pressures it works against.
bool peepMarginFlag(const VentParameterRecord &clamped);
// True when a word with a clamp range lies outside it.
bool parameterRecordOutOfRange(const VentParameterRecord &r);

void ventParametersStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void ventParametersInitialize(VentilationModel &m);
