#pragma once

#include "device/sensor.h"
#include "widgets/tablemodel.h"

// The live sensor table of the sensor service page: pressures, flows,
// temperatures and blower values of the last slow-sensor record, the
// calibration state of the two flow sensors and the stored capacitor error.
// Value cells are formatted when the view asks; each new record only tells
// the view to re-read the value column.
class ModuleTestInfoModel : public TableModel
{
    Q_OBJECT
public:
    ModuleTestInfoModel();
    ~ModuleTestInfoModel() override;

    // Draws the back row with its focus image while the table holds the
    // knob.
    void setTableFocused(bool focused);

    // The images the rows are drawn with; the page replaces the defaults.
    void setImages(const QPixmap& header, const QPixmap& row, const QPixmap& lastRowFocused);

    // The value text of the sensor cell of slow sensor `s`.
    static QString sensorCell(Sensor s);
    // "Flow (%1)" argument: the O2 supply text, e.g. "100 % O₂".
    static QString gasText();

    bool isTableFocused() const { return tableFocused; }

private slots:
    void dataChanged();
    void fillData();
    QString capacitorStatus();

private:
    bool tableFocused = true;
    QPixmap backFocusPixmap;
    QPixmap backPlainPixmap;
};
