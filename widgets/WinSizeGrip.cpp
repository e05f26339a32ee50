/*
 * Keeps a size grip in its owner's bottom right corner: it filters the owner's resize events and
 * moves itself after each one.
 */
#include "widgets/WinSizeGrip.h"

#include <QEvent>

TSizeGrip::TSizeGrip(QWidget* aOwner) : QSizeGrip(aOwner)
{
    setObjectName(QStringLiteral("SizeGrip"));
    setFixedSize(cSize, cSize);
    setCursor(Qt::SizeFDiagCursor);
    // aOwner must not be null, since it receives the filter and is the parent that PlaceInCorner
    // reads.
    aOwner->installEventFilter(this);
    PlaceInCorner();
    lower();
}

bool TSizeGrip::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == parentWidget() && aEvent->type() == QEvent::Resize)
        PlaceInCorner();
    // Every event is passed on, so the owner still handles its own resize.
    return QSizeGrip::eventFilter(aWatched, aEvent);
}

void TSizeGrip::PlaceInCorner()
{
    const QWidget* parent = parentWidget();
    // For a 200 by 100 owner, the grip's top left corner lands at 188, 88.
    move(parent->width() - width() - 1, parent->height() - height() - 1);
}
