/*
 * Builds the directory and file names of a device's exported files from a root, a name, a type and
 * a serial number, without touching the disk.
 */
#include "operator/exportpath.h"

#include <QStringList>

#include "basics/paths.h"
#include "settings/settingmanager.h"

ExportPath::ExportPath(const QString& root, const QString& deviceName, const QString& deviceType,
                       const QString& serialNumber)
    : root(root), deviceName(deviceName), deviceType(deviceType), serialNumber(serialNumber)
{
}

ExportPath ExportPath::forDevice(const QString& root)
{
    const Setting* serial = global::settingManager->getSetting(PATH::settings_serialDevice, true);
    const Setting* type = global::settingManager->getSetting(PATH::settings_deviceType, true);
    type->getText().update();
    return ExportPath(root, QStringLiteral("brs"), type->getText().toQString(), QString::number(serial->get()));
}

QString ExportPath::deviceDirectory() const
{
    // split() returns at least one entry even for an empty type, so words[0] exists. "abc DEF ghi"
    // becomes "ABC Def ghi": words after the second stay as they are.
    QStringList words = deviceType.split(QLatin1Char(' '));
    words[0] = words[0].toUpper();
    // Two spaces in a row give an empty second word, which has no first letter to change.
    if (words.size() > 1 && !words[1].isEmpty()) {
        QString second = words[1].toLower();
        second[0] = second[0].toUpper();
        words[1] = second;
    }
    return root + QLatin1Char('/') + words.join(QLatin1Char(' ')) + QStringLiteral(" SN") + serialNumber;
}

QString ExportPath::filePath(const QString& kind, const QString& extension) const
{
    return deviceDirectory() + QLatin1Char('/') + deviceName.toUpper() + QStringLiteral("_SN") + serialNumber +
           QLatin1Char('_') + kind + QLatin1Char('.') + extension;
}
