#pragma once

#include <QList>
#include <QObject>
#include <list>

#include "basics/basicspath.h"
#include "simulator/tlt.h"

class EPWidget;
class Setting;

// The six settings of the main view that the knob edits in place: one
// EPWidget per item of an "encoderfields" entry, linked into one focus ring
// and laid out in the lower right corner of the parent widget. The widgets
// are children of that widget, but this object deletes them.
class EncoderFields : public QObject
{
    Q_OBJECT
public:
    // `parent` is the widget the fields are shown on (the main view).
    EncoderFields(const BasicsPath& path, QObject* parent);
    ~EncoderFields() override;

    void readFromBasics(const BasicsPath& path);

    // Null (and a warning) when no field shows the setting.
    EPWidget* getEPWidget(const Setting& setting) const;
    // Flags only; the caller lays the fields out afterwards.
    void setVisible(const Setting& setting, bool visible);
    void setSelectable(const Setting& setting, bool selectable);
    void setAllUnselectable();
    // Fills a 3 x 2 grid clockwise from the top right with the visible
    // fields, in list order.
    void layoutFields();
    void focusFirstVisible();

    std::list<TLT::Test> textLengthTests() const;

    const QList<EPWidget*>& getWidgets() const { return widgets; }

private:
    QList<EPWidget*> widgets;
};
