#pragma once

#include <QDomElement>
#include <QObject>
#include <QString>
#include <atomic>
#include <climits>

#include "basics/basics.h"
#include "basics/basicspath.h"

// One named, bounded integer of the device, defined by a "setting" tag of the
// basics tree. The stored value is atomic: the SD-card copy thread reads
// values while the GUI thread may change them.
class BasicSetting : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        int value = 0;
    };

    BasicSetting(const BasicsPath& gid, bool initialise);
    ~BasicSetting() override;

    BasicSetting(const BasicSetting&) = delete;
    BasicSetting& operator=(const BasicSetting&) = delete;

    // Reads the definition at `gid`; false when it is missing, malformed or
    // inconsistent.
    bool init();
    bool isConsistent() const;
    // Logs the value error and calls the fatal hook.
    void valueError(int v) const;
    int nearestValid(int v, bool strict) const;
    // Reads one decimal attribute of a settings-file element into `v`; with
    // `adjust` an out-of-domain number is moved to the nearest valid value.
    bool parseXml(const QDomElement& e, const QString& attribute, int& v, bool adjust) const;
    void setMinMax(int min, int max);
    bool setSilently(const State& state);

    virtual bool set(int v);
    virtual int get() const;
    virtual int getDefault() const;
    virtual int stepUp(int v) const;
    virtual int stepDown(int v) const;
    virtual bool check(int v, bool strict) const;
    virtual void getData(QDomElement& e) const;
    virtual bool setData(const QDomElement& e);
    virtual bool parseAttribute(const NameValue& nv);
    virtual bool parseTag(const NameValue& nv);

    const BasicsPath& getGid() const { return gid; }
    int getMin() const { return minValue; }
    int getMax() const { return maxValue; }
    bool isPersistent() const { return persistent; }
    bool isLocal() const { return local; }
    // Access codes (the "pin" settings, master codes included): their values
    // never appear in a log line. An exported configuration carries them like
    // any other setting, so that a configured device can be copied.
    bool isSecret() const { return secret; }
    static bool isSecretGid(const BasicsPath& gid);

    // A definition number in C notation ("0x10", "010", "-5"), 32 bits.
    static bool parseCInt(const QString& text, int& v);

signals:
    void changed(const BasicSetting& setting, int oldValue);

protected:
    // Stores without check or signal; for the subclass's own bookkeeping.
    void storeValue(int v) { value.store(v, std::memory_order_relaxed); }
    int storedValue() const { return value.load(std::memory_order_relaxed); }

    BasicsPath gid;
    std::atomic<int> value{0};
    int minValue = 0;
    int maxValue = INT_MAX;
    int defaultValue = 0;
    bool persistent = false;
    bool local = false;
    bool secret = false;
};
