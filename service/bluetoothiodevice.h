#pragma once

#include <QPointer>
#include <QString>
#include <QTcpSocket>

class BTAdapter;

// A Bluetooth link as a socket: takes over a connected RFCOMM socket handle
// of its adapter. It is open from construction; close() ends it for good:
// disconnected() is announced once, every connection of its signals is
// cut and the object deletes itself on the next event-loop turn, so holders
// drop their pointer on disconnected(). A link the peer ends closes itself
// the same way.
class BTIODevice : public QTcpSocket
{
    Q_OBJECT
public:
    BTIODevice(BTAdapter* adapter, const QString& address);
    ~BTIODevice() override;

    // Takes over a connected socket handle; announces connected() either way.
    void open(int socketFd);
    QString remoteAddress() const { return address; }
    virtual int signalStrength();

public slots:
    void close() override;

protected:
    // Not owned; the adapter may go first.
    QPointer<BTAdapter> adapter;
    const QString address;

private slots:
    void peerGone();

private:
    bool disconnectAnnounced = false;
    bool closing = false;
};

// A fixed-size byte queue that drops its oldest bytes when it overflows.
// The held bytes always start at the front of one allocation.
class Fifo
{
public:
    explicit Fifo(int size);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    // Appends all bytes; when they do not fit the oldest held bytes go
    // first (a block longer than the queue leaves its own last `size`
    // bytes). True when nothing was dropped.
    bool write(const char* data, int length);
    // Appends only what fits; the number taken.
    int writeAvailable(const char* data, int length);
    // Reads at most maxSize bytes of device into the free room; the read's
    // result (0 without room).
    qint64 readFrom(QIODevice* device, qint64 maxSize);
    void drop(int count);
    // Moves up to maxSize of the oldest bytes to data; true when maxSize
    // bytes were there.
    bool read(char* data, int maxSize);

    int capacity() const { return size; }
    int count() const { return fill; }
    const char* data() const { return buffer; }

private:
    const int size;
    char* buffer = nullptr;
    int fill = 0;
};

// A link for adapters that move the bytes themselves: received bytes are
// pushed into a 1024-byte queue, written ones go to the adapter.
class BufferedBTIODevice : public BTIODevice
{
    Q_OBJECT
public:
    enum : int { QueueSize = 1024 };

    BufferedBTIODevice(BTAdapter* adapter, const QString& address);
    ~BufferedBTIODevice() override;

    // Received bytes; false when older ones had to be dropped.
    bool pushData(const char* data, int length);
    void notifyConnected();

    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    qint64 bytesAvailable() const override;
    int signalStrength() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    Fifo fifo;
};
