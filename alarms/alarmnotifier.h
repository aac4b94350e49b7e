#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <list>

#include "alarms/alarm.h"
#include "basics/i18nstring.h"
#include "simulator/tlt.h"

// The alarm bar: a 480 x 34 strip that shows the alarm chosen by the alarm
// manager in the colours of its priority, flashes it, repeats its tone and
// drives the alarm LED. Without an alarm it shows a grey strip with a text of
// its owner's choice. It also owns the two-minute mute of the alarm tones:
// the alarms are muted exactly while the mute timer runs.
//
//   priority        picture (phase false / true)     flash   tone  repeat    LED
//   none            gray                             -       -     -         off
//   Low             cyan                             -       1     60000 ms  off
//   Medium          yellow / dark with yellow frame  833 ms  2     14000 ms  off
//   High and above  red / dark with red frame        500 ms  3     6000 ms   blink
class AlarmNotifier : public QWidget
{
    Q_OBJECT
public:
    explicit AlarmNotifier(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Switches the alarm LED off.
    ~AlarmNotifier() override;

    // Starts (or restarts) the mute: event 5011 "muted".
    void mute();
    void toggleMute();
    bool isMuted() const { return m_muteTimer.isActive(); }

    std::list<TLT::Test> textLengthTests() const;

    // State for the owner and for tests.
    Alarm* currentAlarm() const { return m_currentAlarm.data(); }
    const I18nString& text() const { return m_text; }
    bool flashPhase() const { return m_flashPhase; }
    const QTimer& flashTimer() const { return m_flashTimer; }
    const QTimer& soundTimer() const { return m_soundTimer; }
    const QTimer& muteTimer() const { return m_muteTimer; }
    // The length of the mute, 120000 ms; tests shorten it.
    void setMuteInterval(int msecs) { m_muteTimer.setInterval(msecs); }

    static constexpr int muteMsecs = 120000;

signals:
    void muteStateChanged(bool muted);

public slots:
    void setText(I18nString text);
    void alarmChanged(Alarm* const alarm);

private slots:
    void toggleColors();
    // Ends the mute: event 5011 "unmuted".
    void unmute();
    void playSound();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    I18nString m_text;
    QTimer m_flashTimer;
    bool m_flashPhase = false;
    QPointer<Alarm> m_currentAlarm;
    // Some alarm was made current and not replaced by "no alarm" since; stays
    // set when that alarm object is destroyed.
    bool m_hadAlarm = false;
    QTimer m_soundTimer;
    QTimer m_muteTimer;
};
