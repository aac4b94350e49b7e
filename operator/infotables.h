#pragma once

#include "widgets/tablemodel.h"

// "Battery information": the battery's own data and the device's supply
// voltages. Every value is read from the input/output layer's last battery
// record whenever the view asks, so the table is always live.
class BatteryModel : public TableModel
{
public:
    BatteryModel();
    ~BatteryModel() override;
};

// "Device information": serial numbers, device ID, counters, remaining days,
// last passed function check and versions. The service variant adds the
// operating hours and the EPC and M4 versions. Values are read from the
// settings, the input/output layer and the clock whenever the view asks.
class DeviceInfoModel : public TableModel
{
public:
    DeviceInfoModel(bool serviceMode, bool wideLabels);
    ~DeviceInfoModel() override;

    // The EPC version as the table shows it: with a "-" in it, only the part
    // before the first "."; unchanged otherwise.
    static QString shortEpcVersion(const QString& version);
    // Days from now to `deadline`, never below 0.
    static int remainingDays(int deadline);
};
