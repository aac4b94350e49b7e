#pragma once

#include <QObject>

// Couples the five date and time settings with the system clock: a change
// of any of them sets the clock from all five, and readClock() copies the
// clock back into them, so a date/time menu always shows the true time.
class DateTimeManager : public QObject
{
    Q_OBJECT
public:
    explicit DateTimeManager(QObject* parent);

    // Copies the current local date and time into the settings without
    // setting the clock. Years outside the settings' range are clamped to
    // the first or last minute of that range.
    void readClock();

private slots:
    void setNewTime();

private:
    // True while readClock writes the settings, so their change signals do
    // not set the clock again.
    bool m_updating = false;
};
