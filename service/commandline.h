#pragma once

#include <QString>
#include <QStringList>

// One service request line and its words. words[0] is the command word,
// argument i is words[i + 1]. Conversions of a missing or malformed argument
// give 0, 0.0 or a null QString; the is* forms tell them apart.
class CommandLine
{
public:
    QStringList words;
    // The line exactly as received, line end included.
    QString line;

    // Keeps `line` and splits its simplified form at blanks and tabs.
    void setLine(const QString& line);

    bool isEmpty() const { return words.isEmpty(); }
    QString commandName() const;
    int argCount() const;
    QString simplifiedLine() const { return line.simplified(); }

    QString getString(int i) const;
    int getInt(int i) const;
    unsigned getUInt(int i) const;
    float getFloat(int i) const;
    bool isInt(int i) const;
    bool isUInt(int i) const;
    bool isFloat(int i) const;

    // The argument words without the command word.
    QStringList dropFirstArgument() const;

private:
    bool hasArg(int i) const { return i >= 0 && i < argCount(); }
};
