#include "core/ColorUtils.h"

#include "core/TextRules.h"

#include <QGuiApplication>
#include <QPalette>
#include <iterator>

namespace {

struct TSysColorRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette entry that plays the part of each system colour index.
constexpr TSysColorRole kSysColors[] = {
    {QPalette::Active, QPalette::Button},            // 0 scroll bar
    {QPalette::Active, QPalette::Dark},              // 1 desktop
    {QPalette::Active, QPalette::Highlight},         // 2 active caption
    {QPalette::Inactive, QPalette::Mid},             // 3 inactive caption
    {QPalette::Active, QPalette::Window},            // 4 menu
    {QPalette::Active, QPalette::Base},              // 5 window
    {QPalette::Active, QPalette::Shadow},            // 6 window frame
    {QPalette::Active, QPalette::WindowText},        // 7 menu text
    {QPalette::Active, QPalette::Text},              // 8 window text
    {QPalette::Active, QPalette::HighlightedText},   // 9 caption text
    {QPalette::Active, QPalette::Window},            // 10 active border
    {QPalette::Inactive, QPalette::Window},          // 11 inactive border
    {QPalette::Active, QPalette::Dark},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},         // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},   // 14 highlight text
    {QPalette::Active, QPalette::Button},            // 15 button face
    {QPalette::Active, QPalette::Dark},              // 16 button shadow
    {QPalette::Disabled, QPalette::Text},            // 17 grey text
    {QPalette::Active, QPalette::ButtonText},        // 18 button text
    {QPalette::Inactive, QPalette::HighlightedText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light},             // 20 button highlight
    {QPalette::Active, QPalette::Shadow},            // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},       // 23 info text
    {QPalette::Active, QPalette::ToolTipBase},       // 24 info background
    {QPalette::Active, QPalette::NoRole},            // 25 unused
    {QPalette::Active, QPalette::Link},              // 26 hot light
    {QPalette::Active, QPalette::Highlight},         // 27 gradient active caption
    {QPalette::Inactive, QPalette::Mid},             // 28 gradient inactive caption
    {QPalette::Active, QPalette::Highlight},         // 29 menu highlight
    {QPalette::Active, QPalette::Window},            // 30 menu bar
};

} // namespace

QColor TColorToQColor(TColor aColor)
{
    if (aColor == clNone || aColor == clDefault)
        return QColor();
    if (aColor < 0) {
        const int index = aColor & 0xFF;
        if (index >= int(std::size(kSysColors)) || kSysColors[index].Role == QPalette::NoRole)
            return QColor(Qt::black);
        const TSysColorRole& r = kSysColors[index];
        return QGuiApplication::palette().color(r.Group, r.Role);
    }
    return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF);
}

TColor QColorToTColor(const QColor& aColor)
{
    if (!aColor.isValid() || aColor.alpha() == 0)
        return clNone;
    const QColor rgb = aColor.toRgb();
    return TColor(rgb.red() | rgb.green() << 8 | rgb.blue() << 16);
}

bool TryStrToColor(const QString& aText, TColor& aColor)
{
    int value = 0;
    if (!TryStrToInt(aText, value))
        return false;
    aColor = value;
    return true;
}
