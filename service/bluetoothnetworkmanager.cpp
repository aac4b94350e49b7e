/*
 * Supplies neutral defaults for the interface: connecting, disconnecting and scanning do nothing
 * and emit no signal, while availability is reported as true.
 */
#include "service/bluetoothnetworkmanager.h"

NetworkManager::NetworkManager(QObject* parent) : QObject(parent) {}

NetworkManager::~NetworkManager() = default;

void NetworkManager::connectTo(const QString&, const QString&) {}

void NetworkManager::disconnectFrom(const QString&) {}

void NetworkManager::startScan(const QString&) {}

bool NetworkManager::isAvailable()
{
    return true;
}
