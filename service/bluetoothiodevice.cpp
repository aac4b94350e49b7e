/*
 * Implements Bluetooth links that close and delete themselves, in a plain socket form and in a
 * buffered form fed through the adapter. In the buffered form pushData() stores arriving bytes in
 * a Fifo and emits readyRead(), readData() drains that queue, and writeData() hands outgoing bytes
 * to the adapter. A loss of the connection reaches peerGone() through disconnected(), which queues
 * the same close() that holders call themselves.
 */
#include "service/bluetoothiodevice.h"

#include <cstdlib>
#include <cstring>

#include "basics/log.h"
#include "service/bluetoothadapter.h"

// ---- BTIODevice ----------------------------------------------------------

BTIODevice::BTIODevice(BTAdapter* adapter, const QString& address) : adapter(adapter), address(address)
{
    // Open before there is a socket: holders may connect and write at once.
    CHECK_CALL(!QIODevice::open(QIODevice::ReadWrite));
    // Connected before any holder can be, so peerGone() runs first and has set its flag by the
    // time other slots see disconnected().
    ASSERT(connect(this, SIGNAL(disconnected()), this, SLOT(peerGone())));
}

BTIODevice::~BTIODevice()
{
    close();
}

void BTIODevice::open(int socketFd)
{
    CHECK_CALL(!setSocketDescriptor(socketFd)); // connected, read and write
    emit connected();
}

int BTIODevice::signalStrength()
{
    return -1;
}

void BTIODevice::close()
{
    // The closing flag stops a second pass when a slot reacting to disconnected() calls close()
    // again.
    if (!isOpen() || closing)
        return;
    closing = true;
    // What the holder wrote last should still reach the peer.
    if (state() == QAbstractSocket::ConnectedState)
        flush();
    QAbstractSocket::close();
    if (adapter)
        adapter->closeConnection(this);
    // The socket announces disconnected() itself when it was connected.
    if (!disconnectAnnounced) {
        disconnectAnnounced = true;
        emit disconnected();
    }
    disconnect();
    // Deletion is deferred because close() may be running inside a slot called by one of this
    // object's own signals.
    deleteLater();
}

void BTIODevice::peerGone()
{
    disconnectAnnounced = true;
    // The peer ended the link: close it on the next turn, once the holders
    // have seen disconnected().
    if (!closing)
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

// ---- Fifo ----------------------------------------------------------------

Fifo::Fifo(int size) : size(qMax(0, size))
{
    // At least one byte is requested, since malloc(0) may return null and would trip the
    // assertion.
    buffer = static_cast<char*>(std::malloc(size_t(qMax(1, this->size))));
    ASSERT(buffer);
}

Fifo::~Fifo()
{
    std::free(buffer);
}

bool Fifo::write(const char* data, int length)
{
    if (length <= 0)
        return true;
    if (length <= size - fill) {
        std::memcpy(buffer + fill, data, size_t(length));
        fill += length;
        return true;
    }
    // The newest bytes win. With size 10, fill 8 and 5 new bytes, 3 old ones are dropped and the
    // queue ends full; with 12 new bytes it is emptied and takes the last 10.
    drop(length + fill - size);
    const int kept = qMin(size, length);
    std::memcpy(buffer + fill, data + (length - kept), size_t(kept));
    fill += kept;
    return false;
}

int Fifo::writeAvailable(const char* data, int length)
{
    // Unlike write(), this keeps what is stored and cuts the new data; the caller must look after
    // the rest.
    const int n = qMin(length, size - fill);
    if (n <= 0)
        return 0;
    std::memcpy(buffer + fill, data, size_t(n));
    fill += n;
    return n;
}

qint64 Fifo::readFrom(QIODevice* device, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, size - fill);
    if (n <= 0)
        return 0;
    const qint64 got = device->read(buffer + fill, n);
    if (got > 0)
        fill += int(got);
    return got;
}

void Fifo::drop(int count)
{
    if (count <= 0)
        return;
    if (count < fill) {
        // Stored bytes always begin at buffer[0], so the remainder moves down; the ranges can
        // overlap, hence memmove.
        std::memmove(buffer, buffer + count, size_t(fill - count));
        fill -= count;
    } else {
        fill = 0;
    }
}

bool Fifo::read(char* data, int maxSize)
{
    if (fill == 0)
        return false;
    const int n = qMax(0, qMin(maxSize, fill));
    std::memcpy(data, buffer, size_t(n));
    // Worked out before drop() changes fill. With 5 bytes stored, a request for 8 delivers 5 and
    // returns false.
    const bool full = maxSize <= fill;
    drop(n);
    return full;
}

// ---- BufferedBTIODevice --------------------------------------------------

BufferedBTIODevice::BufferedBTIODevice(BTAdapter* adapter, const QString& address)
    : BTIODevice(adapter, address), fifo(QueueSize)
{
    CHECK_CALL(!QIODevice::open (QIODevice::ReadWrite ));
}

BufferedBTIODevice::~BufferedBTIODevice() = default;

bool BufferedBTIODevice::pushData(const char* data, int length)
{
    const bool kept = fifo.write(data, length);
    if (!kept)
        LOG(3, "link %s: receive queue full, oldest bytes dropped", qPrintable(address));
    emit readyRead();
    return kept;
}

void BufferedBTIODevice::notifyConnected()
{
    emit connected();
}

qint64 BufferedBTIODevice::bytesToWrite() const
{
    return adapter ? adapter->bytesToWrite() : 0;
}

bool BufferedBTIODevice::canReadLine() const
{
    if (QIODevice::canReadLine())
        return true;
    // A carriage return alone also counts as a line end here.
    for (int i = 0; i < fifo.count(); ++i)
        if (fifo.data()[i] == '\n' || fifo.data()[i] == '\r')
            return true;
    return false;
}

qint64 BufferedBTIODevice::bytesAvailable() const
{
    // Bytes that QIODevice has already pulled into its own buffer have left the queue, so both
    // counts are needed.
    return fifo.count() + QIODevice::bytesAvailable();
}

int BufferedBTIODevice::signalStrength()
{
    return adapter ? adapter->signalStrength() : -1;
}

qint64 BufferedBTIODevice::readData(char* data, qint64 maxSize)
{
    if (!isOpen())
        return -1;
    // An empty queue gives 0, meaning nothing yet, while -1 is kept for a closed device.
    const int n = int(qMin<qint64>(maxSize, fifo.count()));
    fifo.read(data, n);
    return n;
}

qint64 BufferedBTIODevice::writeData(const char* data, qint64 size)
{
    if (!adapter)
        return -1;
    const qint64 sent = adapter->write(data, size, this);
    if (sent > 0)
        emit bytesWritten(sent);
    return sent;
}
