#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

class QSaveFile;

// Files that must never be left half written or be mistaken for something
// else: writes through a temporary file that replaces the old one only when
// every byte reached it, and reads only regular files of a bounded size.
namespace SafeFile {

// What a path names, without following a symbolic link.
enum Kind { Missing, Regular, Other };
Kind kindOf(const QString& path);

// Flushes `file`, checks that no write failed and commits it; on any
// failure the temporary file is dropped, the old file stays and `error`
// says why.
bool commit(QSaveFile& file, QString* error = nullptr);

// `bytes` as the new contents of `path` (see commit()). An existing `path`
// that is not a regular file (link, device, FIFO, directory) is refused.
// With `permissions` set the new file gets them.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           QFileDevice::Permissions permissions = QFileDevice::Permissions());

enum ReadResult { Read, NotFound, NotRegular, TooLarge, Unreadable };

enum Links { RefuseLinks, FollowLinks };

// Reads `path` into `out` when it is a regular file of at most `maxSize`
// bytes; a link counts as NotRegular unless `links` is FollowLinks (then
// what it leads to must be regular). A FIFO or device is never read from,
// so it cannot block.
ReadResult read(const QString& path, qint64 maxSize, QByteArray& out, QString* error = nullptr,
                Links links = RefuseLinks);

// Copies of one file kept aside. The newest few show what went wrong; a
// file damaged at every start would otherwise fill the disk.
constexpr int KeptAsideCopies = 5;

// Renames `path` (the entry itself, never what a link points to) to
// "<path>.damaged-<yyyyMMdd-HHmmss>" of Clock::now(), with "-2", "-3"...
// after the highest number already used in that second, so that names
// never run out. Then removes all but the newest KeptAsideCopies of the
// copies of `path` (a removed link takes nothing with it; a directory goes
// only when empty). The new name, or a null string with `error` set.
QString setAside(const QString& path, QString* error = nullptr);

// Test seam: while set, commit() of a file whose target path makes it
// return true fails as a full disk would. Null removes it.
using WriteFault = std::function<bool(const QString& path)>;
void setWriteFault(WriteFault fault);

} // namespace SafeFile
