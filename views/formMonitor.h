#pragma once
// A byte monitor: the dockable window that shows the traffic as coloured
// text. The main window makes three (text, ANSI and hex monitor), the data
// distribution feeds them once per pass between BeginUpdate and EndUpdate,
// and the monitor commands (Perform) switch their display state.
//
// What the text becomes (echo, line breaks, colours, runs of equal format)
// is decided by TMonitorTextRules; the window writes each run it gets to
// the text area in one insertion. A hidden monitor takes no text at all.
// At the start of a batch, a text area of 0x200000 characters or more
// loses a third of its lines (rows, see RichEditEx.h), or a third of its
// characters where its rows are few for their length.
#include "core/ColorUtils.h"
#include "core/DataGrades.h"
#include "widgets/DockingFormBase.h"
#include "views/MonitorInterfaces.h"
#include "views/MonitorTextRules.h"
#include "views/MonitorTextStore.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class TIniFileIo;
class TKivAction;
class TLogFile;
class TRichEditEx;


// The text area is trimmed when it holds this many characters.
constexpr int cMonitorMaxChars = 0x200000;
// Where the trimming cuts aText (the text before goes), -1 below the limit;
// the text counts from aFrom on, a row start.
int MonitorTrimPosition(const TMonitorTextStore& aText, int aFrom = 0);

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
    bool TakesRuns() const override { return true; }
    void AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans) override;

    void LoadSettings() override;
    void SaveSettings() override;

    QString Title() const { return FsTitle; }
    void SetTitle(const QString& aTitle) { FsTitle = aTitle; }
    TColor RxColor() const { return fRules.Colors.Rx; }
    void SetRxColor(TColor aColor) { fRules.Colors.Rx = aColor; }
    TColor TxColor() const { return fRules.Colors.Tx; }
    void SetTxColor(TColor aColor) { fRules.Colors.Tx = aColor; }
    TColor Neutral() const { return fRules.Colors.Neutral; }
    void SetNeutral(TColor aColor) { fRules.Colors.Neutral = aColor; }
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

    // The file this monitor logs to (its folder may be the fallback one).
    QString LogFileName() const;
    bool Logging() const { return bool(fLogFile); }
    // Log text gathered in a batch goes out in one write per pass, and
    // at the latest after this many bytes.
    static constexpr int cLogWriteBytes = 1 << 20;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateActions();
    void CreateControls();
    // The text rules follow the check marks of the option actions.
    void OptionsChanged();
    void WriteRun(const TMonitorRun& aRun);
    void WriteRuns(const TMonitorRuns& aRuns);
    void WriteText(const TMonitorRun& aRun);
    void WriteState(const QString& aText);
    void TrimText();
    void KeepWithinLimit();
    void SetTextBackground(TColor aColor);
    void acMonDeleteExecute();
    void MonCtrl(EMonCtrl aCommand);

    // Find, selection information, terminal mode, logging.
    void UpdateFindHistory();
    void acFindDownExecute();
    void acFindUpExecute();
    void SelectMatch(int aPos);
    void ShowSelectionInfo();
    void SetCaptionInfo(const QString& aInfo);
    void acTxModeExecute();
    void ShowTxCaret();
    bool TerminalKeyPress(QKeyEvent* aEvent);
    void SendChar(QChar aChar);
    void acMonLoggingExecute();
    void StopLogging();
    void LogText(QStringView aText);
    void FlushLog();

    TIniFileIo* fIniFile;
    std::unique_ptr<TLogFile> fLogFile;
    QByteArray fLogBuffer;
    TMonitorTextRules fRules;
    QString FsTitle = QStringLiteral("Monitor");
    bool FbHexMode = false;

    int fiUpdateDepth = 0;
    bool fbBatchOpen = false;
    // Data alternates between a few formats: the last ones used and their
    // indexes in the text area's table.
    struct TCachedFormat {
        TColor Color = clNone;
        TColor BgColor = clNone;
        TFontStyles Style;
        int Index = -1;
    };
    int FormatOf(TColor aColor, TColor aBgColor, TFontStyles aStyle);
    std::array<TCachedFormat, 4> fFormats;
    int fiNextFormat = 0;
    // Every entry is written before it is read: no zeroing when it grows.
    std::vector<TMonitorTextRun, TNoInitAllocator<TMonitorTextRun>> fTextRuns;
};
