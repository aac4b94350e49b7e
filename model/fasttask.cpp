#include "model/fasttask.h"
#include "model/model.h"
void fastTaskStep(VentilationModel &m)
{
    uint16_t &t10 = m.timing.counters[FastTick10];
    uint16_t &t40 = m.timing.counters[FastTick40];
    t10 = uint16_t(t10 + 1 >= 10 ? 0 : t10 + 1);
    t40 = uint16_t(t40 + 1 >= 40 ? 0 : t40 + 1);
}
