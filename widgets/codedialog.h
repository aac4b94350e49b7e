#pragma once

#include <QObject>
#include <QString>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"

// numericCharacterSet and alphanumericCharacterSet come with the editor.
#include "widgets/numbereditor.h"

class BasicSetting;

// Asks for an access code and checks it (askCode), or lets the user store a
// new code or number in a setting after a confirm step (changeCode). Not a
// widget: each entry is a NumberEditor on the parent's screen. The owner
// connects completed(), starts one of the two and deletes the dialog after
// completed().
//
// The codes live in the setting and in the master string, which the owner
// reads from a setting or configuration value (see codeString() and
// configCode()); an empty master string matches nothing. No code value is
// ever logged here.
class CodeDialog : public QObject
{
    Q_OBJECT
public:
    enum Mode { Idle = 0, Ask = 1, EnterNew = 2, ConfirmNew = 3 };

    CodeDialog(QObject* parent, int length, const QString& characterSet, BasicSetting* setting, bool big,
               bool small, const QString& masterString);
    ~CodeDialog() override;

    void askCode(const I18nString& title);
    void changeCode(const I18nString& title, const I18nString& confirmTitle);
    // Cancels the open editor; owners call it only while it is open.
    void abort();

    Mode getMode() const { return mode; }
    NumberEditor* editor() const { return mNumEdit; }

    // The characters an editor of `length` cells over `characterSet` shows
    // for `value` (the inverse of NumberEditor::getValue); empty when the
    // value does not fit, so that it matches no entry.
    static QString codeString(int value, int length, const QString& characterSet);
    // The "val" attribute of a configuration tag, in upper case as typed;
    // empty when there is none.
    static QString configCode(const BasicsPath& path);

signals:
    void completed(bool successfully);
    void enteredMasterCode();

private slots:
    void processNumber(bool successfully);

private:
    void createEditor();
    void release(bool result);

    NumberEditor* mNumEdit = nullptr;
    BasicSetting* setting;
    int length;
    QString characterSet;
    QString masterString;
    I18nString confirmTitle;
    Mode mode = Idle;
    bool big;
    bool small;
};
