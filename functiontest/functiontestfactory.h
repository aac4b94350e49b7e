#pragma once

class QWidget;
class VentilationMode;

// The device self test shown in `parent`; its finished() is connected to
// the ventilation root's reopenStartView(). Null when it cannot be built.
QWidget* newFunctionTest(VentilationMode* parent);
