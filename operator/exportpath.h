#pragma once

#include <QString>

// Names of the files the device writes to its SD card for a technician:
// one directory per device (device type and serial number), and in it files
// named after the device and the kind of content. Builds names only; the
// caller creates directories and files.
class ExportPath
{
public:
    ExportPath(const QString& root, const QString& deviceName, const QString& deviceType,
               const QString& serialNumber);

    // The record for this device under `root`: device name "brs", the text of
    // "settings/deviceType" in the current language and "settings/serialDevice"
    // in decimal. GUI thread only (reads the text store).
    static ExportPath forDevice(const QString& root);

    // root + "/" + device type (first word upper case, second capitalised) +
    // " SN" + serial number.
    QString deviceDirectory() const;
    // deviceDirectory() + "/" + DEVICENAME + "_SN" + serial + "_" + kind + "." + extension.
    QString filePath(const QString& kind, const QString& extension) const;

    QString root;
    QString deviceName;
    QString deviceType;
    QString serialNumber;
};
