/*
 * Builds the program's two shared image lists from tables of definitions, turning each entry into
 * an icon from one source: an XPM picture in the compiled-in resources, a picture painted here in
 * a 16 x 16 space at four sizes, or the first of several theme icon names the current theme holds,
 * with an optional second theme icon drawn as a corner badge. Every list build first registers the
 * resources and sets up the icon theme's search paths and name. Each list is built on first
 * request and kept, and TImageList then serves icons, pixmaps and theme names by index.
 */
#include "widgets/ImageList.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QStringList>
#include <QtMath>

#include <cmath>

// Sits at global scope, outside the anonymous namespace, because Q_INIT_RESOURCE declares and
// calls a function named after the resource file, and that declaration has to be in the global
// namespace; the int result only lets a static initialiser call it.
static int RegisterResources()
{
    Q_INIT_RESOURCE(trovik);
    return 0;
}

// The function-local static runs the registration on the first call only, and C++ runs that
// initialiser once even when first calls come from several threads.
static void InitImageResources()
{
    // The resources live in a static library: register them before first use.
    static const int once = RegisterResources();
    (void)once;
}

void SetUpIconTheme()
{
    // Some platform plugins (offscreen among them) search only the resources.
    QStringList paths = QIcon::themeSearchPaths();
    // Kept so that setThemeSearchPaths is called only when something was added; this function runs
    // on every list build, and a second run finds every folder already present.
    const QStringList before = paths;
    // Each generic data folder contributes its icons subfolder, and the contains check keeps a
    // folder from being added twice.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(dir).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons))
            paths.append(icons);
    }
    if (paths != before)
        QIcon::setThemeSearchPaths(paths);

    const QString fallback = QString::fromLatin1(cFallbackIconTheme);
    QIcon::setFallbackThemeName(fallback);
    const QString theme = QIcon::themeName();
    // A theme counts as installed when any search path holds <theme>/index.theme; the flag turns
    // true at the first hit and stays true.
    bool installed = false;
    for (const QString& dir : paths)
        installed = installed || QFileInfo::exists(QDir(dir).filePath(theme + QStringLiteral("/index.theme")));
    // An empty name, the base theme hicolor, or a theme with no index file in any path all switch
    // to the fallback, so a desktop that names a theme absent from every search path ends up with
    // the fallback as its theme.
    if (theme.isEmpty() || theme == QLatin1String("hicolor") || !installed)
        QIcon::setThemeName(fallback);
}

namespace {

// Our own pictures are drawn in a 16 x 16 space and scaled.
using TDraw = void (*)(QPainter&);

// The theme's colours, so our pictures sit well beside its icons.
const QColor cDark(0x2E, 0x34, 0x36);
const QColor cGrey(0x55, 0x57, 0x53);
const QColor cMidGrey(0x88, 0x8A, 0x85);
const QColor cLightGrey(0xBA, 0xBD, 0xB6);
const QColor cPale(0xEE, 0xEE, 0xEC);
const QColor cBlue(0x34, 0x65, 0xA4);
const QColor cDarkBlue(0x20, 0x4A, 0x87);
const QColor cSky(0x72, 0x9F, 0xCF);
const QColor cRed(0xCC, 0x00, 0x00);
const QColor cGreen(0x4E, 0x9A, 0x06);
const QColor cLightGreen(0x8A, 0xE2, 0x34);
const QColor cYellow(0xFC, 0xE9, 0x4F);
const QColor cDarkYellow(0xC4, 0xA0, 0x00);
const QColor cOrange(0xF5, 0x79, 0x00);
const QColor cDarkOrange(0xCE, 0x5C, 0x00);

// Flat caps and mitre joins keep line ends exactly on the given points, so a 2-wide line from x
// 1.5 to 11 covers only that span instead of reaching a further unit past each end as square caps
// would.
QPen Pen(const QColor& aColor, qreal aWidth = 1)
{
    return QPen(aColor, aWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

void Arrow(QPainter& p, QPointF aTip, qreal aDx, qreal aHalf, const QColor& aColor)
{
    // A filled head pointing left (aDx > 0) or right (aDx < 0).
    p.setPen(Qt::NoPen);
    // Arrow leaves the painter with no pen and this brush, which is why every caller sets its pen
    // anew before drawing lines after it.
    p.setBrush(aColor);
    // The tip plus two base corners aDx away, aHalf above and below: Arrow(p, (15, 5), -4.5, 3.5)
    // gives (15, 5), (10.5, 1.5) and (10.5, 8.5).
    p.drawPolygon(QPolygonF{aTip, aTip + QPointF(aDx, -aHalf), aTip + QPointF(aDx, aHalf)});
}

// The outer rounded rect lies on half-pixel coordinates so its 1-wide outline stays sharp; the
// borderless pale face ends at y 11 against the outer edge at 13.5, leaving a thicker lower rim
// than the 1-unit top one.
void DrawEmptyKey(QPainter& p)
{
    p.setPen(Pen(cMidGrey));
    p.setBrush(cLightGrey);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(cPale);
    p.drawRoundedRect(QRectF(3, 3.5, 10, 7.5), 1.5, 1.5);
}

void DrawRxEqualsTx(QPainter& p)
{
    p.setPen(Pen(cBlue, 2));
    // The blue line stops at x 11, just under the head whose base is at 15 - 4.5 = 10.5, so no
    // flat line end shows beside the arrow.
    p.drawLine(QPointF(1.5, 5), QPointF(11, 5));
    Arrow(p, QPointF(15, 5), -4.5, 3.5, cBlue);
    p.setPen(Pen(cRed, 2));
    p.drawLine(QPointF(5, 11), QPointF(14.5, 11));
    // Mirrors the blue pair: the red line runs from 14.5 to 5 and the head's base lies at 1 + 4.5
    // = 5.5, again overlapping the line end.
    Arrow(p, QPointF(1, 11), 4.5, 3.5, cRed);
}

// A return arrow that comes down at the right and points left at height aY.
void ReturnArrow(QPainter& p, qreal aTop, qreal aY)
{
    p.setPen(Pen(cDark, 1.5));
    p.setBrush(Qt::NoBrush);
    // The horizontal leg ends at x 5.5 while the head reaches from its tip at 2 to its base at 2 +
    // 4 = 6, so the line runs half a unit into the head and joins it without a gap.
    p.drawPolyline(QPolygonF{QPointF(13, aTop), QPointF(13, aY), QPointF(5.5, aY)});
    Arrow(p, QPointF(2, aY), 4, 3, cDark);
}

void DrawNewLineBetweenRxTx(QPainter& p)
{
    p.setPen(Pen(cRed, 2));
    p.drawLine(QPointF(1.5, 2.5), QPointF(10.5, 2.5));
    // The return arrow drops from just under the red line at y 1.5 and turns left at 7.5, halfway
    // to the blue line at 13.
    ReturnArrow(p, 1.5, 7.5);
    p.setPen(Pen(cBlue, 2));
    p.drawLine(QPointF(1.5, 13), QPointF(14.5, 13));
}

void DrawNewLineBeforeTx(QPainter& p)
{
    // With no red line above, the return arrow starts from the top at y 2.
    ReturnArrow(p, 2, 7);
    p.setPen(Pen(cBlue, 2));
    p.drawLine(QPointF(1.5, 12.5), QPointF(14.5, 12.5));
}

void DrawAnsiMonitor(QPainter& p)
{
    p.setPen(Pen(cDark));
    p.setBrush(QColor(0x1A, 0x1C, 0x1D));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    // Each run is one coloured stroke on the dark screen: rows at y 5.5, 8 and 10.5, the first and
    // last split into two runs each.
    const struct {
        qreal X1, X2, Y;
        QColor Color;
    } runs[] = {
        {3.5, 7.5, 5.5, QColor(0xEF, 0x29, 0x29)}, {8.5, 12.5, 5.5, cLightGreen},
        {3.5, 10.5, 8, cYellow},                   {3.5, 6.5, 10.5, cSky},
        {7.5, 11.5, 10.5, cPale},
    };
    for (const auto& r : runs) {
        p.setPen(Pen(r.Color, 1.5));
        p.drawLine(QPointF(r.X1, r.Y), QPointF(r.X2, r.Y));
    }
}

void DrawHexMonitor(QPainter& p)
{
    p.setPen(Pen(cMidGrey));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    for (int row = 0; row < 4; ++row) {
        // Rows step by 2.75, giving y 3.5, 6.25, 9 and 11.75; the last row's 1.5-wide stroke ends
        // at 12.5, inside the frame's edge at 14.5.
        const qreal y = 3.5 + row * 2.75;
        p.setPen(Pen(cBlue, 1.5));
        p.drawLine(QPointF(3, y), QPointF(5, y));
        p.setPen(Pen(cDark, 1.5));
        p.drawLine(QPointF(6.5, y), QPointF(9, y));
        p.drawLine(QPointF(10.5, y), QPointF(13, y));
    }
}

void DrawDiagram(QPainter& p)
{
    p.setPen(Pen(cMidGrey));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Pen(cDark));
    p.drawPolyline(QPolygonF{QPointF(3.5, 3), QPointF(3.5, 12.5), QPointF(13, 12.5)});
    // Round caps and joins, used here instead of Pen(), keep the zig-zag from growing long mitre
    // points at its sharp turns.
    p.setPen(QPen(cRed, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(4.5, 10), QPointF(6.5, 6.5), QPointF(8.5, 8.5), QPointF(10.5, 4),
                             QPointF(13, 6)});
}

void DrawTooltip(QPainter& p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 8), 2, 2);
    QPainterPath tail;
    tail.addPolygon(QPolygonF{QPointF(4, 9.5), QPointF(4, 14), QPointF(8, 9.5)});
    // addPolygon leaves the shape open, so closeSubpath adds the edge back to the first point
    // before the union.
    tail.closeSubpath();
    p.setPen(Pen(cDarkYellow));
    p.setBrush(QColor(0xFF, 0xFB, 0xC2));
    // The bubble and its tail overlap between y 9.5 and 10.5 and are merged into one path, so the
    // outline runs round both without a line across the join.
    p.drawPath(bubble.united(tail));
    p.setPen(Pen(cGrey));
    p.drawLine(QPointF(4, 5.5), QPointF(12, 5.5));
    p.drawLine(QPointF(4, 7.5), QPointF(10, 7.5));
}

void DrawToolBar(QPainter& p)
{
    p.setPen(Pen(cGrey));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(cBlue);
    // A blue title band across the top, then a light grey band from y 5 to 8.5 that holds the
    // buttons.
    p.drawRect(QRectF(2, 3, 12, 2));
    p.setBrush(cLightGrey);
    p.drawRect(QRectF(2, 5, 12, 3.5));
    const QColor buttons[] = {cGreen, cOrange, cDarkBlue};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(buttons[i]);
        // Three 2-wide buttons at x 3, 6.5 and 10, 3.5 apart, vertically centred in the grey band.
        p.drawRect(QRectF(3 + i * 3.5, 5.75, 2, 2));
    }
}

void DrawKeyboard(QPainter& p)
{
    p.setPen(Pen(cGrey));
    p.setBrush(cPale);
    p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(cDark);
    // Six keys at x 2 to 12 on the top row, five shifted one unit right on the next, then a wide
    // space bar below.
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(2 + i * 2, 5, 1, 1));
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(3 + i * 2, 7, 1, 1));
    p.drawRect(QRectF(4, 9.5, 8, 1.5));
}

void DrawSerial(QPainter& p)
{
    // The face of a nine-pin D connector: a metal shell, the dark insulator
    // and the pins.
    p.setPen(Pen(cGrey));
    p.setBrush(cLightGrey);
    p.drawPolygon(QPolygonF{QPointF(0.5, 3.5), QPointF(15.5, 3.5), QPointF(13, 12.5), QPointF(3, 12.5)});
    p.setPen(Qt::NoPen);
    p.setBrush(cDark);
    p.drawPolygon(QPolygonF{QPointF(2.5, 5), QPointF(13.5, 5), QPointF(11.5, 11), QPointF(4.5, 11)});
    p.setBrush(cPale);
    // Five pins at x 4 to 12 above four at x 5 to 11, the lower row shifted by half the 2-unit
    // pitch.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(4 + i * 2, 6, 1, 1));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(5 + i * 2, 9, 1, 1));
}

void DrawUsb(QPainter& p)
{
    p.setPen(Pen(cDarkBlue, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
    // Two branches leave the trunk at y 11 and 9.5: the left one ends under the circle centred at
    // (4, 6), the right one under the square from x 10.75 to 13.25.
    p.drawPolyline(QPolygonF{QPointF(8, 11), QPointF(4, 8.5), QPointF(4, 6.5)});
    p.drawPolyline(QPolygonF{QPointF(8, 9.5), QPointF(12, 7), QPointF(12, 5.5)});
    p.setPen(Qt::NoPen);
    p.setBrush(cDarkBlue);
    // The arrowhead caps the trunk's top and the larger circle its foot.
    p.drawPolygon(QPolygonF{QPointF(8, 0.5), QPointF(5.5, 4), QPointF(10.5, 4)});
    p.drawEllipse(QPointF(8, 13.5), 1.75, 1.75);
    p.drawEllipse(QPointF(4, 6), 1.4, 1.4);
    p.drawRect(QRectF(10.75, 3.5, 2.5, 2.5));
}

void DrawUdp(QPainter& p)
{
    // Datagrams on their way.
    p.setPen(Pen(cDarkOrange));
    p.setBrush(cOrange);
    p.drawRect(QRectF(0.5, 5.5, 4, 4));
    p.drawRect(QRectF(6.5, 5.5, 4, 4));
    // The head's base at 15.5 - 3.5 = 12 leaves a gap after the second packet, which ends at 10.5.
    Arrow(p, QPointF(15.5, 7.5), -3.5, 3.5, cDark);
}

// Drawn relative to aX so a picture can place it across the space; it covers aX + 0.5 to aX + 7.5,
// with a stand and foot below the screen.
void DrawScreen(QPainter& p, qreal aX)
{
    p.setPen(Pen(cDark));
    p.setBrush(cSky);
    p.drawRect(QRectF(aX + 0.5, 3.5, 7, 6));
    p.drawLine(QPointF(aX + 4, 10), QPointF(aX + 4, 11.5));
    p.drawLine(QPointF(aX + 1.5, 12.5), QPointF(aX + 6.5, 12.5));
}

// Same relative placement as DrawScreen: a tall case from aX + 0.5 to aX + 6.5 with two slots and
// a green light near the bottom.
void DrawTower(QPainter& p, qreal aX)
{
    p.setPen(Pen(cDark));
    p.setBrush(cLightGrey);
    p.drawRect(QRectF(aX + 0.5, 1.5, 6, 13));
    p.drawLine(QPointF(aX + 2, 4.5), QPointF(aX + 5, 4.5));
    p.drawLine(QPointF(aX + 2, 6.5), QPointF(aX + 5, 6.5));
    p.setPen(Qt::NoPen);
    p.setBrush(cLightGreen);
    p.drawRect(QRectF(aX + 2, 11, 1.5, 1.5));
}

void DrawTcpClient(QPainter& p)
{
    // A client that connects out.
    DrawScreen(p, 1);
    // The screen spans x 1.5 to 8.5; the green stroke from 9 to 12 meets the base of a head at
    // 15.5 - 3.5 = 12 pointing right, away from the screen.
    p.setPen(Pen(cGreen, 1.5));
    p.drawLine(QPointF(9, 6.5), QPointF(12, 6.5));
    Arrow(p, QPointF(15.5, 6.5), -3.5, 3, cGreen);
}

void DrawTcpServer(QPainter& p)
{
    // A server that takes connections in.
    DrawTower(p, 1);
    p.setPen(Pen(cGreen, 1.5));
    p.drawLine(QPointF(12, 8), QPointF(15.5, 8));
    // This head points left, its tip at 8.5 one unit right of the tower's edge at 7.5, with the
    // stroke running from its base at 12 out to 15.5.
    Arrow(p, QPointF(8.5, 8), 3.5, 3, cGreen);
}

void DrawTcpLoop(QPainter& p)
{
    // A ring that runs round counter-clockwise, open at the upper right.
    const QPointF centre(8, 8);
    const qreal radius = 5.5;
    const qreal start = 80;
    const qreal span = 300;
    p.setPen(Pen(cGreen, 2));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, with positive angles counter-clockwise from three
    // o'clock: a start of 80 * 16 = 1280 and span of 300 * 16 = 4800 cover 80° to 380°, leaving
    // the gap from 20° to 80°.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), int(start * 16),
              int(span * 16));
    // 380° is where the arc ends and points the same way as 20°.
    const qreal end = qDegreesToRadians(start + span);
    // The sine is negated because screen y grows downward: at 20° the end lies near (8 + 5.5 ×
    // 0.94, 8 − 5.5 × 0.34) ≈ (13.17, 6.12).
    const QPointF at = centre + radius * QPointF(std::cos(end), -std::sin(end));
    // The direction of counter-clockwise travel, (−sin, cos) in maths axes with y flipped for the
    // screen; across is that turned a quarter turn, so the tip lies 3.5 ahead of the arc end and
    // the base spans 3 to either side.
    const QPointF along(-std::sin(end), -std::cos(end));
    const QPointF across(along.y(), -along.x());
    p.setPen(Qt::NoPen);
    p.setBrush(cGreen);
    p.drawPolygon(QPolygonF{at + 3.5 * along, at + 3 * across, at - 3 * across});
    p.setPen(Pen(cDark));
    p.setBrush(cLightGrey);
    // Drawn last, the square sits at the ring's centre and stays inside it, since the ring's inner
    // edge is 4.5 from the centre.
    p.drawRect(QRectF(5.5, 5.5, 5, 5));
}

void DrawLock(QPainter& p, bool bOpen)
{
    p.setPen(QPen(cMidGrey, 1.75));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // Open lifts the whole shackle by 2.5 and leaves out its left leg.
    const qreal lift = bOpen ? 2.5 : 0;
    shackle.moveTo(10.5, 8);
    shackle.lineTo(10.5, 5.5 - lift);
    // arcTo from 0° through 180° over a 5-wide box runs the upper half circle from the right leg
    // at x 10.5 to x 5.5, centred at y 5.5 − lift, exactly where the right leg ended.
    shackle.arcTo(QRectF(5.5, 3 - lift, 5, 5), 0, 180);
    // Closed, the left leg runs down to y 8, past the body's top at 7.5, so both legs vanish into
    // it; open, this line has zero length and the left end hangs free.
    shackle.lineTo(5.5, bOpen ? 5.5 - lift : 8);
    p.drawPath(shackle);
    p.setPen(Pen(cDarkYellow));
    p.setBrush(QColor(0xED, 0xD4, 0x00));
    p.drawRect(QRectF(3.5, 7.5, 9, 7));
    p.setPen(Pen(cDark));
    // The keyhole is a short dark stroke at the body's centre.
    p.drawLine(QPointF(8, 10), QPointF(8, 12));
}

void DrawLockClosed(QPainter& p)
{
    DrawLock(p, false);
}

void DrawLockOpen(QPainter& p)
{
    DrawLock(p, true);
}

// MakeImage looks at File first, then Draw, then Names, so the first of these that is set decides
// the image; Badge is used only together with Names.
struct TImageDef {
    // Freedesktop icon names, tried in order, separated by blanks.
    const char* Names = nullptr;
    // A theme icon drawn small over the lower right corner of the first.
    const char* Badge = nullptr;
    // Paints into the 16 x 16 space; DrawnPixmap scales it to each size.
    TDraw Draw = nullptr;
    // A picture in resources/icons.
    const char* File = nullptr;
};

// ImageList1, by index.
const TImageDef cImageList1[] = {
    {.Draw = DrawEmptyKey},                                           // 0 empty keypad slot
    {.Names = "folder"},                                              // 1 group
    {.Names = "folder", .Badge = "go-next"},                          // 2 sequence group
    {.Names = "folder-open"},                                         // 3
    {.Names = "text-x-generic"},                                      // 4 text command
    {.Names = "edit-delete"},                                         // 5 delete, hex command
    {.Names = "x-office-spreadsheet"},                                // 6 frame command
    {.Names = "x-office-document"},                                   // 7 file command
    {.Names = "document-new"},                                        // 8 new project
    {.Names = "document-open"},                                       // 9 open
    {.Names = "document-save"},                                       // 10 save
    {.Names = "document-save-as"},                                    // 11 save as
    {.Names = "edit-cut"},                                            // 12 cut
    {.Names = "edit-copy"},                                           // 13 copy
    {.Names = "edit-paste"},                                          // 14 paste
    {.Names = "preferences-system document-properties"},              // 15 properties
    {.File = "port_open"},                                            // 16
    {.File = "port_waiting"},                                         // 17
    {.File = "port_closed"},                                          // 18
    {.Names = "document-edit accessories-text-editor"},               // 19 edit
    {.Names = "edit-find-replace"},                                   // 20 replace
    {.Names = "list-add"},                                            // 21 insert
    {.Names = "go-bottom"},                                           // 22 append
    {.Names = "media-playback-start"},                                // 23 send, start sequence
    {.Names = "accessories-character-map"},                           // 24 byte assignment
    {.Names = "utilities-system-monitor"},                            // 25 monitored value
    {.Draw = DrawRxEqualsTx},                                         // 26 Rx = Tx assignment
    {.Names = "mail-reply-sender"},                                   // 27 echo
    {.Draw = DrawNewLineBetweenRxTx},                                 // 28 new line between Rx/Tx
    {.Names = "utilities-terminal"},                                  // 29 commander
    {.Names = "text-x-generic"},                                      // 30 text monitor
    {.Draw = DrawAnsiMonitor},                                        // 31 ANSI monitor
    {.Names = "view-refresh"},                                        // 32 find loop
    {.Draw = DrawHexMonitor},                                         // 33 hex monitor
    {.Names = "utilities-system-monitor"},                            // 34 value monitor
    {.Names = "media-playback-stop"},                                 // 35 stop sequence
    {.Names = "view-list-details format-justify-fill"},               // 36 command list
    {.Names = "folder-new"},                                          // 37 insert group
    {.Names = "x-office-spreadsheet"},                                // 38 frame monitor
    {.Draw = DrawDiagram},                                            // 39 diagram
    {.Names = "help-contents help-browser"},                          // 40 help
    {.Names = "application-exit system-log-out"},                     // 41 exit
    {.Draw = DrawTooltip},                                            // 42 tool tips
    {.Draw = DrawToolBar},                                            // 43 tool bar
    {.Draw = DrawNewLineBeforeTx},                                    // 44 new line before Tx
    {.Names = "media-playback-pause"},                                // 45 stop monitors
    {.Names = "go-home"},                                             // 46 home page
    {.Names = "mail-send mail-message-new"},                          // 47 mail
    {.Names = "go-up"},                                               // 48 find previous
    {.Names = "go-down"},                                             // 49 find next
    {.Names = "media-playback-start"},                                // 50 update and enable
    {.Names = "media-skip-forward"},                                  // 51 enable without the buffer
    {.Names = "help-about dialog-information"},                       // 52 about
    {.Names = "preferences-system-windows"},                          // 53 load window positions
    {.Names = "preferences-system-windows", .Badge = "document-save"}, // 54 save window positions
    {.Names = "go-last"},                                             // 55 send sequence once
    {.Names = "document-properties"},                                 // 56 object editor
    {.Draw = DrawSerial},                                             // 57 serial port
    {.Draw = DrawUsb},                                                // 58 FTDI port
    {.Draw = DrawUdp},                                                // 59 UDP port
    {.Draw = DrawTcpClient},                                          // 60 TCP client
    {.Draw = DrawTcpServer},                                          // 61 TCP server
    {.Draw = DrawTcpLoop},                                            // 62 TCP loop
    {.Names = "text-x-script"},                                       // 63 macro
    {.File = "remote_open"},                                          // 64
    {.File = "remote_closed"},                                        // 65
    {.Names = "preferences-desktop-remote-desktop"},                  // 66 set remote control
    {.Draw = DrawKeyboard},                                           // 67 terminal mode on
    {.Draw = DrawKeyboard},                                           // 68 terminal mode off
    {.Names = "media-record"},                                        // 69 monitor logging
    {.Draw = DrawLockClosed},                                         // 70 set all fixed
    {.Draw = DrawLockOpen},                                           // 71 clear all fixed
    {.Names = "document-open"},                                       // 72 load frame configuration
    {.File = "tx_idle"},                                              // 73
    {.File = "tx_lit"},                                               // 74
    {.File = "rx_idle"},                                              // 75
    {.File = "rx_lit"},                                               // 76
};

// The same lit status light files as entries 74 and 76 of the first table, so this list holds only
// those two, at 0 and 1.
const TImageDef cIconList[] = {
    {.File = "tx_lit"},  // 0 Tx
    {.File = "rx_lit"},  // 1 Rx
};

// Drawn and badged icons get one pixmap per size, so QIcon can pick the closest when asked for
// another size.
constexpr int cSizes[] = {16, 22, 24, 32};

QPixmap DrawnPixmap(TDraw aDraw, int aSize)
{
    QPixmap pm(aSize, aSize);
    // A new QPixmap's content is undefined, so it is cleared to transparent before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Lines of odd width lie on half pixels, so they stay sharp at 16 and 32.
    p.scale(aSize / 16.0, aSize / 16.0);
    // At 24 the factor is 1.5, so an edge at 1.5 falls on 2.25 device pixels and is antialiased
    // across two; at 32 it falls on 3 and stays crisp.
    aDraw(p);
    return pm;
}

QIcon BadgedIcon(const QIcon& aBase, const QIcon& aBadge)
{
    QIcon icon;
    for (int size : cSizes) {
        // Each size is built from the base icon's own pixmap at that size, and the badge is
        // painted onto that copy.
        QPixmap pm = aBase.pixmap(size, size);
        QPainter p(&pm);
        // The badge takes five eighths of the side, rounded to nearest: 16 gives 10, 22 gives 14,
        // 24 gives 15, 32 gives 20.
        const int badge = (size * 5 + 4) / 8;
        // Placed flush with the lower right corner, at (6, 6) on the 16 pixmap.
        p.drawPixmap(size - badge, size - badge, aBadge.pixmap(badge, badge));
        // The painter has to end before the pixmap is added to the icon, because it is still
        // painting on pm.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The first of the names that the theme holds; empty when it holds none.
QString FirstThemeName(const char* aNames)
{
    // Splits on single blanks and drops empty parts, so extra spaces are harmless; "help-contents
    // help-browser" yields help-browser only when the theme lacks help-contents.
    for (const QString& name : QString::fromLatin1(aNames).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (QIcon::hasThemeIcon(name))
            return name;
    }
    return QString();
}

TImageList::TImage MakeImage(const TImageDef& aDef)
{
    TImageList::TImage image;
    if (aDef.File) {
        // A file name maps to :/icons/<name>.xpm in the registered resources, so port_open becomes
        // :/icons/port_open.xpm; ThemeName stays empty for these and for drawn pictures.
        image.Icon = QIcon(QStringLiteral(":/icons/%1.xpm").arg(QLatin1String(aDef.File)));
    } else if (aDef.Draw) {
        // Each drawn picture is painted afresh at each of the four sizes.
        for (int size : cSizes)
            image.Icon.addPixmap(DrawnPixmap(aDef.Draw, size));
    } else {
        // A name no theme holds leaves the action without an image.
        image.ThemeName = FirstThemeName(aDef.Names);
        if (!image.ThemeName.isEmpty())
            image.Icon = QIcon::fromTheme(image.ThemeName);
        // The badge uses the same first-match rule and is applied only when both the base icon and
        // a badge name were found, so entry 2 on a theme without go-next shows the plain folder.
        const QString badge = aDef.Badge ? FirstThemeName(aDef.Badge) : QString();
        if (!image.Icon.isNull() && !badge.isEmpty())
            image.Icon = BadgedIcon(image.Icon, QIcon::fromTheme(badge));
    }
    return image;
}

// The array is taken by reference so N is the table's length; entries are pushed in table order,
// so a vector index equals the entry's position, which constants such as cImgPortOpen = 16 rely
// on.
template <size_t N>
std::vector<TImageList::TImage> MakeImages(const TImageDef (&aDefs)[N])
{
    // Both setup steps come before any icon is made, since file entries read the resources and
    // named entries query the theme.
    InitImageResources();
    SetUpIconTheme();
    std::vector<TImageList::TImage> images;
    images.reserve(N);
    for (const TImageDef& def : aDefs)
        images.push_back(MakeImage(def));
    return images;
}

} // namespace

QIcon TImageList::Icon(int aIndex) const
{
    // Checks both ends, so the -1 of an action without an image, or any index at or past Count(),
    // yields a null icon instead of reading outside fImages.
    if (aIndex < 0 || aIndex >= Count())
        return QIcon();
    return fImages[size_t(aIndex)].Icon;
}

QPixmap TImageList::Pixmap(int aIndex) const
{
    // Asks for Width() x Height(), 16 x 16; an out-of-range index gives a null icon and so a null
    // pixmap.
    return Icon(aIndex).pixmap(Width(), Height());
}

QString TImageList::ThemeName(int aIndex) const
{
    // Same bounds check as Icon; images made from a file or a drawing return an empty name.
    if (aIndex < 0 || aIndex >= Count())
        return QString();
    return fImages[size_t(aIndex)].ThemeName;
}

void TImageList::Draw(QPainter& aPainter, int aX, int aY, int aIndex, bool aEnabled) const
{
    // Paints into a 16 x 16 box at (aX, aY), centring an icon whose pixmap comes out smaller, and
    // lets QIcon produce the greyed form when aEnabled is false.
    Icon(aIndex).paint(&aPainter, QRect(aX, aY, Width(), Height()), Qt::AlignCenter,
                       aEnabled ? QIcon::Normal : QIcon::Disabled);
}

const TImageList& ImageList1()
{
    // Built on the first call and kept for the program's life, with the initialiser run once even
    // under concurrent first calls; because it creates pixmaps, the first call has to come after
    // the Qt GUI application object exists.
    static const TImageList list(MakeImages(cImageList1));
    return list;
}

const TImageList& IconList()
{
    // Built on its own from the two-entry table, so its indexes 0 and 1 match cIconTx and cIconRx.
    static const TImageList list(MakeImages(cIconList));
    return list;
}

QIcon ProgramIcon()
{
    // Registers the resources itself because it can be called before either list has been built.
    InitImageResources();
    return QIcon(QStringLiteral(":/icons/trovik.xpm"));
}
