/*
 * Fits a pressure-over-flow curve through four measured pairs and turns it into the stored
 * calibration record of a flow sensor. The constructor calls fit() once for each half of the
 * curve, eval() picks the half by flow, and saveFlowCal() samples the curve, checks each pressure
 * and has the result saved. The valid flag of the record carries the verdict. The two point tables
 * are global and mutable: the calibration page fills them in and later passes their columns to
 * saveFlowCal().
 */
#include "sensorservice/flowcalibration.h"

#include <cmath>

#include "basics/i18nstring.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/sensor.h"

// Here the last column is the pressure requested from the device, so it stays as given and only
// the entered flow is written back.
std::vector<FlowCalPoint> flowOutCalPoints = {
    {0, 10.8f, 150, 0.02f, 0, 3},
    {0, 45, 150, 0.05f, 0, 20},
    {0, 64.3f, 150, 0.1f, 0, 34},
    {0, 121, 150, 0.2f, 0, 86},
};

// Here the last column is only a starting value: each finished step overwrites it with the
// measured mean.
std::vector<FlowCalPoint> flowO2CalPoints = {
    {1.3f, 2, 2.7f, 0.01f, 0, 1},
    {4.2f, 5, 5.8f, 0.01f, 0, 2},
    {7.7f, 9, 10.3f, 0.02f, 0, 3},
    {13, 15, 17, 0.05f, 0, 4},
};

FlowCalibration::FlowCalibration(const Vector& x, const Vector& y)
{
    if (x.size() == 4 && y.size() == 4) {
        // The origin is added as a third point, so zero flow gives zero pressure. Both pieces pass
        // through (x[1], y[1]), which keeps the curve continuous where eval() switches.
        coef_low = fit({0, x[0], x[1]}, {0, y[0], y[1]}, 2);
        coef_high = fit({x[1], x[2], x[3]}, {y[1], y[2], y[3]}, 2);
        threshold = x[1];
    } else {
        // Never read past the given points; the checks below report it.
        coef_low = coef_high = Vector(3, 0.0f);
    }
    ASSERT(coef_low.size() == coef_high.size());
    ASSERT(x.size() == y.size());
    ASSERT(coef_low.size() + 1 == y.size());
}

float FlowCalibration::eval(float x) const
{
    const Vector& c = x < threshold ? coef_low : coef_high;
    return c[0] + x * (c[1] + x * c[2]);
}

QString FlowCalibration::print() const
{
    return QString::asprintf("for x < %f:  %e x^2 + %e x + %e\nelse:  %e x^2 + %e x + %e\n", double(threshold),
                             double(coef_low[2]), double(coef_low[1]), double(coef_low[0]), double(coef_high[2]),
                             double(coef_high[1]), double(coef_high[0]));
}

// Lagrange interpolation: each point adds its y times a basis polynomial, which is the master
// polynomial divided by (X - xj) and scaled to 1 at xj. The x values must differ, or the scaling
// divides by zero.
FlowCalibration::Vector FlowCalibration::fit(const Vector& x, const Vector& y, int degree) const
{
    const int n = degree;
    // Master polynomial (X - x0)...(X - xn) without its leading 1.
    Vector s(size_t(n + 1), 0.0f);
    s[size_t(n)] = -x[0];
    for (int i = 1; i <= n; ++i) {
        // Ascending j matters, as each step needs the old s[j + 1]. For x = {0, 1, 2} the result
        // is s = {0, 2, -3}, that is X^3 - 3X^2 + 2X.
        for (int j = n - i; j <= n - 1; ++j)
            s[size_t(j)] = s[size_t(j)] - x[size_t(i)] * s[size_t(j + 1)];
        s[size_t(n)] = s[size_t(n)] - x[size_t(i)];
    }
    Vector c(size_t(n + 1), 0.0f);
    for (int j = 0; j <= n; ++j) {
        // Horner evaluation of the master polynomial's derivative at xj, which equals the product
        // of the differences to the other points. In the example above, x = 1 gives -1 = (1 - 0)(1
        // - 2).
        float phi = float(n + 1);
        for (int k = n; k >= 1; --k)
            phi = x[size_t(j)] * phi + float(k) * s[size_t(k)];
        const float f = y[size_t(j)] / phi;
        float b = 1;
        // Synthetic division by (X - xj): b runs through the quotient's coefficients from the
        // highest down, so no quotient has to be stored.
        for (int k = n; k >= 0; --k) {
            c[size_t(k)] = c[size_t(k)] + b * f;
            b = s[size_t(k)] + x[size_t(j)] * b;
        }
    }
    // Rounding could leave a tiny constant here; a negative one would make saveFlowCal() reject
    // the point at zero flow.
    if (x[0] == 0 && y[0] == 0)
        c[0] = 0;
    return c;
}

namespace {

QString pressureText(float p)
{
    return QString::asprintf("%2.2f", double(p));
}

QString text(const char* key, const QString& argument = QString())
{
    I18nString s{BasicsPath(key)};
    if (!argument.isNull())
        s.arg(I18nString(argument));
    return s.toQString();
}

} // namespace

bool FlowCalibration::saveFlowCal(const std::vector<float>& pdiff, const std::vector<float>& flow, float pAmb,
                                  float temperature, bool o2Section, QString& message)
{
    const Sensor sensor(o2Section ? 22 : 20);
    FlowCalibrationRecord* stored = sensor.calibrationData();
    ASSERT(stored);
    if (!stored) {
        message = text("strings/flowcalibration/failed_to_save");
        return false;
    }
    // Written in place, rejected or not: after a failed calibration the old
    // table must not stay in force as if nothing had happened. It is stored
    // either way, so it holds finite values only: a value that is not
    // finite is kept as 0 and the record is invalid.
    FlowCalibrationRecord& r = *stored;
    const bool conditionsFinite = std::isfinite(temperature) && std::isfinite(pAmb);
    // The flag starts as high as it can get; everything below only clears it, so a single bad
    // point decides the result.
    r.valid = conditionsFinite ? 1 : 0;
    r.temperature = conditionsFinite ? temperature : 0.0f;
    r.pAmb = conditionsFinite ? pAmb : 0.0f;

    // The model wants flow as x and pressure as y, the reverse of this function's parameter order.
    const FlowCalibration m(flow, pdiff);
    const float fullScale = o2Section ? FlowO2FullScale : FlowOutFullScale;
    QString errors;

    auto reject = [&](const QString& lines) {
        // Limits the operator text, not the verdict. The count is taken before appending, so the
        // text can end beyond the limit.
        if (errors.count(QLatin1Char('\n')) <= 5)
            errors += lines;
        LOG(2, "%s, polynome %s", errors.toUtf8().constData(), m.print().toUtf8().constData());
        r.valid = 0;
    };

    float previous = 0;
    for (int i = 0; i < FlowCalibrationRecord::Points; ++i) {
        // Quadratic spacing puts the entries close together at low flow. With 20 points and 150
        // l/min full scale, entry 1 lies at about 0.42, entry 18 at about 134.6 and entry 19 at
        // 150.
        const float q = float(i) / float(FlowCalibrationRecord::Points - 1);
        const float f = q * q * fullScale;
        r.flow[i] = f;
        const float p = m.eval(f);
        r.pDiff[i] = std::isfinite(p) ? p : 0.0f;
        const QString node = QString::number(i);
        if (o2Section && i <= 1 && p < 0)
            LOG(2, "pdiff < 0: %f", double(p));
        if (p < 0) {
            reject(text("strings/flowcalibration/negative_pdiff_invalid", node) +
                   text("strings/flowcalibration/pdiff_invalid_value", pressureText(p)));
        }
        // Coinciding flows make the model non-finite; such a point is never
        // accepted.
        const bool tooHigh = !std::isfinite(p) ||
                             (o2Section ? (p > FlowO2MaxPDiff && i <= FlowCalibrationRecord::Points - 2)
                                        : p > FlowOutMaxPDiff);
        // The last O2 entry may exceed the pressure limit but must still be finite. A NaN pressure
        // is caught only here, since the other comparisons are false for it.
        if (tooHigh) {
            reject(text("strings/flowcalibration/pdiff_too_high_invalid", node) +
                   text("strings/flowcalibration/pdiff_invalid_value", pressureText(p)));
        }
        // Equal neighbours pass; only a drop is rejected, such as 12.5 followed by 12.4.
        if (i > 0 && previous > p) {
            reject(text("strings/flowcalibration/pdiff_not_monotonic_invalid", node) +
                   text("strings/flowcalibration/pdiff_invalid_value1_compare", pressureText(previous)) +
                   text("strings/flowcalibration/pdiff_invalid_value2_compare", pressureText(p)));
        }
        previous = p;
    }

    IoManager* io = IoManager::instance();
    if (!io->saveCalibration()) {
        message = errors + text("strings/flowcalibration/failed_to_save");
        LOG(2, "failed to save calibration, polynome %s", m.print().toUtf8().constData());
        // Kept in memory, but not in force.
        r.valid = 0;
    } else {
        message = errors + text(r.valid ? "strings/flowcalibration/save_valid_flow_calibration"
                                        : "strings/flowcalibration/save_invalid_flow_calibration");
    }
    io->reportStatusMessage(LogEntry_Event(LogEntry_Event::CALIBRATION, sensor.name()));
    if (r.valid)
        LOG(2, "calibration succeeded, polynome %s", m.print().toUtf8().constData());
    return r.valid != 0;
}
