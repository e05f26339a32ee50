#pragma once
// A byte monitor: the dockable window that shows the traffic as coloured
// text. The main window makes three (text, ANSI and hex monitor), the data
// distribution feeds them once per pass between BeginUpdate and EndUpdate,
// and the monitor commands (Perform) switch their display state.
//
// Texts of equal colour, background and style are gathered in one pending
// run and written to the text area in one insertion. A hidden monitor
// takes no text at all. At the start of a batch, a text area of 0x200000
// characters or more loses a third of its lines (rows, see RichEditEx.h),
// or a third of its characters where its lines are very long.
#include "core/ColorUtils.h"
#include "core/Version.h"
#include "widgets/DockingFormBase.h"
#include "views/MonitorInterfaces.h"

#include <QString>
#include <QTextCharFormat>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QTextDocument;
class QToolBar;
class TIniFileIo;
class TKivAction;
class TRichEditEx;


// The text area is trimmed when it holds this many characters.
constexpr int cMonitorMaxChars = 0x200000;
// Where the trimming cuts aDoc (the text before goes), -1 below the limit.
int MonitorTrimPosition(const QTextDocument* aDoc);

class TfrmMonitor : public TDockingFormBase, public IMonitor {
    Q_OBJECT

public:
    explicit TfrmMonitor(QWidget* aOwner);
    ~TfrmMonitor() override;

    // IMonitor
    void Add(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
             bool bImmediate) override;
    // Nested pairs count; only the outermost pair works.
    void BeginUpdate(int iNewTextLength) override;
    void EndUpdate() override;
    void Perform(EMonitorCommands aCommand) override;

    void LoadSettings() override;
    void SaveSettings() override;

    QString Title() const { return FsTitle; }
    void SetTitle(const QString& aTitle) { FsTitle = aTitle; }
    TColor RxColor() const { return FRxColor; }
    void SetRxColor(TColor aColor) { FRxColor = aColor; }
    TColor TxColor() const { return FTxColor; }
    void SetTxColor(TColor aColor) { FTxColor = aColor; }
    TColor Neutral() const { return FNeutral; }
    void SetNeutral(TColor aColor) { FNeutral = aColor; }
    bool HexMode() const { return FbHexMode; }
    void SetHexMode(bool aHexMode) { FbHexMode = aHexMode; }

    // Fired by acMonStop, acMonGoWithBuffer and acMonGoWithOutBuffer.
    std::function<void(EMonCtrl aCommand)> FOnMonCtrl;
    // Bytes typed in terminal mode.
    TNotifyByteStreamEvent FOnSend;

    TRichEditEx* RichEdit = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QComboBox* cboFindText = nullptr;
    QLabel* imgTxCaret = nullptr;
    QMenu* PopupMenu1 = nullptr;

    TKivAction* acMonStop = nullptr;
    TKivAction* acMonGoWithBuffer = nullptr;
    TKivAction* acMonGoWithOutBuffer = nullptr;
    TKivAction* acMonDelete = nullptr;
    TKivAction* acShowEcho = nullptr;
    TKivAction* acNewLineBtwRxTx = nullptr;
    TKivAction* acCrLfBeforeTx = nullptr;
    TKivAction* acFindUp = nullptr;
    TKivAction* acFindDown = nullptr;
    TKivAction* acFindLoop = nullptr;
    TKivAction* acTxMode = nullptr;
    TKivAction* acMonLogging = nullptr;

private:
    void CreateActions();
    void CreateControls();
    void AddText(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
                 bool bImmediate);
    void GradeLineBreak(EDataGrade aGrade);
    void AppendRun(const QString& aText, TColor aColor, TColor aBgColor, TFontStyles aStyle);
    void WritePending();
    void WriteText(const QString& aText, TColor aColor, TColor aBgColor, TFontStyles aStyle);
    void WriteState(const QString& aText);
    void TrimText();
    void SetTextBackground(TColor aColor);
    void acMonDeleteExecute();
    void MonCtrl(EMonCtrl aCommand);

    TIniFileIo* fIniFile;
    QString fTextBuffer;
    TColor fTextColor = 0;
    TColor fTextBgColor = clNone;
    TFontStyles fTextStyle;
    EDataGrade fLastDataGrade = edgNone;
    bool fbNewCmd = false;
    QString FsTitle = QStringLiteral("Monitor");
    TColor FRxColor = 0;
    TColor FTxColor = 0;
    TColor FNeutral = 0;
    bool FbHexMode = false;

    int fiUpdateDepth = 0;
    bool fbBatchOpen = false;
    struct TCachedFormat {
        QTextCharFormat Format;
        TColor Color = clNone;
        TColor BgColor = clNone;
        TFontStyles Style;
        bool Used = false;
    };
    const QTextCharFormat& FormatOf(TColor aColor, TColor aBgColor, TFontStyles aStyle);
    std::array<TCachedFormat, 4> fFormats;
    int fiNextFormat = 0;
};
