/*
 * Holds, for each of the 256 byte values, the raw texts of three initialization-file sections and
 * of the project column. Next to each it keeps a copy with escape tags applied, rebuilt whenever a
 * raw text changes: LoadIni rebuilds all of them, SetProjectText the project column, and
 * SetProjectCell one byte. A byte's applied Rx text is its expanded project text, or the applied
 * initialization-file Rx text when that is empty. Expansion failures are gathered and returned by
 * the call that brought the text in. Cell serves the raw grid text and CellText the applied text.
 */
#include "views/ByteAssignmentTexts.h"

#include "core/AnsiCodec.h"
#include "core/EscTaggedString.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/IniFileIo.h"
#include "core/StrUtilsEx.h"
#include "core/TaggedText.h"
#include "core/TextRules.h"

namespace {

const char* const cHeaders[cByteAssignmentColumns] = {" #", "Hex", "ANSI", "TxText", "RxText", "RxText"};
const char* const cSections[] = {"ANSI Assignment", "Text Tx Assignment", "Text Rx Assignment"};

// aText with CR and LF as hex tags; bEveryMark doubles each backslash too,
// for a text whose marks did not start tags.
QString TagLineBreaks(const QString& aText, bool bEveryMark)
{
    // Reserves a little extra room, since each line break grows by two characters.
    QString tagged;
    tagged.reserve(aText.size() + 8);
    for (const QChar c : aText) {
        if (c == QLatin1Char('\r'))
            tagged += QStringLiteral("\\0D");
        else if (c == QLatin1Char('\n'))
            tagged += QStringLiteral("\\0A");
        else if (bEveryMark && c == QLatin1Char('\\'))
            tagged += QStringLiteral("\\\\");
        else
            tagged += c;
    }
    return tagged;
}

} // namespace

// The project header starts as the Rx column's header. Each byte maps to its own character, so
// byte 65 gives "A" in every column.
TByteAssignmentTexts::TByteAssignmentTexts() : fsProjectHeader(Header(bacRxText))
{
    for (int i = 0; i < 256; ++i) {
        const QString own{QChar(char16_t(i))};
        fIniAnsi[i] = fIniTx[i] = fIniRx[i] = own;
        fAnsi[i] = fTx[i] = fIniRxApplied[i] = fRx[i] = own;
    }
}

QString TByteAssignmentTexts::Header(int aColumn)
{
    return aColumn >= 0 && aColumn < cByteAssignmentColumns ? QString::fromLatin1(cHeaders[aColumn]) : QString();
}

QString TByteAssignmentTexts::ApplyEscapeTags(const QString& aText, QString* aError)
{
    if (aText.size() <= 2)
        return aText;
    try {
        // On a failed transform the reason goes to aError and the raw text is returned unchanged.
        return TEscTaggedString::Transform(aText);
    } catch (const Exception& e) {
        if (aError)
            *aError = e.Message();
    }
    return aText;
}

QString TByteAssignmentTexts::Expand(const QString& aText, QStringList& aErrors) const
{
    QString error;
    QString result = ApplyEscapeTags(aText, &error);
    if (!error.isEmpty())
        aErrors.append(error);
    return result;
}

QStringList TByteAssignmentTexts::LoadIni(const TKivIniFile& aFile)
{
    QStringList errors;
    // raw[s] and applied[s] pair up by index with cSections: ANSI, Tx, Rx. A missing key defaults
    // to the byte's own character.
    TColumn* const raw[] = {&fIniAnsi, &fIniTx, &fIniRx};
    TColumn* const applied[] = {&fAnsi, &fTx, &fIniRxApplied};
    for (int s = 0; s < 3; ++s) {
        const QString section = QString::fromLatin1(cSections[s]);
        for (int i = 0; i < 256; ++i) {
            (*raw[s])[i] = aFile.ReadString(section, QString::number(i), QString(QChar(char16_t(i))));
            (*applied[s])[i] = Expand((*raw[s])[i], errors);
        }
    }
    // The project's texts were reported when they came.
    QStringList reported;
    // The Rx texts are rebuilt only after the whole Rx section is read, because each one falls
    // back to fIniRxApplied.
    for (int i = 0; i < 256; ++i)
        RebuildRx(i, reported);
    return errors;
}

void TByteAssignmentTexts::RebuildRx(int iIndex, QStringList& aErrors)
{
    const QString project = Expand(fProject[iIndex], aErrors);
    // If byte 13's project text expands to empty, fRx[13] takes fIniRxApplied[13].
    fRx[iIndex] = project.isEmpty() ? fIniRxApplied[iIndex] : project;
}

QString TByteAssignmentTexts::Cell(int aColumn, int aRow) const
{
    if (aRow == 0)
        return aColumn == bacProject ? fsProjectHeader : Header(aColumn);
    if (aRow < 1 || aRow >= cByteAssignmentRows)
        return QString();
    // Row 1 is byte 0. For row 11, i is 10, so the number column reads " 10" and the hex column
    // "0a".
    const int i = aRow - 1;
    switch (aColumn) {
    case bacNumber:
        return Format(QStringLiteral("%3d"), {i});
    case bacHex:
        return Format(QStringLiteral("%.2x"), {i});
    case bacAnsi:
        return fIniAnsi[i];
    case bacTxText:
        return fIniTx[i];
    case bacRxText:
        return fIniRx[i];
    case bacProject:
        return fProject[i];
    default:
        return QString();
    }
}

QString TByteAssignmentTexts::CellText(int aColumn, int iIndex) const
{
    // quint8 wraps the index into 0..255, so -1 reads byte 255 and 256 reads byte 0.
    const int i = quint8(iIndex);
    switch (aColumn) {
    case bacAnsi:
        return fAnsi[i];
    case bacTxText:
        return fTx[i];
    case bacRxText:
        return fIniRxApplied[i];
    default:
        // The number, hex and project columns are expanded on demand from the grid text, and any
        // failure text is dropped here.
        return ApplyEscapeTags(Cell(aColumn, i + 1));
    }
}

QStringList TByteAssignmentTexts::SetProjectText(const QString& aText)
{
    QStringList errors;
    // An empty text resets the header to "RxText" and clears all 256 project texts, so every Rx
    // text falls back to the initialization file's.
    if (aText.isEmpty()) {
        fsProjectHeader = Header(bacRxText);
        fProject.fill(QString());
    } else {
        const QStringList lines = SplitTextLines(aText);
        fsProjectHeader = lines.value(0);
        for (int i = 0; i < 256; ++i)
            fProject[i] = Trim(lines.value(i + 1));
    }
    for (int i = 0; i < 256; ++i)
        RebuildRx(i, errors);
    return errors;
}

QString TByteAssignmentTexts::ProjectText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = fsProjectHeader + crlf;
    for (const QString& cell : fProject)
        text += cell + crlf;
    // When every cell is empty, the trimmed text is just the header (for example "RxText" followed
    // by 256 CR LFs), so nothing is stored.
    return Trim(text) != fsProjectHeader ? text : QString();
}

QStringList TByteAssignmentTexts::SetProjectCell(int iIndex, const QString& aText)
{
    QStringList errors;
    // An index outside 0..255 changes nothing and reports no failure.
    if (iIndex < 0 || iIndex > 255)
        return errors;
    QString error;
    fProject[iIndex] = SingleLineCell(aText, &error);
    if (!error.isEmpty())
        errors.append(error);
    RebuildRx(iIndex, errors);
    return errors;
}

QString TByteAssignmentTexts::SingleLineCell(const QString& aText, QString* aError)
{
    // A text without a line break is stored exactly as typed, even if its tags fail. That failure
    // is reported through RebuildRx.
    if (!HasLineBreak(aText))
        return aText;
    QString error;
    const QString shown = ApplyEscapeTags(aText, &error);
    // Its own tags kept where they still read the same; a text of up to two
    // characters was not read for tags, so its marks are doubled.
    const QString tagged = TagLineBreaks(aText, aText.size() <= 2);
    QString taggedError;
    // The CR/LF-tagged form is kept only if expanding it gives the same text as the original, with
    // no error.
    if (ApplyEscapeTags(tagged, &taggedError) == shown && taggedError.isEmpty())
        return tagged;
    // The tags failed, or a line break stood inside a tag's argument.
    if (aError)
        *aError = error;
    // In tags that give the shown text back exactly and that the trimming
    // of a loaded cell leaves alone.
    return TagText(shown);
}
