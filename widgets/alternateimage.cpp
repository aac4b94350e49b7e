/*
 * Shares pictures by name through one process-wide list. Making an AlternateImage only finds or
 * adds entries; the file is decoded when hasValidPixmap() or getPix() first needs it. Entries are
 * never removed, which keeps the handed-out pointers valid, and nothing here locks the list.
 */
#include "widgets/alternateimage.h"

#include <deque>

#include "basics/log.h"

namespace {

// A deque keeps its elements in place while it grows: the pointers that
// AlternateImage holds stay valid for the whole run.
std::deque<LazyImage>& cache()
{
    static std::deque<LazyImage> entries;
    return entries;
}

const LazyImage& noImage()
{
    // Kept outside the cache, so cacheSize() does not count it; default-constructed images all
    // point here and compare equal.
    static const LazyImage empty;
    return empty;
}

int s_loadCount = 0;

} // namespace

void LazyImage::load() const
{
    if (!m_pixmap.isNull() || m_name.isEmpty())
        return;
    // Counted before the attempt, so a failed decode counts too.
    ++s_loadCount;
    if (!m_pixmap.load(m_name))
        FATAL("failed to load image '%s'", m_name.toUtf8().constData());
}

int LazyImage::loadCount()
{
    return s_loadCount;
}

AlternateImage::AlternateImage() : mNormalImg(&noImage()), mInvertImg(&noImage()) {}

AlternateImage::AlternateImage(const QString& names)
{
    const int comma = names.indexOf(QLatin1Char(','));
    const QString normalName = comma < 0 ? names : names.left(comma);
    // "a,b" gives a and b; without a comma both pointers share one entry.
    const QString alternateName = comma < 0 ? names : names.mid(comma + 1);
    mNormalImg = lookup(normalName);
    mInvertImg = lookup(alternateName);
}

const LazyImage* AlternateImage::lookup(const QString& name)
{
    auto& entries = cache();
    for (const LazyImage& entry : entries) {
        if (entry.name() == name)
            return &entry;
    }
    entries.emplace_back(name);
    return &entries.back();
}

bool AlternateImage::hasValidPixmap() const
{
    mNormalImg->load();
    return mNormalImg->isLoaded();
}

const QPixmap& AlternateImage::getPix() const
{
    // This check also loads the pixmap, so it must come before the return.
    ASSERT(hasValidPixmap());
    return mNormalImg->pixmap();
}

int AlternateImage::cacheSize()
{
    return int(cache().size());
}
