/*
 * Asks for a code, or for a new code twice, through a NumberEditor made for each request. The
 * editor's closed(bool) signal leads to processNumber(), which acts by mode: Ask compares the
 * entry, EnterNew reopens the same editor for confirmation, and ConfirmNew stores the value. The
 * outcome goes out through completed(bool).
 */
#include "widgets/codedialog.h"

#include <QWidget>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/basicsetting.h"
#include "basics/log.h"
#include "widgets/numbereditor.h"

CodeDialog::CodeDialog(QObject* parent, int length_, const QString& characterSet_, BasicSetting* setting_,
                       bool big_, bool small_, const QString& masterString_)
    : QObject(parent),
      setting(setting_),
      length(length_),
      characterSet(characterSet_),
      masterString(masterString_),
      big(big_),
      small(small_)
{
}

CodeDialog::~CodeDialog()
{
    // The editor is a child of the parent widget, not of this object, so Qt would not delete it
    // along with the dialog.
    delete mNumEdit;
}

void CodeDialog::createEditor()
{
    // An editor can still be here from a cancelled new-code entry or an unfinished request.
    delete mNumEdit;
    mNumEdit = nullptr;

    NumberEditor::Styles styles;
    styles.background = big ? AlternateImage(":codedialog-background-big") : AlternateImage(":codedialog-background");
    if (small) {
        styles.digitPixelSize = 20;
        styles.digitImage = AlternateImage(":codedialog-small-default");
        styles.cursorImage = AlternateImage(":codedialog-small-cursor");
    }

    // A parent that is not a widget gives null here; the editor then has no parent and is not
    // moved.
    QWidget* parentWidget = qobject_cast<QWidget*>(parent());
    mNumEdit = new NumberEditor(parentWidget, length, characterSet, styles);
    mNumEdit->setCancelFirst(true);
    mNumEdit->resize(480, big ? 272 : 204);
    // Aligns the editor with the parent's bottom edge: 204 pixels in a parent of 272 puts it at y
    // = 68.
    if (parentWidget && mNumEdit->height() < parentWidget->height())
        mNumEdit->move(0, parentWidget->height() - mNumEdit->height());
    // Connections by SIGNAL and SLOT text are matched at run time only, so the result is checked.
    ASSERT(connect(mNumEdit, SIGNAL(closed(bool)), this, SLOT(processNumber(bool))));
}

void CodeDialog::askCode(const I18nString& title)
{
    createEditor();
    mode = Ask;
    mNumEdit->title = title;
    mNumEdit->open();
}

void CodeDialog::changeCode(const I18nString& title, const I18nString& confirmTitle_)
{
    mode = EnterNew;
    // Kept for the second pass, which processNumber() opens.
    confirmTitle = confirmTitle_;
    createEditor();
    mNumEdit->title = title;
    mNumEdit->open();
}

void CodeDialog::abort()
{
    if (mNumEdit)
        mNumEdit->finish();
}

void CodeDialog::release(bool result)
{
    // This runs inside the editor's own closed signal, so deleting it at once would destroy the
    // sender during its call.
    mNumEdit->deleteLater();
    // Cleared before the signal, so that a receiver of completed() can start a new request at
    // once.
    mNumEdit = nullptr;
    emit completed(result);
}

void CodeDialog::processNumber(bool successfully)
{
    if (!mNumEdit)
        return;

    switch (mode) {
    case Ask: {
        bool result = false;
        if (successfully) {
            const QString entered = mNumEdit->getValueString();
            // An unset master string must not match an empty entry.
            const bool master = !masterString.isEmpty() && entered == masterString;
            // Without a setting only the master code can succeed.
            const bool matches = setting && mNumEdit->getValue() == setting->get();
            if (master)
                emit enteredMasterCode();
            result = master || matches;
        }
        release(result);
        return;
    }
    case EnterNew:
        if (mNumEdit->closedWithOk) {
            // The same editor is reopened instead of a new one, so what it holds from the first
            // pass is still there for the confirmation.
            mNumEdit->title = confirmTitle;
            mNumEdit->confirmOnly = true;
            mNumEdit->open();
            mode = ConfirmNew;
            return;
        }
        // The hidden editor stays until the next entry or the dialog goes.
        emit completed(false);
        return;
    case ConfirmNew: {
        bool result = false;
        if (successfully) {
            if (setting) {
                // A value the setting refuses is no success.
                result = setting->set(mNumEdit->getValue());
            } else {
                LOG(3, "no setting to change code");
            }
        }
        release(result);
        return;
    }
    case Idle:
        ASSERT(false);
        emit completed(false);
        return;
    }
}

QString CodeDialog::codeString(int value, int length, const QString& characterSet)
{
    const int base = characterSet.size();
    // A base of 0 would divide by zero, and a base of 1 could never use up the value.
    if (value < 0 || length <= 0 || base < 2)
        return QString();
    // Filling with the first character pads the front. With the set "ABC" and length 3, value 4
    // gives B, then B, then A from right to left: "ABB".
    QString digits(length, characterSet.at(0));
    qint64 rest = value;
    for (int i = length - 1; i >= 0; --i) {
        digits[i] = characterSet.at(int(rest % base));
        rest /= base;
    }
    // A rest means the value does not fit: 9 in two digits of base 3 leaves 1, so a null string is
    // returned instead of a cut-off code.
    return rest == 0 ? digits : QString();
}

QString CodeDialog::configCode(const BasicsPath& path)
{
    if (!global::io || !global::io->hasBasics())
        return QString();
    // A stored "ab12" is returned as "AB12".
    return global::io->basics().getTagAttribute(path, QStringLiteral("val")).value.toQString().toUpper();
}
