#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "service/bluetoothprotocol.h"

class BTAdapter;
class BTIODevice;

// The device side of the binary request and response protocol on a
// Bluetooth link. It opens the RFCOMM server of the protocol's service class
// (peers must pair with the configured code), takes one peer at a time and
// answers version, clock and setting requests once the peer has answered a
// challenge with the digest over the shared key; a peer that does not do so
// within the deadline loses its link. Every request is acknowledged with a
// status first.
class DataSender : public QObject
{
    Q_OBJECT
public:
    enum : int { PayloadSize = 3836, CheckDeadlineMs = 30000 };
    // Longer request payloads are refused and skipped.
    enum : quint32 { MaxRequestPayload = 32767 };
    static const char* const serviceClass;

    // Fetches the adapter of the input/output layer; inert without one.
    DataSender();
    ~DataSender() override;

    // Tests a complete request and sends its acknowledgement; true when the
    // request may be answered.
    bool sendAcknowledge(const ExtProt::ProtocolHeader& request, const QByteArray& requestPayload);
    // Builds and sends the response; true when the whole frame was written.
    bool sendResponse(const ExtProt::ProtocolHeader& request, const QByteArray& requestPayload);

    bool isVerified() const { return challenge == 0; }
    BTIODevice* link() const;
    // The peer-check deadline (tests shorten it).
    void setCheckDeadline(int msecs) { connectTimer.setInterval(msecs); }
    bool isDeadlineRunning() const { return connectTimer.isActive(); }

signals:
    void btDisconnected();
    void btConnected();

private slots:
    void on_processRequest();
    void bt_onoff_event();
    void ring(QString remoteMac);
    // Sends the first payloadLength bytes of the payload buffer.
    void sendResponse(size_t payloadLength);
    void disconnected();

private:
    // The acknowledgement frame of `request`; the bytes written.
    qint64 acknowledge(const ExtProt::ProtocolHeader& request, quint16 result);
    qint64 writeFrame(ExtProt::ProtocolHeader header, const QByteArray& body);
    QByteArray settingValue(const QByteArray& requestPayload) const;
    quint32 newChallenge() const;

    QPointer<BTAdapter> btAdapter;
    QPointer<BTIODevice> btIODevice;
    // 0: the peer passed the check; else the pending challenge.
    quint32 challenge = 1;
    char payload[PayloadSize] = {};
    quint32 status = 0;
    quint32 command = 0;
    quint8 counter = 0;
    QTimer connectTimer;
    QByteArray received;
    // Bytes of a refused over-long request still to be skipped.
    qint64 skipping = 0;
    QString pairingCode;
    QByteArray peerKey;
};
