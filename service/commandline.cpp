/*
 * Splits a request line into words and converts single arguments on demand, each getter checking
 * the index through hasArg() first.
 */
#include "service/commandline.h"

#include <QRegExp>

void CommandLine::setLine(const QString& text)
{
    line = text;
    // simplified() strips the line end and folds runs of white space, so the split sees single
    // blanks.
    words = text.simplified().split(QRegExp(QStringLiteral("[ \t]")), Qt::SkipEmptyParts);
}

QString CommandLine::commandName() const
{
    return words.isEmpty() ? QString() : words.first();
}

int CommandLine::argCount() const
{
    return words.isEmpty() ? 0 : words.size() - 1;
}

QString CommandLine::getString(int i) const
{
    return hasArg(i) ? words.at(i + 1) : QString();
}

int CommandLine::getInt(int i) const
{
    bool ok = false;
    // Base 0 goes by the prefix: "0x1F" gives 31 and "010" gives 8.
    const int v = hasArg(i) ? words.at(i + 1).toInt(&ok, 0) : 0;
    return ok ? v : 0;
}

unsigned CommandLine::getUInt(int i) const
{
    bool ok = false;
    const unsigned v = hasArg(i) ? words.at(i + 1).toUInt(&ok, 0) : 0;
    // A missing argument leaves ok false, and "-1" fails to parse as unsigned, so both give 0.
    return ok ? v : 0;
}

float CommandLine::getFloat(int i) const
{
    bool ok = false;
    const float v = hasArg(i) ? words.at(i + 1).toFloat(&ok) : 0.0f;
    return ok ? v : 0.0f;
}

bool CommandLine::isInt(int i) const
{
    bool ok = false;
    if (hasArg(i))
        words.at(i + 1).toInt(&ok, 0);
    return ok;
}

bool CommandLine::isUInt(int i) const
{
    bool ok = false;
    if (hasArg(i))
        words.at(i + 1).toUInt(&ok, 0);
    return ok;
}

bool CommandLine::isFloat(int i) const
{
    bool ok = false;
    if (hasArg(i))
        words.at(i + 1).toFloat(&ok);
    return ok;
}

QStringList CommandLine::dropFirstArgument() const
{
    return words.mid(1);
}
