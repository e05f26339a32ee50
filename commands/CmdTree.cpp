/*
 * Keeps the command tree: nodes that each own a group or command object and their children, under
 * a hidden root at level -1, with a selection and an optional observer told of every insert,
 * removal, move, change and reset. A script of one keyword line per node builds the tree through
 * ExecScriptLine, which returns the group that the following lines fill. SaveScript writes the
 * same form back with braces by depth. Drops are decided from a hit test and a source, then
 * carried out through MoveNode, which refuses cycles and depth above cMaxLevel.
 */
#include "commands/CmdTree.h"

#include "core/AnsiCodec.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "core/TextRules.h"

#include <algorithm>

namespace {

// Stands in when the configured caption format fails. Its arguments come as name, interval, pause,
// maximum and count, so Loop shows the interval and Cmd the pause.
const QString cDefaultSequenceFormat = QStringLiteral("%s (Loop=%d, Cmd=%d, Max=%d, Count=%d)");

enum EKeyword { kwNone, kwClose, kwGroup, kwInsertGroup, kwAddGroup, kwSend, kwAddFirst, kwInsertSend, kwAppendSend };

// The first keyword the line begins with, letter case counting.
EKeyword KeywordOf(const QString& aLine)
{
    static const struct {
        const char* Word;
        EKeyword Keyword;
    } words[] = {{"}", kwClose},        {"Group", kwGroup},       {"InsertGroup", kwInsertGroup},
                 {"AddGroup", kwAddGroup}, {"Send", kwSend},         {"AddFirst", kwAddFirst},
                 {"InsertSend", kwInsertSend}, {"AppendSend", kwAppendSend}};
    // Only the beginning is compared, so "SendX(...)" also counts as Send. A "{" line is no
    // keyword and is passed over, so only "}" marks nesting.
    for (const auto& w : words) {
        if (aLine.startsWith(QLatin1String(w.Word)))
            return w.Keyword;
    }
    return kwNone;
}

bool IsGroupKeyword(EKeyword aKeyword)
{
    return aKeyword == kwGroup || aKeyword == kwInsertGroup || aKeyword == kwAddGroup;
}

QString Blanks(int aCount)
{
    return QString(aCount, QLatin1Char(' '));
}

} // namespace

// ---- TCmdNode ---------------------------------------------------------------

int TCmdNode::Index() const
{
    // The root has no parent and counts as index 0; -1 means the parent does not list this node.
    if (!fParent)
        return 0;
    const auto& siblings = fParent->fChildren;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return int(i);
    }
    return -1;
}

int TCmdNode::Level() const
{
    // Starts at -1, so the root is -1 and a top-level node, whose only ancestor is the root, is 0.
    int level = -1;
    for (const TCmdNode* n = fParent; n; n = n->fParent)
        ++level;
    return level;
}

TCmdNode* TCmdNode::NextSibling() const
{
    if (!fParent)
        return nullptr;
    const int next = Index() + 1;
    return next < fParent->Count() ? fParent->Child(next) : nullptr;
}

bool TCmdNode::Holds(const TCmdNode* aNode) const
{
    // Walks up from aNode, so a node holds itself as well as every descendant.
    for (const TCmdNode* n = aNode; n; n = n->fParent) {
        if (n == this)
            return true;
    }
    return false;
}

// ---- TCmdTree ---------------------------------------------------------------

TCmdTree::TCmdTree(ICmdOwner* aOwner) : fOwner(aOwner) {}

TCmdTree::~TCmdTree()
{
    // Detached first, so the tree's teardown in Clear sends nothing to the observer.
    fObserver = nullptr;
    Clear();
}

TCmdNode* TCmdTree::OuterNode(const TCmdNode* aNode) const
{
    // A top-level node gives null, which callers pass back to mean the root.
    if (!aNode || aNode->fParent == &fRoot)
        return nullptr;
    return aNode->fParent;
}

std::vector<TCmdNode*> TCmdTree::Nodes() const
{
    std::vector<TCmdNode*> nodes;
    // Depth first with an explicit stack: children pushed in reverse.
    std::vector<TCmdNode*> stack;
    // Children pushed last-to-first pop first-to-last, giving pre-order: each node before its
    // descendants, siblings in row order. Example: group G holding A and B, then C at top, gives
    // G, A, B, C.
    for (int i = fRoot.Count() - 1; i >= 0; --i)
        stack.push_back(fRoot.Child(i));
    while (!stack.empty()) {
        TCmdNode* n = stack.back();
        stack.pop_back();
        nodes.push_back(n);
        for (int i = n->Count() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
    return nodes;
}

TCmdNode* TCmdTree::FindById(quint64 aId) const
{
    // A linear search. Ids come from fiNextId in Insert, and Clear leaves that counter alone, so
    // an id is not handed out twice in the tree's life.
    for (TCmdNode* n : Nodes()) {
        if (n->fId == aId)
            return n;
    }
    return nullptr;
}

void TCmdTree::SetSelected(TCmdNode* aNode)
{
    if (aNode == &fRoot)
        aNode = nullptr;
    if (fSelected == aNode)
        return;
    fSelected = aNode;
    if (fObserver)
        fObserver->SelectionChanged(aNode);
}

int TCmdTree::NodeImage(const TCmdBase* aObject)
{
    if (const auto* group = dynamic_cast<const TCmdGroup*>(aObject))
        return group->SequenceSenderOn() ? ciSequenceGroup : ciGroup;
    if (const auto* cmd = dynamic_cast<const TCmdStream*>(aObject))
        return ciCommand + int(cmd->Format());
    return ciEmptySlot;
}

QString TCmdTree::GetGroupNodeText(const TCmdBase* aObject) const
{
    const auto* group = dynamic_cast<const TCmdGroup*>(aObject);
    if (!group)
        throw EMsg(0x110500, 0);
    // Without a sequence the caption is the bare name.
    if (!group->SequenceSenderOn())
        return group->Name();
    const FmtArgs args{group->Name(), group->Interval(), group->Pause(), group->MaxCycles(), group->CycleCount()};
    const QString& format = TIniFileIo::Instance().FsSeqenceNodeTextFmt;
    try {
        return Format(format, args);
    } catch (const Exception& e) {
        // A bad format is reported once per tree rather than at every refresh, and the default
        // format stands in.
        if (!fbFormatReported && OnReport) {
            fbFormatReported = true;
            OnReport(QStringLiteral("SeqenceNodeTextFormat \"%1\": %2").arg(MsgValue(format), e.Message()));
        }
        return Format(cDefaultSequenceFormat, args);
    }
}

QString TCmdTree::GetCmdNodeText(const TCmdBase* aObject) const
{
    const auto* cmd = dynamic_cast<const TCmdStream*>(aObject);
    if (!cmd)
        throw EMsg(0x110600, 0);
    const TSetting& setting = TSetting::Instance();
    const bool bLabel = setting.CmdLabelInTree() > 0;
    const bool bCmd = setting.CmdCmdInTree() > 0;
    if (bLabel && bCmd)
        return cmd->Name() + TIniFileIo::Instance().FsLabelCmdDelimiter + cmd->Cmd();
    if (bLabel)
        return cmd->Name();
    if (bCmd)
        return cmd->Cmd();
    return QStringLiteral("-");
}

void TCmdTree::UpdateCaption(TCmdNode* aNode)
{
    const TCmdBase* object = aNode->Object();
    // Anything that is no group goes to GetCmdNodeText, which raises EMsg 0x110600 when it is no
    // command either.
    aNode->fsText = dynamic_cast<const TCmdGroup*>(object) ? GetGroupNodeText(object) : GetCmdNodeText(object);
    aNode->fiImageIndex = NodeImage(object);
}

TCmdNode* TCmdTree::Insert(TCmdNode* aParent, int aRow, std::unique_ptr<TCmdBase> aObject)
{
    // With the root at -1, top-level nodes stand at 0, so a parent at cMaxLevel refuses any child.
    if (aParent->Level() + 1 > cMaxLevel)
        throw EMsg(QStringLiteral("Command groups nested too deep!"), cNestedTooDeepId, cMaxLevel);
    auto node = std::make_unique<TCmdNode>();
    node->fObject = std::move(aObject);
    node->fParent = aParent;
    node->fId = fiNextId++;
    // The caption is built before the node enters the tree, so a caption error leaves the tree
    // unchanged.
    UpdateCaption(node.get());
    // Example: row -1 puts the node first, and any row past the count appends it.
    aRow = std::clamp(aRow, 0, aParent->Count());
    if (fObserver)
        fObserver->BeginInsert(aParent, aRow);
    TCmdNode* result = node.get();
    aParent->fChildren.insert(aParent->fChildren.begin() + aRow, std::move(node));
    if (fObserver)
        fObserver->EndInsert();
    SetSelected(result);
    return result;
}

TCmdNode* TCmdTree::ExecScriptLine(TCmdNode* aNode, const QString& aLine)
{
    const QString line = Trim(aLine);
    const EKeyword keyword = KeywordOf(line);
    if (keyword == kwNone)
        return aNode;
    if (keyword == kwClose) {
        if (!aNode)
            throw EMsg(QStringLiteral("To many group terminators!"), 0x110200, 255);
        return OuterNode(aNode);
    }
    TCmdNode* current = aNode ? aNode : &fRoot;
    // Sibling keywords insert into the parent of the open group, or into the root at top level.
    TCmdNode* parent = current == &fRoot ? &fRoot : current->fParent;
    if (IsGroupKeyword(keyword)) {
        std::unique_ptr<TCmdBase> group = TCmdGroup::CreateObj(fOwner, line);
        switch (keyword) {
        case kwGroup:
            return Insert(current, current->Count(), std::move(group));
        case kwInsertGroup:
            // InsertGroup goes in front of the open group. With no open group it is appended to
            // the root.
            return Insert(parent, aNode ? aNode->Index() : parent->Count(), std::move(group));
        default:  // AddGroup
            return Insert(parent, parent->Count(), std::move(group));
        }
    }
    std::unique_ptr<TCmdBase> cmd = TCmdStream::CreateObj(fOwner, line);
    // A definition with too few fields gives no command; the line is dropped and the open group
    // stays open.
    if (!cmd)
        return aNode;
    TCmdNode* added = nullptr;
    switch (keyword) {
    case kwSend:
        added = Insert(current, current->Count(), std::move(cmd));
        break;
    case kwAddFirst:
        added = Insert(current, 0, std::move(cmd));
        break;
    case kwInsertSend:
        added = Insert(parent, aNode ? aNode->Index() : parent->Count(), std::move(cmd));
        break;
    default:  // AppendSend
        // AppendSend lands right after the open group, InsertSend in front of it.
        added = Insert(parent, aNode ? aNode->Index() + 1 : parent->Count(), std::move(cmd));
        break;
    }
    // A command never opens a level. The group it went into is returned, or null when it went into
    // the root.
    return OuterNode(added);
}

void TCmdTree::LoadScript(const QString& aText, QStringList& aErrors)
{
    // A view hears of the new tree once, not of every line.
    ICmdTreeObserver* observer = fObserver;
    if (observer)
        observer->BeginReset();
    // While the lines run, fObserver is null, so Insert and Clear stay silent. TRestore gives the
    // observer back and sends the end of the reset and a cleared selection, even when an exception
    // leaves the loop.
    fObserver = nullptr;
    struct TRestore {
        TCmdTree& Tree;
        ICmdTreeObserver* Observer;
        ~TRestore()
        {
            Tree.fObserver = Observer;
            if (Observer) {
                Observer->EndReset();
                Observer->SelectionChanged(nullptr);
            }
        }
    } restore{*this, observer};
    Clear();
    TCmdNode* current = nullptr;
    // Levels of groups refused for depth: their lines are skipped up to
    // their own "}".
    int refusedLevels = 0;
    bool bDepthReported = false;
    const QStringList lines = SplitTextLines(aText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = Trim(lines[i]);
        const EKeyword keyword = KeywordOf(line);
        if (keyword == kwNone)
            continue;
        const auto report = [&](const QString& aMessage) {
            aErrors << QStringLiteral("Line %1: %2").arg(i + 1).arg(aMessage);
        };
        // Inside a refused group only the nesting is tracked. Each group line opens one more level
        // and each "}" closes one, so the refused group ends at its own "}".
        if (refusedLevels > 0) {
            if (keyword == kwClose)
                --refusedLevels;
            else if (IsGroupKeyword(keyword))
                ++refusedLevels;
            continue;
        }
        // The level the line's node would stand at.
        const bool bChild = keyword == kwGroup || keyword == kwSend || keyword == kwAddFirst;
        // Example: with the open group at level cMaxLevel, a Group, Send or AddFirst line would
        // land one deeper and is skipped, while AddGroup, InsertGroup, InsertSend or AppendSend
        // stays at cMaxLevel and runs.
        const int level = current ? current->Level() + (bChild ? 1 : 0) : 0;
        if (keyword != kwClose && level > cMaxLevel) {
            // Only the first skipped line is reported, with its 1-based line number.
            if (!bDepthReported)
                report(QStringLiteral("Command groups nested deeper than %1 levels are skipped").arg(cMaxLevel + 1));
            bDepthReported = true;
            if (IsGroupKeyword(keyword))
                ++refusedLevels;
            continue;
        }
        try {
            current = ExecScriptLine(current, line);
        } catch (const Exception& e) {
            report(e.Message());
            // The group still opens its level, so that its "}" closes it.
            if (IsGroupKeyword(keyword)) {
                TCmdNode* at = current ? current : &fRoot;
                TCmdNode* parent = at == &fRoot ? &fRoot : at->fParent;
                std::unique_ptr<TCmdBase> group = TCmdGroup::CreateWithLabel(fOwner, line);
                current = keyword == kwGroup ? Insert(at, at->Count(), std::move(group))
                                             : Insert(parent, keyword == kwInsertGroup && current
                                                                  ? current->Index()
                                                                  : parent->Count(),
                                                      std::move(group));
            }
        }
    }
    SetSelected(nullptr);
}

QString TCmdTree::SaveScript() const
{
    QString text;
    const auto add = [&text](const QString& aLine) {
        text += aLine;
        text += QStringLiteral("\r\n");
    };
    // p is the indent of the previous node. In pre-order the indent rises by only one level (two
    // blanks) at a time, so one "{" opens it, while a drop of several levels writes one "}" per
    // level.
    int p = 0;
    // Example: group G holding A, then B at top, gives a blank line, Group(G), {, Send(A) indented
    // two blanks, }, Send(B), each line ending in CR LF.
    for (const TCmdNode* node : Nodes()) {
        const int indent = 2 * node->Level();
        if (indent > p) {
            add(Blanks(p) + QLatin1Char('{'));
        } else {
            while (p > indent) {
                p -= 2;
                add(Blanks(p) + QLatin1Char('}'));
            }
        }
        p = indent;
        if (const TCmdGroup* group = node->Group()) {
            add(QString());
            add(Blanks(indent) + QStringLiteral("Group(") + group->GetDefinition() + QLatin1Char(')'));
            // An empty group gets its own braces; without them the next line would be read into
            // it.
            if (node->Count() == 0) {
                add(Blanks(indent) + QLatin1Char('{'));
                add(Blanks(indent) + QLatin1Char('}'));
            }
        } else if (const TCmdStream* cmd = node->Cmd()) {
            add(Blanks(indent) + QStringLiteral("Send(") + cmd->GetDefinition() + QLatin1Char(')'));
        } else {
            throw EMsg(0x110300, 0);
        }
    }
    // Closes every level still open after the last node.
    while (p > 0) {
        p -= 2;
        add(Blanks(p) + QLatin1Char('}'));
    }
    return text;
}

void TCmdTree::Clear()
{
    if (fObserver)
        fObserver->BeginReset();
    fSelected = nullptr;
    // Deepest nodes first: no recursion through the destructors.
    std::vector<TCmdNode*> nodes = Nodes();
    // In reverse pre-order every node's descendants come before it, so each node is already
    // childless when its parent drops it.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        (*it)->fChildren.clear();
    fRoot.fChildren.clear();
    if (fObserver) {
        fObserver->EndReset();
        fObserver->SelectionChanged(nullptr);
    }
}

void TCmdTree::Remove(TCmdNode* aNode)
{
    TCmdNode* parent = aNode->fParent;
    const int row = aNode->Index();
    // The selection is dropped while it still points at a live node, so it never dangles after the
    // erase.
    if (fSelected && aNode->Holds(fSelected))
        SetSelected(nullptr);
    if (fObserver)
        fObserver->BeginRemove(parent, row);
    parent->fChildren.erase(parent->fChildren.begin() + row);
    if (fObserver)
        fObserver->EndRemove();
}

void TCmdTree::DeleteNode(TCmdNode* aNode)
{
    if (!aNode || aNode == &fRoot)
        return;
    Remove(aNode);
}

int TCmdTree::Height(const TCmdNode* aNode)
{
    int height = 0;
    for (const auto& child : aNode->fChildren)
        height = std::max(height, 1 + Height(child.get()));
    return height;
}

bool TCmdTree::MoveNode(TCmdNode* aNode, TCmdNode* aNewParent, int aRow)
{
    if (!aNode || aNode == &fRoot)
        return false;
    TCmdNode* to = aNewParent ? aNewParent : &fRoot;
    // The target must lie outside the node's own subtree; a move there would cut the node off from
    // the root.
    if (aNode->Holds(to))
        return false;
    // Example: with the target at level 1 and a node of height 2, the deepest descendant would
    // stand at level 1+1+2 = 4, which must not exceed cMaxLevel.
    if (to->Level() + 1 + Height(aNode) > cMaxLevel)
        return false;
    TCmdNode* from = aNode->fParent;
    const int row = aNode->Index();
    aRow = std::clamp(aRow, 0, to->Count());
    // Before itself or right after itself: it stays.
    if (from == to && (aRow == row || aRow == row + 1))
        return true;
    if (fObserver)
        fObserver->BeginMove(from, row, to, aRow);
    std::unique_ptr<TCmdNode> node = std::move(from->fChildren[size_t(row)]);
    from->fChildren.erase(from->fChildren.begin() + row);
    // Example: moving row 1 to row 4 of the same parent erases row 1 first, so the node goes in at
    // row 3, before the node that was at row 4.
    if (from == to && aRow > row)
        --aRow;
    node->fParent = to;
    to->fChildren.insert(to->fChildren.begin() + aRow, std::move(node));
    if (fObserver)
        fObserver->EndMove();
    return true;
}

void TCmdTree::ReplaceObject(TCmdNode* aNode, std::unique_ptr<TCmdBase> aObject)
{
    if (!aNode || aNode == &fRoot || !aObject)
        return;
    // The old object is destroyed; the node keeps its children, id and place.
    aNode->fObject = std::move(aObject);
    Refresh(aNode);
}

void TCmdTree::Refresh(TCmdNode* aNode)
{
    if (!aNode || aNode == &fRoot)
        return;
    UpdateCaption(aNode);
    if (fObserver)
        fObserver->NodeChanged(aNode);
}

void TCmdTree::RefreshAll()
{
    for (TCmdNode* node : Nodes())
        Refresh(node);
}

// ---- hits and drops -----------------------------------------------------------

unsigned CmdTreeHitTest(const QPoint& aPoint, const TCmdNodeGeometry& aGeometry)
{
    // Checked in order: a point outside the row is nowhere and an empty button rectangle is passed
    // over. A point on no rectangle is indent when left of the icon, else right.
    if (!aGeometry.Row.contains(aPoint))
        return htNowhere;
    if (!aGeometry.Button.isEmpty() && aGeometry.Button.contains(aPoint))
        return htOnButton;
    if (aGeometry.Icon.contains(aPoint))
        return htOnIcon;
    if (aGeometry.Label.contains(aPoint))
        return htOnLabel;
    if (aPoint.x() < aGeometry.Icon.left())
        return htOnIndent;
    return htOnRight;
}

TCmdDrop DecideDrop(EDropSource aSource, EDropTarget aTarget, unsigned aHit)
{
    const auto move = [](TCmdDrop::EPlace aPlace) { return TCmdDrop{TCmdDrop::dkMove, aPlace, QString()}; };
    const auto script = [](const char* aKeyword) {
        return TCmdDrop{TCmdDrop::dkScript, TCmdDrop::dpEndOfTop, QString::fromLatin1(aKeyword)};
    };
    // With no target, a tree node moves to the end of the top level, and anything else becomes an
    // AppendSend.
    if (aTarget == EDropTarget::None)
        return aSource == EDropSource::TreeNode ? move(TCmdDrop::dpEndOfTop) : script("AppendSend");
    // The expand box is none of the places a drop counts on.
    if (!(aHit & (htOnItem | htOnIndent | htOnRight | htNowhere)))
        return {};
    const bool bIcon = aHit & htOnIcon;
    const bool bItem = aHit & htOnItem;
    const bool bIndent = aHit & htOnIndent;
    const bool bRight = aHit & htOnRight;
    // A tree node goes before the target when it lands on the icon, and after a command target. On
    // a group's item it becomes the last child, right of a group it goes after it, and anywhere
    // else it goes to the end of the target's level.
    if (aSource == EDropSource::TreeNode) {
        if (bIcon)
            return move(TCmdDrop::dpBefore);
        if (aTarget == EDropTarget::Command)
            return move(TCmdDrop::dpAfter);
        if (bItem)
            return move(TCmdDrop::dpLastChild);
        if (bRight)
            return move(TCmdDrop::dpAfter);
        return move(TCmdDrop::dpEndOfLevel);
    }
    // Data from outside the tree becomes a keyword: InsertSend on icon or indent. A group gives
    // Send for its item or empty space and AppendSend otherwise. A command gives AppendSend for
    // item or right, and no drop elsewhere.
    if (bIcon || bIndent)
        return script("InsertSend");
    if (aTarget == EDropTarget::Group) {
        if (bItem || (aHit & htNowhere))
            return script("Send");
        return script("AppendSend");
    }
    if (bItem || bRight)
        return script("AppendSend");
    return {};
}

bool ApplyDropMove(TCmdTree& aTree, TCmdNode* aNode, TCmdNode* aTarget, TCmdDrop::EPlace aPlace)
{
    // A drop with no target, or at the end of the top level, appends the node to the root.
    if (!aTarget || aPlace == TCmdDrop::dpEndOfTop)
        return aTree.MoveNode(aNode, nullptr, aTree.Root()->Count());
    // OuterNode gives null for a top-level target, which MoveNode takes as the root, so level is
    // always the target's own level.
    TCmdNode* level = aTree.OuterNode(aTarget);
    TCmdNode* parent = aTarget->Parent();
    switch (aPlace) {
    case TCmdDrop::dpBefore:
        return aTree.MoveNode(aNode, level, aTarget->Index());
    case TCmdDrop::dpLastChild:
        return aTree.MoveNode(aNode, aTarget, aTarget->Count());
    case TCmdDrop::dpAfter:
        // MoveNode corrects the row when the node comes from earlier in the same level, so dpAfter
        // lands right behind the target.
        return aTree.MoveNode(aNode, level, aTarget->Index() + 1);
    default:
        return aTree.MoveNode(aNode, level, parent->Count());
    }
}
