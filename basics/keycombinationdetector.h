#pragma once

#include <QObject>
#include <QTimer>

// Watches the key events reaching an object (the application object sees
// them all) and emits triggered() once two, or three, given keys are held
// down together. It never consumes an event.
class KeyCombinationDetector : public QObject
{
    Q_OBJECT
public:
    // `key3` 0 makes it a two-key combination.
    KeyCombinationDetector(QObject* watched, int key1, int key2, int key3 = 0);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Emitted from the event loop, after the completing key event has been
    // delivered.
    void triggered();

private:
    void trigger();

    bool down1 = false;
    bool down2 = false;
    bool down3 = false;
    int key1;
    int key2;
    int key3;
    QTimer triggerTimer;
};
