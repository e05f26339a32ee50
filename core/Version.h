#pragma once
// Small types and routines that many windows share: data grades, the state
// of the data distribution, the send event, resolution scaling, text width,
// the program's initialization file and field escaping.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QObject;
class QFont;
class TKivIniFile;  // core/IniFileIo.h

// The grade of data as it reaches a monitor or is signalled by a port.
enum EDataGrade {
    edgNone = 0,
    edgRxData = 1,   // received
    edgTxData = 2,   // sent
    edgComment = 3,  // a comment written into the monitors
};

// The state of the distribution of port data to the windows.
enum EDispatcherState {
    edsSuspend = 0,                // never entered by the distribution
    edsStop = 1,                   // monitors stopped, data stays in the port's buffer
    edsContinueWithBuffer = 2,     // continue, first distributing what was kept
    edsContinueWithoutBuffer = 3,  // continue, discarding what was kept
    edsContinue = 4,               // normal running
};

// Bytes that a window asks to have sent.
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TNotifyByteStreamEvent = std::function<void(QObject* aSender, const QByteArray& aStream)>;

// aNumber * aNumerator / aDenominator in 64 bits, rounded to the nearest
// integer with halves away from zero; -1 when aDenominator is 0 or the
// result does not fit 32 bits.
int MulDiv(int aNumber, int aNumerator, int aDenominator);

// A size stored at 96 pixels per inch brought to aPpi, and back.
int ScaleByPpi(int aValue, int aPpi);
int UnscaleByPpi(int aValue, int aPpi);

// The width in pixels of aText drawn in aFont.
int GetTextWidth(const QString& aText, const QFont& aFont);

// A reader on the program's initialization file (the executable's name with
// ".ini"); a missing file reads as empty. The caller owns it.
std::unique_ptr<TKivIniFile> CreateProgramIniFile();

// For texts stored inside semicolon-separated definition lines: every double
// quote becomes "\22", every ";" "\3B" and every CR LF pair "\0D\0A".
QString EscapeCsvText(const QString& aText);
// Undoes EscapeCsvText hex tag by hex tag (34, 59, then 13 and 10 when
// aWithLineBreaks is set). A stored "\\22" comes back as a backslash and a
// double quote; stored files rely on that.
QString UnescapeCsvText(const QString& aText, bool aWithLineBreaks);
