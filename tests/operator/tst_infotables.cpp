// Battery and device information tables: value formats, rows of the two
// variants, day counts and hour rounding.

#include <QtTest>
#include <memory>

#include "operator/infotables.h"
#include "operatorfixture.h"

namespace {

// Checks the text shown by the battery and device information tables by filling the fixture's
// records and settings and then reading the models the way a view would. The two helpers find rows
// by label path instead of row number, so value checks do not depend on row order. Battery tests
// pass a record to the fixture and read BatteryModel; device tests set settings or version strings
// before building DeviceInfoModel. Data-driven cases sit on both sides of the rounding limits, and
// one test calls the version shortening directly.
QString valueOf(const TableModel& model, const BasicsPath& label, int occurrence = 0)
{
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r, 0);
        if (model.data(index, TableModel::LabelPathRole).toString() != label.toQString())
            continue;
        // Labels can repeat within a table. The count drops by one per match, so occurrence 1
        // skips the first matching row (1 > 0) and returns the second (0 > 0 is false).
        if (occurrence-- > 0)
            continue;
        // Column 0 carries the label and column 1 the value. Trimming means that padding around a
        // value is not checked.
        return model.data(model.index(r, 1), Qt::DisplayRole).toString().trimmed();
    }
    // A label that isn't found gives a text no row is expected to show, so the comparison fails
    // with a readable message rather than an empty string.
    return QStringLiteral("<missing>");
}

// Returns the last path component of each label in row order, header rows included, so tests can
// compare against bare names such as "back".
QStringList labels(const TableModel& model)
{
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r)
        list << BasicsPath(model.data(model.index(r, 0), TableModel::LabelPathRole).toString()).name().toQString();
    return list;
}

} // namespace

class TestInfoTables : public QObject
{
    Q_OBJECT
private:
    // Qt Test runs init() and cleanup() around each data row as well, so no record or setting
    // carries over from one row to the next.
    std::unique_ptr<OperatorFixture> fx;
    static Setting* S(const BasicsPath& gid) { return OperatorFixture::S(gid); }

private slots:
    void init() { fx = std::make_unique<OperatorFixture>(); }
    void cleanup() { fx.reset(); }

    void batteryValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown");
        // The date is packed in bits: 0x4A21 is 18977 = 37 * 512 + 1 * 32 + 1, that is year 1980 +
        // 37, month 1, day 1.
        QTest::newRow("date 0x4A21") << "date" << double(0x4A21) << "battery_manufacture_date" << "2017-01-01";
        // Zero gets no special treatment: it unpacks to the base year with month and day 0.
        QTest::newRow("date 0") << "date" << 0.0 << "battery_manufacture_date" << "1980-00-00";
        QTest::newRow("status 0xC0") << "status" << double(0xC0) << "battery_status" << "0x00c0";
        QTest::newRow("temperature") << "temp" << 23.456 << "battery_temperature" << "23.46 °C";
        // Volts and amperes are held as floats and shown times 1000. This row has one decimal,
        // while the mains and measured voltages in the next test have two.
        QTest::newRow("battery voltage") << "voltage" << 12.3456 << "battery_voltage" << "12345.6 mV";
        QTest::newRow("current") << "current" << -0.25 << "battery_current" << "-250 mA";
        QTest::newRow("fcc") << "fcc" << 5800.0 << "battery_capacity_full" << "5800 mAh";
        QTest::newRow("rsoc") << "rsoc" << 87.0 << "battery_rsoc" << "87 %";
    }
    void batteryValues()
    {
        QFETCH(QString, field);
        QFETCH(double, number);
        QFETCH(QString, row);
        QFETCH(QString, shown);
        Icc::BatteryInfo b;
        // Set for every row, so that none of the values is read from a record without a battery.
        b.batteryPresent = 1;
        // One double column carries every number; the cast restores the type of the chosen field.
        // A new field name in the data needs its own branch here, otherwise the record keeps its
        // initial value.
        if (field == "date")
            b.manufactureDate = uint16_t(number);
        else if (field == "status")
            b.status = uint16_t(number);
        else if (field == "temp")
            b.cellTemp = float(number);
        else if (field == "voltage")
            b.voltage = float(number);
        else if (field == "current")
            b.current = float(number);
        else if (field == "fcc")
            b.fcc = uint16_t(number);
        else if (field == "rsoc")
            b.rsoc = uint8_t(number);
        fx->io->setBattery(b);
        BatteryModel model;
        QCOMPARE(valueOf(model, BasicsPath("strings/operator/" + row)), shown);
    }

    // Values are read when the view asks: a later record shows without a new
    // model. Without a battery only the serial number is hidden.
    void batteryRecordIsLiveAndSerialNeedsABattery()
    {
        BatteryModel model;
        Icc::BatteryInfo b;
        b.serialNumber = 4711;
        b.cycleCount = 12;
        b.mainsVoltage = 12.3456f;
        b.measVoltage = 11.1f;
        fx->io->setBattery(b);
        QCOMPARE(valueOf(model, PATH::strings_operator_battery_serial_number), QStringLiteral("-"));
        QCOMPARE(valueOf(model, PATH::strings_operator_battery_cycle_count), QStringLiteral("12"));
        QCOMPARE(valueOf(model, PATH::strings_operator_mains_voltage), QStringLiteral("12345.60 mV"));
        // The second "Battery voltage" row is the device's own measurement.
        QCOMPARE(valueOf(model, PATH::strings_operator_battery_voltage, 1), QStringLiteral("11100.00 mV"));
        // The same model object is read again after this second record, which shows that the
        // serial number follows the presence flag without a rebuild.
        b.batteryPresent = 1;
        fx->io->setBattery(b);
        QCOMPARE(valueOf(model, PATH::strings_operator_battery_serial_number), QStringLiteral("4711"));
        QCOMPARE(model.rowCount(), 19);
        QVERIFY(model.isHeaderRow(0));
        QVERIFY(model.isHeaderRow(15));
        QVERIFY(model.isHeaderRow(18));
        // The share belongs to the whole table, so it is asked for with an invalid index.
        QCOMPARE(model.data(QModelIndex(), TableModel::LabelShareRole).toFloat(), 0.7f);
    }

    void deviceVariants_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("rows");
        QTest::addColumn<float>("share");
        QTest::newRow("operator") << false << false << 14 << 0.69f;
        // The three extra rows are the ones checked by name in the test: total operating hours,
        // EPC version and M4 version. Wide labels change only the share, not the row count.
        QTest::newRow("service") << true << false << 17 << 0.5f;
        QTest::newRow("service, wide labels") << true << true << 17 << 0.69f;
    }
    void deviceVariants()
    {
        QFETCH(bool, service);
        QFETCH(bool, wide);
        QFETCH(int, rows);
        QFETCH(float, share);
        DeviceInfoModel model(service, wide);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.data(QModelIndex(), TableModel::LabelShareRole).toFloat(), share);
        const QStringList names = labels(model);
        QCOMPARE(names.contains("device_total_operating_hours"), service);
        QCOMPARE(names.contains("device_version_epc"), service);
        QCOMPARE(names.contains("device_version_M4"), service);
        QCOMPARE(names.last(), QStringLiteral("back"));
    }

    void deviceValues_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qint64>("value"); // deadlines: seconds from now
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown");
        // Hours round to the nearest: 5399 s is just under 1.5 h and shows 1, 5400 s is exactly
        // 1.5 h and shows 2.
        QTest::newRow("blower 5399 s") << "blowerRuntime" << qint64(5399) << "device_blower_operating_hours" << "1";
        QTest::newRow("blower 5400 s") << "blowerRuntime" << qint64(5400) << "device_blower_operating_hours" << "2";
        const QString m = "device_remaining_days_next_maintenance";
        // Days round the same way, with the limit at half a day, 43200 s.
        QTest::newRow("maintenance 43199 s") << "maintenanceTimeT" << qint64(43199) << m << "0";
        QTest::newRow("maintenance 43200 s") << "maintenanceTimeT" << qint64(43200) << m << "1";
        QTest::newRow("maintenance 10 days") << "maintenanceTimeT" << qint64(864000) << m << "10";
        // About 4.6 days overdue; a passed deadline shows 0 and not a negative count.
        QTest::newRow("maintenance passed") << "maintenanceTimeT" << qint64(-400000) << m << "0";
        QTest::newRow("safety check 10 days")
            << "safetyCheckTimeT" << qint64(864000) << "device_remaining_days_next_safety_check" << "10";
        QTest::newRow("serial") << "serialDevice" << qint64(123456) << "device_serial_number" << "123456";
        // A stored time of 0 means no check has been made, so a dash appears instead of a date in
        // 1970.
        QTest::newRow("never checked") << "lastFunctioncheck" << qint64(0) << "device_last_function_test" << "-";
    }
    void deviceValues()
    {
        QFETCH(QString, setting);
        QFETCH(qint64, value);
        QFETCH(QString, row);
        QFETCH(QString, shown);
        const BasicsPath gid("settings/" + setting);
        // Settings ending in "TimeT" hold absolute times, so the offset is added to the fixture's
        // clock. The 43200 s row needs the model to see that same time: one second later it would
        // show 0.
        const bool deadline = setting.endsWith("TimeT");
        S(gid)->set(int(deadline ? fx->now() + value : value));
        DeviceInfoModel model(true, false);
        QCOMPARE(valueOf(model, BasicsPath("strings/operator/" + row)), shown);
    }

    void deviceIdentityAndVersions()
    {
        fx->io->versions.overall = QStringLiteral("V2.3");
        fx->io->versions.epc = QStringLiteral("3_0-rc1.17.2");
        fx->io->versions.m4 = QStringLiteral("m4-7");
        // This is local time, so the row shows 18:05 in every time zone only if the model converts
        // the stored seconds back to local time.
        const QDateTime last(QDate(2029, 12, 24), QTime(18, 5));
        S(PATH::settings_lastFunctioncheck)->set(int(last.toSecsSinceEpoch()));
        fx->io->setUptime(0);
        // 26999 s is 7 h 29 min 59 s, one second short of the half hour, hence 7.
        fx->io->uptimeSetting = 7 * 3600 + 1799;
        DeviceInfoModel model(true, false);
        QCOMPARE(valueOf(model, PATH::strings_operator_device_software_version), QStringLiteral("V2.3"));
        QCOMPARE(valueOf(model, PATH::strings_operator_device_version_epc), QStringLiteral("3_0-rc1"));
        QCOMPARE(valueOf(model, PATH::strings_operator_device_version_M4), QStringLiteral("m4-7"));
        QCOMPARE(valueOf(model, PATH::strings_operator_device_last_function_test), QStringLiteral("2029-12-24 18:05"));
        QCOMPARE(valueOf(model, PATH::strings_operator_device_mainboard_serial_number), QStringLiteral("0"));
        // Header and value row share the label "Device ID".
        QCOMPARE(valueOf(model, PATH::strings_operator_device_id, 1), QStringLiteral("0"));
        QCOMPARE(valueOf(model, PATH::strings_operator_device_total_operating_hours), QStringLiteral("7"));
    }

    void epcVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "2_1" << "2_1";
        QTest::newRow("dots, no dash") << "2.1.7" << "2.1.7";
        // The cut is at the first dot after the dash, so "2_1-7.3.1" loses ".3.1". Without a dash,
        // dots stay, as in "2.1.7".
        QTest::newRow("dash and dots") << "2_1-7.3.1" << "2_1-7";
        QTest::newRow("dash, no dot") << "2_1-7" << "2_1-7";
    }
    void epcVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, shown);
        QCOMPARE(DeviceInfoModel::shortEpcVersion(version), shown);
    }
};

QTEST_MAIN(TestInfoTables)
#include "tst_infotables.moc"
