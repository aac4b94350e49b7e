/*
 * Supplies the pairing code and the peer key, each looked up in the service configuration file
 * first and then in defaults compiled in as a resource. Both go through value(), which takes the
 * validator for its key, so one malformed entry falls back to its own default without affecting
 * the other.
 */
#include "service/bluetoothconfig.h"

#include <QFileInfo>
#include <QSettings>

#include "basics/log.h"
#include "service/serviceconfig.h"

// Stays outside the namespaces because Q_INIT_RESOURCE declares a function that has to be found in
// the global namespace.
static void initBluetoothResources()
{
    // Compiled into a static library; without this call the linker may
    // leave the defaults out.
    Q_INIT_RESOURCE(bluetooth);
}

namespace BluetoothConfig {

namespace {

const char* const pairingKey = "bluetoothPairingCode";
const char* const peerKeyKey = "bluetoothPeerKey";

// The configured text of `key` when `valid` accepts it, else the default.
QString value(const char* key, bool (*valid)(const QString&))
{
    const QString file = ServiceConfig::configFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QSettings local(file, QSettings::IniFormat);
        if (local.status() != QSettings::NoError) {
            LOG(3, "cannot read '%s', the default %s applies", qPrintable(file), key);
        } else if (local.contains(QLatin1String(key))) {
            const QString configured = local.value(QLatin1String(key)).toString();
            if (valid(configured))
                return configured;
            LOG(3, "%s in '%s' is malformed, the default applies", key, qPrintable(file));
        }
    }
    initBluetoothResources();
    QSettings defaults(QStringLiteral(":/bluetooth/bluetooth-defaults.conf"), QSettings::IniFormat);
    const QString fallback = defaults.value(QLatin1String(key)).toString();
    ASSERT(valid(fallback));
    return fallback;
}

bool validKey(const QString& text)
{
    return !parsePeerKey(text).isEmpty();
}

} // namespace

bool isValidPairingCode(const QString& code)
{
    if (code.size() != 4)
        return false;
    // Compares with ASCII digits because QChar::isDigit() would also accept the decimal digits of
    // other scripts.
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QByteArray parsePeerKey(const QString& text)
{
    if (text.size() != 2 * PeerKeySize)
        return QByteArray();
    // QByteArray::fromHex() skips characters that are not hexadecimal, so without this test a bad
    // digit would give a shorter key instead of an error. The 64 accepted digits become 32 bytes.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return QByteArray();
    }
    return QByteArray::fromHex(text.toLatin1());
}

QString pairingCode()
{
    return value(pairingKey, isValidPairingCode);
}

QByteArray peerKey()
{
    return parsePeerKey(value(peerKeyKey, validKey));
}

} // namespace BluetoothConfig
