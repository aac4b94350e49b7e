/*
 * Shows the alarm it is given as a coloured strip and repeats that alarm's tone. alarmChanged() is
 * the entry point: it stores the alarm and, when the priority differs, plays the first tone and
 * sets the periods of the sound and flash timers and the LED. From then on the timers call
 * playSound() and toggleColors(), and paintEvent() works out picture, colour and text from the
 * current state on each repaint. The mute timer only silences playSound(); picture, LED and tone
 * rhythm carry on. The alarm is held by a QPointer, so it may be destroyed at any time.
 */
#include "alarms/alarmnotifier.h"

#include <QPainter>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "widgets/resource.h"

namespace {

void playTone(int tone)
{
    if (IoManager* io = IoManager::instance())
        io->playAlarmSound(tone);
}

void setLed(int mode)
{
    if (IoManager* io = IoManager::instance())
        io->setAlarmLed(mode);
}

void logMuteEvent(const char* extra)
{
    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_Event(LogEntry_Event::ALARM_MUTE, extra));
}

bool isHighGroup(int priority)
{
    // Takes in 300, 301 and 302, which share picture, tone, periods and LED mode.
    return priority >= Alarm::High && priority <= Alarm::Highest;
}

} // namespace

AlarmNotifier::AlarmNotifier(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Qt does not clear the background, so paintEvent() has to fill the whole widget. It does so
    // with one picture drawn at the origin, and the alarm pictures must therefore be at least as
    // large as the grey one that sets the size here.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFixedSize(Resource::instance()->alarmLineGrayImage.size());

    m_muteTimer.setSingleShot(true);
    m_muteTimer.setInterval(muteMsecs);
    m_soundTimer.setSingleShot(false);
    m_flashTimer.setSingleShot(false);
    m_flashTimer.setTimerType(Qt::PreciseTimer);
    ASSERT(connect(&m_muteTimer, &QTimer::timeout, this, &AlarmNotifier::unmute));
    ASSERT(connect(&m_soundTimer, &QTimer::timeout, this, &AlarmNotifier::playSound));
    ASSERT(connect(&m_flashTimer, &QTimer::timeout, this, &AlarmNotifier::toggleColors));
}

AlarmNotifier::~AlarmNotifier()
{
    // The LED belongs to the device and would keep its last mode after the widget is gone.
    setLed(2);
}

void AlarmNotifier::alarmChanged(Alarm* const alarm)
{
    Alarm* const previous = m_currentAlarm.data();
    // A destroyed alarm reads as null; "no alarm" must still stop its timers
    // and the LED.
    if (alarm == previous && (alarm || !m_hadAlarm))
        return;

    // Otherwise text changes of an alarm no longer shown would still cause repaints.
    if (previous)
        disconnect(previous, nullptr, this, nullptr);
    // Has to come before playSound(), which takes the priority from this member.
    m_currentAlarm = alarm;
    m_hadAlarm = alarm != nullptr;

    if (alarm) {
        ASSERT(connect(alarm, &Alarm::displayTextChanged, this, qOverload<>(&QWidget::update)));
        // Same priority value (a rotation, or another alarm of the shown
        // priority): no tone, timers and LED go on undisturbed.
        if (!previous || previous->getPriority() != alarm->getPriority()) {
            // The first tone is played at once, since the timer brings the next one only after a
            // full period. Exact values are compared: going from 301 to 300 plays a tone although
            // both look the same, going from 300 to 300 does not.
            playSound();
            const int priority = alarm->getPriority();
            if (priority == Alarm::Low) {
                // Low has a steady picture, so flashing left over from a more urgent alarm must
                // end here.
                m_flashTimer.stop();
                m_soundTimer.setInterval(60000);
                setLed(2);
            } else if (priority == Alarm::Medium) {
                // On a running timer setInterval() restarts the period with the new length, so
                // only a stopped timer needs the start() below.
                m_flashTimer.setInterval(833);
                m_soundTimer.setInterval(14000);
                setLed(2);
            } else if (isHighGroup(priority)) {
                m_soundTimer.setInterval(6000);
                m_flashTimer.setInterval(500);
                setLed(0);
            } else {
                ASSERT(false);
            }
            if (priority > Alarm::Low && !m_flashTimer.isActive())
                m_flashTimer.start();
            if (!m_soundTimer.isActive())
                m_soundTimer.start();
        }
    } else {
        m_flashTimer.stop();
        setLed(2);
        m_flashPhase = false;
        m_soundTimer.stop();
    }

    // An alarm after a time without one starts on the solid picture.
    m_flashPhase = (alarm && !previous) ? false : !m_flashPhase;
    update();
}

void AlarmNotifier::playSound()
{
    // The timer may fire after the alarm object was destroyed and before alarmChanged(nullptr)
    // arrives.
    if (!m_currentAlarm)
        return;
    const int priority = m_currentAlarm->getPriority();
    ASSERT(m_currentAlarm->getPriority() >= Alarm::Priority::Low);
    // During a mute the sound timer keeps running and its calls end below. After the mute the next
    // tone comes with the next period, for a Low alarm up to 60000 ms later.
    ASSERT(m_currentAlarm->getPriority() <= Alarm::Priority::Highest);
    // The device-error alarm sounds through a mute.
    if (isMuted() && priority != Alarm::Highest)
        return;
    int tone;
    if (priority == Alarm::Low) {
        tone = 1;
    } else if (priority == Alarm::Medium) {
        tone = 2;
    } else if (isHighGroup(priority)) {
        tone = 3;
    } else {
        ASSERT(false);
        return;
    }
    playTone(tone);
}

void AlarmNotifier::toggleColors()
{
    m_flashPhase = !m_flashPhase;
    update();
}

void AlarmNotifier::mute()
{
    // Started before the signal, so isMuted() is already true for its slots. A second call
    // restarts the full time and is announced and logged again.
    m_muteTimer.start();
    emit muteStateChanged(true);
    logMuteEvent("muted");
    LOG(1, "\"Alarms muted.\"");
}

void AlarmNotifier::unmute()
{
    // Needed when the user ends the mute early; after a timeout the single-shot timer has already
    // stopped.
    m_muteTimer.stop();
    emit muteStateChanged(false);
    logMuteEvent("unmuted");
    LOG(1, "\"Alarms unmuted.\"");
}

void AlarmNotifier::toggleMute()
{
    if (m_muteTimer.isActive())
        unmute();
    else
        mute();
}

void AlarmNotifier::setText(I18nString text)
{
    // Both strings are updated first, so the comparison is between the texts as they would be
    // shown now.
    m_text.update();
    text.update();
    if (m_text.toQString() == text.toQString())
        return;
    m_text = text;
    // While an alarm is shown the text is only stored. It appears when alarmChanged(nullptr)
    // repaints the strip.
    if (!m_currentAlarm)
        update();
}

std::list<TLT::Test> AlarmNotifier::textLengthTests() const
{
    return {TLT::Test(PATH::strings_functiontest_title, size(), Resource::instance()->alarmLineFontSize,
                      QStringLiteral("functioncheck title"), 0)};
}

void AlarmNotifier::paintEvent(QPaintEvent*)
{
    const Resource* r = Resource::instance();
    QPainter painter(this);
    painter.setFont(Resource::getFont(r->alarmLineFontSize));

    const AlternateImage* image = &r->alarmLineGrayImage;
    QColor pen = r->alarmLineNoAlarmColor;
    QString text;
    if (!m_currentAlarm) {
        m_text.update();
        text = m_text.toQString();
    } else {
        const int priority = m_currentAlarm->getPriority();
        if (priority == Alarm::Low) {
            image = &r->alarmLineCyanImage;
            pen = r->alarmLineLowColor;
        } else if (priority == Alarm::Medium) {
            image = m_flashPhase ? &r->alarmLineYellowFlashImage : &r->alarmLineYellowImage;
            pen = m_flashPhase ? r->alarmLineMediumFlashColor : r->alarmLineMediumColor;
        } else if (isHighGroup(priority)) {
            image = m_flashPhase ? &r->alarmLineRedFlashImage : &r->alarmLineRedImage;
            pen = m_flashPhase ? r->alarmLineHighFlashColor : r->alarmLineHighColor;
        } else {
            ASSERT(false);
        }
        const I18nString& alarmText = m_currentAlarm->displayText();
        // Updated at paint time, so a repaint is all that displayTextChanged has to trigger.
        alarmText.update();
        text = alarmText.toQString();
    }
    // The picture covers the previous contents, so the text must follow it.
    painter.drawPixmap(0, 0, image->getPix());
    painter.setPen(pen);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
