#pragma once

#include <QColor>

#include "widgets/alternateimage.h"

// The style a screen hands to a menu and, through it, to every field and
// encoder field: images, font sizes, margins, size limits and a few flags.
// A plain value, copied whole wherever it goes.
struct MenuStyleConfig
{
    // Defaults; the background is ":menu-background" and the maximum height
    // the screen's height, so this makes the Resource table if needed.
    MenuStyleConfig();

    AlternateImage normalImage;
    AlternateImage zoomImage;
    AlternateImage cursorImage;
    AlternateImage warnImage;   // zoom look at limit hint 1
    AlternateImage limitImage;  // normal look at limit hint 2
    int rightInset = 0;
    int bottomInset = 0;
    AlternateImage fillerImage;
    AlternateImage backgroundImage;
    AlternateImage titleImage;
    AlternateImage scrollUpImage;   // carried, not drawn
    AlternateImage scrollDownImage; // carried, not drawn
    int minHeight = 0;
    int maxHeight = 0;
    int textSize = 16;
    int zoomTextSize = 26;
    int valueSize = 16;
    int zoomValueSize = 26;
    int spareSize = 22;
    // 0 two-line item, 1 wide one-row item, 2 split half row, 3 main view
    // parameter field.
    int layoutKind = 0;
    bool spareFlag = false;
    bool centerText = false;
    QColor textColor; // invalid: the fields' own colour
    int textOffset = 0;
    int marginLeft = 0;
    int marginRight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    int spacing = 0;
    int fillerMargin = 0;
    int editPreset = -1; // PatientPresets::PATIENT; -1 edits the current values
    bool anchorTop = false;
    bool useNumVal = false;
    bool serviceStyle = false;

    enum LayoutKind { TwoLine = 0, Wide = 1, Split = 2, Parameter = 3 };
};
