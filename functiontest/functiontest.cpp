#include "functiontest/functiontestfactory.h"

QWidget* newFunctionTest(VentilationMode*)
{
    return nullptr;
}
