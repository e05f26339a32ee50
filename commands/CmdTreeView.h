#pragma once
// The commander's command tree on screen: a model over TCmdTree and the
// tree view `CmdTree`. The view finds where the pointer lies on a node
// and tells its window what the user did; what that does is the window's.
#include "commands/CmdTree.h"

#include <QAbstractItemModel>
#include <QPoint>
#include <QTimer>
#include <QTreeView>

#include <functional>

class TCmdTreeModel : public QAbstractItemModel, public ICmdTreeObserver {
    Q_OBJECT

public:
    // aTree outlives the model; the model observes it.
    TCmdTreeModel(TCmdTree& aTree, QObject* aParent);
    ~TCmdTreeModel() override;

    TCmdNode* Node(const QModelIndex& aIndex) const;
    QModelIndex IndexOf(const TCmdNode* aNode) const;

    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& aChild) const override;
    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;

    // ICmdTreeObserver
    void BeginReset() override { beginResetModel(); }
    void EndReset() override { endResetModel(); }
    void BeginInsert(TCmdNode* aParent, int aRow) override;
    void EndInsert() override { endInsertRows(); }
    void BeginRemove(TCmdNode* aParent, int aRow) override;
    void EndRemove() override { endRemoveRows(); }
    void BeginMove(TCmdNode* aFrom, int aRow, TCmdNode* aTo, int aToRow) override;
    void EndMove() override { endMoveRows(); }
    void NodeChanged(TCmdNode* aNode) override;
    void SelectionChanged(TCmdNode* aNode) override;

    std::function<void(TCmdNode*)> OnSelectionChanged;

private:
    TCmdTree& fTree;
};

class TCmdTreeView : public QTreeView {
    Q_OBJECT

public:
    TCmdTreeView(TCmdTree& aTree, QWidget* aParent);

    TCmdTreeModel* Model() const { return fModel; }
    TCmdNode* NodeAt(const QPoint& aPoint) const;
    // Where aPoint (viewport coordinates) lies on the node under it.
    unsigned HitTest(const QPoint& aPoint) const;
    // The rectangles of aNode's row, in viewport coordinates.
    TCmdNodeGeometry Geometry(const TCmdNode* aNode) const;

    // While the panel is disabled by a running sequence, groups expand
    // with any means.
    bool ExpandAlways() const;

    // What the user did; the window decides what follows.
    std::function<void(TCmdNode* aNode, bool bAlt)> OnIconClick;
    std::function<void(TCmdNode* aNode)> OnLabelDoubleClick;
    std::function<void()> OnStartDrag;
    std::function<void()> OnEnter;
    std::function<void(const QPoint& aPoint, const QMimeData* aData)> OnDropped;
    // DragWithCtrl: a drag starts at a Ctrl press, not by moving.
    std::function<bool()> DragWithCtrl;

    QTimer* CmdTreeDragTimer = nullptr;
    bool DragScrollDown() const { return fbDragScrollDown; }
    // One drag-over at aPoint: stops the timer and starts it again in the
    // scroll strip at the right edge.
    void DragOverAt(const QPoint& aPoint);

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    bool viewportEvent(QEvent* aEvent) override;
    void dragEnterEvent(QDragEnterEvent* aEvent) override;
    void dragMoveEvent(QDragMoveEvent* aEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* aEvent) override;
    void dropEvent(QDropEvent* aEvent) override;

private:
    void CmdTreeDragTimerTimer();
    void BeginDrag();

    TCmdTree& fTree;
    TCmdTreeModel* fModel = nullptr;
    QPoint fpDragStart;
    bool fbDragging = false;
    bool fbPressed = false;
    bool fbDragScrollDown = false;
    const TCmdNode* fLastHintNode = nullptr;
};
