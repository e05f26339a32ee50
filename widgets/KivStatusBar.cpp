/*
 * Paints a row of panels laid out left to right by their widths, each drawn from its entry in
 * fPanels. Text and icon setters repaint only that panel's rectangle. A change of width or count
 * repaints the whole bar, since it moves every later panel. paintEvent then draws each panel's
 * bevel and its icon, owner drawing or text, each under a clip to the panel.
 */
#include "widgets/KivStatusBar.h"

#include "core/Guarded.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TKivStatusBar::TKivStatusBar(QWidget* aParent) : QStatusBar(aParent)
{
}

void TKivStatusBar::SetPanelCount(int aCount)
{
    // A negative count leaves no panels.
    fPanels.resize(size_t(qMax(0, aCount)));
    update();
}

void TKivStatusBar::SetPanelText(int aIndex, const QString& aText)
{
    // at() throws std::out_of_range for an index outside the panels, before anything is changed or
    // repainted.
    Panels(aIndex).Text = aText;
    update(PanelRect(aIndex));
}

void TKivStatusBar::SetPanelWidth(int aIndex, int aWidth)
{
    Panels(aIndex).Width = aWidth;
    update();
}

void TKivStatusBar::SetPanelIcon(int aIndex, const QIcon& aIcon)
{
    Panels(aIndex).Icon = aIcon;
    update(PanelRect(aIndex));
}

QRect TKivStatusBar::PanelRect(int aIndex) const
{
    int left = 0;
    // Each panel starts where the widths of the panels before it end: with widths 50 and 80, panel
    // 2 starts at x 130.
    for (int i = 0; i < aIndex; ++i)
        left += fPanels[size_t(i)].Width;
    return QRect(left, 0, Panel(aIndex).Width, height());
}

void TKivStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const TStatusPanel& panel = Panel(i);
        const QRect rect = PanelRect(i);
        // A panel of zero or negative width is neither framed nor drawn.
        if (rect.width() <= 0)
            continue;
        if (panel.Bevel == pbLowered) {
            QStyleOptionFrame frame;
            frame.initFrom(this);
            // The frame is inset 2 pixels on the right, which leaves a gap between neighbouring
            // panels' bevels.
            frame.rect = rect.adjusted(0, 1, -2, -1);
            frame.lineWidth = 1;
            frame.state |= QStyle::State_Sunken;
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &p, this);
        }
        p.save();
        p.setClipRect(rect);
        // An icon wins over owner drawing and text; it is drawn as 16 by 16 pixels at the panel's
        // left, centred vertically.
        if (!panel.Icon.isNull()) {
            const QRect iconRect(rect.left(), rect.top() + (rect.height() - 16) / 2, 16, 16);
            panel.Icon.paint(&p, iconRect);
        } else if (panel.Style == psOwnerDraw) {
            // The owner draws under the panel's clip, and the painter's state is restored
            // afterwards; the call goes through guarded, like the resize callback below.
            if (OnDrawPanel)
                guarded([&] { OnDrawPanel(p, i, rect); });
        } else {
            p.drawText(rect.adjusted(2, 0, -2, 0), int(panel.Alignment | Qt::AlignVCenter), panel.Text);
        }
        p.restore();
    }
}

void TKivStatusBar::resizeEvent(QResizeEvent* aEvent)
{
    QStatusBar::resizeEvent(aEvent);
    if (OnResize)
        guarded([this] { OnResize(); });
}
