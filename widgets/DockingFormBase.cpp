#include "widgets/DockingFormBase.h"

#include "core/MsgExceptions.h"
#include "platform/ScreenInfo.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>

namespace {

QString UniqueComponentName(QWidget* aOwner, const QString& aName, const QObject* aSelf)
{
    if (!aOwner)
        return aName;
    const QList<TDockingFormBase*> forms = aOwner->window()->findChildren<TDockingFormBase*>();
    auto taken = [&](const QString& n) {
        for (const TDockingFormBase* f : forms)
            if (f != aSelf && f->objectName() == n)
                return true;
        return false;
    };
    QString name = aName;
    for (int i = 1; taken(name); ++i)
        name = aName + QStringLiteral("_%1").arg(i);
    return name;
}

}  // namespace

TDockingFormBase::TDockingFormBase(QWidget* aOwner, const QString& aComponentName) : QDockWidget(aOwner)
{
    setObjectName(UniqueComponentName(aOwner, aComponentName, this));
    setWindowTitle(QStringLiteral("DockingFormBase"));
    resize(426, 296);
    if (auto* panel = qobject_cast<QMainWindow*>(aOwner))
        TTransparentDragDockObject::Attach(panel);
    // The dock widget's own float button would put the window where it last
    // floated (at first: the screen's corner); it floats by our rule instead.
    if (auto* button = findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"),
                                                   Qt::FindDirectChildrenOnly)) {
        disconnect(button, nullptr, this, nullptr);
        connect(button, &QAbstractButton::clicked, this, &TDockingFormBase::ToggleFloating);
    }
    fNoTitleBar = new QWidget(this);
    fNoTitleBar->hide();
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool aFloating) {
        if (!aFloating && titleBarWidget() == fNoTitleBar)
            setTitleBarWidget(nullptr);
    });
}

TDockingFormBase::~TDockingFormBase() = default;

void TDockingFormBase::closeEvent(QCloseEvent* e)
{
    Tag = dtClosed;
    QDockWidget::closeEvent(e);
}

bool TDockingFormBase::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        if (auto* panel = qobject_cast<QMainWindow*>(parentWidget()))
            TTransparentDragDockObject::Attach(panel);
    if (e->type() == QEvent::MouseButtonDblClick && (features() & DockWidgetFloatable) && widget()) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        // The title bar is the strip above the window's content.
        if (mouse->button() == Qt::LeftButton && mouse->position().y() < widget()->geometry().top()) {
            ToggleFloating();
            return true;
        }
    }
    // Where the window system reports clicks on the frame's title.
    if (e->type() == QEvent::NonClientAreaMouseButtonDblClick && isFloating() && (features() & DockWidgetFloatable)) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            ToggleFloating();
        return true;
    }
    return QDockWidget::event(e);
}

void TDockingFormBase::changeEvent(QEvent* e)
{
    QDockWidget::changeEvent(e);
    // Only a change the window system reports: the window positions of a
    // project may maximise a floating window themselves. Docked once the
    // window system's event is through.
    if (e->type() != QEvent::WindowStateChange || !e->spontaneous() || !isFloating() || !isMaximized() ||
        !(features() & DockWidgetFloatable))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isFloating() || !isMaximized())
                return;
            setWindowState(windowState() & ~Qt::WindowMaximized);
            ToggleFloating();
        },
        Qt::QueuedConnection);
}

void TDockingFormBase::ToggleFloating()
{
    if (isFloating()) {
        // A window that never was docked has no place to go back to.
        auto* panel = qobject_cast<QMainWindow*>(parentWidget());
        if (panel && panel->dockWidgetArea(this) == Qt::NoDockWidgetArea)
            panel->addDockWidget(Qt::RightDockWidgetArea, this);
        setFloating(false);
        return;
    }
    const QRect docked(mapToGlobal(QPoint(0, 0)), size());
    // Hidden meanwhile, so that it is mapped once, framed and in its place.
    const bool bVisible = !isHidden();
    hide();
    setFloating(true);
    FrameFloatingWindow();
    setGeometry(docked.translated(cFloatOffset, cFloatOffset));
    if (bVisible) {
        show();
        raise();
        activateWindow();
    }
}

void TDockingFormBase::setVisible(bool aVisible)
{
    if (aVisible && isFloating())
        FrameFloatingWindow();
    QDockWidget::setVisible(aVisible);
}

int TDockingFormBase::PixelsPerInch() const
{
    return ScreenInfo::PixelsPerInch(this);
}

// On X11 a floating dock widget is frameless and draws its title bar
// itself; the window manager's frame makes it a window the user can move,
// resize and close as any other. The frame's title bar carries the caption,
// so the dock title bar gives way to an empty one until the window docks
// again (on every platform, so that a floating window looks the same
// everywhere). The frame's double click on its title (and its maximise
// button) asks to maximise, which docks the window instead (changeEvent).
// Not while the user drags the window out: the dock title bar is held.
void TDockingFormBase::FrameFloatingWindow()
{
    if (windowFlags() & Qt::X11BypassWindowManagerHint)
        return;
    // Hidden here, so that the dock widget's new window state does not map it.
    if (titleBarWidget() != fNoTitleBar)
        setTitleBarWidget(fNoTitleBar);
    if (windowFlags() & Qt::FramelessWindowHint)
        setWindowFlags((windowFlags() & ~Qt::FramelessWindowHint) | Qt::Tool | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

void GeneralContextPopup(QWidget* aControl)
{
    aControl->setContextMenuPolicy(Qt::PreventContextMenu);
}

bool IsDockedIn(const TDockingFormBase* aForm, const QMainWindow* aDockPanel)
{
    return aForm && !aForm->isFloating() && aForm->parentWidget() == aDockPanel &&
           aDockPanel->dockWidgetArea(const_cast<TDockingFormBase*>(aForm)) != Qt::NoDockWidgetArea;
}

void CenterOnMainWindow(TDockingFormBase* aForm, QWidget* aMainWindow)
{
    if (!aForm->isFloating())
        throw EMsg(0x010800, 0);
    const QRect main = aMainWindow->frameGeometry();
    const QRect form = aForm->frameGeometry();
    aForm->move(main.left() + (main.width() - form.width()) / 2, main.top() + (main.height() - form.height()) / 2);
}

namespace {

// Docks aForm by aDock, hidden until it is shown. A window keeps a place
// in the panel's layout while it floats (so that it can dock back there);
// that place goes first, or it would stay behind as an empty gap.
template <class F>
void DockInto(TDockingFormBase* aForm, QMainWindow* aDockPanel, F&& aDock)
{
    aDockPanel->removeDockWidget(aForm);
    aDock();
    aForm->setFloating(false);
}

}  // namespace

void ShowDockingForm(TDockingFormBase* aForm, TShowPlacement aPlacement, QMainWindow* aDockPanel,
                     QWidget* aMainWindow, TDockingFormBase* aTextMonitor)
{
    if (aForm->Tag == dtNotPlaced) {
        switch (aPlacement) {
        case TShowPlacement::AsIs:
            break;
        case TShowPlacement::Centered:
            CenterOnMainWindow(aForm, aMainWindow);
            break;
        case TShowPlacement::BelowTextMonitor:
            // Docked before it is shown, so that it does not flash up floating.
            if (aTextMonitor && aTextMonitor->Visible() && IsDockedIn(aTextMonitor, aDockPanel)) {
                DockInto(aForm, aDockPanel,
                         [&] { aDockPanel->splitDockWidget(aTextMonitor, aForm, Qt::Vertical); });
                break;
            }
            [[fallthrough]];
        case TShowPlacement::Right:
            DockInto(aForm, aDockPanel, [&] { aDockPanel->addDockWidget(Qt::RightDockWidgetArea, aForm); });
            break;
        }
    }
    aForm->show();
    aForm->raise();
    if (aForm->isFloating())
        aForm->activateWindow();
    aForm->Tag = dtPlaced;
    aForm->setFocus(Qt::OtherFocusReason);
}

// ---- drag preview -----------------------------------------------------

TTransparentForm::TTransparentForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("TransparentForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowOpacity(100 / 255.0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    setPalette(pal);
}

TTransparentForm* TTransparentForm::Instance(bool aCreate)
{
    // Kept for the program's life, hidden between drags.
    static QPointer<TTransparentForm> form;
    if (!form && aCreate)
        form = new TTransparentForm;
    return form;
}

TTransparentDragDockObject::TTransparentDragDockObject(QMainWindow* aDockPanel) : QObject(aDockPanel)
{
    aDockPanel->installEventFilter(this);
    for (QRubberBand* band : aDockPanel->findChildren<QRubberBand*>(Qt::FindDirectChildrenOnly))
        band->installEventFilter(this);
}

void TTransparentDragDockObject::Attach(QMainWindow* aDockPanel)
{
    if (!aDockPanel->findChild<TTransparentDragDockObject*>(QString(), Qt::FindDirectChildrenOnly))
        new TTransparentDragDockObject(aDockPanel);
}

bool TTransparentDragDockObject::eventFilter(QObject* aObject, QEvent* e)
{
    if (e->type() == QEvent::ChildPolished) {
        // The dock panel makes its drop marker at the first drag.
        if (auto* band = qobject_cast<QRubberBand*>(static_cast<QChildEvent*>(e)->child())) {
            band->removeEventFilter(this);
            band->installEventFilter(this);
        }
        return false;
    }
    auto* band = qobject_cast<QRubberBand*>(aObject);
    if (!band)
        return false;
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        if (band->isVisible())
            DrawDragDockImage(band);
        break;
    case QEvent::Hide:
        EraseDragDockImage();
        break;
    case QEvent::Paint:
        return true;   // the transparent form shows the place instead
    default:
        break;
    }
    return false;
}

void TTransparentDragDockObject::DrawDragDockImage(QRubberBand* aBand)
{
    TTransparentForm* form = TTransparentForm::Instance();
    form->setGeometry(QRect(aBand->mapToGlobal(QPoint(0, 0)), aBand->size()));
    if (form->isHidden())
        form->show();
    form->raise();
}

void TTransparentDragDockObject::EraseDragDockImage()
{
    if (TTransparentForm* form = TTransparentForm::Instance(false))
        form->hide();
}
