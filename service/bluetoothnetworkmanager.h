#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Interface of a network-link manager. Nothing in this program creates one
// or emits its signals; an input/output layer with such a link may.
class NetworkManager : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString name;
        QString address;
        QString security;
        QStringList flags;
    };

    explicit NetworkManager(QObject* parent = nullptr);
    ~NetworkManager() override;

    QList<Entry>& entries() { return found; }

signals:
    void scanDone();
    void signalStrength(int strength);
    void connected();
    void disconnected();

public slots:
    // The key is handed on, never kept.
    virtual void connectTo(const QString& name, const QString& key);
    virtual void disconnectFrom(const QString& name);
    virtual void startScan(const QString& interfaceName);
    virtual bool isAvailable();

protected:
    QString interfaceName;
    QString currentName;
    QString currentAddress;
    QList<Entry> found;
};
