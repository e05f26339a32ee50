/*
 * Adapts TCmdTree to Qt's item model and a QTreeView, and turns mouse, key, tooltip and drag
 * events into the view's callbacks. The model keeps no copy of the tree: each index carries its
 * TCmdNode pointer, and the tree's observer calls become Qt's begin/end row notifications, so each
 * tree change must arrive as a matched Begin/End pair. Selection flows both ways: the view's
 * current index sets the tree's selection, and the tree's SelectionChanged moves the view's
 * current index. Hit tests build a node's rectangles from the style and pass them to
 * CmdTreeHitTest, whose result decides drags, icon clicks, double clicks and hints.
 */
#include "commands/CmdTreeView.h"

#include "commands/formCommander.h"
#include "core/Guarded.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

// ---- model ------------------------------------------------------------------

TCmdTreeModel::TCmdTreeModel(TCmdTree& aTree, QObject* aParent) : QAbstractItemModel(aParent), fTree(aTree)
{
    fTree.SetObserver(this);
}

TCmdTreeModel::~TCmdTreeModel()
{
    // The tree outlives the model, so unregistering keeps it from calling into a destroyed model.
    fTree.SetObserver(nullptr);
}

TCmdNode* TCmdTreeModel::Node(const QModelIndex& aIndex) const
{
    // An invalid index stands for the tree's root, so this returns null for it, matching the
    // tree's rule that null is the top level.
    return aIndex.isValid() ? static_cast<TCmdNode*>(aIndex.internalPointer()) : nullptr;
}

QModelIndex TCmdTreeModel::IndexOf(const TCmdNode* aNode) const
{
    // Both null and the root map to the invalid index, which Qt treats as the hidden parent of
    // top-level rows.
    if (!aNode || aNode == fTree.Root())
        return QModelIndex();
    // The row is the node's current position, so the index holds only until the next insert,
    // remove or move among its siblings.
    return createIndex(aNode->Index(), 0, const_cast<TCmdNode*>(aNode));
}

QModelIndex TCmdTreeModel::index(int aRow, int aColumn, const QModelIndex& aParent) const
{
    const TCmdNode* parent = aParent.isValid() ? Node(aParent) : fTree.Root();
    // The model has one column, so any other column and any row out of range get an invalid index.
    if (aColumn != 0 || aRow < 0 || aRow >= parent->Count())
        return QModelIndex();
    return createIndex(aRow, 0, parent->Child(aRow));
}

QModelIndex TCmdTreeModel::parent(const QModelIndex& aChild) const
{
    const TCmdNode* node = Node(aChild);
    // A top-level node's Parent is the root, which IndexOf turns into the invalid index.
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TCmdTreeModel::rowCount(const QModelIndex& aParent) const
{
    const TCmdNode* parent = aParent.isValid() ? Node(aParent) : fTree.Root();
    return parent->Count();
}

int TCmdTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TCmdTreeModel::data(const QModelIndex& aIndex, int aRole) const
{
    const TCmdNode* node = Node(aIndex);
    if (!node)
        return QVariant();
    switch (aRole) {
    case Qt::DisplayRole:
        return node->Text();
    case Qt::DecorationRole:
        return CommanderImage(node->ImageIndex());
    default:
        return QVariant();
    }
}

Qt::ItemFlags TCmdTreeModel::flags(const QModelIndex& aIndex) const
{
    // Nothing is editable or draggable through Qt; drags are started by hand in the view.
    return aIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

void TCmdTreeModel::BeginInsert(TCmdNode* aParent, int aRow)
{
    // The tree reports one node per insertion or removal, so each notification covers exactly one
    // row.
    beginInsertRows(IndexOf(aParent), aRow, aRow);
}

void TCmdTreeModel::BeginRemove(TCmdNode* aParent, int aRow)
{
    beginRemoveRows(IndexOf(aParent), aRow, aRow);
}

void TCmdTreeModel::BeginMove(TCmdNode* aFrom, int aRow, TCmdNode* aTo, int aToRow)
{
    // beginMoveRows counts aToRow in the destination before the move: within one parent of three
    // rows, moving row 0 to the end passes aToRow 3.
    beginMoveRows(IndexOf(aFrom), aRow, aRow, IndexOf(aTo), aToRow);
}

void TCmdTreeModel::NodeChanged(TCmdNode* aNode)
{
    const QModelIndex index = IndexOf(aNode);
    emit dataChanged(index, index);
}

void TCmdTreeModel::SelectionChanged(TCmdNode* aNode)
{
    // The view installs this callback; without it the tree's selection changes reach no widget.
    if (OnSelectionChanged)
        OnSelectionChanged(aNode);
}

// ---- view -------------------------------------------------------------------

TCmdTreeView::TCmdTreeView(TCmdTree& aTree, QWidget* aParent) : QTreeView(aParent), fTree(aTree)
{
    setObjectName(QStringLiteral("CmdTree"));
    fModel = new TCmdTreeModel(aTree, this);
    setModel(fModel);
    setHeaderHidden(true);
    setIndentation(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicks stay free for OnLabelDoubleClick.
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setAcceptDrops(true);
    // The view never starts Qt's own drag; BeginDrag hands the drag to OnStartDrag.
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    // Column 0 grows to its widest caption, and NodeAt clamps points into that column.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    CmdTreeDragTimer = new QTimer(this);
    CmdTreeDragTimer->setObjectName(QStringLiteral("CmdTreeDragTimer"));
    // While the pointer stays in the right-edge strip during a drag, each tick scrolls one step.
    CmdTreeDragTimer->setInterval(100);
    connect(CmdTreeDragTimer, &QTimer::timeout, this, [this] { CmdTreeDragTimerTimer(); });

    // The selection lives in the tree; the view shows it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& aCurrent) { fTree.SetSelected(fModel->Node(aCurrent)); });
    // Setting the current index fires currentChanged, which calls SetSelected again and comes back
    // here; the equality check ends that round. A null selection gives an invalid index and clears
    // the view.
    fModel->OnSelectionChanged = [this](TCmdNode* aNode) {
        const QModelIndex index = fModel->IndexOf(aNode);
        if (index == currentIndex())
            return;
        if (index.isValid()) {
            setCurrentIndex(index);
            scrollTo(index);
        } else {
            selectionModel()->clear();
        }
    };
}

bool TCmdTreeView::ExpandAlways() const
{
    // A view without a parent widget never expands by keys.
    return parentWidget() && !parentWidget()->isEnabled();
}

TCmdNode* TCmdTreeView::NodeAt(const QPoint& aPoint) const
{
    // The node of the row, also right of its caption's column.
    const int left = header()->sectionViewportPosition(0);
    const int right = left + header()->sectionSize(0) - 1;
    // The clamp lets a point right of the caption still find its row; std::max keeps the range
    // valid for a zero-width section. Example: left 0, width 120, x 400 clamps to 119.
    return fModel->Node(indexAt(QPoint(std::clamp(aPoint.x(), left, std::max(left, right)), aPoint.y())));
}

TCmdNodeGeometry TCmdTreeView::Geometry(const TCmdNode* aNode) const
{
    TCmdNodeGeometry g;
    const QModelIndex index = fModel->IndexOf(aNode);
    const QRect item = visualRect(index);
    if (!item.isValid())
        return g;
    // The row runs from x 0 to at least the viewport's right edge, so space past the caption still
    // belongs to the row.
    g.Row = QRect(0, item.top(), std::max(viewport()->width(), item.right() + 1), item.height());
    // The expand box is the indentation strip just left of the item.
    if (aNode->Count() > 0)
        g.Button = QRect(item.left() - indentation(), item.top(), indentation(), item.height());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = item;
    option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    option.text = aNode->Text();
    g.Icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // Label: from just after the icon to the text's start plus the caption width plus 6. Example:
    // icon right 35, text left 38, caption 50 wide gives x 36, width 38+56-35-1 = 58.
    const int width = fontMetrics().horizontalAdvance(aNode->Text()) + 6;
    g.Label = QRect(g.Icon.right() + 1, item.top(), std::max(1, text.left() + width - g.Icon.right() - 1),
                    item.height());
    return g;
}

unsigned TCmdTreeView::HitTest(const QPoint& aPoint) const
{
    const TCmdNode* node = NodeAt(aPoint);
    return node ? CmdTreeHitTest(aPoint, Geometry(node)) : unsigned(htNowhere);
}

void TCmdTreeView::BeginDrag()
{
    // fbDragging then keeps mouseMoveEvent from starting a second drag and stops the release from
    // counting as an icon click.
    QToolTip::hideText();
    fbDragging = true;
    if (OnStartDrag)
        OnStartDrag();
}

void TCmdTreeView::mousePressEvent(QMouseEvent* aEvent)
{
    guarded([&] {
        const QPoint at = aEvent->position().toPoint();
        // Only a left press can later start a drag in mouseMoveEvent.
        fbPressed = aEvent->button() == Qt::LeftButton;
        if (aEvent->button() != Qt::LeftButton) {
            fbDragging = false;
            // A right click selects the node under the pointer first.
            if (aEvent->button() == Qt::RightButton) {
                // Selecting first makes a following context menu act on the node under the
                // pointer.
                if (TCmdNode* node = NodeAt(at))
                    fTree.SetSelected(node);
            }
            QTreeView::mousePressEvent(aEvent);
            return;
        }
        // mouseMoveEvent measures the 5-pixel drag threshold from here.
        fpDragStart = at;
        // Only the expand box expands, and a press on it selects nothing.
        const unsigned hit = HitTest(at);
        // The base handler runs before the box check, so a box press still expands or collapses
        // and the current node changes before a Ctrl drag looks at the selection.
        QTreeView::mousePressEvent(aEvent);
        if (hit & htOnButton)
            return;
        // In Ctrl mode the press itself starts the drag, once a node is selected.
        if (DragWithCtrl && DragWithCtrl() && (aEvent->modifiers() & Qt::ControlModifier) && fTree.Selected())
            BeginDrag();
    });
}

void TCmdTreeView::mouseMoveEvent(QMouseEvent* aEvent)
{
    guarded([&] {
        const QPoint at = aEvent->position().toPoint();
        if ((aEvent->buttons() & Qt::LeftButton) && fbPressed && !(DragWithCtrl && DragWithCtrl())) {
            const QPoint delta = at - fpDragStart;
            // Example: from (10,10), a move to (13,15) starts a drag, one to (14,14) does not.
            // Clearing fbPressed lets one press start one drag at most.
            if ((std::abs(delta.x()) >= 5 || std::abs(delta.y()) >= 5) && !fbDragging && fTree.Selected()) {
                fbPressed = false;
                BeginDrag();
            }
            // The base handler is skipped while the left button is held, so the current item does
            // not follow the pointer.
            return;
        }
        fbDragging = false;
        QTreeView::mouseMoveEvent(aEvent);
    });
}

void TCmdTreeView::mouseReleaseEvent(QMouseEvent* aEvent)
{
    guarded([&] {
        CmdTreeDragTimer->stop();
        const QPoint at = aEvent->position().toPoint();
        // Read before clearing, so a release that ends a drag is not taken as an icon click.
        const bool bWasDragging = fbDragging;
        fbDragging = false;
        fbPressed = false;
        QTreeView::mouseReleaseEvent(aEvent);
        TCmdNode* node = NodeAt(at);
        // The press has made its node the selection; a release over any other node does nothing.
        // Alt reaches the callback as bAlt.
        if (node && node == fTree.Selected() && !bWasDragging && (HitTest(at) & htOnIcon) && OnIconClick)
            OnIconClick(node, aEvent->modifiers() & Qt::AltModifier);
    });
}

void TCmdTreeView::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    guarded([&] {
        const QPoint at = aEvent->position().toPoint();
        const unsigned hit = HitTest(at);
        // The expand box keeps its own double click: expand or collapse.
        if (hit & htOnButton) {
            QTreeView::mouseDoubleClickEvent(aEvent);
            return;
        }
        TCmdNode* node = NodeAt(at);
        // The base handler is not called here, so Qt never expands or activates on a label double
        // click.
        if (node && node == fTree.Selected() && (hit & htOnLabel) && OnLabelDoubleClick)
            OnLabelDoubleClick(node);
    });
}

void TCmdTreeView::keyPressEvent(QKeyEvent* aEvent)
{
    guarded([&] {
        const int key = aEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is consumed even without a callback, so QTreeView never acts on it.
            if (OnEnter)
                OnEnter();
            aEvent->accept();
            return;
        }
        // Groups open and close by their box only.
        const bool bExpandKey = key == Qt::Key_Right || key == Qt::Key_Left || key == Qt::Key_Plus
                                || key == Qt::Key_Minus || key == Qt::Key_Asterisk;
        // These are QTreeView's expand and collapse keys; swallowing them leaves the expand box as
        // the only way unless ExpandAlways holds.
        if (bExpandKey && !ExpandAlways()) {
            aEvent->accept();
            return;
        }
        QTreeView::keyPressEvent(aEvent);
    });
}

bool TCmdTreeView::viewportEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(aEvent);
        const TCmdNode* node = NodeAt(help->pos());
        // The hint of a node is its command's comment, shown on its label.
        if (node && (HitTest(help->pos()) & htOnLabel)) {
            // Records the node whose hint is shown; cleared whenever no hint shows.
            fLastHintNode = node;
            const TCmdStream* cmd = node->Cmd();
            const QString hint = cmd ? cmd->Comment() : QString();
            if (!hint.isEmpty()) {
                QToolTip::showText(help->globalPos(), hint, viewport());
                return true;
            }
        }
        fLastHintNode = nullptr;
        QToolTip::hideText();
        // Returning true keeps the base view from showing a tooltip of its own.
        aEvent->ignore();
        return true;
    }
    return QTreeView::viewportEvent(aEvent);
}

void TCmdTreeView::DragOverAt(const QPoint& aPoint)
{
    // Stopping on every drag-over means scrolling lasts only while the pointer stays in the strip.
    CmdTreeDragTimer->stop();
    if (!verticalScrollBar()->isVisible())
        return;
    const int width = viewport()->width();
    // The strip is the rightmost 20 pixels: with a width of 300, x 280 to 299.
    if (aPoint.x() < width - 20 || aPoint.x() >= width)
        return;
    // The lower half steps the bar forward; the upper half steps back, and starts only when the
    // bar is not already at its minimum.
    if (aPoint.y() >= viewport()->height() / 2) {
        fbDragScrollDown = false;
        CmdTreeDragTimer->start();
    } else {
        fbDragScrollDown = true;
        if (verticalScrollBar()->value() > verticalScrollBar()->minimum())
            CmdTreeDragTimer->start();
    }
}

void TCmdTreeView::CmdTreeDragTimerTimer()
{
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    bar->triggerAction(fbDragScrollDown ? QAbstractSlider::SliderSingleStepSub
                                        : QAbstractSlider::SliderSingleStepAdd);
    // At either end the step leaves the value unchanged, which stops the timer.
    if (bar->value() == before)
        CmdTreeDragTimer->stop();
}

void TCmdTreeView::dragEnterEvent(QDragEnterEvent* aEvent)
{
    // Every drag is accepted; OnDropped decides what its data means.
    aEvent->acceptProposedAction();
}

void TCmdTreeView::dragMoveEvent(QDragMoveEvent* aEvent)
{
    DragOverAt(aEvent->position().toPoint());
    aEvent->acceptProposedAction();
}

void TCmdTreeView::dragLeaveEvent(QDragLeaveEvent*)
{
    CmdTreeDragTimer->stop();
}

void TCmdTreeView::dropEvent(QDropEvent* aEvent)
{
    CmdTreeDragTimer->stop();
    const QPoint at = aEvent->position().toPoint();
    // Errors of a drop are dropped with it.
    try {
        if (OnDropped)
            OnDropped(at, aEvent->mimeData());
    } catch (...) {
    }
    aEvent->acceptProposedAction();
}
