/*
 * Turns macro text into TMacro objects after substituting "#Define" names. ParseMacroList gathers
 * the define lines into a TDefineTable and rewrites every other line through ReplaceDefines. It
 * then rejects the whole text if any line has no known keyword. Finally it creates a TMacro at
 * each "Macro.Create(" and feeds it the following lines through AddStatement, which sets
 * attributes or builds instructions via CreateInstruction. TDefineTable builds a TPrepared once:
 * an Aho-Corasick automaton over the define names, with their values and entry indices.
 * ReplaceDefines scans a line with it and hands any hits to a TDefineRun, which applies entries
 * from a max-heap on a linked list of characters and rescans only around each replacement.
 */
#include "commands/Macro.h"

#include "core/Format.h"
#include "core/MsgExceptions.h"
#include "core/StrUtilsEx.h"
#include "core/TextRules.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <queue>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

enum ELineKind { lkIgnored, lkDefine, lkMacro, lkError };

const QString cDefineKeyword = QStringLiteral("#Define ");
const QString cMacroCreate = QStringLiteral("Macro.Create(");

// A line starting with ':' or '//' is a comment and is neither substituted nor checked.
bool IsComment(const QString& sLine)
{
    return sLine.startsWith(QLatin1Char(':')) || sLine.startsWith(QLatin1String("//"));
}

bool IsDefine(const QString& sLine)
{
    return sLine.startsWith(cDefineKeyword, Qt::CaseInsensitive);
}

// aLine trimmed.
ELineKind LineKind(const QString& aLine)
{
    if (aLine.isEmpty() || IsComment(aLine))
        return lkIgnored;
    if (IsDefine(aLine))
        return lkDefine;
    // A line starting with a brace is accepted and skipped, whatever follows the brace.
    if (aLine.startsWith(QLatin1Char('{')) || aLine.startsWith(QLatin1Char('}')))
        return lkIgnored;
    // Unlike '#Define', 'Macro.' is matched with letter case significant, so 'macro.Create(' is
    // reported as an error.
    if (aLine.startsWith(QLatin1String("Macro.")))
        return lkMacro;
    return lkError;
}

// The four port event macros get UserMode false. Their names are compared with letter case
// ignored.
bool IsPortEventName(const QString& sName)
{
    for (const char* name : {"PortEvent_BeforeOpen", "PortEvent_AfterOpen", "PortEvent_BeforeClose",
                             "PortEvent_AfterClose"}) {
        if (sName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Prefixes are matched with letter case significant. An unknown statement yields null, which
// AddStatement reports as unknown. Main, Monitor and Port statements share one instruction type.
std::unique_ptr<TInstructionBase> CreateInstruction(const QString& sStatement, IMainInstructions& aMain)
{
    const auto starts = [&](const char* aPrefix) { return sStatement.startsWith(QLatin1String(aPrefix)); };
    if (starts("Macro.Statement.Delay("))
        return std::make_unique<TInstructionDelay>();
    if (starts("Macro.Statement.Main.") || starts("Macro.Statement.Monitor.") || starts("Macro.Statement.Port."))
        return std::make_unique<TInstructionMain>(aMain);
    if (starts("Macro.Statement.Menu.Execute("))
        return std::make_unique<TInstructionMenu>(aMain);
    if (starts("Macro.Statement.Run("))
        return std::make_unique<TInstructionRun>();
    return nullptr;
}

// A null macro, before the first 'Macro.Create(', passes. Each ErrorMsg entry starts with a line
// break, so each fault sits on its own line after the colon.
void TestMacro(const TMacro* aMacro)
{
    if (aMacro && !aMacro->ErrorMsg().isEmpty())
        throw EMsg(QStringLiteral("No or invalid keyword(s) in macro \"%s\":%s"), {aMacro->Name(), aMacro->ErrorMsg()},
                   0x510100, 0);
}

} // namespace

// The caption starts as the name until a Caption attribute replaces it.
TMacro::TMacro(const QString& sName, IMainInstructions& aMain)
    : fMain(aMain),
      FsName(sName),
      FbUserMode(!IsPortEventName(sName)),
      FsCaption(sName)
{
}

void TMacro::AddStatement(const QString& sStatement)
{
    const auto has = [&](const char* aKey) { return sStatement.contains(QLatin1String(aKey)); };
    // The checks run in this order. Only Caption has to start the statement; Hint, ShortCut,
    // RemoteKeyId and Mode are found anywhere in it, and each of them is taken before an
    // instruction is tried.
    if (sStatement.startsWith(QLatin1String("Macro.Attribute.Caption "))) {
        FsCaption = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.Hint ")) {
        FsHint = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.ShortCut ")) {
        FsShortCut = GetQuotedTextAfter(sStatement);
    } else if (has("Macro.Attribute.RemoteKeyId ")) {
        // The -1 passed here is also the field's initial value.
        FiRemoteKeyId = GetIntegerAfter(sStatement, -1);
    } else if (has("Macro.Attribute.Mode ")) {
        const QString mode = GetTextAfter(sStatement);
        // Both flags are set from each Mode line, so a later Mode line replaces both. The words
        // may appear anywhere in its text.
        FbManualStart = mode.contains(QLatin1String("ManualStart"));
        FbCloseIfDone = mode.contains(QLatin1String("CloseIfDone"));
    } else if (std::unique_ptr<TInstructionBase> instruction = CreateInstruction(sStatement, fMain)) {
        // An instruction whose Init fails is dropped and its message collected, so TestMacro
        // refuses the macro once it is complete.
        if (instruction->Init(sStatement))
            fslInstructions.push_back(std::move(instruction));
        else
            FsErrorMsg += QStringLiteral("\r\n") + instruction->ErrorMsg();
    } else {
        FsErrorMsg += QStringLiteral("\r\nUnknown statement: ") + sStatement;
    }
}

// ---------------------------------------------------------------------------
// Define substitution
//
// Applying each define in turn to the whole line costs the line's length
// for every define of the list. Instead the line is held as a linked list of
// characters, the names are found by one automaton over all names, and only
// the text around a replaced occurrence is searched again. The result is
// that of replacing, define by define from the last, every non-overlapping
// occurrence from the left, as a plain text replacement does.

namespace {

// Equal keys exactly when the names compare equal with letter case
// ignored: each UTF-16 unit folded, a low surrogate as its whole pair.
std::u32string FoldKey(const QString& aName)
{
    std::u32string key;
    key.reserve(size_t(aName.size()));
    char16_t last = 0;
    for (const QChar ch : aName) {
        const char16_t unit = ch.unicode();
        char32_t ucs4 = unit;
        // Folding works on code points, so the low unit of a pair is keyed by the folded code
        // point of the whole pair.
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(last, unit);
        last = unit;
        key.push_back(QChar::toCaseFolded(ucs4));
    }
    return key;
}

// True when two occurrences of aName can overlap: it has a proper border.
bool CanOverlapItself(const QString& aName)
{
    // KMP failure function: border[i] is the longest proper border of the first i+1 units. 'abab'
    // gives 0,0,1,2, so the result is true. 'abc' gives 0,0,0 and an empty name gives an empty
    // table, so both are false.
    std::vector<qsizetype> border(size_t(aName.size()), 0);
    for (qsizetype i = 1, k = 0; i < aName.size(); ++i) {
        while (k > 0 && aName[i] != aName[k])
            k = border[size_t(k - 1)];
        if (aName[i] == aName[k])
            ++k;
        border[size_t(i)] = k;
    }
    return !border.empty() && border.back() > 0;
}

} // namespace

// Built once per define list and never changed afterwards, so copies of a TDefineTable share it.
struct TDefineTable::TPrepared {
    explicit TPrepared(const QStringList& aList);
    int Child(int iState, char16_t aUnit) const;
    int Next(int iState, char16_t aUnit) const;
    // Calls aFound(name, first, last) for every name in the iCount units
    // given by aUnitAt(index).
    template <typename UnitAt, typename Found>
    void Match(qsizetype iCount, UnitAt aUnitAt, Found aFound) const
    {
        int state = 0;
        for (qsizetype q = 0; q < iCount; ++q) {
            state = Next(state, aUnitAt(q));
            // A state's names are its own output plus the outputs along OutputLink. With names
            // 'he' and 'she', reading 'she' reports 'she' and then 'he', both ending at q.
            for (int out = Output[size_t(state)] >= 0 ? state : OutputLink[size_t(state)]; out >= 0;
                 out = OutputLink[size_t(out)]) {
                const int name = Output[size_t(out)];
                aFound(name, q - Names[size_t(name)].size() + 1, q);
            }
        }
    }

    QStringList List;
    std::vector<int> EntryName; // name id of each entry, -1 for an empty name
    // Distinct names, letter case significant, in order of first entry. A name's id is its index
    // here and in Values, Entries and SelfOverlapping.
    std::vector<QString> Names;
    // Each name's value comes from the first entry whose name folds to the same key. For 'Foo=1',
    // 'FOO=2', 'Foo=3', both 'Foo' and 'FOO' get '1'.
    std::vector<QString> Values;
    std::vector<std::vector<int>> Entries; // of each name, ascending
    std::vector<bool> SelfOverlapping;
    // ReplaceAt rescans this many units, less one, on each side of a new value.
    qsizetype MaxNameLength = 0;

    // Aho-Corasick automaton over the names; state 0 is the root. Edges of
    // a state are sorted by unit.
    std::vector<int> EdgeBegin;
    std::vector<char16_t> EdgeUnit;
    std::vector<int> EdgeTarget;
    // Each state's fail link: the state of the longest proper suffix of its path that is also a
    // path from the root.
    std::vector<int> Fail;
    // Spares the binary search at the root for ASCII units.
    std::array<int, 128> RootAscii{}; // the root's edges for ASCII units, 0 for none
    std::vector<int> Output;     // the name ending in the state, or -1
    std::vector<int> OutputLink; // next state on the fail chain with an output, or -1
};

TDefineTable::TPrepared::TPrepared(const QStringList& aList)
    : List(aList)
{
    std::unordered_map<QString, int> nameIds;
    std::unordered_map<std::u32string, QString> firstValues;
    for (const QString& entry : aList) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? entry : entry.left(eq);
        // Only the first value per folded name is kept. An entry without '=' has eq -1, so it is
        // both name and value. An empty name stores a value but gets no id, so it is never
        // matched.
        firstValues.try_emplace(FoldKey(name), entry.mid(eq + 1));
        if (name.isEmpty()) {
            EntryName.push_back(-1);
            continue;
        }
        // Names get ids by exact comparison, so names that differ only in letter case are matched
        // separately.
        const auto [it, added] = nameIds.try_emplace(name, int(Names.size()));
        if (added) {
            Names.push_back(name);
            Entries.emplace_back();
        }
        // Entries of a name are pushed in list order, so each Entries list is ascending, which
        // Record relies on.
        Entries[size_t(it->second)].push_back(int(EntryName.size()));
        EntryName.push_back(it->second);
    }
    for (const QString& name : Names) {
        Values.push_back(firstValues.at(FoldKey(name)));
        SelfOverlapping.push_back(CanOverlapItself(name));
        MaxNameLength = std::max(MaxNameLength, name.size());
    }

    // The trie, then its edges sorted per state, then the fail links breadth first.
    std::vector<std::vector<std::pair<char16_t, int>>> edges(1);
    std::unordered_map<quint64, int> edgeOf;
    Output.assign(1, -1);
    for (size_t id = 0; id < Names.size(); ++id) {
        int state = 0;
        for (const QChar ch : Names[id]) {
            // A unit has 16 bits, so state and unit packed this way key each trie edge uniquely.
            const quint64 key = (quint64(state) << 16) | ch.unicode();
            const auto [it, added] = edgeOf.try_emplace(key, int(edges.size()));
            if (added) {
                edges[size_t(state)].emplace_back(ch.unicode(), it->second);
                edges.emplace_back();
                Output.push_back(-1);
            }
            state = it->second;
        }
        // Names are distinct, so a state ends at most one name.
        Output[size_t(state)] = int(id);
    }
    // Flat edge arrays: state s owns [EdgeBegin[s], EdgeBegin[s+1]), which is why there is one
    // extra entry at the end.
    EdgeBegin.reserve(edges.size() + 1);
    for (auto& stateEdges : edges) {
        // Sorted so that Child can binary search a state's slice.
        std::sort(stateEdges.begin(), stateEdges.end());
        EdgeBegin.push_back(int(EdgeUnit.size()));
        for (const auto& [unit, target] : stateEdges) {
            EdgeUnit.push_back(unit);
            EdgeTarget.push_back(target);
        }
    }
    EdgeBegin.push_back(int(EdgeUnit.size()));
    // Filled only after the flat arrays exist, since Child reads them. A missing edge gives 0,
    // which stays at the root.
    for (char16_t unit = 0; unit < RootAscii.size(); ++unit)
        RootAscii[unit] = std::max(Child(0, unit), 0);
    Fail.assign(edges.size(), 0);
    OutputLink.assign(edges.size(), -1);
    std::vector<int> order{0};
    // Breadth-first order: Next on a parent's fail link only visits shallower states, whose Fail
    // is already set. Children of the root fail to the root.
    for (size_t i = 0; i < order.size(); ++i) {
        const int state = order[i];
        for (const auto& [unit, target] : edges[size_t(state)]) {
            const int fail = state == 0 ? 0 : Next(Fail[size_t(state)], unit);
            Fail[size_t(target)] = fail;
            // OutputLink skips fail-chain states without a name, so Match walks only states that
            // report one.
            OutputLink[size_t(target)] = Output[size_t(fail)] >= 0 ? fail : OutputLink[size_t(fail)];
            order.push_back(target);
        }
    }
}

int TDefineTable::TPrepared::Child(int iState, char16_t aUnit) const
{
    const auto first = EdgeUnit.begin() + EdgeBegin[size_t(iState)];
    const auto last = EdgeUnit.begin() + EdgeBegin[size_t(iState) + 1];
    // Binary search in the state's slice, giving -1 when the state has no edge for the unit.
    const auto it = std::lower_bound(first, last, aUnit);
    return it != last && *it == aUnit ? EdgeTarget[size_t(it - EdgeUnit.begin())] : -1;
}

int TDefineTable::TPrepared::Next(int iState, char16_t aUnit) const
{
    for (;;) {
        // The root takes every unit and stays at itself when it has no edge for it, so the fail
        // chain always ends here.
        if (iState == 0)
            return aUnit < RootAscii.size() ? RootAscii[aUnit] : std::max(Child(0, aUnit), 0);
        const int child = Child(iState, aUnit);
        if (child >= 0)
            return child;
        iState = Fail[size_t(iState)];
    }
}

namespace {

// One line under substitution. Occurrences are kept per name, chained, as
// the node they start at; one may have gone stale through a replacement and
// is checked against the text when its name's turn comes.
class TDefineRun {
public:
    using TPrepared = TDefineTable::TPrepared;
    // aFound: the names in sLine, as name and start index.
    TDefineRun(const TPrepared& aTable, const QString& sLine, const std::vector<std::pair<int, qsizetype>>& aFound);
    QString Result();

private:
    // Sentinel nodes. The line's unit at index i is node i+2.
    static constexpr int cHead = 0;
    static constexpr int cTail = 1;

    // Chain heads this name's occurrence list in fOccurrenceStart/fOccurrenceNext. bQueued records
    // that the name's entries below the step were pushed; this holds for every later step, since
    // the queue yields entries in falling order.
    struct TNameRun {
        int Chain = -1;
        bool bQueued = false;
    };

    int NewNode(char16_t aUnit);
    void Record(int iName, int iStart);
    void Chain(TNameRun& aRun, int iStart);
    bool IsAt(int iStart, const QString& aName) const;
    // The distinct occurrences of a name still in the text; its chain is emptied.
    void TakeOccurrences(TNameRun& aRun, const QString& aName, std::vector<int>& aStarts);
    void NonOverlapping(int iName);
    void Apply(int iName);
    void ReplaceAt(int iStart, qsizetype iLength, const QString& aValue);
    void Compact();

    const TPrepared& fTable;
    const QString& fLine;
    // Parallel per-node arrays. Nodes of removed text keep their slot, are marked dead in fAlive
    // and are listed in fFree for NewNode to reuse.
    std::vector<char16_t> fUnit;
    std::vector<int> fPrev;
    std::vector<int> fNext;
    std::vector<char> fAlive;
    std::vector<int> fFree;
    // The count of live units in the list, kept in step with every replacement so that Result can
    // size its string.
    qsizetype fLength = 0;
    bool fbChanged = false;
    int fStep; // the entry being applied; only entries above it are queued
    // A max-heap of entry indices, so the highest entry is applied first and a value's text is
    // then exposed only to lower entries.
    std::priority_queue<int> fQueue;
    QHash<int, TNameRun> fNames;
    std::vector<int> fOccurrenceStart;
    std::vector<int> fOccurrenceNext;
    size_t fOccurrenceLimit = 0;
    // Scratch buffers reused by every Apply and ReplaceAt call.
    std::vector<int> fStarts;
    std::vector<int> fTaken;
    std::vector<int> fWindow;
};

TDefineRun::TDefineRun(const TPrepared& aTable, const QString& sLine,
                       const std::vector<std::pair<int, qsizetype>>& aFound)
    : fTable(aTable),
      fLine(sLine),
      fLength(sLine.size()),
      fStep(int(aTable.EntryName.size())),
      fOccurrenceLimit(2 * size_t(sLine.size()) + 4096)
{
    const size_t size = size_t(sLine.size()) + 2;
    fUnit.resize(size);
    fPrev.resize(size);
    fNext.resize(size);
    fAlive.assign(size, 1);
    fAlive[cHead] = fAlive[cTail] = 0;
    fNext[cHead] = sLine.isEmpty() ? cTail : 2;
    fPrev[cTail] = sLine.isEmpty() ? cHead : int(size) - 1;
    for (qsizetype i = 0; i < sLine.size(); ++i) {
        const int node = int(i) + 2;
        fUnit[size_t(node)] = sLine[i].unicode();
        fPrev[size_t(node)] = i == 0 ? cHead : node - 1;
        fNext[size_t(node)] = i + 1 == sLine.size() ? cTail : node + 1;
    }
    for (const auto& [name, start] : aFound)
        Record(name, int(start) + 2);
}

int TDefineRun::NewNode(char16_t aUnit)
{
    if (fFree.empty()) {
        fUnit.push_back(aUnit);
        fPrev.push_back(0);
        fNext.push_back(0);
        fAlive.push_back(1);
        return int(fUnit.size()) - 1;
    }
    const int node = fFree.back();
    fFree.pop_back();
    fUnit[size_t(node)] = aUnit;
    fAlive[size_t(node)] = 1;
    return node;
}

void TDefineRun::Record(int iName, int iStart)
{
    const std::vector<int>& entries = fTable.Entries[size_t(iName)];
    // Only a name with an entry still to come is worth keeping.
    if (entries.front() >= fStep)
        return;
    TNameRun& run = fNames[iName];
    Chain(run, iStart);
    if (!run.bQueued) {
        run.bQueued = true;
        // Entries are ascending, so the loop stops at the first one at or above the step. Those
        // entries have already been applied and must not see this text.
        for (const int entry : entries) {
            if (entry >= fStep)
                break;
            fQueue.push(entry);
        }
    }
}

void TDefineRun::Chain(TNameRun& aRun, int iStart)
{
    // Pushed at the front, so a name's chain lists its occurrences newest first, possibly with
    // duplicates and stale ones.
    fOccurrenceStart.push_back(iStart);
    fOccurrenceNext.push_back(aRun.Chain);
    aRun.Chain = int(fOccurrenceStart.size()) - 1;
}

bool TDefineRun::IsAt(int iStart, const QString& aName) const
{
    // A dead start node belongs to replaced text. A live one may still have had its following
    // units replaced, so the name is compared unit by unit.
    if (!fAlive[size_t(iStart)])
        return false;
    int node = iStart;
    for (const QChar ch : aName) {
        if (node == cTail || fUnit[size_t(node)] != ch.unicode())
            return false;
        node = fNext[size_t(node)];
    }
    return true;
}

void TDefineRun::TakeOccurrences(TNameRun& aRun, const QString& aName, std::vector<int>& aStarts)
{
    aStarts.clear();
    for (int i = aRun.Chain; i >= 0; i = fOccurrenceNext[size_t(i)]) {
        if (IsAt(fOccurrenceStart[size_t(i)], aName))
            aStarts.push_back(fOccurrenceStart[size_t(i)]);
    }
    aRun.Chain = -1;
    // Sorted by node index only so that duplicates can be dropped. Once nodes are reused, this is
    // not text order.
    std::sort(aStarts.begin(), aStarts.end());
    aStarts.erase(std::unique(aStarts.begin(), aStarts.end()), aStarts.end());
}

// Of the occurrences in fStarts, those a replacement from the left takes,
// into fTaken, for a name that can overlap itself.
void TDefineRun::NonOverlapping(int iName)
{
    const qsizetype length = fTable.Names[size_t(iName)].size();
    const std::unordered_set<int> starts(fStarts.begin(), fStarts.end());
    fTaken.clear();
    for (const int start : fStarts) {
        // Walk each run of overlapping occurrences once, from its first.
        int node = fPrev[size_t(start)];
        bool bFirst = true;
        for (qsizetype i = 1; i < length && node != cHead && bFirst; ++i, node = fPrev[size_t(node)])
            bFirst = !starts.contains(node);
        if (!bFirst)
            continue;
        // Greedy from the left, as a plain replacement works. For 'aa' in 'aaaa', starts 0,1,2
        // form one run: 0 is taken, 1 overlaps it and 2 is taken, giving two replacements.
        qsizetype runEnd = length;
        qsizetype takenEnd = 0;
        node = start;
        for (qsizetype p = 0; p < runEnd && node != cTail; ++p, node = fNext[size_t(node)]) {
            if (!starts.contains(node))
                continue;
            // runEnd grows with each occurrence met, so a chain of overlapping occurrences is
            // walked to its end.
            runEnd = std::max(runEnd, p + length);
            if (p >= takenEnd) {
                fTaken.push_back(node);
                takenEnd = p + length;
            }
        }
    }
}

void TDefineRun::Apply(int iName)
{
    const QString& name = fTable.Names[size_t(iName)];
    const QString& value = fTable.Values[size_t(iName)];
    const auto it = fNames.find(iName);
    if (it == fNames.end())
        return;
    TakeOccurrences(*it, name, fStarts);
    if (fStarts.empty())
        return;
    if (value == name) {
        // Nothing changes; the occurrences stay for a later entry of the name.
        for (const int start : fStarts)
            Chain(*it, start);
        return;
    }
    // A name with no border cannot overlap itself, so all its occurrences are replaced without the
    // greedy pass.
    const bool bOverlapping = fTable.SelfOverlapping[size_t(iName)];
    if (bOverlapping)
        NonOverlapping(iName);
    const std::vector<int>& taken = bOverlapping ? fTaken : fStarts;
    // Computed before any change. A line of 10 units with 3 occurrences, a name of 2 and a value
    // of 5 gives 10 + 3*3 = 19.
    const qsizetype length = fLength + qsizetype(taken.size()) * (value.size() - name.size());
    // Only growth past the limit is refused, and the throw comes before any node is touched.
    if (length > fLength && length > cMaxDefineLineLength)
        throw EMsg(QStringLiteral("Line longer than %d characters after define substitution: %s"),
                   {int(cMaxDefineLineLength), ShortenText(fLine, QStringLiteral("..."), 80)}, 0x510500, 0);
    for (const int start : taken)
        ReplaceAt(start, name.size(), value);
    fLength = length;
    fbChanged = true;
}

void TDefineRun::ReplaceAt(int iStart, qsizetype iLength, const QString& aValue)
{
    // Unlinks iLength nodes from iStart. Their occurrence records go stale and are dropped lazily
    // by IsAt.
    const int left = fPrev[size_t(iStart)];
    int node = iStart;
    for (qsizetype i = 0; i < iLength; ++i) {
        const int next = fNext[size_t(node)];
        fAlive[size_t(node)] = 0;
        fFree.push_back(node);
        node = next;
    }
    const int right = node;

    // The window: the value with up to a name's length less one on each
    // side. Names found there that reach into the value, or span the gap
    // when the value is empty, are new.
    const qsizetype context = fTable.MaxNameLength - 1;
    fWindow.clear();
    for (node = left; node != cHead && qsizetype(fWindow.size()) < context; node = fPrev[size_t(node)])
        fWindow.push_back(node);
    std::reverse(fWindow.begin(), fWindow.end());
    // from and to bound the value inside fWindow. With an empty value they are equal.
    const qsizetype from = qsizetype(fWindow.size());
    int last = left;
    for (const QChar ch : aValue) {
        node = NewNode(ch.unicode());
        fPrev[size_t(node)] = last;
        fNext[size_t(last)] = node;
        last = node;
        fWindow.push_back(node);
    }
    fNext[size_t(last)] = right;
    fPrev[size_t(right)] = last;
    const qsizetype to = qsizetype(fWindow.size());
    for (node = right; node != cTail && qsizetype(fWindow.size()) < to + context; node = fNext[size_t(node)])
        fWindow.push_back(node);
    fTable.Match(
        qsizetype(fWindow.size()), [&](qsizetype q) { return fUnit[size_t(fWindow[size_t(q)])]; },
        [&](int iName, qsizetype iFirst, qsizetype iLast) {
            // A name that ends before the value or starts after it lies in unchanged text and was
            // recorded already. With names of up to 3 units, context is 2, and only hits touching
            // the value are new.
            if (iLast >= from && iFirst < to)
                Record(iName, fWindow[size_t(iFirst)]);
        });
}

// Drops stale and taken occurrences so that they stay in proportion to the line.
void TDefineRun::Compact()
{
    // Collects first and only then clears the pool, since TakeOccurrences reads the pool that is
    // being rebuilt.
    std::vector<std::pair<TNameRun*, std::vector<int>>> kept;
    for (auto it = fNames.begin(); it != fNames.end(); ++it) {
        std::vector<int> starts;
        TakeOccurrences(*it, fTable.Names[size_t(it.key())], starts);
        if (!starts.empty())
            kept.emplace_back(&*it, std::move(starts));
    }
    fOccurrenceStart.clear();
    fOccurrenceNext.clear();
    for (const auto& [run, starts] : kept) {
        for (const int start : starts)
            Chain(*run, start);
    }
    // The limit grows with what was kept and with the line, so the cost of compaction stays
    // proportional to the records added since the last one.
    fOccurrenceLimit = 2 * fOccurrenceStart.size() + 2 * size_t(fLength) + 4096;
}

QString TDefineRun::Result()
{
    while (!fQueue.empty()) {
        // fStep is set before Apply, so names found in the new text queue only lower entries.
        fStep = fQueue.top();
        fQueue.pop();
        Apply(fTable.EntryName[size_t(fStep)]);
        if (fOccurrenceStart.size() > fOccurrenceLimit)
            Compact();
    }
    if (!fbChanged)
        return fLine;
    // fLength equals the live node count, so the string is filled exactly.
    QString result(fLength, Qt::Uninitialized);
    QChar* out = result.data();
    for (int node = fNext[cHead]; node != cTail; node = fNext[size_t(node)])
        *out++ = QChar(fUnit[size_t(node)]);
    return result;
}

} // namespace

TDefineTable::TDefineTable()
    : TDefineTable(QStringList())
{
}

TDefineTable::TDefineTable(const QStringList& aDefineList)
    : fPrepared(std::make_shared<const TPrepared>(aDefineList))
{
}

const QStringList& TDefineTable::List() const
{
    return fPrepared->List;
}

QString TDefineTable::ReplaceDefines(const QString& sLine) const
{
    std::vector<std::pair<int, qsizetype>> found;
    // One scan of the whole line. Names that overlap each other are all reported and sorted out
    // later.
    fPrepared->Match(
        sLine.size(), [&](qsizetype q) { return sLine[q].unicode(); },
        [&](int iName, qsizetype iFirst, qsizetype) { found.emplace_back(iName, iFirst); });
    // A line with no name returns without building a run.
    if (found.empty())
        return sLine;
    return TDefineRun(*fPrepared, sLine, found).Result();
}

void ParseMacroList(QStringList& aLines, TDefineTable& aDefines, TMacroList& aMacroList, IMainInstructions& aMain)
{
    // 1. Defines.
    QStringList defineList;
    for (const QString& line : aLines) {
        const QString trimmed = Trim(line);
        QString name;
        QString value;
        if (IsDefine(trimmed) && SplitKeywordLine(trimmed, cDefineKeyword, name, value))
            defineList.append(name + QLatin1Char('=') + value);
    }
    aDefines = TDefineTable(defineList);

    // 2. Substitution, in place.
    for (QString& line : aLines) {
        const QString trimmed = Trim(line);
        // Define lines themselves are left as written. A value's names are resolved only when the
        // value is inserted into a line.
        if (trimmed.isEmpty() || IsComment(trimmed) || IsDefine(trimmed))
            continue;
        const QString replaced = aDefines.ReplaceDefines(trimmed);
        // Only changed lines are replaced, by their trimmed text, so the others keep their
        // indentation.
        if (replaced != trimmed)
            line = replaced;
    }

    // 3. Checking.
    QStringList macroLines;
    QString errors;
    // Line numbers in the message count from 1 over all lines, defines included, and every bad
    // line is listed before the single throw.
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        const QString trimmed = Trim(aLines.at(i));
        switch (LineKind(trimmed)) {
        case lkMacro:
            macroLines.append(trimmed);
            break;
        case lkError:
            errors += Format(QStringLiteral("\r\nLine %d: %s"), {int(i + 1), MsgValue(trimmed)});
            break;
        default:
            break;
        }
    }
    if (!errors.isEmpty())
        throw EMsg(QStringLiteral("No or invalid keyword(s) at:") + errors, 0x510200, 0);

    // 4. Building.
    TMacro* current = nullptr;
    for (const QString& line : macroLines) {
        if (line.startsWith(cMacroCreate)) {
            // The previous macro is checked when the next one starts, so the first bad macro
            // throws and those before it stay in aMacroList.
            TestMacro(current);
            QString name = GetEnclosedText(line, QLatin1Char('('), QLatin1Char(')'));
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            aMacroList.push_back(std::make_shared<TMacro>(name, aMain));
            current = aMacroList.back().get();
        } else if (current) {
            current->AddStatement(line);
        }
    }
    // The last macro has no following 'Macro.Create(' to trigger its check.
    TestMacro(current);
}
