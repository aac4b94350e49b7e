/*
 * Frames replies as text lines, writes them to a connection without blocking and drives the life
 * of a command. start() binds the request, checks its argument count and returns the result of
 * execute() to the interpreter; later output goes through send(), a late final reply through
 * commandDone(). A failed write leaves a mark on the device itself, which later writes test and
 * the interpreter watches. Delayed commands pair setUp() with tearDown() through their idle flag.
 */
#include "service/servicecommand.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "basics/log.h"
#include "service/lograte.h"
#include "service/serviceinterpreter.h"

namespace {

// Not owned: the interpreter lends its own LogRate in its constructor and takes it back in its
// destructor, so the pointer must not outlast that object.
LogRate* failedWriteLog = nullptr;

} // namespace

// ---- Reply ---------------------------------------------------------------

ServiceCommand::Reply::Reply(const ServiceCommand& command, int type, const char* format, ...)
    : type(type)
{
    va_list ap;
    va_start(ap, format);
    const QString body = QString::vasprintf(format, ap);
    va_end(ap);
    frame(command.replyName(command.args), body);
}

ServiceCommand::Reply::Reply(const QString& name, int type, const char* format, ...)
    : type(type)
{
    va_list ap;
    va_start(ap, format);
    const QString body = QString::vasprintf(format, ap);
    va_end(ap);
    frame(name, body);
}

ServiceCommand::Reply::Reply(const ServiceCommand& command, int type) : type(type)
{
    frame(command.replyName(command.args), QString());
}

ServiceCommand::Reply::Reply(const QString& name, int type) : type(type)
{
    frame(name, QString());
}

// Types 3 and 4 share a tag, so only code that sees Reply::type can tell them apart. A value
// outside 0 to 5 gives "e:".
const char* ServiceCommand::Reply::tag(int type)
{
    switch (type) {
    case 0:
        return "a:";
    case 1:
        return "A:";
    case 2:
        return "c:";
    case 3:
    case 4:
        return "!:";
    case 5:
        return "?:";
    default:
        return "e:";
    }
}

void ServiceCommand::Reply::frame(const QString& name, const QString& body)
{
    text.reserve(body.size() + name.size() + 6);
    text = QLatin1String(tag(type));
    // Type 2 drops the name but keeps the colon: body "1 2" becomes "c::1 2", while type 0 named
    // "abort" starts with "a:abort:".
    if (type != 2)
        text += name;
    text += QLatin1Char(':');
    text += body;
    text += QLatin1String("\r\n");
}

// ---- ServiceCommand ------------------------------------------------------

ServiceCommand::ServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp)
    : name(name), shortHelp(shortHelp), minArgs(minArgs), maxArgs(maxArgs)
{
}

ServiceCommand::~ServiceCommand() = default;

ServiceCommand::Reply ServiceCommand::start(QIODevice& io, ServiceInterpreter& owner)
{
    // Bound before the count check, because the error reply takes its name from args.
    device = &io;
    args = owner.args;
    interpreter = &owner;
    const int n = args.argCount();
    if (n < minArgs || n > maxArgs)
        return Reply(*this, 4, "#wrong number of arguments min: %d max: %d", minArgs, maxArgs);
    return execute();
}

void ServiceCommand::answer(QIODevice& io, const Reply& reply)
{
    if (!io.isOpen() || !io.isWritable() || isLost(io))
        return;
    const QAbstractSocket* socket = qobject_cast<const QAbstractSocket*>(&io);
    if (socket && socket->state() != QAbstractSocket::ConnectedState)
        return; // the client is gone; nobody reads this

    // The connection buffers what the kernel does not take, so a write never
    // has to be repeated; the interpreter keeps that buffer bounded.
    const QByteArray bytes = reply.text.toLatin1();
    qint64 written = 0;
    // write() may take only part: if 60 of 100 bytes go, the next round offers the 40 from offset
    // 60.
    while (written < bytes.size()) {
        // A failure that is not a system call's may leave errno untouched. Clearing it keeps an
        // old EINTR from repeating the loop, and a 0 selects the device's own error text below.
        errno = 0;
        const qint64 n = io.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // No waiting and no retry loop: the GUI thread must go on. The
            // connection takes no further replies, so this is said once.
            const int err = errno;
            if (!failedWriteLog || failedWriteLog->allow())
                LOG(3, "write() failed errno=%d,'%s'", err, err ? std::strerror(err) : qPrintable(io.errorString()));
            // Setting the property notifies the interpreter's event filter within this call; that
            // only queues a turn, so the device is not closed under the caller.
            io.setProperty(ConnectionLostProperty, true);
            return;
        }
        written += n;
    }
}

void ServiceCommand::setFailedWriteLog(LogRate* rate)
{
    failedWriteLog = rate;
}

bool ServiceCommand::isLost(const QIODevice& io)
{
    return io.property(ConnectionLostProperty).toBool();
}

// An overflow only schedules the end of the command for a later event loop turn, so a command may
// call this in the middle of its own work. Exactly MaxPendingBytes still passes.
void ServiceCommand::send(const Reply& reply) const
{
    QIODevice* io = device.data();
    if (!io)
        return;
    answer(*io, reply);
    // A lost connection is the interpreter's to notice (it watches the
    // lost mark); a full one ends a streaming command.
    if (interpreter && !isLost(*io) && io->bytesToWrite() > MaxPendingBytes)
        interpreter->outputOverflow(*this);
}

QString ServiceCommand::replyName(const CommandLine& line) const
{
    return line.simplifiedLine();
}

void ServiceCommand::connectionClosed()
{
    abort();
}

bool ServiceCommand::readInput()
{
    return false;
}

// False means the command goes on; the interpreter then answers an "abort" line with "cannot
// abort".
bool ServiceCommand::abort()
{
    return false;
}

void ServiceCommand::commandDone(const ServiceCommand::Reply& reply)
{
    if (interpreter)
        interpreter->commandDone(*this, reply);
    else
        LOG(3, "no known ServiceInterpreter!");
}

const ServiceCommand::Reply ServiceCommand::execute()
{
    return run();
}

// ---- DelayedServiceCommand -----------------------------------------------

DelayedServiceCommand::DelayedServiceCommand(const char* name, int minArgs, int maxArgs,
                                             const char* shortHelp, bool abortable)
    : ServiceCommand(name, minArgs, maxArgs, shortHelp), abortable(abortable)
{
}

const ServiceCommand::Reply DelayedServiceCommand::execute()
{
    const Reply reply = run();
    if (reply.type == 1 && idle != 0) {
        // Cleared before setUp() so that a commandDone() from inside setUp() finds 0 in stop() and
        // still reaches tearDown().
        idle = 0;
        setUp();
    }
    return reply;
}

void DelayedServiceCommand::commandDone(const ServiceCommand::Reply& reply)
{
    // The final reply goes out before the tear-down.
    ServiceCommand::commandDone(reply);
    stop();
}

// After a successful abort the interpreter sends the last reply itself, without this class's
// commandDone(), so the tear-down has to happen here.
bool DelayedServiceCommand::abort()
{
    if (abortable)
        stop();
    return abortable;
}

void DelayedServiceCommand::connectionClosed()
{
    stop();
}

void DelayedServiceCommand::stop()
{
    if (idle != 1) {
        // Set before tearDown(), so a nested stop() does nothing. A command that was never set up
        // is not torn down either.
        idle = 1;
        tearDown();
    }
}
