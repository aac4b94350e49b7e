#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class Field;

// The kinds of SD-card transfer, as the operator menu numbers them.
enum CopyMode { LogExport = 0, ConfExport = 1, ConfImport = 2 };

// The worker of one transfer: checks the card, mounts it, copies and
// unmounts it, and writes the transfer's events. Copies are made in-process
// (no shell), and every path on the card stays inside the card.
class FIECopyThread : public QThread
{
    Q_OBJECT
public:
    explicit FIECopyThread(CopyMode mode);
    ~FIECopyThread() override;

    // Joins `first` and `second` (a missing one is skipped) into `target`,
    // behind `header` when it is not empty; then lines starting with "#" are
    // left out of the sources. True when both are missing (nothing to do) or
    // the target was written. The target's directory is created one level
    // deep when missing.
    bool copyFile(QString target, QString first, QString second, const QString& header) const;

    // Filled by FileImExport on the GUI thread before the thread starts.
    QString cardPath;
    QString dataDirectory;
    QString deviceType;
    QString serialNumber;
    QString softwareVersion;

    // Written by the worker only; read after finished().
    bool success = true;
    const CopyMode mode;

    // Largest configuration file taken from a card.
    static constexpr qint64 maxConfigSize = 1024 * 1024;

    // An event of this transfer's kind with `text`.
    void event(const char* text) const;

protected:
    void run() override;

private:
    void runConfExport();
    void runConfImport();
    void runLogExport();
    void unmountAfterCopy(const char* failText);
    void failEnd();
    bool isAllowedTarget(const QString& target) const;
};

// One SD-card transfer, started from the operator menu: prepares it on the
// GUI thread, runs the copy on a worker thread and shows the outcome as the
// done (5) or failed (6) marker of the menu line `field` (may be null). An
// imported configuration is applied with SettingManager::loadXML(path, true),
// which never takes access codes or device-local values from it.
//
// Order: construct, connect close(), start(); on close() delete the object.
class FileImExport : public QObject
{
    Q_OBJECT
public:
    FileImExport(QObject* parent, CopyMode mode, Field* field);
    // Waits for the worker.
    ~FileImExport() override;

    void start();
    CopyMode getMode() const { return mode; }
    // The result of the finished transfer (marker 5).
    bool succeeded() const { return done; }
    FIECopyThread& thread() { return cpThread; }

    // The device-side copy of the configuration, in the private data
    // directory.
    static QString configFile();
    // "<card>/brs_conf.xml".
    static QString cardConfigFile(const QString& cardPath);

signals:
    void close();

private slots:
    void copyDone();

private:
    FIECopyThread cpThread;
    CopyMode mode;
    Field* field;
    bool done = false;
};
