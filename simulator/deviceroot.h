#pragma once

class QWidget;
class Skin;
class SimIoManager;

// The device root the skin builds at each switch-on: `Main` with the skin as
// parent, also stored as the layer's device root. Builds without `Main`
// get a black display that still loads the settings and runs the model.
QWidget* createDeviceRoot(Skin* skin, SimIoManager* layer);

// Registers the shell's own resources (skin descriptions, licence text).
void initShellResources();
