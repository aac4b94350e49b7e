#pragma once

#include <QIODevice>
#include <cerrno>

// An in-memory service connection: feed() is what the client sent,
// output what the interpreter wrote. pending makes it look like a client
// that stopped reading, failWrites like one that has gone (EPIPE).
class FakeConnection : public QIODevice
{
public:
    FakeConnection() { open(QIODevice::ReadWrite); }

    void feed(const QByteArray& bytes) { input += bytes; }
    // Everything written since the last call.
    QByteArray take()
    {
        const QByteArray out = output;
        output.clear();
        return out;
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return input.size() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return input.contains('\n') || QIODevice::canReadLine(); }
    qint64 bytesToWrite() const override { return pending; }

    QByteArray output;
    qint64 pending = 0;
    bool failWrites = false;
    int writes = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, input.size());
        if (n > 0)
            memcpy(data, input.constData(), size_t(n));
        input.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        ++writes;
        if (failWrites) {
            errno = EPIPE;
            return -1;
        }
        output.append(data, int(size));
        return size;
    }

private:
    QByteArray input;
};
