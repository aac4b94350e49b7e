/*
 * Fills a two-column table with labels and functions that produce the value text on request. A new
 * slow-sensor record leaves the rows alone and only announces the value column as changed. A
 * change of the gas override rebuilds the rows through fillData(), because the gas text is part of
 * a header label. Focus and image changes pick the back row's picture and use the same
 * announcement to get a repaint.
 */
#include "sensorservice/moduletestinfomodel.h"

#include <QDateTime>
#include <cmath>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "sensorservice/pressureutils.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

bool isSimulation()
{
    const IoManager* io = IoManager::instance();
    return io && io->isSimulation;
}

I18nString label(const char* name)
{
    return I18nString(BasicsPath("strings/service_module_test") + BasicsPath(name));
}

// Takes the wording from the value domain of the setting, so the table shows the same text the
// setting defines for its current value.
QString valueText(const Setting* s)
{
    I18nString text = s->getValueDomain().getAttributes(s->get()).text;
    text.update();
    return text.toQString();
}

} // namespace

ModuleTestInfoModel::ModuleTestInfoModel() : TableModel(nullptr)
{
    const Resource* r = Resource::instance();
    headerPixmap = r->menuTitleImage.getPix();
    rowPixmap = r->menuButtonImage.getPix();
    backFocusPixmap = r->operatorMenuButtonBackFocusImage.getPix();
    backPlainPixmap = r->moduleTestLeftButtonBackImage.getPix();
    // Matches the initial tableFocused = true; the two must start out in agreement.
    backPixmap = backFocusPixmap;
    backRow = true;
    labelShare = 0.4f;

    IoManager* io = IoManager::instance();
    ASSERT(io);
    // The slot takes no argument: the record itself is dropped here, and the cells fetch their
    // values through Sensor when they are read.
    if (io)
        ASSERT(connect(io, SIGNAL(event_SlowSensors(const Icc::SlowSensors&)), this, SLOT(dataChanged())));
    ASSERT(connect(setting(PATH::settings_gasTypeOverride), SIGNAL(changed(const BasicSetting&, int)), this,
                   SLOT(fillData())));
    fillData();
}

ModuleTestInfoModel::~ModuleTestInfoModel() = default;

void ModuleTestInfoModel::setImages(const QPixmap& header, const QPixmap& row, const QPixmap& lastRowFocused)
{
    headerPixmap = header;
    rowPixmap = row;
    backFocusPixmap = lastRowFocused;
    // Chosen again from the current focus state, otherwise the back row would keep a picture from
    // the previous set until the focus next changes.
    backPixmap = tableFocused ? backFocusPixmap : backPlainPixmap;
    dataChanged();
}

void ModuleTestInfoModel::setTableFocused(bool focused)
{
    tableFocused = focused;
    backPixmap = focused ? backFocusPixmap : backPlainPixmap;
    dataChanged();
}

// This slot hides the base class signal of the same name, which is why the signal is emitted with
// its class name. Without rows the last index would be row -1, so an empty table announces
// nothing.
void ModuleTestInfoModel::dataChanged()
{
    if (rows.empty())
        return;
    emit QAbstractItemModel::dataChanged(index(0, 1), index(int(rows.size()) - 1, 1));
}

QString ModuleTestInfoModel::sensorCell(Sensor s)
{
    const float v = s.getSlow();
    QString text = QString::number(double(v), 'f', 2);
    const float raw = PressureUtils::rawValue(v, s);
    // The raw value is shown only when it differs from the corrected one: a reading of 12.50 with
    // a stored offset of 0.30 becomes "12.50(12.80)" plus the unit. NaN never equals itself, so a
    // broken reading shows both.
    if (raw != v || std::isnan(v) || std::isnan(raw))
        text += QStringLiteral("(%1)").arg(double(raw), 0, 'f', 2);
    text += QLatin1Char(' ') + QString::fromUtf8(s.unit());
    if (!s.hasCalibration() && !isSimulation())
        text += QStringLiteral(" (NOT cal.)");
    return text;
}

QString ModuleTestInfoModel::gasText()
{
    QString text = valueText(setting(PATH::settings_gasType));
    const Setting* override = setting(PATH::settings_gasTypeOverride);
    // The override wins unless it stands at its default entry, recognised by path and not by
    // number.
    if (override->getValueDomain().getAttributes(override->get()).path !=
        BasicsPath("settings/gasTypeOverride/default"))
        text = valueText(override);
    // Avoids a doubled sign: "100" and "100 %" both end up as "100 %" before the gas name is
    // added.
    if (!text.endsWith(QLatin1Char('%')))
        text += QStringLiteral(" %");
    return text + QStringLiteral(" O\u2082");
}

void ModuleTestInfoModel::fillData()
{
    // Only the id is captured and the Sensor is made on each call, so a cell reads current data
    // and not the state at filling time.
    auto cell = [](int id) { return [id]() { return sensorCell(Sensor(id)); }; };
    auto calibration = [](int id) {
        return [id]() {
            return I18nString(Sensor(id).hasCalibration() ? PATH::strings_service_module_test_calibrated
                                                          : PATH::strings_service_module_test_not_calibrated)
                .toQString();
        };
    };

    // This also runs as a slot, so the old rows must go first or each change of the override would
    // add the table again.
    rows.clear();
    addHeader(label("pressure"));
    addRow(label("p_aw"), cell(14));
    addRow(label("p_amb"), cell(15));
    addRow(label("p_diff_O2"), cell(19));
    addRow(label("p_diff_out"), cell(18));
    addRow(label("p_blower"), cell(17));
    I18nString flowHeader = label("flow");
    // The gas text is fixed into the label at this moment; only another fillData() call refreshes
    // it.
    flowHeader.arg(I18nString(gasText()));
    addHeader(flowHeader);
    addRow(label("flow_out_STP"), cell(20));
    addRow(label("flow_O2_STP"), cell(22));
    addHeader(label("temperature"));
    addRow(label("t_air_in"), cell(26));
    addRow(label("t_blower"), cell(27));
    addRow(label("t_flowOut"), cell(25));
    addRow(label("t_device"), cell(28));
    addHeader(label("blower"));
    // Decided when the rows are built, not when the cell is read; a simulation shows the constant
    // " 10000.00 1/min".
    if (isSimulation())
        addRow(label("n_blower"), []() { return QStringLiteral(" %1 1/min").arg(10000.0, 0, 'f', 2); });
    else
        addRow(label("n_blower"), cell(16));
    addRow(label("u_blower"), cell(29));
    addRow(label("i_blower"), cell(30));
    addHeader(label("miscellaneous"));
    // The calibration state is asked of sensors 9 and 10, while the flow values above come from 20
    // and 22.
    addRow(label("flow_out"), calibration(9));
    addRow(label("flow_O2"), calibration(10));
    addRow(label("capacitorState"), [this]() { return capacitorStatus(); });
    addBackRow();
    // The flow header's label changed too, not only the value column.
    emit QAbstractItemModel::dataChanged(index(0, 0), index(int(rows.size()) - 1, 1));
}

QString ModuleTestInfoModel::capacitorStatus()
{
    // The setting holds 0 for no entry, otherwise a time in seconds since 1970 that is shown as a
    // local date; 86400 is 1970-01-02 in UTC.
    const int t = setting(PATH::settings_capacitorState)->get();
    if (t == 0)
        return QStringLiteral("OK");
    return QStringLiteral("see ") + QDateTime::fromTime_t(uint(t)).toString(QStringLiteral("yyyy-MM-dd"));
}
