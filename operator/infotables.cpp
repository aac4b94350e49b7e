/*
 * Builds two tables of labelled values, one for the battery and one for the device. The
 * constructors add headers and rows in display order, and each value row is given a function
 * instead of a text, so formatting happens at the time the function is called. The functions read
 * the battery record, the IoManager and the settings directly, so these must exist for as long as
 * a table is in use. Which rows exist is fixed at construction; only their values change later.
 */
#include "operator/infotables.h"

#include <QDateTime>
#include <algorithm>

#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/maintenance.h"
#include "settings/settingmanager.h"

namespace {

int value(const BasicsPath& gid)
{
    // The result of getSetting() is used without a test, so this is only for settings that exist.
    return global::settingManager->getSetting(gid, true)->get();
}

// Whole hours, to the nearest hour.
QString roundedHours(int seconds)
{
    // Half an hour is added before the division cuts off the rest: 5399 s gives 7199 / 3600 = 1,
    // 5400 s gives 7200 / 3600 = 2. The sum is made in 64 bits so that it cannot overflow.
    return QString::number((qint64(seconds) + 1800) / 3600);
}

QString mV(const QString& number)
{
    return QStringLiteral("%1 mV").arg(number);
}

} // namespace

BatteryModel::BatteryModel() : TableModel(nullptr)
{
    // The rows capture this address, not a copy of the record, which is how they see later
    // updates. The record must therefore stay in place while the table lives.
    const Icc::BatteryInfo* b = &IoManager::instance()->getBatteryInfo();
    namespace P = PATH;
    addHeader(I18nString(P::strings_operator_battery_data));
    // Only this row looks at batteryPresent; the other rows show what the record holds.
    addRow(I18nString(P::strings_operator_battery_serial_number),
           [b] { return b->batteryPresent ? QString::number(b->serialNumber) : QStringLiteral("-"); });
    addRow(I18nString(P::strings_operator_battery_manufacture_date), [b] {
        // The date is packed into one number: the day in the lowest 5 bits, the month in the next
        // 4, the years since 1980 above. 22193 gives 43 + 1980, month 5 and day 17, shown as
        // "2023-05-17". Nothing is checked here, so 0 shows as "1980-00-00".
        const int d = b->manufactureDate;
        return QStringLiteral("%1-%2-%3")
            .arg(d / 512 + 1980, 2, 10, QLatin1Char('0'))
            .arg((d >> 5) & 15, 2, 10, QLatin1Char('0'))
            .arg(d & 31, 2, 10, QLatin1Char('0'));
    });
    addRow(I18nString(P::strings_operator_battery_temperature),
           [b] { return QStringLiteral("%1 %2").arg(double(b->cellTemp), 0, 'f', 2).arg(QStringLiteral("°C")); });
    addRow(I18nString(P::strings_operator_battery_cycle_count), [b] { return QString::number(b->cycleCount); });
    addRow(I18nString(P::strings_operator_battery_capacity_full),
           [b] { return QStringLiteral("%1 mAh").arg(b->fcc); });
    addRow(I18nString(P::strings_operator_battery_remaining_capacity),
           [b] { return QStringLiteral("%1 mAh").arg(b->remainingCapacity); });
    addRow(I18nString(P::strings_operator_battery_rsoc), [b] { return QStringLiteral("%1 %").arg(b->rsoc); });
    // The record holds this value in volts, so 12.345 shows as "12345 mV"; six significant digits
    // hide the rounding rest of the conversion. The cell voltages below are already in millivolts
    // and are not scaled.
    addRow(I18nString(P::strings_operator_battery_voltage),
           [b] { return mV(QString::number(double(b->voltage) * 1000, 'g', 6)); });
    addRow(I18nString(P::strings_operator_battery_cell_voltage_1), [b] { return mV(QString::number(b->cellVoltage1)); });
    addRow(I18nString(P::strings_operator_battery_cell_voltage_2), [b] { return mV(QString::number(b->cellVoltage2)); });
    addRow(I18nString(P::strings_operator_battery_cell_voltage_3), [b] { return mV(QString::number(b->cellVoltage3)); });
    addRow(I18nString(P::strings_operator_battery_current),
           [b] { return QStringLiteral("%1 mA").arg(QString::number(double(b->current) * 1000, 'g', 6)); });
    addRow(I18nString(P::strings_operator_battery_max_error), [b] { return QStringLiteral("%1 %").arg(b->maxError); });
    // Padded to four hexadecimal digits, so 224 shows as "0x00e0".
    addRow(I18nString(P::strings_operator_battery_status),
           [b] { return QStringLiteral("0x%1").arg(b->status, 4, 16, QLatin1Char('0')); });
    addHeader(I18nString(P::strings_operator_device_data));
    // Has the same label as a row above but a different source: measVoltage instead of the
    // battery's own voltage. It is shown with two fixed decimals, 12.345 as "12345.00 mV".
    addRow(I18nString(P::strings_operator_battery_voltage),
           [b] { return mV(QString::number(double(b->measVoltage) * 1000, 'f', 2)); });
    addRow(I18nString(P::strings_operator_mains_voltage),
           [b] { return mV(QString::number(double(b->mainsVoltage) * 1000, 'f', 2)); });
    addBackRow();
    labelShare = 0.7f;
}

BatteryModel::~BatteryModel() = default;

DeviceInfoModel::DeviceInfoModel(bool serviceMode, bool wideLabels) : TableModel(nullptr)
{
    namespace P = PATH;
    addHeader(I18nString(P::strings_operator_device_serial_numbers));
    addRow(I18nString(P::strings_operator_device_serial_number),
           [] { return QString::number(value(P::settings_serialDevice)); });
    addRow(I18nString(P::strings_operator_device_mainboard_serial_number),
           [] { return QString::number(IoManager::instance()->readSerialMainboard()); });
    addRow(I18nString(P::strings_operator_device_blower_serial_number),
           [] { return QString::number(value(P::settings_serialBlower)); });
    addHeader(I18nString(P::strings_operator_device_id));
    // Shown in hexadecimal without a prefix, so 255 appears as "ff".
    addRow(I18nString(P::strings_operator_device_id),
           [] { return QString::number(IoManager::instance()->deviceId(), 16); });
    addHeader(I18nString(P::strings_operator_device_counter));
    // Tested while the table is built, so changing the mode needs a new model.
    if (serviceMode)
        addRow(I18nString(P::strings_operator_device_total_operating_hours),
               [] { return roundedHours(IoManager::instance()->totalUptime()); });
    addRow(I18nString(P::strings_operator_device_blower_operating_hours),
           [] { return roundedHours(value(P::settings_blowerRuntime)); });
    addRow(I18nString(P::strings_operator_device_remaining_days_next_safety_check),
           [] { return QString::number(remainingDays(value(P::settings_safetyCheckTimeT))); });
    addRow(I18nString(P::strings_operator_device_remaining_days_next_maintenance),
           [] { return QString::number(remainingDays(value(P::settings_maintenanceTimeT))); });
    addRow(I18nString(P::strings_operator_device_last_function_test), [] {
        // 0 stands for no recorded function test; without this test the row would show a date in
        // 1970. Other values are shown in local time.
        const int last = value(P::settings_lastFunctioncheck);
        if (last == 0)
            return QStringLiteral("-");
        return QDateTime::fromSecsSinceEpoch(last).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    });
    addHeader(I18nString(P::strings_operator_device_version_numbers));
    addRow(I18nString(P::strings_operator_device_software_version),
           [] { return IoManager::instance()->versions.overall; });
    if (serviceMode) {
        addRow(I18nString(P::strings_operator_device_version_epc),
               [] { return shortEpcVersion(IoManager::instance()->versions.epc); });
        addRow(I18nString(P::strings_operator_device_version_M4), [] { return IoManager::instance()->versions.m4; });
    }
    addBackRow();
    // wideLabels matters only in service mode: service without it gives 0.5, the other
    // combinations 0.69.
    labelShare = serviceMode && !wideLabels ? 0.5f : 0.69f;
}

DeviceInfoModel::~DeviceInfoModel() = default;

QString DeviceInfoModel::shortEpcVersion(const QString& version)
{
    // "3-b.12.7" becomes "3-b", while "3.12.7" has no "-" and stays whole. With a "-" but no "."
    // the first section is the entire text, so that is unchanged too.
    if (!version.contains(QLatin1Char('-')))
        return version;
    return version.section(QLatin1Char('.'), 0, 0);
}

int DeviceInfoModel::remainingDays(int deadline)
{
    // A deadline three days ago gives -3 and shows as 0. daysUntil() rounds to the nearest day, so
    // 11 hours left also show as 0 and 12 hours as 1.
    return std::max(0, daysUntil(deadline));
}
