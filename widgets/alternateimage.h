#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

// One picture of the device's image tree: its resource name and the pixmap,
// decoded the first time somebody draws it or asks for its size.
class LazyImage
{
public:
    explicit LazyImage(const QString& name = QString()) : m_name(name) {}

    const QString& name() const { return m_name; }
    // Loads the pixmap once; a failure is fatal ("failed to load image '%s'").
    // An empty name loads nothing.
    void load() const;
    bool isLoaded() const { return !m_pixmap.isNull(); }
    const QPixmap& pixmap() const { return m_pixmap; }

    // How many decodes the process has done so far (for tests of the sharing).
    static int loadCount();

private:
    QString m_name;
    mutable QPixmap m_pixmap;
};

// A picture by resource name, "name" or "name,alternateName". Two pointers
// into the process-wide cache of LazyImage entries, so copies are cheap and
// every holder of one name shares one decoded pixmap. The toolkit draws the
// normal form only; the alternate form is kept but never loaded.
class AlternateImage
{
public:
    // No picture at all (the "empty" images of style records).
    AlternateImage();
    explicit AlternateImage(const QString& names);
    AlternateImage(const char* names) : AlternateImage(QString::fromUtf8(names)) {}

    const QString& name() const { return mNormalImg->name(); }
    const QString& alternateName() const { return mInvertImg->name(); }
    const LazyImage* normal() const { return mNormalImg; }
    const LazyImage* alternate() const { return mInvertImg; }

    // No name (default-constructed).
    bool isEmpty() const { return mNormalImg->name().isEmpty(); }
    // Loads the normal form (fatal when a named picture fails) and tells
    // whether there is a pixmap; an empty image simply has none.
    bool hasValidPixmap() const;
    // The normal form's pixmap, valid until program exit; asserts
    // "hasValidPixmap()".
    const QPixmap& getPix() const;
    QSize size() const { return getPix().size(); }
    QRect rect() const { return getPix().rect(); }

    bool operator==(const AlternateImage& o) const
    {
        return mNormalImg == o.mNormalImg && mInvertImg == o.mInvertImg;
    }
    bool operator!=(const AlternateImage& o) const { return !(*this == o); }

    // Number of distinct names in the cache.
    static int cacheSize();

private:
    static const LazyImage* lookup(const QString& name);

    const LazyImage* mNormalImg;
    const LazyImage* mInvertImg;
};
