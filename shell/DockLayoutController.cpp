#include "shell/DockLayoutController.h"

#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "platform/ScreenInfo.h"
#include "shell/ActionsController.h"
#include "shell/ToolWindowRegistry.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

namespace {

const char* const cDesktop = "Desktop";

// The dock panel draws nothing while its layout is rebuilt.
class TDockPanelUpdate {
public:
    explicit TDockPanelUpdate(QWidget* aPanel) : fPanel(aPanel), fbEnabled(aPanel->updatesEnabled())
    {
        fPanel->setUpdatesEnabled(false);
    }
    ~TDockPanelUpdate() { fPanel->setUpdatesEnabled(fbEnabled); }
    TDockPanelUpdate(const TDockPanelUpdate&) = delete;
    TDockPanelUpdate& operator=(const TDockPanelUpdate&) = delete;

private:
    QWidget* fPanel;
    bool fbEnabled;
};

// Two hex digits per byte from the start; a last single character is
// ignored. False when a pair is not hex.
bool DecodeDockLayout(const QString& aText, QByteArray& aBytes)
{
    aBytes.clear();
    aBytes.reserve(aText.size() / 2);
    for (qsizetype i = 0; i + 1 < aText.size(); i += 2) {
        const int hi = HexDigitValue(aText[i]);
        const int lo = HexDigitValue(aText[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        aBytes.append(char(hi * 16 + lo));
    }
    return true;
}

QRect VirtualScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

// The virtual screen as stored: right and bottom are exclusive edges.
TWindowRect DesktopRect()
{
    const QRect r = VirtualScreen();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

TWindowState StateOf(const QWidget* aWindow)
{
    if (aWindow->isMinimized())
        return wsMinimized;
    if (aWindow->isMaximized())
        return wsMaximized;
    return wsNormal;
}

// The normal (restored) placement: left, top, width, height.
TWindowRect PlacementOf(const QWidget* aWindow)
{
    QRect r = aWindow->normalGeometry();
    if (r.isNull())
        r = aWindow->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void ApplyPlacement(QWidget* aWindow, TWindowState aState, const TWindowRect& aRect)
{
    aWindow->setGeometry(aRect.Left, aRect.Top, aRect.Right, aRect.Bottom);
    if (aState == wsMaximized)
        aWindow->setWindowState(aWindow->windowState() | Qt::WindowMaximized);
}

} // namespace

TDockLayoutController::TDockLayoutController(QMainWindow* aMainWindow, TActionsController& aActions,
                                             const TToolWindowRegistry& aWindows)
    : fMainWindow(aMainWindow), fActions(aActions), fWindows(aWindows)
{
    Panel = new QMainWindow(aMainWindow);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setWindowFlags(Qt::Widget);
    Panel->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    Panel->setContextMenuPolicy(Qt::PreventContextMenu);
    aMainWindow->setCentralWidget(Panel);

    aActions.acFileWndPosSet->OnExecute = [this](QObject* Sender) { acFileWndPosSetExecute(Sender); };
    aActions.acFileWndPosLoadFromFile->OnExecute = [this](QObject* Sender) {
        acFileWndPosLoadFromFileExecute(Sender);
    };
}

void TDockLayoutController::AttachShowActions()
{
    for (const TToolWindowRegistry::TEntry* entry : fWindows.Entries()) {
        if (!entry->ShowAction)
            continue;
        const QString name = entry->ComponentName;
        const TShowPlacement placement = entry->Placement;
        entry->ShowAction->OnExecute = [this, name, placement](QObject*) {
            ShowToolWindow(fWindows.Find(name), placement);
        };
    }
}

void TDockLayoutController::ShowToolWindow(TDockingFormBase* aForm, TShowPlacement aPlacement)
{
    if (aForm)
        ShowDockingForm(aForm, aPlacement, Panel, fMainWindow, fWindows.Find(ToolWindowNames::TextMonitor));
}

void TDockLayoutController::RebuildDockLayout()
{
    TDockPanelUpdate update(Panel);
    UndockAllToolWindows();
    ShowAllToolWindows();
    RestoreDockLayout();
    HideFloatingToolWindows();
}

QList<TDockingFormBase*> TDockLayoutController::ToolWindows() const
{
    return fMainWindow->findChildren<TDockingFormBase*>();
}

TDockingFormBase* TDockLayoutController::ToolWindow(const QString& aName) const
{
    return fMainWindow->findChild<TDockingFormBase*>(aName);
}

QList<TDockingFormBase*> TDockLayoutController::DockedToolWindows() const
{
    QList<TDockingFormBase*> docked;
    for (TDockingFormBase* form : ToolWindows()) {
        if (IsDockedIn(form, Panel))
            docked.append(form);
    }
    return docked;
}

// Makes a tool window that is not in the dock panel's layout a floating
// window of the panel, so that the layout can take it.
void TDockLayoutController::AdoptToolWindow(TDockingFormBase* aForm)
{
    if (aForm->parentWidget() == Panel && (aForm->isFloating() || IsDockedIn(aForm, Panel)))
        return;
    const bool bHidden = aForm->isHidden();
    if (aForm->parentWidget() != Panel)
        aForm->setParent(Panel);
    aForm->setFloating(true);
    aForm->setVisible(!bHidden);
}

void TDockLayoutController::DockToolWindow(TDockingFormBase* aForm, Qt::DockWidgetArea aArea)
{
    Panel->addDockWidget(aArea, aForm);
    aForm->setFloating(false);
    aForm->show();
}

// Out of the dock tree: hidden, floating at the screen's origin.
void TDockLayoutController::FloatToolWindow(TDockingFormBase* aForm)
{
    const QSize size = aForm->size();
    aForm->hide();
    aForm->setFloating(true);
    aForm->setGeometry(QRect(QPoint(0, 0), size));
    Panel->removeDockWidget(aForm);
}

// Brings the geometry of the docked windows up to date, also before the
// main window was first shown.
void TDockLayoutController::ActivateDockLayout()
{
    if (fMainWindow->layout())
        fMainWindow->layout()->activate();
    if (Panel->layout())
        Panel->layout()->activate();
}

// ---- docking layout -------------------------------------------------------

void TDockLayoutController::UndockAllToolWindows()
{
    const QList<TDockingFormBase*> docked = DockedToolWindows();
    for (auto it = docked.crbegin(); it != docked.crend(); ++it)
        FloatToolWindow(*it);
}

void TDockLayoutController::ShowAllToolWindows()
{
    // The layout restore decides which windows are visible, so the windows
    // are only put out of sight here, never mapped for a moment.
    const QRect screen = VirtualScreen();
    for (TDockingFormBase* form : ToolWindows()) {
        AdoptToolWindow(form);
        if (form->isMaximized())
            form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
        form->move(screen.left() - form->width(), screen.top() - form->height());
        form->Tag = dtNotPlaced;
    }
}

void TDockLayoutController::RestoreDockLayout()
{
    const QString sLayout = TSetting::Instance().MainDockingCfg();
    QByteArray bytes;
    // A layout of another build or a damaged one is refused by the panel
    // as a whole; the built-in layout takes its place.
    if (DecodeDockLayout(sLayout, bytes) && !bytes.isEmpty() && Panel->restoreState(bytes)) {
        FloatCollapsedToolWindows();
        return;
    }
    DockDefaultLayout();
}

// The commander at the left, the text monitor beside it over the rest. Both
// go into one dock area: two areas of a dock panel without a central widget
// always share its width equally.
void TDockLayoutController::DockDefaultLayout()
{
    TDockingFormBase* commander = fWindows.Find(ToolWindowNames::Commander);
    TDockingFormBase* text = fWindows.Find(ToolWindowNames::TextMonitor);
    if (commander)
        DockToolWindow(commander, Qt::LeftDockWidgetArea);
    if (text && commander) {
        Panel->splitDockWidget(commander, text, Qt::Horizontal);
        text->setFloating(false);
        text->show();
    } else if (text) {
        DockToolWindow(text, Qt::LeftDockWidgetArea);
    }
    const std::optional<TInitialDockingCfg> cfg =
        TIniFileIo::LoadInitialDockingCfg(ScreenInfo::PixelsPerInch(fMainWindow));
    if (!cfg)
        return;
    if (commander && text) {
        ActivateDockLayout();
        const int separator = Panel->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, Panel);
        Panel->resizeDocks({commander, text},
                           {cfg->CommanderWidth, std::max(1, Panel->width() - cfg->CommanderWidth - separator)},
                           Qt::Horizontal);
    }
    FloatCollapsedToolWindows();
}

void TDockLayoutController::HideFloatingToolWindows()
{
    for (TDockingFormBase* form : ToolWindows()) {
        if (IsDockedIn(form, Panel))
            form->Tag = dtPlaced;
        else
            form->hide();
    }
}

void TDockLayoutController::FloatCollapsedToolWindows()
{
    ActivateDockLayout();
    // A hidden docked window takes no room either.
    const QList<TDockingFormBase*> docked = DockedToolWindows();
    for (auto it = docked.crbegin(); it != docked.crend(); ++it) {
        if ((*it)->isHidden() || (*it)->height() < 1)
            FloatToolWindow(*it);
    }
}

// Windows that changed their content (a project's settings, a panel shown)
// ask for a new layout through posted events, one level of widgets per
// round; the dock sizes follow only once they are through. They are
// delivered here, so that what is stored does not depend on whether the
// event loop ran since.
void TDockLayoutController::SettleDockLayout()
{
    constexpr int cMaxRounds = 16;
    for (int i = 0; i < cMaxRounds; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ActivateDockLayout();
}

void TDockLayoutController::StoreDockLayout()
{
    SettleDockLayout();
    TSetting& setting = TSetting::Instance();
    if (DockedToolWindows().isEmpty())
        setting.SetMainDockingCfg(QString());
    else
        setting.SetMainDockingCfg(QString::fromLatin1(Panel->saveState().toHex().toUpper()));
}

// ---- window positions -----------------------------------------------------

void TDockLayoutController::acFileWndPosSetExecute(QObject*)
{
    TSetting& setting = TSetting::Instance();
    setting.ClearWindowPositions();
    setting.SetWindowPosition(QString::fromLatin1(cDesktop), StateOf(fMainWindow), DesktopRect());
    setting.SetWindowPosition(fMainWindow->objectName(), StateOf(fMainWindow), PlacementOf(fMainWindow));
    for (TDockingFormBase* form : ToolWindows()) {
        if (form->Visible() && form->isFloating())
            setting.SetWindowPosition(form->objectName(), StateOf(form), PlacementOf(form));
    }
    TSetting::Modify();
}

void TDockLayoutController::acFileWndPosLoadFromFileExecute(QObject*)
{
    if (!fActions.acFileWndPosLoadFromFile->Checked())
        return;
    const TSetting& setting = TSetting::Instance();
    TWindowState state = wsNormal;
    TWindowRect rect;
    if (setting.GetWindowPosition(QString::fromLatin1(cDesktop), state, rect) && !(rect == DesktopRect()) &&
        Dialogs().MessageDlg(QStringLiteral("Window placement saved on another desktop!\r\n"
                                            "Cancel: Skip window placement\r\n"
                                            "Ignore: Load even if windows are out of bounds"),
                             mtConfirmation, mbCancel | mbIgnore) != mrIgnore)
        return;
    if (setting.GetWindowPosition(fMainWindow->objectName(), state, rect))
        ApplyPlacement(fMainWindow, state, rect);
    for (TDockingFormBase* form : ToolWindows()) {
        if (!form->isFloating() || !setting.GetWindowPosition(form->objectName(), state, rect))
            continue;
        form->show();
        form->Tag = dtPlaced;
        // A maximised tool window is up to the window manager.
        ApplyPlacement(form, state, rect);
    }
}
