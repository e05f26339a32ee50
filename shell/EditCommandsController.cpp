#include "shell/EditCommandsController.h"
#include "shell/Partners.h"

#include "core/Settings.h"
#include "shell/ActionsController.h"
#include "widgets/KivAction.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QTableView>

namespace {

// The widget that takes edit commands for the focused one.
QWidget* EditTarget(QWidget* aFocus)
{
    if (auto* combo = qobject_cast<QComboBox*>(aFocus); combo && combo->lineEdit())
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(aFocus)) {
        if (auto* edit = aFocus->findChild<QLineEdit*>())
            return edit;
    }
    return aFocus;
}

// aSlot: "cut()", "copy()" or "paste()". A control without it ignores the
// command, as a window ignores a message it does not handle.
void SendEditCommand(const char* aSlot)
{
    QWidget* target = EditTarget(QApplication::focusWidget());
    if (!target)
        return;
    const int index = target->metaObject()->indexOfMethod(aSlot);
    if (index >= 0)
        target->metaObject()->method(index).invoke(target);
}

// The focused string grid that is not editing a cell, or null. bIsGrid
// tells whether the focus lies in a grid at all (its cell editor counts).
QTableView* GridNotEditing(QWidget* aFocus, bool& bIsGrid)
{
    bIsGrid = false;
    for (QWidget* w = aFocus; w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            bIsGrid = true;
            if (w != aFocus || !grid->model() || !grid->currentIndex().isValid())
                return nullptr;
            return grid;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

TEditCommandsController::TEditCommandsController(TActionsController& aActions, const TMainPartners& aPartners)
    : fPartners(aPartners)
{
    aActions.EditCut1->OnExecute = [this](QObject* Sender) { EditCut1Execute(Sender); };
    aActions.EditCopy1->OnExecute = [this](QObject* Sender) { EditCopy1Execute(Sender); };
    aActions.EditPaste1->OnExecute = [this](QObject* Sender) { EditPaste1Execute(Sender); };
}

void TEditCommandsController::EditCut1Execute(QObject*)
{
    SendEditCommand("cut()");
}

void TEditCommandsController::EditCopy1Execute(QObject*)
{
    bool bIsGrid = false;
    if (QTableView* grid = GridNotEditing(QApplication::focusWidget(), bIsGrid)) {
        // The cell's own text, which a paste puts back; what a grid shows
        // may stand for it (control characters as tags).
        const QModelIndex cell = grid->currentIndex();
        const QVariant text = cell.data(Qt::EditRole);
        QApplication::clipboard()->setText((text.isValid() ? text : cell.data(Qt::DisplayRole)).toString());
        return;
    }
    if (!bIsGrid) {
        QString sText;
        if (fPartners.Commander->EditCopy(sText)) {
            QApplication::clipboard()->setText(sText);
            return;
        }
    }
    SendEditCommand("copy()");
}

void TEditCommandsController::EditPaste1Execute(QObject*)
{
    bool bIsGrid = false;
    if (QTableView* grid = GridNotEditing(QApplication::focusWidget(), bIsGrid)) {
        grid->model()->setData(grid->currentIndex(), QApplication::clipboard()->text(), Qt::EditRole);
        TSetting::Modify();
        return;
    }
    if (!bIsGrid && fPartners.Commander->EditPaste(QApplication::clipboard()->text())) {
        TSetting::Modify();
        return;
    }
    SendEditCommand("paste()");
}
