#pragma once

// Registers every embedded resource file (trees, images, font). Called by
// BasicIoManager's constructor; safe to call any number of times.
void initBrevantoResources();
