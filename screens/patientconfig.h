#pragma once

#include <QWidget>
#include <list>

#include "basics/basicspath.h"
#include "device/ml.h"
#include "simulator/tlt.h"

class MenuWidget;

// The new-patient dialogue over the start view: gender, height and mode,
// then a preview of the ventilation parameters derived from them. It talks
// to its owner only through start() and abort().
class PatientConfig : public QWidget
{
    Q_OBJECT
public:
    explicit PatientConfig(QWidget* parent);

    // Opens the patient-size menu with the gender preselected.
    void showPatientSize();

    std::list<TLT::Test> textLengthTests();

    MenuWidget* getMenu() const { return menu; }
    MenuWidget* getPreviewMenu() const { return menuModeParams; }

    // The patient type for a height in cm: infant up to 84, child to 154.
    static int patientTypeForSize(int sizeCm);

signals:
    void abort();
    void start();

private slots:
    void itemSelected(const BasicsPath& path);
    void onPatSizeChanged();
    void abortConfirmModeParams();

private:
    void confirmModeParams();
    void updatePreviewItems(ML::VentMode mode);

    MenuWidget* menu = nullptr;
    MenuWidget* menuModeParams = nullptr;
};
