#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <list>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"
#include "operator/maintenancedialog.h"
#include "simulator/tlt.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"
#include "widgets/tabularview.h"

class BasicSetting;
class DateTimeManager;
class MenuWidget;
class QAbstractItemModel;
class Setting;
class StatusLine;

// The full-screen operator menu (serviceMode false) or service menu (true):
// a knob-driven menu tree from the basics tree below the reduced status
// line. The toolkit edits plain settings itself; this screen handles the
// items that need more: information tables, code and counter entries, the
// maintenance dialog, import/export, the sensor service page and the
// software update, which it hands to the device application.
//
// At most one dialog of each kind is open; while one is, the menu does not
// have the knob. closeDialogs() releases them (deferred, since it runs from
// their own signals) and gives the knob back to the menu.
class OperatorMode : public QWidget
{
    Q_OBJECT
public:
    OperatorMode(QWidget* parent, bool serviceMode);
    ~OperatorMode() override;

    // Shows the screen and the open menu chain with the knob.
    void showMenus();
    // The records of the menu, the three information tables, the sensor page
    // and the two no-card menus.
    std::list<TLT::Test> textLengthTests();

    // For the device application and tests.
    bool isServiceMode() const { return serviceMode; }
    MenuWidget* getMenu() const { return menu; }
    StatusLine* getStatusLine() const { return statusLine; }
    TabularView* getTable() const { return table; }
    CodeDialog* getCodeDialog() const { return codeDialog; }
    NumberEditor* getNumberEditor() const { return numberEditor; }
    MaintenanceDialog* getMaintenanceDialog() const { return maintenanceDialog; }
    QObject* getFileImExport() const { return fileImExport; }
    QWidget* getSensorPage() const { return spSensors; }
    // Polls the SD card while a no-card menu is shown (1000 ms).
    QTimer& cardPollTimer() { return cardPoll; }

signals:
    void close();
    void fwUpdate(I18nString title);

private slots:
    void itemSelected(const BasicsPath& path);
    void subMenuChanged(const BasicsPath& path);
    void closeDialogs();
    void audioVolumeChanged();
    void presetChanged(const BasicSetting& s, int oldValue);
    void presetChanged(const Setting& s, int oldValue, int signalledPatient);
    bool sdcardMountable(bool start = false, bool checkfiles = false);
    void setRemainingBlowerLifeTime(bool accepted);
    void setDaysToNextSafetyCheck(bool accepted);
    void setDaysToNextMaintenance(bool accepted);
    void setTableNewBatteryModel();

private:
    void createTable(const BasicsPath& path, QAbstractItemModel* model);
    void openCodeEntry(const BasicsPath& path, int length, const BasicsPath& setting, bool serialStyle,
                       const I18nString& title);
    void openCounterEditor(const BasicsPath& path, const I18nString& title, Setting* setting);
    void resetPresets(int patient);
    void refreshCounters();
    void ensureServiceLanguage();
    void openNoCardMenu();

    bool serviceMode;
    StatusLine* statusLine;
    QPointer<TabularView> table;
    QPointer<CodeDialog> codeDialog;
    QPointer<NumberEditor> numberEditor;
    QPointer<QObject> fileImExport;
    QPointer<QWidget> spSensors;
    MenuWidget* menu = nullptr;
    QPointer<MaintenanceDialog> maintenanceDialog;
    DateTimeManager* dateTimeManager;
    QMetaObject::Connection batteryConnection;
    QTimer cardPoll;
};
