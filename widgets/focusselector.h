#pragma once

#include <QSize>
#include <QWidget>

#include "widgets/alternateimage.h"

class EFWidget;
class QGridLayout;
class QLabel;

// Two knob-driven widgets side by side (for example a live table and a menu
// of actions) of which one at a time holds the knob focus. The mute ("O")
// and menu ("D") keys switch sides. Indicator images above and below each
// side tell which side has the focus and whether it can scroll.
class FocusSelector : public QWidget
{
    Q_OBJECT
public:
    enum Side { Left = 0, Right = 1 };

    explicit FocusSelector(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Installs a side; the widget becomes the selector's (the one it
    // replaces is deleted). The focused and unfocused indicators must have a
    // pixmap of one size; the scroll indicators may be empty, in which case
    // the focused indicator is shown where they would be.
    void setLeftWidget(EFWidget* widget, const AlternateImage& focused, const AlternateImage& unfocused,
                       const AlternateImage& scrollUp, const AlternateImage& scrollDown);
    void setRightWidget(EFWidget* widget, const AlternateImage& focused, const AlternateImage& unfocused,
                        const AlternateImage& scrollUp, const AlternateImage& scrollDown);

    Side side() const { return m_side; }
    EFWidget* leftWidget() const { return m_leftWidget; }
    EFWidget* rightWidget() const { return m_rightWidget; }
    QLabel* leftUpLabel() const { return m_leftUpLabel; }
    QLabel* leftDownLabel() const { return m_leftDownLabel; }
    QLabel* rightUpLabel() const { return m_rightUpLabel; }
    QLabel* rightDownLabel() const { return m_rightDownLabel; }

signals:
    void focusChanged(bool leftSide);

public slots:
    void setFocus(FocusSelector::Side side);
    void toggleFocus();

protected slots:
    void updateScrollIndicators();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One side's widget and images, so both sides share one code path.
    struct SideParts
    {
        EFWidget*& widget;
        AlternateImage& focused;
        AlternateImage& unfocused;
        AlternateImage& scrollUp;
        AlternateImage& scrollDown;
        QLabel* upLabel;
        QLabel* downLabel;
    };
    SideParts parts(Side side);
    // Focused side: its scroll indicators where it can scroll, else the
    // focused indicator.
    void showFocused(const SideParts& s);
    void showUnfocused(const SideParts& s);

    EFWidget* m_leftWidget = nullptr;
    AlternateImage m_leftFocusedIndicator;
    AlternateImage m_leftUnfocusedIndicator;
    AlternateImage m_leftScrollUpIndicator;
    AlternateImage m_leftScrollDownIndicator;
    EFWidget* m_rightWidget = nullptr;
    AlternateImage m_rightFocusedIndicator;
    AlternateImage m_rightUnfocusedIndicator;
    AlternateImage m_rightScrollUpIndicator;
    AlternateImage m_rightScrollDownIndicator;
    QGridLayout* m_layout = nullptr;
    QLabel* m_leftUpLabel = nullptr;
    QLabel* m_leftDownLabel = nullptr;
    QLabel* m_rightUpLabel = nullptr;
    QLabel* m_rightDownLabel = nullptr;
    Side m_side = Left;
    QSize m_leftSize{319, 227};
    QSize m_rightSize{158, 227};
};
