/*
 * Follows key presses in one flag per key, so the keys may go down in any order. Releasing any
 * key, or pressing a foreign one, clears all flags and the combination must start over.
 */
#include "basics/keycombinationdetector.h"

#include <QKeyEvent>

#include "basics/log.h"

KeyCombinationDetector::KeyCombinationDetector(QObject* watched, int k1, int k2, int k3)
    : key1(k1), key2(k2), key3(k3)
{
    triggerTimer.setSingleShot(true);
    ASSERT(connect(&triggerTimer, SIGNAL(timeout()), this, SIGNAL(triggered())));
    if (watched)
        watched->installEventFilter(this);
}

void KeyCombinationDetector::trigger()
{
    // Cleared so that the next trigger needs the whole combination again.
    down1 = down2 = down3 = false;
    // A zero timeout defers the signal to the event loop.
    triggerTimer.start(0);
}

bool KeyCombinationDetector::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == key1) {
            down1 = true;
            if (!down2)
                break;
        } else if (key == key2) {
            down2 = true;
            if (!down1)
                break;
        } else if (key == key3) {
            // Remembered even when pressed first; the later keys then complete the combination.
            down3 = true;
            if (down1 && down2)
                trigger();
            break;
        } else {
            down1 = down2 = down3 = false;
            break;
        }
        // Both first keys are down: complete unless a third is still missing.
        if (down3 || key3 == 0)
            trigger();
        break;
    }
    case QEvent::KeyRelease:
        down1 = down2 = down3 = false;
        break;
    default:
        break;
    }
    return false;
}
