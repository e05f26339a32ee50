#pragma once
// The program's shared image lists: ImageList1 (menus, action lists, tool
// bars and status panels of every window, by index) and IconList (the two
// lit activity lights). Images come from the desktop's icon theme by their
// freedesktop names, with an installed free theme as the fallback; the
// status lights and the program-specific images are our own pictures.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

class QPainter;
class QRect;

// ImageList1 indexes with a fixed meaning.
constexpr int cImgPortOpen = 16;
constexpr int cImgPortWaiting = 17;
constexpr int cImgPortClosed = 18;
constexpr int cImgMacro = 63;
constexpr int cImgRemoteOpen = 64;
constexpr int cImgRemoteClosed = 65;
constexpr int cImgTxIdle = 73;
constexpr int cImgTxLit = 74;
constexpr int cImgRxIdle = 75;
constexpr int cImgRxLit = 76;

// IconList indexes.
constexpr int cIconTx = 0;
constexpr int cIconRx = 1;

// The icon theme that fills in what the desktop's theme lacks, and stands in
// for it when the desktop names none.
inline constexpr const char* cFallbackIconTheme = "Tango";

// Points the icon loader at the system's theme folders, sets the fallback
// theme, and makes it the theme when the desktop names none, names only the
// base theme, or names one that is not installed. ImageList1() calls it.
void SetUpIconTheme();

class TImageList {
public:
    struct TImage {
        QIcon Icon;
        // The freedesktop name the image was found under; empty for our own.
        QString ThemeName;
    };

    explicit TImageList(std::vector<TImage> aImages) : fImages(std::move(aImages)) {}

    int Count() const { return int(fImages.size()); }
    int Width() const { return 16; }
    int Height() const { return 16; }
    // A null icon outside 0..Count()-1.
    QIcon Icon(int aIndex) const;
    QPixmap Pixmap(int aIndex) const;
    QString ThemeName(int aIndex) const;
    // Draws image aIndex with its top-left corner at (aX, aY).
    void Draw(QPainter& aPainter, int aX, int aY, int aIndex, bool aEnabled = true) const;

private:
    std::vector<TImage> fImages;
};

const TImageList& ImageList1();
const TImageList& IconList();
// The program's own icon.
QIcon ProgramIcon();
