#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>

// Path key into the basics tree: components joined by "/", UTF-8, without a
// leading or trailing "/". The empty path names the root.
class BasicsPath
{
public:
    BasicsPath() = default;
    BasicsPath(const char* path) : bytes(path) {}
    BasicsPath(const QString& path) : bytes(path.toUtf8()) {}
    explicit BasicsPath(const QByteArray& path) : bytes(path) {}

    // Joins with one "/"; an empty left side gives the right side alone,
    // an empty right side still gets the "/".
    BasicsPath operator+(const BasicsPath& other) const;
    BasicsPath& operator+=(const BasicsPath& other);

    // The last component (the whole path when it has no "/").
    BasicsPath name() const;
    // Everything before the last "/" (empty when there is none).
    BasicsPath parent() const;

    const char* c_str() const { return bytes.constData(); }
    int length() const { return bytes.size(); }
    bool isEmpty() const { return bytes.isEmpty(); }
    const QByteArray& toByteArray() const { return bytes; }
    QString toQString() const { return QString::fromUtf8(bytes); }

    bool operator==(const BasicsPath& o) const { return bytes == o.bytes; }
    bool operator!=(const BasicsPath& o) const { return bytes != o.bytes; }
    bool operator<(const BasicsPath& o) const { return bytes < o.bytes; }

private:
    QByteArray bytes;
};

inline uint qHash(const BasicsPath& path, uint seed = 0)
{
    return qHash(path.toByteArray(), seed);
}

Q_DECLARE_METATYPE(BasicsPath)
