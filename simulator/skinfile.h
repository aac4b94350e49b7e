#pragma once

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

// One marked area of a skin picture: a key area (with a key text) or a
// keyless LED area.
struct SkinArea
{
    QString name;
    QRect rect;
    bool hasKey = false;
    QString key;    // the "key" attribute as written
    QString cursor; // the "cursor" attribute, empty when missing
};

// What a skin description holds: the "skinimages" attributes and the areas
// in document order.
struct SkinDescription
{
    QMap<QString, QString> images;
    QList<SkinArea> areas;

    // Decimal attribute of "skinimages"; 0 when missing or not a number.
    int imageNumber(const QString& name) const;
};

// The cursor names of skin descriptions and their shapes.
QMap<QString, Qt::CursorShape> skinCursorNames();
// An area's cursor: the pointing hand without a name, the arrow for an
// unknown one.
Qt::CursorShape skinCursor(const QMap<QString, Qt::CursorShape>& names, const QString& name);

// Reads a skin description (root "brevantoSkin", children "skinimages" and
// "area" with a "rect"). A parse error or a wrong root is reported as a
// debug message and leaves `out` as far as it was read; false then. The
// file must already be known to open.
bool readSkinDescription(const QString& file, SkinDescription& out);
