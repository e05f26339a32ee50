#pragma once
// The program's shared image lists: ImageList1 (menus, action lists, tool
// bars and status panels of every window, by index) and IconList (the two
// lit activity lights). The status images come from resources/icons; the
// others are small generated glyphs.
#include <QIcon>
#include <QPixmap>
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

class TImageList {
public:
    explicit TImageList(std::vector<QIcon> aIcons) : fIcons(std::move(aIcons)) {}

    int Count() const { return int(fIcons.size()); }
    int Width() const { return 16; }
    int Height() const { return 16; }
    // A null icon outside 0..Count()-1.
    QIcon Icon(int aIndex) const;
    QPixmap Pixmap(int aIndex) const;
    // Draws image aIndex with its top-left corner at (aX, aY).
    void Draw(QPainter& aPainter, int aX, int aY, int aIndex, bool aEnabled = true) const;

private:
    std::vector<QIcon> fIcons;
};

const TImageList& ImageList1();
const TImageList& IconList();
// The program's own icon.
QIcon ProgramIcon();
