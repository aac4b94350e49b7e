#include "operator/modefactory.h"

QWidget* newOperatorMode(Main*, bool)
{
    return nullptr;
}
