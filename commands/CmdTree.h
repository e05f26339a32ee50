#pragma once
// The command tree without widgets: groups and commands as nodes, each
// owning its command object, built by command script lines and written
// back as command script text. Every insertion is one script line; moves
// and deletions are operations of their own. A view follows the tree
// through ICmdTreeObserver.
//
// A null node stands for the top level wherever a node is asked for.
#include "commands/CmdObjects.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCmdNode {
public:
    TCmdNode* Parent() const { return fParent; }
    int Count() const { return int(fChildren.size()); }
    TCmdNode* Child(int i) const { return fChildren[size_t(i)].get(); }
    // The position among the parent's children.
    int Index() const;
    // 0 at the top level.
    int Level() const;
    TCmdNode* NextSibling() const;
    // aNode is this node or lies in its subtree.
    bool Holds(const TCmdNode* aNode) const;

    TCmdBase* Object() const { return fObject.get(); }
    TCmdGroup* Group() const { return dynamic_cast<TCmdGroup*>(fObject.get()); }
    TCmdStream* Cmd() const { return dynamic_cast<TCmdStream*>(fObject.get()); }
    const QString& Text() const { return fsText; }
    int ImageIndex() const { return fiImageIndex; }
    // Stays with the node for its life; never reused.
    quint64 Id() const { return fId; }

private:
    friend class TCmdTree;
    TCmdNode* fParent = nullptr;
    std::vector<std::unique_ptr<TCmdNode>> fChildren;
    std::unique_ptr<TCmdBase> fObject;
    QString fsText;
    int fiImageIndex = 0;
    quint64 fId = 0;
};

// What a view of the tree is told. aParent is never null: the top level
// is the tree's root node.
class ICmdTreeObserver {
public:
    virtual ~ICmdTreeObserver() = default;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    virtual void BeginInsert(TCmdNode* aParent, int aRow) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(TCmdNode* aParent, int aRow) = 0;
    virtual void EndRemove() = 0;
    virtual void BeginMove(TCmdNode* aFrom, int aRow, TCmdNode* aTo, int aToRow) = 0;
    virtual void EndMove() = 0;
    virtual void NodeChanged(TCmdNode* aNode) = 0;
    virtual void SelectionChanged(TCmdNode* aNode) = 0;
};

// Node images of the commander's image list.
enum ECmdTreeImage : int {
    ciEmptySlot = 0,
    ciGroup = 1,
    ciSequenceGroup = 2,
    ciCommand = 4,  // + the command's format
};

class TCmdTree {
public:
    // Levels below the top that a node may stand at: deeper trees are
    // refused, since deleting and writing them costs recursion and
    // indentation that grow with the depth.
    static constexpr int cMaxLevel = 63;
    // The EMsg id of "Command groups nested too deep!".
    static constexpr quint32 cNestedTooDeepId = 0x110800;

    // aOwner owns the command objects the lines make; may be null.
    explicit TCmdTree(ICmdOwner* aOwner);
    ~TCmdTree();
    TCmdTree(const TCmdTree&) = delete;
    TCmdTree& operator=(const TCmdTree&) = delete;

    void SetObserver(ICmdTreeObserver* aObserver) { fObserver = aObserver; }
    // A caption format that the checked formatter refuses is reported here
    // once; the caption then takes the default format.
    std::function<void(const QString& aText)> OnReport;

    // The invisible node whose children are the top level.
    TCmdNode* Root() { return &fRoot; }
    const TCmdNode* Root() const { return &fRoot; }
    bool IsEmpty() const { return fRoot.fChildren.empty(); }
    // The parent of aNode, null at the top level.
    TCmdNode* OuterNode(const TCmdNode* aNode) const;
    TCmdNode* FindById(quint64 aId) const;
    // All nodes in tree order.
    std::vector<TCmdNode*> Nodes() const;

    TCmdNode* Selected() const { return fSelected; }
    void SetSelected(TCmdNode* aNode);

    // Interprets one line with aNode as the current node (null: the top
    // level) and returns the new current node. Errors of a definition
    // reach the caller, as does a "}" with nothing open (EMsg 0x110200)
    // and a node deeper than cMaxLevel (EMsg 0x110800).
    TCmdNode* ExecScriptLine(TCmdNode* aNode, const QString& aLine);
    // Replaces the whole tree. A line that fails is skipped and described
    // in aErrors ("Line n: ..."), every good line loads; a group line that
    // fails still opens a level (its label, default settings), so its "}"
    // closes the right group. Levels beyond cMaxLevel are refused with one
    // entry. The selection is cleared at the end.
    void LoadScript(const QString& aText, QStringList& aErrors);
    QString SaveScript() const;
    void Clear();

    // Deletes aNode with its subtree.
    void DeleteNode(TCmdNode* aNode);
    // Moves aNode to position aRow of aNewParent (null: the top level),
    // counted before the move. Refused (False) into its own subtree or
    // beyond cMaxLevel.
    bool MoveNode(TCmdNode* aNode, TCmdNode* aNewParent, int aRow);
    // Gives aNode a new object of the same kind (an edited copy); its
    // caption and image follow.
    void ReplaceObject(TCmdNode* aNode, std::unique_ptr<TCmdBase> aObject);
    // Recomputes caption and image after the object changed.
    void Refresh(TCmdNode* aNode);
    // Refresh of every node (options or formats changed).
    void RefreshAll();

    // Captions by the project's options and the initialization file.
    QString GetGroupNodeText(const TCmdBase* aObject) const;
    QString GetCmdNodeText(const TCmdBase* aObject) const;
    static int NodeImage(const TCmdBase* aObject);

private:
    TCmdNode* Insert(TCmdNode* aParent, int aRow, std::unique_ptr<TCmdBase> aObject);
    void Remove(TCmdNode* aNode);
    void UpdateCaption(TCmdNode* aNode);
    static int Height(const TCmdNode* aNode);

    ICmdOwner* fOwner;
    TCmdNode fRoot;
    TCmdNode* fSelected = nullptr;
    ICmdTreeObserver* fObserver = nullptr;
    quint64 fiNextId = 1;
    mutable bool fbFormatReported = false;
};

// ---- where a pointer lies on a node, and what a drop there does ----------

// Hit positions on a node; more than one may hold (the icon and the label
// both count as the item).
enum ECmdTreeHit : unsigned {
    htNowhere = 0x01,
    htOnButton = 0x02,
    htOnIcon = 0x04,
    htOnLabel = 0x08,
    htOnIndent = 0x10,
    htOnRight = 0x20,
    htOnItem = htOnIcon | htOnLabel,
};

// The rectangles of one node row as a view lays it out.
struct TCmdNodeGeometry {
    QRect Row;     // the whole row across the view
    QRect Button;  // the expand box; empty when the node has no children
    QRect Icon;
    QRect Label;
};
// The hit positions of aPoint on the node row aGeometry; htNowhere
// outside the row.
unsigned CmdTreeHitTest(const QPoint& aPoint, const TCmdNodeGeometry& aGeometry);

enum class EDropSource { TreeNode, RowCopy };
enum class EDropTarget { None, Group, Command };

struct TCmdDrop {
    enum EKind { dkNothing, dkMove, dkScript };
    // Where a moved node goes, relative to the target node N.
    enum EPlace { dpEndOfTop, dpBefore, dpLastChild, dpAfter, dpEndOfLevel };
    EKind Kind = dkNothing;
    EPlace Place = dpEndOfTop;
    // The keyword of the line run at N (at the top level without N).
    QString Keyword;
    bool operator==(const TCmdDrop&) const = default;
};
// What a drop of aSource on a target of kind aTarget at hit aHit does.
TCmdDrop DecideDrop(EDropSource aSource, EDropTarget aTarget, unsigned aHit);
// Carries out a move decision for aNode dropped on aTarget (null: none);
// False when nothing moved.
bool ApplyDropMove(TCmdTree& aTree, TCmdNode* aNode, TCmdNode* aTarget, TCmdDrop::EPlace aPlace);
