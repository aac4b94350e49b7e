#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>

class BTIODevice;
class BTStack;
class QSocketNotifier;

// The local Bluetooth radio as the rest of the system sees it. The
// input/output layer owns the one adapter (IoManager::getBTAdapter).
class BTAdapter : public QObject
{
    Q_OBJECT
public:
    using ScanResult = QPair<QString, QString>;     // name, address
    using ServiceEntry = QPair<int, QString>;       // RFCOMM channel, service class

    explicit BTAdapter(QObject* parent = nullptr);
    ~BTAdapter() override;

    QString localAddress() const { return localAddr; }
    void setLocalAddress(const QString& address) { localAddr = address; }
    QString name() const { return nameText; }

signals:
    // An incoming link from remoteMac waits to be claimed with
    // requestConnection(remoteMac, ...).
    void ring(QString remoteMac);
    void ready();
    void scanDone();
    // A connection request has finished, successfully or not.
    void operationDone();

public slots:
    virtual bool start() = 0;
    virtual bool isIdle() = 0;
    virtual void stop();
    // serviceID: the service class as UUID text; pin: the four-digit
    // pairing code peers must know; mode 1 asks for authenticated peers.
    virtual bool startServer(QString serviceID, QString pin, int mode);
    virtual void stopServer();
    virtual QList<ServiceEntry> getServices(const QString& address);
    // The link to address: an announced incoming one, or a new outgoing
    // request. Null when refused.
    virtual BTIODevice* requestConnection(const QString& address, QString reserved, QString serviceID,
                                          int channel) = 0;
    virtual bool reserved1(int argument) = 0;
    virtual void setName(const QString& name);
    virtual void setFlag(bool flag);
    virtual bool startScan();
    virtual qint64 bytesToWrite();
    virtual QList<ScanResult> scanResults();
    virtual int signalStrength();
    virtual bool reserved2(int argument);
    virtual void setDiscoverable(bool discoverable);
    // Sends bytes of a buffered link; the number sent, or -1.
    virtual qint64 write(const char* data, qint64 length, BTIODevice* device);
    // A link of this adapter was closed.
    virtual void closeConnection(BTIODevice* device);

protected:
    QList<ScanResult> lastScan;
    bool flag = false;

private:
    QString localAddr;
    QString nameText;
};

// The adapter over a socket-style Bluetooth stack (BTStack): an RFCOMM
// server registered under a service class, incoming links announced with
// ring(), outgoing links connected on Qt's global thread pool.
class BTAdapter_Windows : public BTAdapter
{
    Q_OBJECT
public:
    // Without a stack the adapter runs over its own simulated one.
    explicit BTAdapter_Windows(QObject* parent = nullptr, std::shared_ptr<BTStack> stack = {});
    ~BTAdapter_Windows() override;

    BTStack& stack() const { return *btStack; }

    bool start() override;
    bool isIdle() override;
    void stop() override;
    bool startServer(QString serviceID, QString pin, int mode) override;
    void stopServer() override;
    QList<ServiceEntry> getServices(const QString& address) override;
    BTIODevice* requestConnection(const QString& address, QString reserved, QString serviceID,
                                  int channel) override;
    bool reserved1(int argument) override;
    bool startScan() override;

    // The service list of a remote device as getServices answers it;
    // touches nothing but its arguments, so the worker thread may call it.
    static QList<ServiceEntry> servicesOf(BTStack& stack, const QString& address);
    // The worker's part of a connection request: a connected socket, or -1.
    static int doConnect(std::shared_ptr<BTStack> stack, QString address, QString serviceID, int channel);

    // Registration texts.
    static const char* const instanceName;
    static const char* const comment;

private slots:
    void listenReady(int fd);
    void finished();
    void evaluateWatcher();

private:
    std::shared_ptr<BTStack> btStack;
    int operation = 0; // 0 none, 2 connection request
    // Links delete themselves when closed, so these are guarded.
    QPointer<BTIODevice> pendingDevice;
    QPointer<BTIODevice> acceptedDevice;
    QSocketNotifier* serverNotifier = nullptr;
    QFutureWatcher<int> watcher;
};
