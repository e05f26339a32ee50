/*
 * Wraps QAction with hint splitting, an ImageList1 image index and a check mark that toggles
 * itself only in auto-check mode; both Qt's triggered signal and a direct Execute() call lead to
 * OnExecute.
 */
#include "widgets/KivAction.h"

#include "core/Guarded.h"
#include "widgets/ImageList.h"

TKivAction::TKivAction(QObject* aParent, const QString& aName) : QAction(aParent)
{
    setObjectName(aName);
    connect(this, &QAction::triggered, this, &TKivAction::Triggered);
}

void TKivAction::SetHint(const QString& aHint)
{
    fsHint = aHint;
    setToolTip(GetShortHint(aHint));
    setStatusTip(GetLongHint(aHint));
}

QString TKivAction::GetShortHint(const QString& aHint)
{
    const qsizetype bar = aHint.indexOf(QLatin1Char('|'));
    // Only the first bar splits: "a|b|c" gives "a" here and "b|c" from GetLongHint.
    return bar < 0 ? aHint : aHint.left(bar);
}

QString TKivAction::GetLongHint(const QString& aHint)
{
    const qsizetype bar = aHint.indexOf(QLatin1Char('|'));
    return bar < 0 ? aHint : aHint.mid(bar + 1);
}

void TKivAction::SetImageIndex(int aIndex)
{
    fiImageIndex = aIndex;
    // An index outside ImageList1, including -1, sets a null icon, so the action shows none.
    setIcon(ImageList1().Icon(aIndex));
}

void TKivAction::SetAutoCheck(bool aAutoCheck)
{
    fbAutoCheck = aAutoCheck;
    if (aAutoCheck)
        setCheckable(true);
}

void TKivAction::SetChecked(bool aChecked)
{
    if (aChecked && !isCheckable())
        setCheckable(true);
    setChecked(aChecked);
}

bool TKivAction::Execute()
{
    if (!isEnabled())
        return false;
    // Toggled before the handler check, so an auto-check action flips even when OnExecute is empty
    // and false is returned.
    if (fbAutoCheck)
        setChecked(!isChecked());
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

void TKivAction::Triggered()
{
    // Qt has already toggled a checkable action; only auto-check keeps that.
    if (isCheckable() && !fbAutoCheck)
        setChecked(!isChecked());
    if (OnExecute)
        guarded([this] { OnExecute(this); });
}
