#pragma once

#include <QPointer>
#include <QWidget>
#include <list>

#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/dialog.h"

// Lets the operator postpone a due maintenance reminder once. The message
// (question, refusal or confirmation) is shown on the parent's screen; the
// persistent effect lives in "settings/allowMaintenanceSuppress" and
// "settings/maintenanceSuppressed", which the maintenance rules read.
class MaintenanceDialog : public QWidget
{
    Q_OBJECT
public:
    MaintenanceDialog(QWidget* parent, const I18nString& title, const I18nString& rightText,
                      const I18nString& centerText, const I18nString& leftText);
    ~MaintenanceDialog() override;

    std::list<TLT::Test> textLengthTests() const;

    MessageDialog* getMessageDialog() const { return messageDialog; }
    int getSuppressDays() const { return suppressDays; }

signals:
    void close();

private slots:
    void userSelect(Dialog::Button button);

private:
    I18nString withDays(const BasicsPath& key, const QString& days) const;

    // A child of the parent screen, so it is laid out there; deleted with
    // this dialog.
    QPointer<MessageDialog> messageDialog;
    int suppressDays = 0;
};
