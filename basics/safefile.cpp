#include "basics/safefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "basics/clock.h"

namespace {

SafeFile::WriteFault& writeFault()
{
    static SafeFile::WriteFault fault;
    return fault;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A copy kept aside: "<name>.damaged-<yyyyMMdd-HHmmss>" with an optional
// "-<number>" (the first of a second has none and counts as 1).
struct AsideCopy
{
    QString name;
    QString stamp;
    qint64 number;
};

QList<AsideCopy> asideCopies(const QString& directory, const QString& fileName)
{
    const QRegularExpression form(QStringLiteral("^%1\\.damaged-(\\d{8}-\\d{6})(?:-([1-9]\\d{0,17}))?$")
                                      .arg(QRegularExpression::escape(fileName)));
    QList<AsideCopy> copies;
    const QStringList names =
        QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = form.match(name);
        if (match.hasMatch())
            copies.append({name, match.captured(1), match.captured(2).isEmpty() ? 1 : match.captured(2).toLongLong()});
    }
    return copies;
}

} // namespace

SafeFile::Kind SafeFile::kindOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Missing;
    return S_ISREG(st.st_mode) ? Regular : Other;
}

bool SafeFile::commit(QSaveFile& file, QString* error)
{
    // A write into the buffer succeeds on a full disk; the failure shows
    // only when the buffer is flushed, and commit() alone does not report
    // it.
    const bool flushed = file.flush();
    if (!flushed || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    const WriteFault& fault = writeFault();
    if (fault && fault(file.fileName())) {
        file.cancelWriting();
        return fail(error, QStringLiteral("No space left on device"));
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

bool SafeFile::write(const QString& path, const QByteArray& bytes, QString* error,
                     QFileDevice::Permissions permissions)
{
    if (kindOf(path) == Other)
        return fail(error, QStringLiteral("not a regular file"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!commit(file, error))
        return false;
    if (permissions && !QFile::setPermissions(path, permissions))
        return fail(error, QStringLiteral("cannot set the permissions"));
    return true;
}

SafeFile::ReadResult SafeFile::read(const QString& path, qint64 maxSize, QByteArray& out, QString* error,
                                    Links links)
{
    // Non-blocking, so that opening a FIFO returns at once; O_NOFOLLOW
    // refuses a link in the last component.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == RefuseLinks ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int code = errno;
        fail(error, systemError(code));
        if (code == ENOENT)
            return NotFound;
        return code == ELOOP ? NotRegular : Unreadable;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(error, QStringLiteral("not a regular file"));
        return NotRegular;
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        fail(error, QStringLiteral("larger than %1 bytes").arg(maxSize));
        return TooLarge;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(error, file.errorString());
        return Unreadable;
    }
    // Read one byte more than allowed: a file that grew since fstat is
    // still caught.
    out = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        fail(error, file.errorString());
        out.clear();
        return Unreadable;
    }
    if (out.size() > maxSize) {
        fail(error, QStringLiteral("larger than %1 bytes").arg(maxSize));
        out.clear();
        return TooLarge;
    }
    return Read;
}

QString SafeFile::setAside(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QList<AsideCopy> before = asideCopies(info.absolutePath(), info.fileName());
    qint64 number = 1;
    for (const AsideCopy& copy : before)
        if (copy.stamp == stamp)
            number = std::max(number, copy.number + 1);
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    QString target;
    // Beyond the highest number in use; only a copy made in between by
    // someone else can take the name, so the loop ends at once.
    for (;; ++number) {
        target = number == 1 ? base : base + QLatin1Char('-') + QString::number(number);
        if (kindOf(target) == Missing)
            break;
    }
    // rename(2) moves the entry itself: a link stays a link, a device node
    // a device node.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        fail(error, systemError(errno));
        return QString();
    }
    // The new copy stays whatever its name says (a clock set back gives an
    // older stamp); of the others the newest stay beside it.
    QList<AsideCopy> others = before;
    std::sort(others.begin(), others.end(), [](const AsideCopy& a, const AsideCopy& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    for (int i = KeptAsideCopies - 1; i < others.size(); ++i) {
        const QByteArray name = QFile::encodeName(QDir(info.absolutePath()).filePath(others[i].name));
        struct stat st;
        if (::lstat(name.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ::rmdir(name.constData());
        else
            ::unlink(name.constData());
    }
    return target;
}

void SafeFile::setWriteFault(WriteFault fault)
{
    writeFault() = std::move(fault);
}
