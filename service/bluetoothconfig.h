#pragma once

#include <QByteArray>
#include <QString>

// Secrets of the Bluetooth data link: the pairing code and the key of the
// peer check. The keys "bluetoothPairingCode" and "bluetoothPeerKey" of the
// service configuration file (ServiceConfig::configFile) override the
// shipped defaults. Their values are never logged.
namespace BluetoothConfig {

enum : int { PeerKeySize = 32 };

bool isValidPairingCode(const QString& code); // four decimal digits
// 64 hexadecimal digits; the key bytes, or empty when malformed.
QByteArray parsePeerKey(const QString& text);

QString pairingCode();
QByteArray peerKey();

} // namespace BluetoothConfig
