#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

// Runs an external program and exchanges its input and output as bytes. The
// base is complete and inert: every start fails. A working process is a
// subclass that keeps the contract: start() 0 when running, output() null
// only after the end, exitCode() valid after finish().
class KaloProcess : public QObject
{
    Q_OBJECT
public:
    KaloProcess() = default;

    // 0 when the program runs; the base returns -1.
    virtual int start(const QStringList& arguments);
    // The output since the last call; a null array once the program ended and
    // everything was delivered (an empty, non-null array is not the end).
    virtual QByteArray output();
    // -1 on failure (always in the base).
    virtual int write(const QByteArray& input);
    // Called once after output() returned null; the result is not used.
    virtual int finish();
    virtual int exitCode();

    // The same as output(), under the name some callers use.
    QByteArray readOutput() { return output(); }

signals:
    // Output is available or the program has ended.
    void activated(int);
};
