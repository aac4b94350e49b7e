#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "service/commandline.h"

class LogRate;
class QIODevice;
class ServiceInterpreter;

// Base of every service command. One object per command word lives for the
// whole run, owned by the interpreter; each request re-binds `args`,
// `interpreter` and `device`.
class ServiceCommand : public QObject
{
    Q_OBJECT
public:
    // One reply as it goes on the wire: tag, name, ':', text, CR LF.
    //   0 "a:" final success       1 "A:" interim or information line
    //   2 "c:" continuous data (no name)
    //   3 "!:" error               4 "!:" wrong number of arguments
    //   5 "?:" refused by the interpreter
    //   6 "e:" execution error
    struct Reply
    {
        int type = 0;
        QString text;

        Reply() = default;
        // The name is the request line of the command (see replyName).
        Reply(const ServiceCommand& command, int type, const char* format, ...)
            __attribute__((format(printf, 4, 5)));
        Reply(const QString& name, int type, const char* format, ...)
            __attribute__((format(printf, 4, 5)));
        // Shorthands for an empty text.
        Reply(const ServiceCommand& command, int type);
        Reply(const QString& name, int type);

        static const char* tag(int type);

    private:
        void frame(const QString& name, const QString& body);
    };

    // Unsent replies a connection may hold: beyond this the interpreter
    // reads none of its further lines until it has caught up, and a command
    // that streams to it is ended.
    enum : qint64 { MaxPendingBytes = 1024 * 1024 };
    // Set on a connection whose replies can no longer be written (the
    // client reset it, or a write failed).
    static constexpr const char* ConnectionLostProperty = "serviceConnectionLost";

    ServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp);
    ~ServiceCommand() override;

    // Binds the request to this command, checks the argument count and runs
    // execute().
    Reply start(QIODevice& io, ServiceInterpreter& interpreter);

    // Writes a reply in Latin-1 (unmappable characters become '?'). Never
    // waits for the client and never drops a reply it can still get: what
    // the client does not read yet waits in the connection. The first
    // failed write of a connection is logged, later ones are not tried.
    static void answer(QIODevice& io, const Reply& reply);
    static bool isLost(const QIODevice& io);
    // Paces the failed-write lines of all connections (a client that
    // reconnects and goes away without pause would otherwise log one per
    // connection); without it each one is logged.
    static void setFailedWriteLog(LogRate* rate);
    // answer() to this command's own connection; nothing once it is gone.
    void send(const Reply& reply) const;

    // The name that replies to `line` carry: the simplified request line.
    virtual QString replyName(const CommandLine& line) const;
    // The connection of this active command closed: stop without writing.
    // The default tries abort().
    virtual void connectionClosed();
    // True while active for a command that goes on only when its client
    // sends more; such a command ends when the client stays silent.
    virtual bool waitsForClient() const { return false; }

    const char* const name;
    const char* const shortHelp;
    const int minArgs;
    const int maxArgs;
    CommandLine args;
    QString longHelp;
    QString returnHelp;
    ServiceInterpreter* interpreter = nullptr;
    // Cleared when the connection goes away.
    QPointer<QIODevice> device;

public slots:
    // While active: offered every data notification first; true when the
    // command consumed the input from its own device.
    virtual bool readInput();
    // The line "abort": true when stopped.
    virtual bool abort();
    // Delivers the final reply of a command that finishes after run().
    virtual void commandDone(const ServiceCommand::Reply& reply);
    virtual const ServiceCommand::Reply run() = 0;
    virtual const ServiceCommand::Reply execute();
};

// A command that answers later and may stream "c:" lines meanwhile. run()
// returning type 1 sets it up; its final reply (commandDone) or a successful
// abort tears it down, once.
class DelayedServiceCommand : public ServiceCommand
{
public:
    DelayedServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                          bool abortable = true);

    bool abort() override;
    void commandDone(const ServiceCommand::Reply& reply) override;
    const ServiceCommand::Reply execute() override;
    // Tears down even when not abortable: nobody is left to wait for it.
    void connectionClosed() override;

    virtual void setUp() = 0;
    virtual void tearDown() = 0;

    // 1 while not set up, 0 from setUp() until tearDown().
    int idle = 1;
    bool abortable;

private:
    void stop();
};
