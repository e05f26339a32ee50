#pragma once
// "The ANSI code page": Windows-1252, fixed. Characters that it cannot carry
// become "?". Text files are written CRLF without BOM and read with BOM
// detection (UTF-8, UTF-16 LE/BE; otherwise Windows-1252).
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
// Writes the lines in Windows-1252, each ending CR LF, atomically.
void WriteTextFileLines(const QString& aFileName, const QStringList& aLines);
