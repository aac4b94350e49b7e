#pragma once

#include <QRect>
#include <list>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/menustyleconfig.h"

class Field;
class QPainter;
class Setting;

// One entry of a menu, read from an "item" tag of the basics tree (or, for a
// menu that lists a setting's values, one value). It decides which field
// shows the line, records its submenu and carries the line's rectangle.
class MenuItem
{
public:
    // valueItem: a button for the setting value at `gid`, labelled with the
    // value's text; otherwise the item tag at `gid` is read.
    MenuItem(const BasicsPath& gid, const MenuStyleConfig& menuStyleConfig_n,
             const MenuStyleConfig& menuStyleConfig_s, bool valueItem);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    bool readFromBasics(MenuStyleConfig menuStyleConfig_n, MenuStyleConfig menuStyleConfig_s);
    // The setting the field shows; null for a plain button.
    Setting* getSetting() const;
    void paint(QPainter& painter, bool focused);
    std::list<TLT::Test> textLengthTests();

    Field* field = nullptr;
    BasicsPath gid;
    BasicsPath submenuPath;
    QRect rect;
    I18nString text;
};
