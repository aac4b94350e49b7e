#pragma once

#include <QString>

// The device software's version: the settings file's "version" attribute and
// the layer's software version.
inline constexpr char SOFTWARE_VERSION[] = "2_1";

// The result of a version-table lookup.
struct OverallVersion
{
    bool approved = false;
    QString name = QStringLiteral("-");

    // Looks the running combination up in "/version" of the data directory.
    // `lenient` (the simulated layer's form) counts the defaults as approved,
    // falls back to the embedded table ":version" and matches the first part
    // of the software version alone.
    static OverallVersion get(bool lenient, const QString& version, const QString& m4Version);

    // "2_1" -> "2.1", "2_0_15-14-g6f714d5ec" -> "2.0.15M".
    static QString nameFromVersion(const QString& version);
};
