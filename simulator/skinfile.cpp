/*
 * Turns the XML description of a skin picture into a list of areas and a map of image attributes.
 * The reader stores attribute values as text, and conversion comes later: imageNumber parses a
 * number on each call, and skinCursor looks a name up in the table from skinCursorNames. The
 * functions keep no state between calls.
 */
#include "simulator/skinfile.h"

#include <QDomDocument>
#include <QFile>
#include <QtDebug>

int SkinDescription::imageNumber(const QString& name) const
{
    bool ok = false;
    // A missing name gives an empty string, which fails to parse just as "12px" or "0x10" does;
    // "-5" passes as -5.
    const int v = images.value(name).toInt(&ok, 10);
    return ok ? v : 0;
}

QMap<QString, Qt::CursorShape> skinCursorNames()
{
    // Lookup is case-sensitive, so "cross" misses "Cross" and ends as the arrow.
    return {{QStringLiteral("Arrow"), Qt::ArrowCursor},
            {QStringLiteral("UpArrow"), Qt::UpArrowCursor},
            {QStringLiteral("Cross"), Qt::CrossCursor},
            {QStringLiteral("DownDArrow"), Qt::SizeBDiagCursor},
            {QStringLiteral("UpDArrow"), Qt::SizeFDiagCursor},
            {QStringLiteral("PointingHand"), Qt::PointingHandCursor}};
}

Qt::CursorShape skinCursor(const QMap<QString, Qt::CursorShape>& names, const QString& name)
{
    return name.isEmpty() ? Qt::PointingHandCursor : names.value(name, Qt::ArrowCursor);
}

bool readSkinDescription(const QString& file, SkinDescription& out)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    QString error;
    int line = 0;
    // The whole document is parsed before the first write to out, so a failure here or at the root
    // check leaves out unchanged.
    if (!doc.setContent(&f, &error, &line)) {
        qDebug("Error reading skin file at line %d: %s.", line, qPrintable(error));
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("brevantoSkin")) {
        qDebug("Expected 'brevantoSkin' element");
        return false;
    }
    // Results add to what out already holds; elements with other tags are skipped.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("skinimages")) {
            const QDomNamedNodeMap attrs = e.attributes();
            for (int i = 0; i < attrs.count(); ++i) {
                const QDomAttr a = attrs.item(i).toAttr();
                // A repeated attribute name in a later "skinimages" replaces the earlier value.
                out.images.insert(a.name(), a.value());
            }
        } else if (e.tagName() == QLatin1String("area")) {
            SkinArea area;
            area.name = e.attribute(QStringLiteral("name"));
            // Presence is kept apart from the text: key="" still marks a key area.
            area.hasKey = e.hasAttribute(QStringLiteral("key"));
            area.key = e.attribute(QStringLiteral("key"));
            area.cursor = e.attribute(QStringLiteral("cursor"));
            // With several rects the last one counts.
            for (QDomElement r = e.firstChildElement(QStringLiteral("rect")); !r.isNull();
                 r = r.nextSiblingElement(QStringLiteral("rect")))
                area.rect = QRect(r.attribute(QStringLiteral("x")).toInt(), r.attribute(QStringLiteral("y")).toInt(),
                                  r.attribute(QStringLiteral("w")).toInt(), r.attribute(QStringLiteral("h")).toInt());
            // An area without a rect is kept too, with an empty rectangle.
            out.areas.append(area);
        }
    }
    return true;
}
