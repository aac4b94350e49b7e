/*
 * Implements a password check, a help listing and a bare answer for the service console. The
 * password is hashed once on construction, and both the check and the masking of the echoed
 * command line use the same digest comparison. Help reads its texts from the command objects held
 * by the interpreter and sends them with code 1 before the closing reply with code 0.
 */
#include "service/interfacecommands.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>

#include "service/serviceinterpreter.h"

namespace {

QByteArray digest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// ---- unlock ----------------------------------------------------------------

CmdUnlock::CmdUnlock(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                     const QString& password)
    : ServiceCommand(name, minArgs, maxArgs, shortHelp), passwordDigest(digest(password))
{
}

bool CmdUnlock::matches(const QString& candidate) const
{
    // Digests of equal length, compared without an early exit.
    const QByteArray other = digest(candidate);
    // One unequal byte leaves a bit set for good, so 0 after the loop means that every byte
    // matched.
    unsigned char difference = 0;
    for (int i = 0; i < passwordDigest.size(); ++i)
        difference |= static_cast<unsigned char>(passwordDigest.at(i) ^ other.at(i));
    return difference == 0;
}

QString CmdUnlock::replyName(const CommandLine& line) const
{
    // A copy, so that masking leaves the parsed line as it was. Every word after the first is
    // tested: with the password "abc", "unlock x abc" is echoed as "unlock x *".
    QStringList words = line.words;
    bool masked = false;
    for (int i = 1; i < words.size(); ++i) {
        if (matches(words.at(i))) {
            words[i] = QStringLiteral("*");
            masked = true;
        }
    }
    return masked ? words.join(QLatin1Char(' ')) : line.simplifiedLine();
}

const ServiceCommand::Reply CmdUnlock::run()
{
    if (matches(args.getString(0)))
        return Reply(*this, 0);
    return Reply(*this, 3, "#wrong password");
}

// ---- help ------------------------------------------------------------------

const ServiceCommand::Reply CmdHelp::run()
{
    if (!interpreter)
        return Reply(*this, 6);

    if (args.argCount() == 1) {
        const QString word = args.getString(0);
        const ServiceCommand* found = interpreter->findCommand(word.toLatin1().constData());
        if (!found)
            return Reply(*this, 3, "%s unknown command", word.toUtf8().constData());
        // The fallback depends on null, not on empty: a longHelp set to an empty string would hide
        // the short help.
        const QString description = found->longHelp.isNull() ? QString::fromUtf8(found->shortHelp)
                                                             : found->longHelp;
        const QString returnText = found->returnHelp.isNull()
                                       ? QStringLiteral("command has no return value")
                                       : QStringLiteral("return value:\r\n") + found->returnHelp;
        send(Reply(*this, 1, "%s [%d-%d]\r\n%s\r\n%s", word.toUtf8().constData(), found->minArgs,
                   found->maxArgs, description.toUtf8().constData(), returnText.toUtf8().constData()));
        return Reply(*this, 0);
    }

    // Sorting a local vector leaves the interpreter's own order alone. strcmp() orders by byte
    // value, so capitals come before small letters.
    std::vector<ServiceCommand*> sorted = interpreter->getCommands();
    std::stable_sort(sorted.begin(), sorted.end(), [](const ServiceCommand* a, const ServiceCommand* b) {
        return std::strcmp(a->name, b->name) < 0;
    });
    QString text;
    for (const ServiceCommand* command : sorted) {
        text += QLatin1String("\r\n");
        // "test" becomes "test " followed by 25 dots. A name beyond 30 columns is not cut, it only
        // pushes its line to the right.
        text += (QString::fromUtf8(command->name) + QLatin1Char(' ')).leftJustified(30, QLatin1Char('.'));
        text += QStringLiteral("[%1-%2] ").arg(command->minArgs).arg(command->maxArgs);
        text += QString::fromUtf8(command->shortHelp);
    }
    // Passed through "%s" so that a percent sign in a help text is not read as a format.
    send(Reply(*this, 1, "%s", text.toUtf8().constData()));
    return Reply(*this, 0);
}

// ---- test ------------------------------------------------------------------

const ServiceCommand::Reply CmdTest::run()
{
    return Reply(*this, 0);
}
