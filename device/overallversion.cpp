/*
 * Finds the release name and approval of a software and co-processor version pair in a text table.
 * get() reads the data directory's file, or in the lenient form the embedded table if that file
 * cannot be opened, and returns the first matching row. Each row holds name, software version,
 * co-processor version and an optional approval word, separated by blanks. No match, or a
 * malformed row before one, yields the defaults.
 */
#include "device/overallversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QFile>
#include <QStringList>

#include "basics/log.h"
#include "device/iomanager.h"

static void initVersionResource()
{
    Q_INIT_RESOURCE(device_version);
}

QString OverallVersion::nameFromVersion(const QString& version)
{
    // The dot cut must come before underscores turn into dots: "2_1" would otherwise become "2.1"
    // and be cut to "2".
    QString name = version.section(QLatin1Char('.'), 0, 0);
    const int dash = name.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        name = name.left(dash) + QLatin1Char('M');
    return name.replace(QLatin1Char('_'), QLatin1Char('.'));
}

OverallVersion OverallVersion::get(bool lenient, const QString& version, const QString& m4Version)
{
    OverallVersion defaults;
    if (lenient) {
        defaults.approved = true;
        defaults.name = nameFromVersion(version);
    }

    const IoManager* io = IoManager::instance();
    const QString fileName =
        (io ? io->dataDirectory() : IoManager::defaultDataDirectory()) + QStringLiteral("/version");
    QFile file;
    std::FILE* stream = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (stream) {
        file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    } else {
        // Copied at once, since the calls made for logging may change errno.
        const int error = errno;
        LOG(3, "Could not open version file (%s) errno=%d,'%s'", qPrintable(fileName), error, std::strerror(error));
        if (!lenient)
            return defaults;
        initVersionResource();
        file.setFileName(QStringLiteral(":version"));
        if (!file.open(QIODevice::ReadOnly)) {
            const int resourceError = ENOENT;
            LOG(3, "Could not open version resource file errno=%d,'%s'", resourceError, std::strerror(resourceError));
            return defaults;
        }
    }

    const QString versionHead = version.section(QLatin1Char('.'), 0, 0);
    char buffer[100];
    for (;;) {
        // At most 99 bytes a read; a longer line is read in pieces.
        const qint64 n = file.readLine(buffer, sizeof buffer);
        if (n <= 0)
            break;
        const QByteArray line = QByteArray(buffer).simplified(); // up to the first NUL
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList columns = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (columns.size() < 3) {
            LOG(3, "wrong number of entries in line '%s'", line.constData());
            return defaults;
        }
        // The lenient form compares the text before the first dot, so "2_1.7" matches a row for
        // "2_1.3" whatever its co-processor version.
        const bool matches = lenient
            ? (columns[1].section(QLatin1Char('.'), 0, 0) == versionHead
               || (columns[1] == version && columns[2] == m4Version))
            : (columns[1] == version && columns[2] == m4Version);
        if (matches) {
            // Starts afresh instead of from the defaults: a matching row without "approved" is
            // unapproved even in the lenient form, where finding no row counts as approved.
            OverallVersion result;
            result.name = columns[0];
            result.approved = columns.size() > 3 && columns[3] == QLatin1String("approved");
            return result;
        }
    }
    return defaults;
}
