/*
 * Checks that a path stays inside a root directory before files are read, created or extended
 * there. confine() is the core: it compares the path with the root first as text and then with
 * symbolic links resolved, and the file functions go through it before touching the disk. A null
 * string means refused, so callers test for that before using the result.
 */
#include "operator/cardpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "basics/safefile.h"

namespace CardPath {

namespace {

// The canonical form of `path`'s nearest existing ancestor (itself when it
// exists) followed by the part that does not exist yet.
QString resolveExisting(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Moves missing components into rest one at a time: if only /card exists, /card/a/b gives rest
    // "/b", then "/a/b". Links can thus be resolved for a file yet to be created.
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QString();
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + rest;
}

bool isBelow(const QString& base, const QString& path)
{
    // The added slash keeps /card2 from counting as below /card.
    return path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

} // namespace

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString confine(const QString& root, const QString& path)
{
    // An empty root would otherwise stand for the current directory.
    if (root.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return QString();
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    QString full;
    if (QDir::isRelativePath(path)) {
        full = cleanRoot + QLatin1Char('/') + path;
    } else {
        full = path;
    }
    // Any ".." is refused, even one that would stay inside.
    for (const QString& part : full.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return QString();
    // Must follow the ".." test, because cleanPath would fold such components away unseen.
    full = QDir::cleanPath(full);
    if (!isBelow(cleanRoot, full))
        return QString();
    // The root is resolved too, since it may itself be reached through a link. The caller still
    // gets the unresolved path.
    const QString canonicalRoot = resolveExisting(cleanRoot);
    const QString resolved = resolveExisting(full);
    if (canonicalRoot.isEmpty() || resolved.isEmpty() || !isBelow(canonicalRoot, resolved))
        return QString();
    return full;
}

bool isFileInside(const QString& root, const QString& path)
{
    const QString confined = confine(root, path);
    if (confined.isNull())
        return false;
    const QFileInfo info(confined);
    return info.exists() && info.isFile() && !info.isSymLink();
}

bool makeDirectoryInside(const QString& root, const QString& dir)
{
    const QString confined = confine(root, dir);
    if (confined.isNull() || !QDir().mkpath(confined))
        return false;
    const QFileInfo info(confined);
    // Checked again now that the directory exists, so links are resolved along its whole length.
    return info.isDir() && !confine(root, confined).isNull();
}

bool appendFile(const QString& root, const QString& path, const QByteArray& data)
{
    const QString confined = confine(root, path);
    if (confined.isNull())
        return false;
    const QFileInfo info(confined);
    QByteArray contents;
    // exists() follows links and is false for one whose target is missing, so isSymLink() is asked
    // as well.
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile() || info.isSymLink())
            return false;
        QFile old(confined);
        if (!old.open(QIODevice::ReadOnly))
            return false;
        contents = old.readAll();
    }
    contents += data;
    QSaveFile file(confined);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // After a short write the temporary file is dropped and the old file stays as it was.
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return SafeFile::commit(file);
}

} // namespace CardPath
