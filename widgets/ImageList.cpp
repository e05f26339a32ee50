#include "widgets/ImageList.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

static int RegisterResources()
{
    Q_INIT_RESOURCE(trovik);
    return 0;
}

static void InitImageResources()
{
    // The resources live in a static library: register them before first use.
    static const int once = RegisterResources();
    (void)once;
}

namespace {

struct TGlyph {
    const char* Text;   // at most two characters; empty for a plain tile
    QRgb Color;
    const char* File;   // a picture in resources/icons instead, or null
};

constexpr QRgb cFile = 0x1F5FA8;
constexpr QRgb cEdit = 0x1F7F7F;
constexpr QRgb cPort = 0x2E7D32;
constexpr QRgb cCmd = 0xB85C00;
constexpr QRgb cMon = 0x6A1B9A;
constexpr QRgb cFrame = 0x795548;
constexpr QRgb cRed = 0xC62828;
constexpr QRgb cGrey = 0x616161;

// ImageList1, by index.
const TGlyph cImageList1[] = {
    {"", cGrey, nullptr},       // 0 empty slot
    {"G", cCmd, nullptr},       // 1 group
    {"S", cCmd, nullptr},       // 2 sequence group
    {"", cGrey, nullptr},       // 3
    {"T", cCmd, nullptr},       // 4 text command
    {"X", cRed, nullptr},       // 5 delete
    {"F", cCmd, nullptr},       // 6 frame command
    {"Fi", cCmd, nullptr},      // 7 file command
    {"N", cFile, nullptr},      // 8 new project
    {"O", cFile, nullptr},      // 9 open
    {"S", cFile, nullptr},      // 10 save
    {"SA", cFile, nullptr},     // 11 save as
    {"Ct", cEdit, nullptr},     // 12 cut
    {"Cp", cEdit, nullptr},     // 13 copy
    {"P", cEdit, nullptr},      // 14 paste
    {"Pr", cPort, nullptr},     // 15 properties
    {"", 0, "port_open"},       // 16
    {"", 0, "port_waiting"},    // 17
    {"", 0, "port_closed"},     // 18
    {"E", cCmd, nullptr},       // 19 edit
    {"R", cCmd, nullptr},       // 20 replace
    {"I", cCmd, nullptr},       // 21 insert
    {"A", cCmd, nullptr},       // 22 append
    {">", cPort, nullptr},      // 23 send, start sequence
    {"BA", cPort, nullptr},     // 24 byte assignment
    {"M", cMon, nullptr},       // 25 monitored value
    {"=", cPort, nullptr},      // 26 Rx = Tx assignment
    {"Ec", cMon, nullptr},      // 27 echo
    {"LF", cMon, nullptr},      // 28 new line between Rx/Tx
    {"Cm", cCmd, nullptr},      // 29 commander
    {"Tx", cMon, nullptr},      // 30 text monitor
    {"An", cMon, nullptr},      // 31 ANSI monitor
    {"Lp", cMon, nullptr},      // 32 find loop
    {"Hx", cMon, nullptr},      // 33 hex monitor
    {"V", cMon, nullptr},       // 34 value monitor
    {"[]", cRed, nullptr},      // 35 stop sequence
    {"CL", cCmd, nullptr},      // 36 command list
    {"IG", cCmd, nullptr},      // 37 insert group
    {"Fr", cFrame, nullptr},    // 38 frame monitor
    {"D", cFrame, nullptr},     // 39 diagram
    {"?", cGrey, nullptr},      // 40 help
    {"Ex", cGrey, nullptr},     // 41 exit
    {"Tt", cGrey, nullptr},     // 42 tooltips
    {"Tb", cGrey, nullptr},     // 43 tool bar
    {"NL", cMon, nullptr},      // 44 new line before Tx
    {"||", cRed, nullptr},      // 45 stop monitors
    {"W", cGrey, nullptr},      // 46 home page
    {"@", cGrey, nullptr},      // 47 mail
    {"^", cMon, nullptr},       // 48 find previous
    {"v", cMon, nullptr},       // 49 find next
    {"UE", cPort, nullptr},     // 50 update and enable
    {"En", cPort, nullptr},     // 51 enable
    {"i", cGrey, nullptr},      // 52 about
    {"LW", cFile, nullptr},     // 53 load window positions
    {"SW", cFile, nullptr},     // 54 save window positions
    {"1>", cCmd, nullptr},      // 55 send sequence once
    {"Ed", cCmd, nullptr},      // 56 object editor
    {"RS", cPort, nullptr},     // 57 serial port
    {"US", cPort, nullptr},     // 58 FTDI port
    {"UD", cPort, nullptr},     // 59 UDP port
    {"TC", cPort, nullptr},     // 60 TCP client
    {"TS", cPort, nullptr},     // 61 TCP server
    {"TL", cPort, nullptr},     // 62 TCP loop
    {"Mc", cCmd, nullptr},      // 63 macro
    {"", 0, "remote_open"},     // 64
    {"", 0, "remote_closed"},   // 65
    {"RC", cCmd, nullptr},      // 66 set remote control
    {"Tm", cPort, nullptr},     // 67 terminal mode on
    {"Tm", cGrey, nullptr},     // 68 terminal mode off
    {"Lg", cMon, nullptr},      // 69 monitor logging
    {"F+", cFrame, nullptr},    // 70 set all fixed
    {"F-", cFrame, nullptr},    // 71 clear all fixed
    {"Cf", cFrame, nullptr},    // 72 frame configuration
    {"", 0, "tx_idle"},         // 73
    {"", 0, "tx_lit"},          // 74
    {"", 0, "rx_idle"},         // 75
    {"", 0, "rx_lit"},          // 76
};

const TGlyph cIconList[] = {
    {"", 0, "tx_lit"},  // 0 Tx
    {"", 0, "rx_lit"},  // 1 Rx
};

QPixmap GlyphPixmap(const TGlyph& aGlyph, int aSize)
{
    QPixmap pm(aSize, aSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(aSize / 16.0, aSize / 16.0);
    const QColor color(aGlyph.Color);
    p.setPen(QPen(color, 1));
    p.setBrush(color.lighter(185));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    const QString text = QString::fromLatin1(aGlyph.Text);
    if (!text.isEmpty()) {
        QFont font;
        font.setPixelSize(text.size() > 1 ? 7 : 10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(color.darker(130));
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, text);
    }
    return pm;
}

template <size_t N>
std::vector<QIcon> MakeIcons(const TGlyph (&aGlyphs)[N])
{
    InitImageResources();
    std::vector<QIcon> icons;
    icons.reserve(N);
    for (const TGlyph& g : aGlyphs) {
        if (g.File) {
            icons.emplace_back(QStringLiteral(":/icons/%1.xpm").arg(QLatin1String(g.File)));
        } else {
            QIcon icon;
            icon.addPixmap(GlyphPixmap(g, 16));
            icon.addPixmap(GlyphPixmap(g, 32));
            icons.push_back(icon);
        }
    }
    return icons;
}

} // namespace

QIcon TImageList::Icon(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return QIcon();
    return fIcons[size_t(aIndex)];
}

QPixmap TImageList::Pixmap(int aIndex) const
{
    return Icon(aIndex).pixmap(Width(), Height());
}

void TImageList::Draw(QPainter& aPainter, int aX, int aY, int aIndex, bool aEnabled) const
{
    Icon(aIndex).paint(&aPainter, QRect(aX, aY, Width(), Height()), Qt::AlignCenter,
                       aEnabled ? QIcon::Normal : QIcon::Disabled);
}

const TImageList& ImageList1()
{
    static const TImageList list(MakeIcons(cImageList1));
    return list;
}

const TImageList& IconList()
{
    static const TImageList list(MakeIcons(cIconList));
    return list;
}

QIcon ProgramIcon()
{
    InitImageResources();
    return QIcon(QStringLiteral(":/icons/trovik.xpm"));
}
