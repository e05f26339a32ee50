#pragma once
// What every fuzz target shares: one application object on the offscreen
// platform, a private folder for the files a target writes (user options
// included), a dialog seam that answers without a window, and a way to
// report a broken rule that both libFuzzer and the replay notice.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

enum class EFuzzApp { Core, Gui, Widgets };

// Once per process: the application object, a fixed locale, and user
// options and the program folder inside FuzzDir().
void FuzzInit(EFuzzApp aApp);
QString FuzzDir();
// Writes aContent to aName inside FuzzDir(); returns the path.
QString FuzzWriteFile(const QString& aName, const QByteArray& aContent);
QByteArray FuzzReadFile(const QString& aPath);

inline QByteArray FuzzBytes(const uint8_t* aData, size_t aSize)
{
    return QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize));
}
// The input as UTF-8, so that saved inputs read as text and still reach
// characters above 0xFF.
inline QString FuzzText(const uint8_t* aData, size_t aSize)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(aData), qsizetype(aSize));
}
// Any text a user can type or a peer can send: the bytes as UTF-8 when they
// are valid UTF-8 (any code point, one beyond U+FFFF as its whole surrogate
// pair, a leading U+FEFF kept), else each byte as its Windows-1252
// character. No lone surrogate: no UTF-8 carries one, so no file keeps it.
QString FuzzAnyText(const QByteArray& aBytes);
// The input split at its first NUL; the second part is empty without one.
std::pair<QByteArray, QByteArray> FuzzSplit(const QByteArray& aInput);

// How many boxes the dialog seam was asked for since FuzzInit.
int FuzzDialogCount();

// A broken rule: prints what and aborts, which both runners report.
[[noreturn]] void FuzzFail(const char* aRule, const QString& aDetail);
inline void FuzzCheck(bool aHolds, const char* aRule, const QString& aDetail = QString())
{
    if (!aHolds)
        FuzzFail(aRule, aDetail);
}
