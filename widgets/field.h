#pragma once

#include <QPoint>
#include <QRect>
#include <list>

#include "basics/basicspath.h"
#include "settings/setting.h"
#include "simulator/tlt.h"
#include "widgets/menustyleconfig.h"

class QPainter;

// One menu line or encoder field: paints itself in three looks (normal,
// cursor, zoom) from its style and steps, adjusts and toggles the value of
// its setting. A plain object; the owning menu item or widget paints it
// from its own paint event.
class Field
{
public:
    enum Marker {
        NoMarker = 0,
        RadioSelected = 1,
        RadioNotSelected = 2,
        BoxTicked = 3,
        BoxEmpty = 4,
        Done = 5,
        Failed = 6
    };

    Field(const BasicsPath& path, Setting* setting, const MenuStyleConfig& style);
    virtual ~Field();
    Field(const Field&) = default;
    Field& operator=(const Field&) = default;

    virtual bool isSelectable() const { return selectable; }
    virtual bool isVisible() const { return visible; }
    virtual bool isEditable() const { return editable; }
    virtual void setText(const QString& text);
    virtual int stepUp(int v);
    virtual int stepDown(int v);
    virtual int adjustValue(int v);
    // True when a push edits a value, false when it selects the entry.
    virtual bool hasValue() const = 0;
    // Handles a push itself (a check box) and tells whether it did.
    virtual bool toggle();
    // `value` counts in the zoom look only; owners paint with zoom false.
    virtual void paint(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor);
    virtual void paintMarker(QPainter& painter, const QPoint& pos, bool zoom, bool cursor);
    virtual std::list<TLT::Test> textLengthTests();

    // The field's rectangle at the origin: the current value's own image
    // when it has one (and useNumVal is off), else the style's image.
    QRect getSize(bool zoom) const;
    void paintBackground(QPainter& painter, const QPoint& pos, bool zoom, bool cursor);

    void setVisible(bool v) { visible = v; }
    void setSelectable(bool s) { selectable = s; }
    void setEditable(bool e) { editable = e; }
    int getMarker() const { return marker; }
    void setMarker(int m) { marker = m; }
    const BasicsPath& getPath() const { return path; }
    Setting* getSetting() const { return setting; }
    const MenuStyleConfig& getStyle() const { return style; }
    Setting::PREVIEW getPreviewMode() const { return previewMode; }
    PatientPresets::PATIENT getEditPreset() const
    {
        return static_cast<PatientPresets::PATIENT>(style.editPreset);
    }

protected:
    // The background image of a look, before the pixmap test.
    const AlternateImage& backgroundImage(bool zoom, bool cursor) const;

    Setting::PREVIEW previewMode = Setting::PREV;
    MenuStyleConfig style;
    bool visible = true;
    bool selectable = true;
    bool editable = true;
    int marker = NoMarker;
    BasicsPath path;
    Setting* setting = nullptr;
};

// Whether an image is set and has a pixmap (a named picture that fails to
// load is fatal in AlternateImage).
bool hasPixmap(const AlternateImage& image);
// Whether a value's text is set at all (a number is shown otherwise).
bool hasText(const I18nString& text);
