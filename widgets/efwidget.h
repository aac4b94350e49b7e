#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include "widgets/alternateimage.h"

class ZoomWidget;

// Base of every widget the knob can reach. Widgets are linked into focus
// rings (prev/next); at most one of them holds the knob focus, which is
// separate from Qt's keyboard focus. The key filter on the root widget turns
// the knob keys into focus moves or encoderEvent() calls on the holder.
//
// The filter, the focus frame and the zoom view are one shared set, made the
// first time any of them is needed.
class EFWidget : public QWidget
{
    Q_OBJECT
public:
    enum EncoderEvent { CounterClockwise = 0, Clockwise = 1, Push = 2, FocusIn = 3, FocusOut = 4 };

    // Knob keys as the simulator delivers them.
    enum Keys { KeyCounterClockwise = Qt::Key_1, KeyClockwise = Qt::Key_2, KeyPush = Qt::Key_W };

    class Filter;
    class FocusWidget;

    explicit EFWidget(QWidget* parent);
    ~EFWidget() override;

    // Makes this widget the knob focus holder; direction 0 counterclockwise
    // turn, 1 clockwise turn, 2 given directly.
    virtual void receiveFocus(int direction);
    virtual bool canScrollUp() const { return false; }
    virtual bool canScrollDown() const { return false; }
    virtual void encoderEvent(EFWidget::EncoderEvent event);

    void setNext(EFWidget* other);
    void setPrev(EFWidget* other);
    // Splices the chain starting at `other` between this widget and its next.
    void insertNext(EFWidget* other);
    // Splices the chain ending at `other` between this widget and its prev.
    void insertPrev(EFWidget* other);
    EFWidget* nextSelectable() const;
    EFWidget* prevSelectable() const;
    EFWidget* getNext() const { return next; }
    EFWidget* getPrev() const { return prev; }

    bool hasEncoderFocus() const;
    void releaseFocus();
    bool isSelectable() const { return selectable; }
    void setSelectable(bool selectable, bool passFocus);
    void passFocusOn();
    int getCaptureMode() const { return captureMode; }
    void setCaptureMode(int mode) { captureMode = mode; }
    int getFocusDirection() const { return focusDirection; }

    // Shows the shared focus frame centred over `area` (this widget's
    // coordinates), or over the whole widget when area is null.
    void showFocusFrame(const AlternateImage& frame, const QRect* area = nullptr);

    static Filter* getFilter();
    static FocusWidget* getFocusWidget();
    static ZoomWidget* getZoom();
    static void installFilter(QObject* root);
    // Parents the frame and the zoom view to root; a null root drops the
    // shared set (the next use makes a new one).
    static void setRootWidget(QWidget* root);

signals:
    void scrollabilityChanged(bool canScrollUp, bool canScrollDown);

protected:
    EFWidget* prev = nullptr;
    EFWidget* next = nullptr;
    bool selectable = true;
    int captureMode = 0;
    int focusDirection = 2;

private:
    // First selectable widget along next (forward) or prev links; null at
    // a null link or back at this widget.
    EFWidget* walk(bool forward) const;
};

// The key filter on the root widget.
class EFWidget::Filter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Saves the holder (null included) and leaves no holder, without events.
    void pushFocus();
    // Restores the last saved holder, without events.
    void popFocus();

    EFWidget* holder() const { return focusHolder; }
    const QList<EFWidget*>& stack() const { return focusStack; }

private:
    friend class EFWidget;
    EFWidget* focusHolder = nullptr;
    QList<EFWidget*> focusStack;
};

// The shared focus frame drawn over the holder after showFocusFrame().
class EFWidget::FocusWidget : public QWidget
{
public:
    FocusWidget();
    EFWidget* getOwner() const { return owner; }
    const AlternateImage& getFrame() const { return frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class EFWidget;
    AlternateImage frame;
    EFWidget* owner = nullptr;
};
