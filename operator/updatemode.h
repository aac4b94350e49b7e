#pragma once

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "basics/i18nstring.h"
#include "operator/filedialog.h"
#include "simulator/tlt.h"
#include "widgets/brprogressbar.h"
#include "widgets/dialog.h"

class KaloProcess;

// The software update screen: lists the update images of the SD card (or
// takes the file it is given), checks the version rule, mounts the image
// through the input/output layer and runs its update script as a process of
// that layer, showing the script's steps, a progress bar and the result with
// a Reboot button. A simulated layer gets a simulated, successful run that
// changes nothing. Nothing here starts a program on the host.
class UpdateMode : public QWidget
{
    Q_OBJECT
public:
    UpdateMode(QWidget* parent, const I18nString& title);
    ~UpdateMode() override;

    // Called once after the signals are connected. A null `fwFile` opens the
    // file list; otherwise that file (a name on the SD card, or a path inside
    // it) is installed at once without the version rule.
    void start(const QString& fwFile);

    // Update images on the SD card (0 when it cannot be mounted).
    static int firmwareFileCount();
    // The 13 image names "<article>_<version>.hex".
    static QStringList firmwareFileNames(const QString& version);
    // False only for the same major and a lower minor version.
    static bool isUpdateAllowed(const QString& file, const QString& currentVersion);
    std::list<TLT::Test> textLengthTests() const;

    // Parses one chunk of the script's output (progress lines and bar), and
    // keeps one chunk of output for the update log of a failed run.
    void parseOutput(const QByteArray& chunk);
    void keepErrorOutput(const QByteArray& chunk);
    // The output parser's state lives for the whole program run; tests
    // start from scratch with this.
    static void resetOutputParser();

    QLabel& getTextLabel() { return textLabel; }
    QLabel& getTitleLabel() { return titleLabel; }
    BRProgressBar& getProgressBar() { return *progressBar; }
    Dialog& getDialog() { return dialog; }
    FileDialog& getFileDialog() { return fDialog; }
    QTimer& getMmcTimer() { return mmcTimer; }
    bool isUpdateOk() const { return updateOk; }
    const QString& getErrorLog() const { return errorLog; }

signals:
    void fwUpdateDone(bool ok);
    void rebooted();

public slots:
    void readMMC(bool forceReading = false);
    void userSelect(Dialog::Button button);
    void fileSelected(QString name);
    void readUpdateStandardOutput();
    void updateProcessError(QProcess::ProcessError error);
    void updateProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void startProcess();
    void updateLanguage();

private:
    friend class TestUpdateMode;

    void startUpdate(const QString& file, bool skipVersionCheck);
    // A regular file on the card, or one named by its absolute path by the
    // caller of start().
    bool isInstallable(const QString& file) const;
    // The mount directory of the image, or null.
    const char* cryptoMount(const QString& file);
    void appendOutput(const QString& text);
    void replacePercentage(const QString& text);
    void simulateUpdate(const QString& fileName);
    void writeUpdateReport();
    void writeUpdateLog();
    void showFileList();
    void restart();
    void showRebootButton();
    void detachFileList();
    void endProcess();

    I18nString title;
    QRect titleRect;
    QLabel titleLabel;
    QLabel textLabel;
    QPointer<BRProgressBar> progressBar;
    Dialog dialog;
    bool updateOk = false;
    QString updateFile;
    QString errorLog;
    KaloProcess* updateProcess = nullptr;
    bool processRunning = false;
    // start() was given a file.
    bool fileGiven = false;
    FileDialog fDialog;
    QTimer mmcTimer;
};
