#pragma once

#include <QString>
#include <vector>

// One calibration point of a flow sensor: the flow range and step the
// operator may enter, the proposed flow, the entered flow and the
// differential pressure (set point for flow out, measured mean for O2).
struct FlowCalPoint
{
    float flowMin;
    float flowPreset;
    float flowMax;
    float flowStep;
    float flowMeasured;
    float pDiff;
};
// The service commands know a point as a node.
using FlowCalibrationNode = FlowCalPoint;

// The point tables of the two flow sensors, in ascending flow order. The
// calibration page writes the entered values into them; they keep the last
// calibration's values until the program ends.
extern std::vector<FlowCalPoint> flowOutCalPoints;
extern std::vector<FlowCalPoint> flowO2CalPoints;

// Piecewise quadratic model of differential pressure (Pa) over flow (l/min)
// through four measured points: the low piece runs through the origin and
// the first two points, the high piece through the last three.
class FlowCalibration
{
public:
    using Vector = std::vector<float>;

    // Full-scale flow of the 20-point record (l/min).
    static constexpr float FlowOutFullScale = 150.0f;
    static constexpr float FlowO2FullScale = 18.8f;
    // Highest accepted record pressure (Pa); O2 not for the last point.
    static constexpr float FlowOutMaxPDiff = 133.0f;
    static constexpr float FlowO2MaxPDiff = 500.0f;

    // x: four flows, y: the pressures measured at them, ascending.
    FlowCalibration(const Vector& x, const Vector& y);

    float eval(float x) const;
    QString print() const;
    // Coefficients (constant first) of the polynomial of `degree` through
    // the first degree + 1 points.
    Vector fit(const Vector& x, const Vector& y, int degree) const;

    const Vector& low() const { return coef_low; }
    const Vector& high() const { return coef_high; }
    float getThreshold() const { return threshold; }

    // Computes the 20-point record of the chosen sensor from four points,
    // checks it and persists it. The record is always replaced, with finite
    // values only; a rejected point or a failed save leaves it flagged
    // invalid. `message` is replaced by the operator text. True when a valid
    // record was stored and saved.
    static bool saveFlowCal(const std::vector<float>& pdiff, const std::vector<float>& flow, float pAmb,
                            float temperature, bool o2Section, QString& message);

private:
    Vector coef_low;
    Vector coef_high;
    float threshold = 0;
};
