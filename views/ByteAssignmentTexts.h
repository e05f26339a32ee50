#pragma once
// The texts of the byte assignment table, free of widgets: for each byte
// value its ANSI text, its sent-byte (Tx) and received-byte (Rx) texts from
// the initialization file, and the project's own Rx texts (ByteAssignments).
//
// The data path asks for a byte's text once per byte, so the three texts it
// uses are kept with their escape tags already applied and rebuilt only
// when a text changes. A text whose escape tags fail is kept as it stands;
// the call that brought it in returns the failure, so that it is reported
// once and not on every byte that uses it.
#include <QString>
#include <QStringList>
#include <array>

class TKivIniFile;

// The grid's columns.
enum EByteAssignmentColumn : int {
    bacNumber = 0,   // " #": the byte value in decimal
    bacHex = 1,      // the byte value as two hex digits
    bacAnsi = 2,     // [ANSI Assignment]
    bacTxText = 3,   // [Text Tx Assignment]
    bacRxText = 4,   // [Text Rx Assignment]
    bacProject = 5,  // the project's Rx texts, editable
};
constexpr int cByteAssignmentColumns = 6;
// Grid rows: the header, then one per byte value.
constexpr int cByteAssignmentRows = 257;

class TByteAssignmentTexts {
public:
    // Every byte its own character; no project texts.
    TByteAssignmentTexts();

    // The initialization file's sections; a missing key keeps the byte's own
    // character. Returns the failure texts of cells whose tags fail.
    QStringList LoadIni(const TKivIniFile& aFile);

    // The cell as stored (row 0 is the header, row i + 1 byte value i).
    QString Cell(int aColumn, int aRow) const;
    static QString Header(int aColumn);
    QString ProjectHeader() const { return fsProjectHeader; }

    // The project's ByteAssignments: one line per grid row of the project
    // column, header first. Empty: no project texts, the header "RxText".
    // Otherwise each byte's text is trimmed of blanks and control
    // characters; lines beyond the last row are not used.
    QStringList SetProjectText(const QString& aText);
    // What the project stores: the column's lines ended by CR LF, or empty
    // when no byte holds a text.
    QString ProjectText() const;
    // An edit of one byte's project text, taken as it stands but for its
    // line breaks (SingleLineCell).
    QStringList SetProjectCell(int iIndex, const QString& aText);
    // A cell is one line of the stored column, so a line break in it is
    // held as its hex tag ("\0D", "\0A"), which gives the byte the same
    // text. Where the text's own tags would then read differently, the
    // whole text is written out in tags as it shows. aError: why the text's
    // own tags failed, if they did.
    static QString SingleLineCell(const QString& aText, QString* aError = nullptr);

    // With escape tags applied: ANSI, Tx, and Rx (the project's text, or the
    // initialization file's when the project's is empty).
    const QString& Ansi(int iIndex) const { return fAnsi[quint8(iIndex)]; }
    const QString& TxText(int iIndex) const { return fTx[quint8(iIndex)]; }
    const QString& RxText(int iIndex) const { return fRx[quint8(iIndex)]; }
    // Any cell of a byte with its tags applied (its raw text when they fail).
    QString CellText(int aColumn, int iIndex) const;

    // A text of up to two characters stands as it is (so "\\" stays two
    // backslashes); a longer one goes through the escape-tag processor. On
    // failure: the raw text, and the reason in aError.
    static QString ApplyEscapeTags(const QString& aText, QString* aError = nullptr);

private:
    using TColumn = std::array<QString, 256>;
    QString Expand(const QString& aText, QStringList& aErrors) const;
    void RebuildRx(int iIndex, QStringList& aErrors);

    TColumn fIniAnsi, fIniTx, fIniRx, fProject;  // as stored
    TColumn fAnsi, fTx, fIniRxApplied, fRx;       // tags applied
    QString fsProjectHeader;
};
