#pragma once
// "The ANSI code page": Windows-1252, fixed. Characters that it cannot carry
// become "?" in byte strings. Text files are written CRLF in Windows-1252
// without BOM, or in UTF-8 with its BOM when a character has no code there,
// and read with BOM detection (UTF-8, UTF-16 LE/BE; otherwise Windows-1252).
#include <QByteArray>
#include <QString>
#include <QStringList>

QString AnsiToString(const QByteArray& aBytes);
QString AnsiToString(const char* aData, qsizetype aLen);
QByteArray StringToAnsi(const QString& aText);
// One character to its Windows-1252 code, or -1 when it has none.
int CharToAnsi(QChar c);
QChar AnsiToChar(unsigned char b);

// Decodes file content: BOM detection, then Windows-1252.
QString DecodeTextFile(const QByteArray& aContent);
// Splits at CR LF, CR or LF. A final line break does not add an empty line.
QStringList SplitTextLines(const QString& aText);

// Raise EFileError when the file cannot be read or written.
QStringList ReadTextFileLines(const QString& aFileName);
QString ReadTextFile(const QString& aFileName);
// The lines, each ending CR LF, in Windows-1252 without BOM; in UTF-8 with
// its BOM when a character has no Windows-1252 code or the first bytes would
// read as a BOM, so that DecodeTextFile gives every line back (a lone
// surrogate, which no UTF-8 carries, as "?"; a U+FEFF that starts the first
// line reads as a second mark and is dropped).
QByteArray EncodeTextFile(const QStringList& aLines);
// Writes EncodeTextFile's content atomically.
void WriteTextFileLines(const QString& aFileName, const QStringList& aLines);
