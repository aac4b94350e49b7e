/*
 * Offers to postpone a maintenance on the parent's screen and records the operator's answer in the
 * settings. The constructor works out the days and chooses between question and refusal;
 * userSelect() then acts on the buttons of the message dialog, and Right leads to close(), which
 * the owner answers by removing the dialog. The day count is taken once, so question, confirmation
 * and log entry name the same number.
 */
#include "operator/maintenancedialog.h"

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/maintenance.h"
#include "settings/settingmanager.h"

namespace {

BasicSetting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

} // namespace

MaintenanceDialog::MaintenanceDialog(QWidget* parent, const I18nString& title, const I18nString& rightText,
                                     const I18nString& centerText, const I18nString& leftText)
    : QWidget(parent), messageDialog(new MessageDialog(parent, title, rightText, centerText, leftText))
{
    // The dialog itself draws nothing; the message dialog is the screen.
    hide();
    // The extension counts from the old deadline, not from today: a deadline exactly 10 days past
    // gives (-240 + 12) / 24 = -9, so 171 days are offered. For a deadline too far past, the lower
    // bound keeps the number at 0.
    suppressDays = std::max(0, daysUntil(S(PATH::settings_maintenanceTimeT)->get()) + maintenance::suppressionDays);
    if (S(PATH::settings_allowMaintenanceSuppress)->get() == 0) {
        messageDialog->setButtonText(Dialog::Center, I18nString());
        messageDialog->setText(I18nString(PATH::strings_operator_suppressMaintenance_AlreadySuppressed));
    } else {
        messageDialog->setText(withDays(PATH::strings_operator_suppressMaintenance_Question,
                                        QString::number(suppressDays)));
    }
    ASSERT(connect(messageDialog, &MessageDialog::userSelect, this, &MaintenanceDialog::userSelect));
}

MaintenanceDialog::~MaintenanceDialog()
{
    // Qt would not delete the message dialog along with this object, whose child it is not. If the
    // parent has destroyed it already, the QPointer is null and the delete does nothing.
    delete messageDialog;
}

I18nString MaintenanceDialog::withDays(const BasicsPath& key, const QString& days) const
{
    I18nString text(key);
    text.arg(I18nString(days));
    return text;
}

void MaintenanceDialog::userSelect(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right:
        emit close();
        break;
    case Dialog::Center:
        // With the permission cleared, the next dialog shows the refusal.
        // OperatorMode::setDaysToNextMaintenance() grants it again.
        S(PATH::settings_allowMaintenanceSuppress)->set(0);
        S(PATH::settings_maintenanceSuppressed)->set(1);
        messageDialog->setButtonText(Dialog::Center, I18nString());
        messageDialog->setText(withDays(PATH::strings_operator_suppressMaintenance_Accepted,
                                        QString::number(suppressDays)));
        IoManager::instance()->reportStatusMessage(LogEntry_Event(
            LogEntry_Event::MAINTENANCE_SUPPRESSED, "for " + std::to_string(suppressDays) + " days"));
        break;
    case Dialog::Left:
        break;
    }
}

std::list<TLT::Test> MaintenanceDialog::textLengthTests() const
{
    const QLabel* area = messageDialog->getTextLabel();
    const int flags = int(area->alignment()) | Qt::TextWordWrap;
    const int pixelSize = 20;
    const QString name = QStringLiteral("maintenance dialog");
    std::list<TLT::Test> tests;
    // The sample 999 keeps the measured text independent of the present deadline.
    tests.emplace_back(withDays(PATH::strings_operator_suppressMaintenance_Question, QStringLiteral("999")),
                       area->size(), pixelSize, name, flags);
    tests.emplace_back(withDays(PATH::strings_operator_suppressMaintenance_Accepted, QStringLiteral("999")),
                       area->size(), pixelSize, name, flags);
    tests.emplace_back(I18nString(PATH::strings_operator_suppressMaintenance_AlreadySuppressed), area->size(),
                       pixelSize, name, flags);
    return tests;
}
