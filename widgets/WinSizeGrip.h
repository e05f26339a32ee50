#pragma once
// The resize grip in the bottom right corner of a window: 11 by 11 pixels,
// one pixel from the corner, below its siblings, staying in the corner as
// its parent is resized. Dragging it resizes the window it sits in.
#include <QSizeGrip>

class TSizeGrip : public QSizeGrip {
    Q_OBJECT

public:
    // The owner is the parent; the grip places itself at once.
    explicit TSizeGrip(QWidget* aOwner);

    static constexpr int cSize = 11;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void PlaceInCorner();
};
