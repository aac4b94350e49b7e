#pragma once

#include <QLabel>
#include <list>

#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/buttonwidget.h"
#include "widgets/doublebufferwidget.h"

// A row of up to three buttons (left, centre, right) that the knob walks
// through; a push selects. A button without text is hidden and cannot take
// the knob focus, so one row serves one-, two- and three-button questions.
class Dialog : public QWidget
{
    Q_OBJECT
public:
    enum Button { Left = 0, Center = 1, Right = 2 };
    Q_ENUM(Button)

    // Note the order of the texts: right, centre, left.
    Dialog(QWidget* parent, const I18nString& rightText, const I18nString& centerText,
           const I18nString& leftText);

    void setRightButtonText(const I18nString& text);
    void setCenterButtonText(const I18nString& text);
    void setLeftButtonText(const I18nString& text);
    void setRightButtonSelectable(bool selectable);
    void setCenterButtonSelectable(bool selectable);
    void setLeftButtonSelectable(bool selectable);

    ButtonWidget* button(Button b) const;
    // One record per text under "strings/dialog", named "dialog button".
    std::list<TLT::Test> textLengthTests() const;

public slots:
    void focusRight();
    void focusCenter();
    void focusLeft();

signals:
    void userSelect(Dialog::Button button);
    void gotFocus();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void selected();
    void buttonFocused();

private:
    void setButtonText(ButtonWidget* button, const I18nString& text);
    void setButtonSelectable(ButtonWidget* button, bool selectable);

    ButtonWidget* rightButton;
    ButtonWidget* centerButton;
    ButtonWidget* leftButton;
};

// A full-screen message: title bar, centred text and the button row at the
// bottom.
class MessageDialog : public DoubleBufferWidget
{
    Q_OBJECT
public:
    MessageDialog(QWidget* parent, const I18nString& title, const I18nString& rightText,
                  const I18nString& centerText, const I18nString& leftText);

    void setText(const I18nString& text);
    // Values outside Left .. Right do nothing.
    void setButtonText(Dialog::Button button, const I18nString& text);
    void setButtonSelectable(Dialog::Button button, bool selectable);

    Dialog* getDialog() const { return dialog; }
    QLabel* getTextLabel() const { return textLabel; }
    QLabel* getTitleLabel() const { return titleLabel; }

    static constexpr int titleHeight = 30;

signals:
    void userSelect(Dialog::Button button);

private:
    QLabel* textLabel;
    QLabel* titleLabel;
    Dialog* dialog;
};
