/*
 * Expands escape tags in one left-to-right pass. Process copies the text between marks and turns a
 * doubled mark into one. It decodes a mark plus two hex digits directly when no registered short
 * tag could claim them; otherwise it asks ParseTag, which grows the tag from the mark and tries a
 * tag function, then a simple tag, then a hex tag. Tags live in fTagList in order of Add. NoteTag
 * keeps fMaxTagLength and fShortTagAfterMark in step with that list, for the search limit and the
 * fast path.
 */
#include "core/EscTaggedString.h"

#include "core/Singleton.h"
#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ListUtils.h"

namespace {

// Value of two hex digits, so '4' and '1' give 0x41; -1 when either gives HexDigitValue a negative
// result.
inline int HexPair(QChar aHigh, QChar aLow)
{
    const int h = HexDigitValue(aHigh);
    const int l = HexDigitValue(aLow);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

const QChar kMark = QLatin1Char('\\');

} // namespace

// --- TTagFunction --------------------------------------------------------

TTagFunction::TTagFunction(const QString& aStartTag, QChar aEndChr)
    : fcEnd(aEndChr), FsTag(aStartTag)
{
}

TTagFunction::~TTagFunction() = default;

int TTagFunction::Parse(QStringView aText, int aStartPos)
{
    // aStartPos counts from 1, so from is the index of the first argument character. ParseTag
    // passes the tag length plus one on a view starting at the mark: for "\L[abc]x" the tag "\L["
    // gives from 3, the ']' sits at index 6, fsData becomes "abc", and the result 7 is the length
    // of "\L[abc]".
    const qsizetype from = qMax<qsizetype>(aStartPos - 1, 0);
    if (from >= aText.size()) {
        fsData.clear();
        return 0;
    }
    const qsizetype end = aText.indexOf(fcEnd, from);
    // Without an end character the result 0 leads Process to raise its unknown-tag exception.
    if (end < 0) {
        fsData = aText.mid(from).toString();
        return 0;
    }
    fsData = aText.mid(from, end - from).toString();
    return int(end + 1);
}

QString TTagFunction::GetSubstitute()
{
    return fsData;
}

// --- TEscTaggedString ----------------------------------------------------

TEscTaggedString::TEscTaggedString() : FTagMark(kMark) {}

TEscTaggedString::~TEscTaggedString()
{
    ClearTags();
}

TEscTaggedString& TEscTaggedString::Instance()
{
    return TSingleton<TEscTaggedString>::Instance();
}

void TEscTaggedString::InstanceRelease()
{
    TSingleton<TEscTaggedString>::Release();
}

QString TEscTaggedString::Transform(const QString& sData)
{
    return Instance().Process(sData);
}

void TEscTaggedString::Add(const QString& aTag, const QString& aSubstitute)
{
    // Duplicate tags are kept and the lookups return the earliest entry; since tag functions are
    // looked up before simple tags, a simple tag with the same text as a tag function is never
    // used.
    fTagList.append(new TTagEntry{aTag, nullptr, aSubstitute});
    NoteTag(aTag);
}

void TEscTaggedString::Add(std::unique_ptr<TTagFunction> aTagFunction)
{
    if (!aTagFunction)
        return;
    const QString tag = aTagFunction->Tag();
    fTagList.append(new TTagEntry{tag, std::move(aTagFunction), QString()});
    NoteTag(tag);
}

void TEscTaggedString::NoteTag(const QString& aTag)
{
    fMaxTagLength = qMax(fMaxTagLength, aTag.size());
    // A tag longer than 3 is reached only after the third character, where a hex tag has already
    // been tried, so it cannot shadow one.
    if (aTag.size() > 3)
        return;
    // A tag of at most one character matches at length 1 whatever follows the mark, so the fast
    // hex path is closed for every character.
    if (aTag.size() < 2) {
        fShortTagAfterMark.fill(true);
        return;
    }
    // Example: registering "\AB" sets entry 'A', so "\AB" goes through ParseTag and yields the
    // registered text instead of the character 0xAB.
    const char16_t c = aTag[1].unicode();
    fShortTagAfterMark[c < 256 ? c : 256] = true;
}

void TEscTaggedString::ClearTags()
{
    FreeListObjects(fTagList);
    fMaxTagLength = 0;
    fShortTagAfterMark.fill(false);
}

TTagFunction* TEscTaggedString::FindTagFunction(QStringView aTag) const
{
    for (const TTagEntry* e : fTagList)
        if (e->function && e->tag == aTag)
            return e->function.get();
    return nullptr;
}

const QString* TEscTaggedString::FindSubstitute(QStringView aTag) const
{
    for (const TTagEntry* e : fTagList)
        if (!e->function && e->tag == aTag)
            return &e->substitute;
    return nullptr;
}

int TEscTaggedString::HexTagValue(QStringView aTag)
{
    if (aTag.size() != 3 || aTag[0] != kMark)
        return -1;
    return HexPair(aTag[1], aTag[2]);
}

// The tag grows one character at a time from the mark; the first match wins.
// Beyond the longest registered tag (or 3, the hex tag) nothing can match,
// so the search stops there: the text then holds an unknown tag either way.
TEscTaggedString::TMatch TEscTaggedString::ParseTag(QStringView r)
{
    TMatch m;
    // The minimum of 3 keeps the hex tag reachable when no tags, or only shorter ones, are
    // registered.
    const qsizetype limit = qMin(r.size(), qMax<qsizetype>(fMaxTagLength, 3));
    for (qsizetype len = 1; len <= limit; ++len) {
        // A space ends the search; the negative length is below 2, so Process raises the
        // unknown-tag exception.
        if (r[len - 1] == QLatin1Char(' ')) {
            m.length = -int(len);
            return m;
        }
        const QStringView tag = r.first(len);
        if (len <= fMaxTagLength) {
            if (TTagFunction* f = FindTagFunction(tag)) {
                // Parse returns 0 without an end character; otherwise its result counts from the
                // mark through the end character, so it is at least len + 1.
                m.length = f->Parse(r, int(len + 1));
                if (m.length >= 2)
                    m.text = f->GetSubstitute();
                return m;
            }
            if (const QString* s = FindSubstitute(tag)) {
                m.length = int(len);
                m.text = *s;
                return m;
            }
        }
        // Registered tags of length 3 are tried before this, so they win over the hex reading.
        if (len == 3) {
            const int code = HexTagValue(tag);
            if (code >= 0) {
                m.length = 3;
                m.code = code;
                return m;
            }
        }
    }
    return m;
}

QString TEscTaggedString::Process(const QString& aText)
{
    const qsizetype n = aText.size();
    qsizetype p = aText.indexOf(FTagMark);
    // A lone mark as the last character is no tag and stays as it is; the loop condition p < n - 1
    // keeps a final mark the same way.
    if (p < 0 || p == n - 1)
        return aText;

    const QChar* s = aText.constData();
    QString target;
    target.reserve(n);
    qsizetype start = 0;
    // Example with only the program's tags registered: "A\41\\B" copies "A", decodes "\41" on the
    // fast path to 'A', turns the doubled mark into one and appends "B", giving AA\B.
    while (p >= 0 && p < n - 1) {
        target.append(s + start, p - start);
        const char16_t next = s[p + 1].unicode();
        int code;
        if (s[p + 1] == FTagMark) {
            target.append(FTagMark);
            start = p + 2;
        } else if (p + 2 < n && !fShortTagAfterMark[next < 256 ? next : 256]
                   && (code = HexPair(s[p + 1], s[p + 2])) >= 0) {
            // A hex tag that no registered tag can shadow.
            target.append(QChar(char16_t(code)));
            start = p + 3;
        } else {
            const TMatch m = ParseTag(QStringView(s + p, n - p));
            // Length 0 means no match or a tag function without its end character; a negative
            // length means a space ended the tag.
            if (m.length < 2)
                throw Exception(Format(QStringLiteral("Unknown tag in string \"%s\"!"), {MsgValue(aText.mid(p))}));
            if (m.code >= 0)
                target.append(QChar(m.code));
            else
                target.append(m.text);
            start = p + m.length;
        }
        // start equals n when the last tag ends the text, and then no further search is made.
        p = start < n ? aText.indexOf(FTagMark, start) : -1;
    }
    target.append(s + start, n - start);
    return target;
}

QString TEscTaggedString::ReplaceHexTag(const QString& aText, int aCode)
{
    const qsizetype n = aText.size();
    const QChar* s = aText.constData();
    QString out;
    qsizetype start = 0;  // first character not yet copied
    // A replacement only shortens the text behind the current position, so
    // one pass over the original gives what replacing in place would.
    for (qsizetype i = 0; i + 3 <= n; ++i) {
        // A mark followed by a mark starts no tag, but the second one may:
        // "\\3B" gives a mark and ";".
        if (s[i] != kMark || s[i + 1] == kMark || HexPair(s[i + 1], s[i + 2]) != aCode)
            continue;
        // Reserved only after the first match; with no match aText itself is returned and out is
        // never built.
        if (out.isEmpty())
            out.reserve(n);
        out.append(s + start, i - start);
        out.append(QChar(aCode));
        start = i + 3;
        i += 2;
    }
    // start stays 0 only when nothing was replaced, since each replacement sets it to at least 3;
    // an aCode above 0xFF never matches because HexPair gives at most 0xFF.
    if (start == 0)
        return aText;
    out.append(s + start, n - start);
    return out;
}
