#include "model/sensorconversion.h"
#include "model/model.h"
void sensorConversionStep(VentilationModel &) {}
void selectSensorFrame(VentilationModel &) {}
