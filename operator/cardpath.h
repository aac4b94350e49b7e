#pragma once

#include <QByteArray>
#include <QString>

// Keeps paths that come from names on the SD card, from a service request or
// from an imported file inside one root directory: no "..", no absolute path
// elsewhere, no symbolic link that leads out.
namespace CardPath {

// A single entry name: not empty, no separator, not "." or "..", no NUL.
bool isPlainName(const QString& name);

// `path` as an absolute path inside `root`: a relative path is taken below
// root, an absolute one must already lie below it. Null when the path has a
// ".." component, lies elsewhere, or its nearest existing ancestor resolves
// (through symbolic links) outside the root.
QString confine(const QString& root, const QString& path);

// True when `path` exists as a regular file that is not a symbolic link and
// lies inside `root` (see confine()).
bool isFileInside(const QString& root, const QString& path);

// Creates the directory `dir` (with missing parents) and checks that it
// resolves inside `root`.
bool makeDirectoryInside(const QString& root, const QString& dir);

// Appends `data` to the file `path` (created when missing) through a
// QSaveFile: the old contents plus the new ones replace the file at once.
// False when the target is not a plain file inside `root` or cannot be
// written.
bool appendFile(const QString& root, const QString& path, const QByteArray& data);

} // namespace CardPath
