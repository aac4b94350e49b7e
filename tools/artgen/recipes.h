/*
 * Declares painting routines that each draw one composite picture through a caller's QPainter,
 * placed by the given rectangle. They return nothing, so a caller gets no report of success.
 * Variants are picked by bools, colours and plain int codes whose meanings stand beside the
 * parameters, so the compiler cannot catch a code passed to the wrong routine.
 */
#pragma once

#include <QPainter>
#include <QRect>

// Composite pictures used by several rows of the table.
namespace art {

void statusLine(QPainter& p, const QRect& r);
void alarmLine(QPainter& p, const QRect& r, const QColor& solid, const QColor& frame);
void bargraph(QPainter& p, const QRect& r, int bar /*0 none 1 normal 2 red*/);
void menuItem(QPainter& p, const QRect& r, int look, bool valueWell);
void iconItem(QPainter& p, const QRect& r, int look, int icon, int iconWidth);
void titleBar(QPainter& p, const QRect& r);
void darkTile(QPainter& p, const QRect& r);
void scrollIndicator(QPainter& p, const QRect& r, bool up, bool down, int width);
void dialogButton(QPainter& p, const QRect& r, bool ok, bool focus);
// State 0 means on and 1 means off, so passing a bool "is on" here would select the opposite
// picture.
void optionItem(QPainter& p, const QRect& r, int state /*0 on 1 off 2 n/a*/, bool focus);
void epField(QPainter& p, const QRect& r, int look);
void measureField(QPainter& p, const QRect& r, bool alarm);
void o2Setpoint(QPainter& p, const QRect& r);
void codeBackground(QPainter& p, const QRect& r);
void codeCell(QPainter& p, const QRect& r, bool cursor);
// Levels start at 1, unlike the zero-based codes of the neighbouring routines.
void trigger(QPainter& p, const QRect& r, int level /*1 insensitive 2 normal 3 sensitive*/, bool zoom);
void modePopup(QPainter& p, const QRect& r);
void testPicture(QPainter& p, const QRect& r, int scene);
void encoderResult(QPainter& p, const QRect& r, int motion /*0 cw 1 ccw 2 push*/, bool passed);
void keyResult(QPainter& p, const QRect& r, int key /*0 menu 1 alarm 2 trigger*/, bool passed);
void filterSegment(QPainter& p, const QRect& r, const QColor& c, bool bottom);
void resultBackground(QPainter& p, const QRect& r, bool passed);
void yellowIcon(QPainter& p, const QRect& r, bool service);
void screenTest(QPainter& p, const QRect& r);
void moduleFrame(QPainter& p, const QRect& r, int kind /*0 plain 1 focus 2 up 3 down*/);
void deviceSkin(QPainter& p, const QRect& r, bool down);
void patientSkin(QPainter& p, const QRect& r, bool down);
// These codes are not Icon values: an infant is 0 here but IconInfant is 1.
void patientType(QPainter& p, const QRect& r, int type /*0 infant 1 child 2 adult 3 none*/);
void fader(QPainter& p, const QRect& r);
void markerAndLogo(QPainter& p, const QRect& r);

// Icon numbers of iconItem().
enum Icon {
    // Values count up from IconNone = 0 to IconSd = 19. Inserting a name in the middle shifts
    // those after it, which breaks callers that pass bare numbers.
    IconNone, IconInfant, IconChild, IconAdult, IconNewPatient, IconCheck, IconEmergency,
    IconEmergencyInfant, IconEmergencyChild, IconEmergencyAdult, IconBell, IconMode, IconParams,
    IconSettings, IconBack, IconNext, IconStart, IconSex, IconSize, IconSd
};

} // namespace art
