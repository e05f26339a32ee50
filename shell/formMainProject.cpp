// The main window's project handling: opening and saving the project, the
// save question, the project file dialogs and the caption, the docking
// layout of the dock panel and the window positions the project keeps.
#include "shell/formMain.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "core/RegIO.h"
#include "core/Settings.h"
#include "platform/KivAction.h"
#include "platform/ScreenInfo.h"
#include "ports/formPort.h"
#include "shell/DataDistribution.h"
#include "shell/DockingFormBase.h"
#include "views/formMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>

namespace {

const char* const cProductName = "Trovik";
// Both project dialogs use this filter; only the save dialog also gets the default extension
// below, as GetProjectFileName shows.
const char* const cProjectFilter = "Trovik project files (*.zpf)";
const char* const cProjectExt = "zpf";
const char* const cOpenFileTitle = "Open file";
const char* const cSaveFileTitle = "Save file";
// Key under which the virtual screen is stored beside the window positions;
// acFileWndPosLoadFromFileExecute compares it with the current desktop before it places any
// window.
const char* const cDesktop = "Desktop";

// The dock panel draws nothing while its layout is rebuilt.
class TDockPanelUpdate {
public:
    // The previous updatesEnabled value is kept, so a panel that was already frozen stays frozen
    // after the guard ends instead of being switched on.
    explicit TDockPanelUpdate(QWidget* aPanel) : fPanel(aPanel), fbEnabled(aPanel->updatesEnabled())
    {
        fPanel->setUpdatesEnabled(false);
    }
    // Restores the old value when the scope ends, also when a step inside throws.
    ~TDockPanelUpdate() { fPanel->setUpdatesEnabled(fbEnabled); }
    // A copy would restore the same panel twice, so copying is removed.
    TDockPanelUpdate(const TDockPanelUpdate&) = delete;
    TDockPanelUpdate& operator=(const TDockPanelUpdate&) = delete;

private:
    QWidget* fPanel;
    bool fbEnabled;
};

// "+OpenPort" in any letter case, anywhere on the command line.
bool HasOpenPortSwitch(const QStringList& aArguments)
{
    // mid(1) drops the plus before the compare: "+openport" and "+OPENPORT" match, while
    // "-OpenPort" and "+OpenPorts" do not.
    for (const QString& arg : aArguments) {
        if (arg.startsWith(QLatin1Char('+')) && arg.mid(1).compare(QLatin1String("OpenPort"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Gives the value 0 to 15 of one hex character, or -1 so that DecodeDockLayout can refuse the pair
// it belongs to.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Two hex digits per byte from the start; a last single character is
// ignored. False when a pair is not hex.
bool DecodeDockLayout(const QString& aText, QByteArray& aBytes)
{
    // On false, aBytes keeps the pairs decoded before the bad one; RestoreDockLayout uses the
    // bytes only when the result is true.
    aBytes.clear();
    aBytes.reserve(aText.size() / 2);
    // i + 1 < size stops before an odd last character: "0A1" gives the one byte 0x0A, and "0G"
    // gives false.
    for (qsizetype i = 0; i + 1 < aText.size(); i += 2) {
        const int hi = HexDigit(aText[i]);
        const int lo = HexDigit(aText[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The high digit counts sixteen times: "7F" gives 7 * 16 + 15 = 127.
        aBytes.append(char(hi * 16 + lo));
    }
    return true;
}

QRect VirtualScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the result is an empty QRect.
    return screen ? screen->virtualGeometry() : QRect();
}

// The virtual screen as stored: right and bottom are exclusive edges.
TWindowRect DesktopRect()
{
    const QRect r = VirtualScreen();
    // Width and height are turned into edges: a virtual screen at x -1280 and 3200 wide gives left
    // -1280 and right 1920.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

TWindowState StateOf(const QWidget* aWindow)
{
    // Minimised is tested first, so a window that is also maximised is stored as minimised.
    if (aWindow->isMinimized())
        return wsMinimized;
    if (aWindow->isMaximized())
        return wsMaximized;
    return wsNormal;
}

// The normal (restored) placement: left, top, width, height.
TWindowRect PlacementOf(const QWidget* aWindow)
{
    // The normal geometry is preferred so that a maximised window stores the rect it returns to; a
    // null result falls back to the current geometry.
    QRect r = aWindow->normalGeometry();
    if (r.isNull())
        r = aWindow->geometry();
    // Width and height go into the Right and Bottom fields; ApplyPlacement reads them back the
    // same way.
    return {r.x(), r.y(), r.width(), r.height()};
}

void ApplyPlacement(QWidget* aWindow, TWindowState aState, const TWindowRect& aRect)
{
    // Right and Bottom hold the width and height written by PlacementOf, not edges.
    aWindow->setGeometry(aRect.Left, aRect.Top, aRect.Right, aRect.Bottom);
    // The geometry is set before maximising so that it becomes the rect the window is restored to;
    // a stored minimised state is placed as normal.
    if (aState == wsMaximized)
        aWindow->setWindowState(aWindow->windowState() | Qt::WindowMaximized);
}

} // namespace

void TfrmMain::InitProjectHandling()
{
    // The program path is dropped: the first remaining argument is the project
    // OpenCommandLineProject opens, and all of them are searched for +OpenPort.
    fslCommandLine = QCoreApplication::arguments().mid(1);

    // Pairs each action with the member function its OnExecute calls.
    const std::pair<TKivAction*, void (TfrmMain::*)(QObject*)> handlers[] = {
        {acFileNew, &TfrmMain::acFileNewExecute},
        {acFileOpen, &TfrmMain::acFileOpenExecute},
        {acFileSave, &TfrmMain::acFileSaveExecute},
        {acFileSaveAs, &TfrmMain::acFileSaveAsExecute},
        {acFileWndPosLoadFromFile, &TfrmMain::acFileWndPosLoadFromFileExecute},
        {acFileWndPosSet, &TfrmMain::acFileWndPosSetExecute},
        {acCmdProperties, &TfrmMain::acCmdPropertiesExecute},
        {acFrameMonLoadConfig, &TfrmMain::acFrameMonLoadConfigExecute},
    };
    // The member pointer is copied into the lambda by an init-capture, because a structured
    // binding cannot be captured directly before C++20.
    for (const auto& [action, handler] : handlers)
        action->OnExecute = [this, handler = handler](QObject* Sender) { (this->*handler)(Sender); };
}

// ---- tool windows ---------------------------------------------------------

void TfrmMain::CreateToolWindows()
{
    // Colours and find-loop flags are read once here, when the monitors are made; later changes to
    // these settings do not reach them.
    const TIniFileIo& ini = TIniFileIo::Instance();
    const TRegIO& reg = TRegIO::Instance();
    const struct {
        TfrmMonitor* TfrmMain::*Field;
        const char* Title;
        TColor RxColor;
        TColor TxColor;
        bool HexMode;
        bool FindLoop;
    } monitors[] = {
        // In this order they take the names frmMonitor, frmMonitor_1, frmMonitor_2.
        {&TfrmMain::ffrmTextMonitor, "Text Monitor", ini.FTxtRxColor, ini.FTxtTxColor, false,
         reg.FbMonitorFindLoopTxt},
        {&TfrmMain::ffrmAnsiMonitor, "ANSI Monitor", ini.FAnsiRxColor, ini.FAnsiTxColor, false,
         reg.FbMonitorFindLoopAnsi},
        {&TfrmMain::ffrmHexMonitor, "Hex Monitor", ini.FHexRxColor, ini.FHexTxColor, true,
         reg.FbMonitorFindLoopHex},
    };
    for (const auto& m : monitors) {
        // A floating dock widget of the dock panel stays in front of the
        // main window and is found by the panel's layout restore.
        auto* monitor = new TfrmMonitor(Panel);
        monitor->setFloating(true);
        monitor->hide();
        monitor->SetTitle(QString::fromLatin1(m.Title));
        monitor->SetCaption(monitor->Title());
        monitor->SetRxColor(m.RxColor);
        monitor->SetTxColor(m.TxColor);
        monitor->SetHexMode(m.HexMode);
        // The monitor's callbacks forward to the data distribution and to the port, so a monitor
        // holds no link to either.
        monitor->FOnMonCtrl = [this](QObject* Sender) { fDistribution->acMonCtrlExecute(Sender); };
        monitor->FOnSend = [this](QObject* aSender, const QByteArray& aStream) { SendToPort(aSender, aStream); };
        monitor->acFindLoop->SetChecked(m.FindLoop);
        // Writes through the member pointer, so ffrmTextMonitor, ffrmAnsiMonitor and
        // ffrmHexMonitor are all set before SetMonitors below.
        this->*m.Field = monitor;
    }
    fDistribution->SetMonitors(ffrmTextMonitor, ffrmAnsiMonitor, ffrmHexMonitor);

    // A window that is floating outside the panel's layout does not dock by
    // setFloating(false) before it is added; it is docked here once added.
    auto show = [this](TfrmMonitor* aMonitor, TShowPlacement aPlacement) {
        // Tag 1 is set by ShowAllToolWindows; it is read before the window is shown, and only a
        // marked window that the panel reports in a dock area while still floating is docked.
        const bool bPlace = aMonitor->Tag == 1;
        ShowDockingForm(aMonitor, aPlacement, Panel, this, ffrmTextMonitor);
        if (bPlace && aMonitor->isFloating() && Panel->dockWidgetArea(aMonitor) != Qt::NoDockWidgetArea)
            aMonitor->setFloating(false);
    };
    // The text monitor opens on the right; the ANSI and hex monitors open below the text monitor.
    acMonShowTextMonitor->OnExecute = [this, show](QObject*) { show(ffrmTextMonitor, TShowPlacement::Right); };
    acMonShowAnsiMonitor->OnExecute = [this, show](QObject*) {
        show(ffrmAnsiMonitor, TShowPlacement::BelowTextMonitor);
    };
    acMonShowHexMonitor->OnExecute = [this, show](QObject*) { show(ffrmHexMonitor, TShowPlacement::BelowTextMonitor); };
}

void TfrmMain::StoreToolWindowOptions()
{
    TRegIO& reg = TRegIO::Instance();
    // Each monitor is checked for null, so a monitor that has not been made yet keeps its stored
    // flag.
    if (ffrmTextMonitor)
        reg.FbMonitorFindLoopTxt = ffrmTextMonitor->acFindLoop->Checked();
    if (ffrmAnsiMonitor)
        reg.FbMonitorFindLoopAnsi = ffrmAnsiMonitor->acFindLoop->Checked();
    if (ffrmHexMonitor)
        reg.FbMonitorFindLoopHex = ffrmHexMonitor->acFindLoop->Checked();
}

QList<TDockingFormBase*> TfrmMain::ToolWindows() const
{
    // findChildren searches the whole tree, so tool windows parented to the dock panel are found
    // as well as direct children.
    return findChildren<TDockingFormBase*>();
}

TDockingFormBase* TfrmMain::ToolWindow(const QString& aName) const
{
    // Looks the window up by object name and gives null when none has it.
    return findChild<TDockingFormBase*>(aName);
}

QList<TDockingFormBase*> TfrmMain::DockedToolWindows() const
{
    QList<TDockingFormBase*> docked;
    // Keeps the order of ToolWindows.
    for (TDockingFormBase* form : ToolWindows()) {
        if (IsDockedIn(form, Panel))
            docked.append(form);
    }
    return docked;
}

// Makes a tool window that is not in the dock panel's layout a floating
// window of the panel, so that the layout can take it.
void TfrmMain::AdoptToolWindow(TDockingFormBase* aForm)
{
    // Nothing to do when the window is already the panel's and either floats or is docked there.
    if (aForm->parentWidget() == Panel && (aForm->isFloating() || IsDockedIn(aForm, Panel)))
        return;
    // Qt hides a widget when its parent changes, so visibility is saved here and set again after
    // setFloating.
    const bool bHidden = aForm->isHidden();
    if (aForm->parentWidget() != Panel)
        aForm->setParent(Panel);
    aForm->setFloating(true);
    aForm->setVisible(!bHidden);
}

void TfrmMain::DockToolWindow(TDockingFormBase* aForm, Qt::DockWidgetArea aArea)
{
    Panel->addDockWidget(aArea, aForm);
    // The window is shown after docking because FloatToolWindow and HideFloatingToolWindows may
    // have left it hidden.
    aForm->setFloating(false);
    aForm->show();
}

// Out of the dock tree: hidden, floating at the screen's origin.
void TfrmMain::FloatToolWindow(TDockingFormBase* aForm)
{
    // The docked size is kept, so the floating window has that size at the origin.
    const QSize size = aForm->size();
    // Hidden before it floats, so it never appears for a moment as a separate window at its docked
    // place.
    aForm->hide();
    aForm->setFloating(true);
    aForm->setGeometry(QRect(QPoint(0, 0), size));
    Panel->removeDockWidget(aForm);
}

// Brings the geometry of the docked windows up to date, also before the
// main window was first shown.
void TfrmMain::ActivateDockLayout()
{
    // The main window's layout goes first, so the panel has its final size before the panel's own
    // layout places the docks.
    if (layout())
        layout()->activate();
    if (Panel->layout())
        Panel->layout()->activate();
}

// ---- docking layout -------------------------------------------------------

void TfrmMain::UndockAllToolWindows()
{
    const QList<TDockingFormBase*> docked = DockedToolWindows();
    for (auto it = docked.crbegin(); it != docked.crend(); ++it)
        FloatToolWindow(*it);
}

void TfrmMain::ShowAllToolWindows()
{
    // The layout restore decides which windows are visible, so the windows
    // are only put out of sight here, never mapped for a moment.
    const QRect screen = VirtualScreen();
    for (TDockingFormBase* form : ToolWindows()) {
        AdoptToolWindow(form);
        // Taken out of the maximised state so that the move below applies to it.
        if (form->isMaximized())
            form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
        // Placed just above and to the left of the virtual screen: a window 400 wide on a screen
        // starting at 0 moves to x -400.
        form->move(screen.left() - form->width(), screen.top() - form->height());
        // Tag 1 is what the show lambda in CreateToolWindows checks before docking a floating
        // window.
        form->Tag = 1;
    }
}

void TfrmMain::RestoreDockLayout()
{
    // The setting holds the hex text written by StoreDockLayout; an empty text decodes to no bytes
    // and leads to the built-in layout.
    const QString sLayout = TSetting::Instance().MainDockingCfg();
    QByteArray bytes;
    // A layout of another build or a damaged one is refused by the panel
    // as a whole; the built-in layout takes its place.
    if (DecodeDockLayout(sLayout, bytes) && !bytes.isEmpty() && Panel->restoreState(bytes)) {
        // Windows that the restored layout left hidden or without height are taken out of the dock
        // tree.
        FloatCollapsedToolWindows();
        return;
    }
    DockDefaultLayout();
}

// The commander at the left, the text monitor beside it over the rest. Both
// go into one dock area: two areas of a dock panel without a central widget
// always share its width equally.
void TfrmMain::DockDefaultLayout()
{
    // The commander is found by name and may be missing; then the text monitor alone docks at the
    // left.
    TDockingFormBase* commander = ToolWindow(QStringLiteral("frmCommander"));
    TDockingFormBase* text = ffrmTextMonitor;
    if (commander)
        DockToolWindow(commander, Qt::LeftDockWidgetArea);
    if (text && commander) {
        Panel->splitDockWidget(commander, text, Qt::Horizontal);
        text->setFloating(false);
        text->show();
    } else if (text) {
        DockToolWindow(text, Qt::LeftDockWidgetArea);
    }
    // Without an initial docking config the split stays as Qt made it, and the collapse check at
    // the end is not reached on this path.
    const std::optional<TInitialDockingCfg> cfg = TIniFileIo::LoadInitialDockingCfg(ScreenInfo::PixelsPerInch(this));
    if (!cfg)
        return;
    if (commander && text) {
        // The layouts are applied first so that Panel->width() is current before it is divided.
        ActivateDockLayout();
        const int separator = Panel->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, Panel);
        // The text monitor gets what is left after the commander and the separator: a 1000 wide
        // panel with a 250 commander and a 4 pixel separator gives 746; max keeps at least 1 when
        // the commander is wider than the panel.
        Panel->resizeDocks({commander, text},
                           {cfg->CommanderWidth, std::max(1, Panel->width() - cfg->CommanderWidth - separator)},
                           Qt::Horizontal);
    }
    FloatCollapsedToolWindows();
}

void TfrmMain::HideFloatingToolWindows()
{
    for (TDockingFormBase* form : ToolWindows()) {
        // Docked windows are marked with Tag 3 and keep their state; every window not docked in
        // the panel is hidden.
        if (IsDockedIn(form, Panel))
            form->Tag = 3;
        else
            form->hide();
    }
}

void TfrmMain::FloatCollapsedToolWindows()
{
    // Heights are only current once the layouts have run.
    ActivateDockLayout();
    // A hidden docked window takes no room either.
    const QList<TDockingFormBase*> docked = DockedToolWindows();
    for (auto it = docked.crbegin(); it != docked.crend(); ++it) {
        // A docked window with a height below 1 is collapsed and is floated out like a hidden one.
        if ((*it)->isHidden() || (*it)->height() < 1)
            FloatToolWindow(*it);
    }
}

void TfrmMain::StoreDockLayout()
{
    TSetting& setting = TSetting::Instance();
    // With nothing docked an empty text is stored, so the next RestoreDockLayout uses the built-in
    // layout.
    if (DockedToolWindows().isEmpty())
        setting.SetMainDockingCfg(QString());
    else
        setting.SetMainDockingCfg(QString::fromLatin1(Panel->saveState().toHex().toUpper()));
}

// ---- opening and saving ---------------------------------------------------

void TfrmMain::OpenCommandLineProject()
{
    // value(0) gives an empty string when no argument was given.
    OpenProject(fslCommandLine.value(0));
}

bool TfrmMain::OpenProject(const QString& sFileName)
{
    TSetting& setting = TSetting::Instance();
    // The caption and the recent-file list follow only a successful load; a failed one shows the
    // product name alone and clears the stored file name.
    const bool bLoaded = setting.Load(sFileName, ScreenInfo::PixelsPerInch(this));
    if (bLoaded) {
        SetProjectCaption(sFileName);
        if (fProjectLinks.InsertRecentFile)
            fProjectLinks.InsertRecentFile(sFileName);
    } else {
        SetProjectCaption(QString());
    }
    // Rebuilding the windows goes through setters; it is no change.
    const bool bModified = setting.Modified();

    {
        // Panel updates stay off until this scope ends, in the order: all windows out of the dock
        // tree, all adopted and moved off-screen, the layout restored, floating windows hidden.
        TDockPanelUpdate update(Panel);
        UndockAllToolWindows();
        ShowAllToolWindows();
        RestoreDockLayout();
        HideFloatingToolWindows();
    }

    // The windows load their settings in this fixed order; a named window that does not exist is
    // null and is skipped.
    const QList<TDockingFormBase*> loadOrder = {
        ToolWindow(QStringLiteral("frmFrameMonitor")), ToolWindow(QStringLiteral("frmCommander")),
        ffrmAnsiMonitor,
        ffrmHexMonitor,
        ffrmTextMonitor,
        ToolWindow(QStringLiteral("frmValueMonitor")),
        ToolWindow(QStringLiteral("frmDiagram")),
        ToolWindow(QStringLiteral("frmByteAssignment")),
    };
    for (TDockingFormBase* form : loadOrder) {
        if (form)
            form->LoadSettings();
    }

    // The handler checks the action again itself, so calling it directly keeps the same rule as
    // the menu.
    if (acFileWndPosLoadFromFile->Checked())
        acFileWndPosLoadFromFileExecute(acFileWndPosLoadFromFile);
    if (fProjectLinks.LoadMacroSettings)
        fProjectLinks.LoadMacroSettings(mnuMacros, ToolBar1);
    SetRemoteControl(setting.CmdRemoteControl());
    SelectPortKind(setting.InterfaceType());
    acPortByteAssignmentTxRx->SetChecked(setting.ByteAssignmentRxTx());
    fDistribution->SetByteAssignmentRxTx(setting.ByteAssignmentRxTx());

    // Puts back the modified flag read before the rebuild, so the setters above do not mark the
    // project as changed.
    setting.SetModified(bModified);

    // The port is opened only after a successful load, when a port form exists and +OpenPort was
    // given.
    if (bLoaded && ffrmPort && HasOpenPortSwitch(fslCommandLine))
        OpenAndConnectPort(true);
    return bLoaded;
}

bool TfrmMain::SaveProject(const QString& sFileName)
{
    // An empty name, as after a cancelled dialog, returns false before anything is stored.
    if (sFileName.isEmpty())
        return false;
    // The layout and each window's settings are written into the settings before Save writes the
    // file.
    StoreDockLayout();
    for (TDockingFormBase* form : ToolWindows())
        form->SaveSettings();
    // A failed save leaves the caption and the recent files as they were.
    if (!TSetting::Instance().Save(sFileName))
        return false;
    SetProjectCaption(sFileName);
    if (fProjectLinks.InsertRecentFile)
        fProjectLinks.InsertRecentFile(sFileName);
    return true;
}

bool TfrmMain::QuerySaveChanges()
{
    // The frame monitor's layout counts as a change.
    if (TDockingFormBase* frameMonitor = ToolWindow(QStringLiteral("frmFrameMonitor")); frameMonitor &&
                                                                                          frameMonitor->Visible())
        frameMonitor->SaveSettings();
    // Checked after the frame monitor has saved, so a change to its layout can make the question
    // appear.
    if (!TSetting::Instance().Modified())
        return true;
    // Abort returns false, and callers then stop what they were about to do.
    const int answer = Dialogs().MessageDlg(QStringLiteral("Save changes?"), mtConfirmation, mbYes | mbNo | mbAbort);
    switch (answer) {
    case mrAbort:
        return false;
    case mrYes: {
        QString sFileName;
        // The current file is used when it still exists; otherwise the save dialog asks, and a
        // cancel returns false.
        GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, fsFileName);
        if (sFileName.isEmpty())
            return false;
        SaveProject(sFileName);
        return true;
    }
    case mrNo:
        return true;
    default:
        // Any answer other than the three asked for throws, carrying the answer.
        throw EMsg(0x010200, answer);
    }
}

void TfrmMain::GetProjectFileName(bool bOpen, const QString& sTitle, QString& sFileName, const QString& sExisting)
{
    // Cleared first, so a cancelled dialog leaves an empty name.
    sFileName.clear();
    // An existing file is used without a dialog, which lets Save write to the current project
    // directly.
    if (!sExisting.isEmpty() && QFileInfo(sExisting).isFile()) {
        sFileName = sExisting;
        return;
    }
    TFileDialogOptions options;
    options.Title = sTitle;
    options.Filter = QString::fromLatin1(cProjectFilter);
    // The open dialog accepts only existing files; the save dialog adds the project extension.
    options.FileMustExist = bOpen;
    if (!bOpen)
        options.DefaultExt = QString::fromLatin1(cProjectExt);
    QString sChosen;
    if (bOpen ? Dialogs().OpenFileDialog(options, sChosen) : Dialogs().SaveFileDialog(options, sChosen))
        sFileName = sChosen;
}

void TfrmMain::SetProjectCaption(const QString& sFileName)
{
    const QString sProduct = QString::fromLatin1(cProductName);
    fsFileName = sFileName;
    // An empty name shows the product name alone; otherwise the product name, " - " and the path.
    setWindowTitle(sFileName.isEmpty() ? sProduct : Format(QStringLiteral("%s - %s"), {sProduct, sFileName}));
}

void TfrmMain::RecentFileOpen(const QString& sFileName)
{
    // A cancelled save question keeps the current project open.
    if (QuerySaveChanges())
        OpenProject(sFileName);
}

// ---- actions --------------------------------------------------------------

void TfrmMain::acFileNewExecute(QObject*)
{
    // Opens with an empty name, the same path a start without an argument takes.
    if (QuerySaveChanges())
        OpenProject(QString());
}

void TfrmMain::acFileOpenExecute(QObject*)
{
    if (!QuerySaveChanges())
        return;
    QString sFileName;
    // No existing name is passed, so the open dialog is always shown.
    GetProjectFileName(true, QString::fromLatin1(cOpenFileTitle), sFileName, QString());
    if (!sFileName.isEmpty())
        OpenProject(sFileName);
}

void TfrmMain::acFileSaveExecute(QObject*)
{
    QString sFileName;
    // Save reuses the current file when it exists; SaveProject does nothing when the dialog is
    // cancelled.
    GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, fsFileName);
    SaveProject(sFileName);
}

void TfrmMain::acFileSaveAsExecute(QObject*)
{
    QString sFileName;
    // Save As always asks, because no existing name is passed.
    GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, QString());
    SaveProject(sFileName);
}

void TfrmMain::acFrameMonLoadConfigExecute(QObject*)
{
    if (!QuerySaveChanges())
        return;
    // The commander reloads its settings after the frame monitor config is loaded.
    if (fProjectLinks.LoadFrameMonConfig)
        fProjectLinks.LoadFrameMonConfig();
    if (TDockingFormBase* commander = ToolWindow(QStringLiteral("frmCommander")))
        commander->LoadSettings();
}

void TfrmMain::acCmdPropertiesExecute(QObject*)
{
    // Asks only when there are changes; Yes saves through the Save action before the options are
    // applied.
    if (TSetting::Instance().Modified() &&
        Dialogs().MessageDlg(QStringLiteral("Changes are lost if options are applied!\r\nSave changes?"),
                             mtConfirmation, mbYes | mbNo) == mrYes)
        acFileSaveExecute(acFileSave);
    // A missing properties handler, or one that returns false, leaves the commander as it is.
    if (!fProjectLinks.ExecuteCommanderProperties || !fProjectLinks.ExecuteCommanderProperties())
        return;
    if (TDockingFormBase* commander = ToolWindow(QStringLiteral("frmCommander")))
        commander->LoadSettings();
}

// ---- window positions -----------------------------------------------------

void TfrmMain::acFileWndPosSetExecute(QObject*)
{
    TSetting& setting = TSetting::Instance();
    // Cleared first, so a window that is now docked or hidden keeps no older position.
    setting.ClearWindowPositions();
    // The desktop entry carries the main window's state and the virtual screen rect that is
    // compared on load.
    setting.SetWindowPosition(QString::fromLatin1(cDesktop), StateOf(this), DesktopRect());
    setting.SetWindowPosition(objectName(), StateOf(this), PlacementOf(this));
    for (TDockingFormBase* form : ToolWindows()) {
        // Only visible floating tool windows have a position of their own; docked ones follow the
        // layout.
        if (form->Visible() && form->isFloating())
            setting.SetWindowPosition(form->objectName(), StateOf(form), PlacementOf(form));
    }
    // Marks the project as changed, so the new positions are offered for saving.
    TSetting::Modify();
}

void TfrmMain::acFileWndPosLoadFromFileExecute(QObject*)
{
    // OpenProject also calls this handler, so it checks the action itself.
    if (!acFileWndPosLoadFromFile->Checked())
        return;
    const TSetting& setting = TSetting::Instance();
    TWindowState state = wsNormal;
    TWindowRect rect;
    // A stored desktop that differs from the current one asks first, and any answer but Ignore
    // skips all placement; without a stored desktop there is no question.
    if (setting.GetWindowPosition(QString::fromLatin1(cDesktop), state, rect) && !(rect == DesktopRect()) &&
        Dialogs().MessageDlg(QStringLiteral("Window placement saved on another desktop!\r\n"
                                            "Cancel: Skip window placement\r\n"
                                            "Ignore: Load even if windows are out of bounds"),
                             mtConfirmation, mbCancel | mbIgnore) != mrIgnore)
        return;
    if (setting.GetWindowPosition(objectName(), state, rect))
        ApplyPlacement(this, state, rect);
    for (TDockingFormBase* form : ToolWindows()) {
        // Only floating windows with a stored entry are placed; docked ones keep the layout.
        if (!form->isFloating() || !setting.GetWindowPosition(form->objectName(), state, rect))
            continue;
        form->show();
        // Marked with Tag 3, as HideFloatingToolWindows marks docked windows.
        form->Tag = 3;
        // A maximised tool window is up to the window manager.
        ApplyPlacement(form, state, rect);
    }
}
