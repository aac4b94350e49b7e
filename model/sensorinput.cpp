#include "model/sensorinput.h"
#include "model/model.h"
void sensorInputStep(VentilationModel &m)
{
    uint16_t &sub = m.timing.counters[InputSubStep];
    sub = uint16_t(sub + 1 > 4 ? 0 : sub + 1);
}
