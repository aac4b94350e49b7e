#pragma once

#include <map>

#include "basics/i18nstring.h"
#include "basics/basicspath.h"
#include "widgets/alternateimage.h"

// The value domain of a setting: which integers it may hold, how a knob step
// moves between them, and the text and images of each value.
class SValue
{
public:
    // Attributes of one value.
    struct VAttr
    {
        BasicsPath path;
        I18nString text;
        AlternateImage imgN;
        AlternateImage imgC;
        AlternateImage imgE;
    };
    using Map = std::map<int, VAttr>;

    virtual ~SValue();
    virtual int getMin() const = 0;
    virtual int getMax() const = 0;
    virtual int stepUp(int v) const = 0;
    virtual int stepDown(int v) const = 0;
    virtual bool check(int v, bool strict) const = 0;
    virtual bool hasValue(const BasicsPath& valuePath) const = 0;
    virtual const VAttr& getAttributes(int v) const = 0;
    virtual const Map& getMap() const = 0;

protected:
    // The record handed out for a value a map does not hold.
    static const VAttr& emptyAttributes();
};

// An enumeration of named values, read from the "value" tags of a setting.
class SValueMap : public SValue
{
public:
    int getMin() const override;
    int getMax() const override;
    int stepUp(int v) const override;
    int stepDown(int v) const override;
    bool check(int v, bool strict) const override;
    bool hasValue(const BasicsPath& valuePath) const override;
    const VAttr& getAttributes(int v) const override;
    const Map& getMap() const override { return map; }

    // Reads the "value" tag at `valuePath` and adds it; a number already
    // present keeps its first record.
    bool addFromTag(const BasicsPath& valuePath, const VAttr& defaults);

private:
    Map map;
};

// A range in steps of a fixed size, or of the size a step function gives for
// the current value.
class SValueStep : public SValue
{
public:
    using StepFunction = int (*)(int);

    SValueStep(int min, int max, int step, const VAttr& attributes);

    int getMin() const override { return min; }
    int getMax() const override { return max; }
    int stepUp(int v) const override;
    int stepDown(int v) const override;
    bool check(int v, bool strict) const override;
    bool hasValue(const BasicsPath&) const override { return false; }
    const VAttr& getAttributes(int) const override { return attributes; }
    const Map& getMap() const override;

    void setMinMaxStep(int min, int max, int step);
    void setStepFunction(StepFunction fn) { stepFunction = fn; }
    int getStep() const { return step; }

private:
    int clamp(int candidate) const;

    int min;
    int max;
    int step;
    VAttr attributes;
    StepFunction stepFunction = nullptr;
};

// Step sizes of the tidal volume and of the patient simulator's resistance
// and compliance.
int vtStepSize(int v);
int patsimStepSize(int v);
