#include "core/MsgExceptions.h"
#include "widgets/KivAction.h"
#include "widgets/DockingFormBase.h"
#include "shell/ActionsController.h"
#include "shell/formMain.h"
#include "MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QRubberBand>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// What the window manager does with a double click on its frame's title:
// it maximises the window and tells the program so.
void DoubleClickFrameTitle(TDockingFormBase* f)
{
    f->windowHandle()->setWindowStates(Qt::WindowMaximized);
    QApplication::processEvents();
    QApplication::processEvents();   // the window docks once the state change is through
}

// What a window system that reports clicks on the frame sends instead.
void NonClientDoubleClick(TDockingFormBase* f)
{
    const QPointF title(f->mapToGlobal(QPoint(30, -10)));
    QMouseEvent e(QEvent::NonClientAreaMouseButtonDblClick, f->mapFromGlobal(title), title, Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &e);
    QApplication::processEvents();
}

QAbstractButton* TitleButton(const TDockingFormBase* f, const char* aName)
{
    return f->findChild<QAbstractButton*>(QLatin1String(aName), Qt::FindDirectChildrenOnly);
}

// Floating: the window manager's frame and its title bar only; no dock
// title bar above the content, no float and close buttons of its own.
void ExpectOnlyTheFramesTitleBar(const TDockingFormBase* f)
{
    EXPECT_TRUE(f->isFloating());
    EXPECT_TRUE(f->Visible());
    EXPECT_FALSE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(TitleButton(f, "qt_dockwidget_floatbutton")->isVisible());
    EXPECT_FALSE(TitleButton(f, "qt_dockwidget_closebutton")->isVisible());
    EXPECT_LE(f->widget()->geometry().top(), f->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, f));
}

// Docked: the dock title bar with its buttons above the content.
void ExpectTheDockTitleBar(const TDockingFormBase* f)
{
    EXPECT_FALSE(f->isFloating());
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(TitleButton(f, "qt_dockwidget_floatbutton")->isVisible());
    EXPECT_TRUE(TitleButton(f, "qt_dockwidget_closebutton")->isVisible());
    EXPECT_GE(f->widget()->geometry().top(), TitleButton(f, "qt_dockwidget_floatbutton")->geometry().bottom());
}

// The main window with its inner dock panel, as the program builds it.
struct DockFixture : ::testing::Test {
    std::unique_ptr<QMainWindow> main;
    QMainWindow* panel = nullptr;
    TDockingFormBase* commander = nullptr;
    TDockingFormBase* text = nullptr;
    TDockingFormBase* ansi = nullptr;
    TDockingFormBase* value = nullptr;

    void SetUp() override
    {
        main = std::make_unique<QMainWindow>();
        panel = new QMainWindow(main.get());
        panel->setWindowFlags(Qt::Widget);   // QMainWindow makes itself a window
        panel->setDockOptions(QMainWindow::AllowNestedDocks);
        panel->setCentralWidget(new QLabel(QStringLiteral("centre")));
        main->setCentralWidget(panel);
        commander = NewForm(QStringLiteral("frmCommander"));
        text = NewForm(QStringLiteral("frmMonitor"));
        ansi = NewForm(QStringLiteral("frmMonitor"));
        value = NewForm(QStringLiteral("frmValueMonitor"));
        main->setGeometry(100, 80, 801, 601);
        main->show();
        QApplication::processEvents();
        // Opening a project: every window shown out of sight, the layout loaded.
        for (TDockingFormBase* f : {commander, text, ansi, value})
            f->Tag = 1;
    }

    TDockingFormBase* NewForm(const QString& aName)
    {
        auto* f = new TDockingFormBase(main.get(), aName);
        f->setWidget(new QLabel(aName));
        panel->addDockWidget(Qt::LeftDockWidgetArea, f);
        f->setFloating(true);
        f->resize(300, 201);
        f->hide();
        return f;
    }

    void Dock(TDockingFormBase* f, Qt::DockWidgetArea aArea)
    {
        f->setFloating(false);
        panel->addDockWidget(aArea, f);
        f->show();
        f->Tag = 3;
        QApplication::processEvents();
    }

    void Show(TDockingFormBase* f, TShowPlacement aPlacement)
    {
        ShowDockingForm(f, aPlacement, panel, main.get(), text);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(DockFixture, NamesAndDefaults)
{
    EXPECT_EQ(text->objectName(), QStringLiteral("frmMonitor"));
    EXPECT_EQ(ansi->objectName(), QStringLiteral("frmMonitor_1"));
    EXPECT_EQ(TDockingFormBase(main.get()).Caption(), QStringLiteral("DockingFormBase"));
}

TEST_F(DockFixture, AnsiMonitorDocksBelowTheTextMonitor)
{
    Dock(commander, Qt::LeftDockWidgetArea);
    Dock(text, Qt::RightDockWidgetArea);
    Show(ansi, TShowPlacement::BelowTextMonitor);
    EXPECT_TRUE(IsDockedIn(ansi, panel));
    EXPECT_EQ(panel->dockWidgetArea(ansi), Qt::RightDockWidgetArea);
    EXPECT_GE(ansi->geometry().top(), text->geometry().bottom());
    EXPECT_EQ(ansi->geometry().left(), text->geometry().left());
    EXPECT_EQ(ansi->Tag, 3);
    EXPECT_TRUE(ansi->Visible());
}

TEST_F(DockFixture, AnsiMonitorDocksRightWhenTheTextMonitorIsNotDocked)
{
    for (bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "text monitor floating" : "text monitor hidden");
        Dock(text, Qt::LeftDockWidgetArea);
        if (floating)
            text->setFloating(true);
        else
            text->hide();
        ansi->Tag = 1;
        ansi->setFloating(true);
        ansi->hide();
        Show(ansi, TShowPlacement::BelowTextMonitor);
        EXPECT_TRUE(IsDockedIn(ansi, panel));
        EXPECT_EQ(panel->dockWidgetArea(ansi), Qt::RightDockWidgetArea);
    }
}

TEST_F(DockFixture, TextMonitorDocksRight)
{
    Show(text, TShowPlacement::Right);
    EXPECT_TRUE(IsDockedIn(text, panel));
    EXPECT_EQ(panel->dockWidgetArea(text), Qt::RightDockWidgetArea);
}

TEST_F(DockFixture, ValueMonitorIsCentredThenShownWhereItWas)
{
    Show(value, TShowPlacement::Centered);
    const QRect m = main->frameGeometry();
    const QRect f = value->frameGeometry();
    EXPECT_EQ(f.left(), m.left() + (m.width() - f.width()) / 2);
    EXPECT_EQ(f.top(), m.top() + (m.height() - f.height()) / 2);
    EXPECT_TRUE(value->Visible());
    EXPECT_EQ(value->Tag, 3);

    // Moved by the user, closed, shown again: where it was.
    value->move(f.topLeft() + QPoint(37, 21));
    const QPoint moved = value->pos();
    value->close();
    EXPECT_EQ(value->Tag, 2);
    EXPECT_FALSE(value->Visible());
    Show(value, TShowPlacement::Centered);
    EXPECT_EQ(value->Tag, 3);
    EXPECT_EQ(value->pos(), moved);
    EXPECT_TRUE(value->isFloating());
}

TEST_F(DockFixture, CentringADockedWindowFails)
{
    value->setFloating(false);
    panel->addDockWidget(Qt::BottomDockWidgetArea, value);
    value->hide();
    try {
        Show(value, TShowPlacement::Centered);
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x010800u);
    }
    EXPECT_FALSE(value->Visible());
    EXPECT_EQ(value->Tag, 1);
}

TEST_F(DockFixture, CommanderIsShownWhereItIs)
{
    commander->move(main->pos() + QPoint(5, 7));
    const QPoint at = commander->pos();
    Show(commander, TShowPlacement::AsIs);
    EXPECT_TRUE(commander->Visible());
    EXPECT_TRUE(commander->isFloating());
    EXPECT_EQ(commander->pos(), at);
    EXPECT_EQ(commander->Tag, 3);
}

TEST_F(DockFixture, ClosedDockedWindowComesBackInItsPlace)
{
    Dock(text, Qt::RightDockWidgetArea);
    Dock(ansi, Qt::BottomDockWidgetArea);
    ansi->close();
    EXPECT_EQ(ansi->Tag, 2);
    Show(ansi, TShowPlacement::BelowTextMonitor);
    EXPECT_EQ(ansi->Tag, 3);
    EXPECT_EQ(panel->dockWidgetArea(ansi), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(ansi->Visible());
}

// The float button and a double click on the title float a docked window
// just beside where it was docked, under the frame's title bar alone; a
// double click on the frame's title docks it back.
TEST_F(DockFixture, FloatingByButtonOrTitleKeepsTheWindowBesideItsPlace)
{
    Dock(text, Qt::RightDockWidgetArea);
    Dock(ansi, Qt::BottomDockWidgetArea);
    auto* button = TitleButton(ansi, "qt_dockwidget_floatbutton");
    ASSERT_NE(button, nullptr);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"float button", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"double click on the title", [&] { QTest::mouseDClick(ansi, Qt::LeftButton, {}, QPoint(30, 5)); }},
    };
    for (const auto& [way, floatIt] : ways) {
        SCOPED_TRACE(way);
        const QRect docked(ansi->mapToGlobal(QPoint(0, 0)), ansi->size());
        floatIt();
        QApplication::processEvents();
        EXPECT_TRUE(ansi->isFloating());
        EXPECT_TRUE(ansi->Visible());
        const int offset = TDockingFormBase::cFloatOffset;
        EXPECT_EQ(ansi->geometry(), docked.translated(offset, offset));
        ExpectOnlyTheFramesTitleBar(ansi);

        DoubleClickFrameTitle(ansi);
        EXPECT_TRUE(IsDockedIn(ansi, panel));
        EXPECT_EQ(panel->dockWidgetArea(ansi), Qt::BottomDockWidgetArea);
        EXPECT_EQ(QRect(ansi->mapToGlobal(QPoint(0, 0)), ansi->size()), docked);
        EXPECT_FALSE(ansi->isMaximized());
        ExpectTheDockTitleBar(ansi);
    }
}

// A floating window closes by its frame and comes back as it was; the
// frame's title docks it: into its place, or, never docked, on the right.
// A window maximised by the program (window positions of a project) stays.
TEST_F(DockFixture, AFloatingWindowClosesAndDocksBackByTheFramesTitle)
{
    Dock(text, Qt::RightDockWidgetArea);
    Dock(ansi, Qt::BottomDockWidgetArea);
    const std::pair<const char*, void (*)(TDockingFormBase*)> gestures[] = {
        {"the frame's double click on its title", DoubleClickFrameTitle},
        {"a non-client double click", NonClientDoubleClick},
    };
    for (const auto& [gesture, dockBack] : gestures) {
        SCOPED_TRACE(gesture);
        // Made floating in the panel and never docked, as the program makes them.
        auto* frame = new TDockingFormBase(panel, QStringLiteral("frmFrameMonitor"));
        frame->setWidget(new QLabel(QStringLiteral("frames")));
        frame->setFloating(true);
        frame->hide();
        frame->Tag = 1;
        for (TDockingFormBase* f : {ansi, frame}) {
            SCOPED_TRACE(f->objectName().toStdString());
            if (f == ansi)
                QTest::mouseClick(TitleButton(ansi, "qt_dockwidget_floatbutton"), Qt::LeftButton);
            else
                Show(frame, TShowPlacement::Centered);
            QApplication::processEvents();
            ExpectOnlyTheFramesTitleBar(f);

            const QPoint at = f->pos();
            f->windowHandle()->close();
            QApplication::processEvents();
            EXPECT_FALSE(f->Visible());
            EXPECT_EQ(f->Tag, 2);
            Show(f, TShowPlacement::Centered);
            EXPECT_EQ(f->pos(), at);
            ExpectOnlyTheFramesTitleBar(f);

            dockBack(f);
            EXPECT_TRUE(IsDockedIn(f, panel));
            EXPECT_EQ(panel->dockWidgetArea(f), f == ansi ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea);
            ExpectTheDockTitleBar(f);
        }
        delete frame;
    }

    Show(value, TShowPlacement::Centered);
    value->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(value->isFloating());
    EXPECT_TRUE(value->isMaximized());
}

// On X11 a floating dock widget is frameless and draws its own title bar;
// shown, it gets the window manager's frame, except while it is being
// dragged out of the panel.
TEST_F(DockFixture, AFloatingWindowIsShownFramedUnlessItIsBeingDraggedOut)
{
    value->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ASSERT_TRUE(value->isFloating());
    value->show();
    EXPECT_FALSE(value->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(value->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(value->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(value->isFloating());

    value->hide();
    const Qt::WindowFlags dragged = Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
    value->setWindowFlags(dragged);
    value->show();
    EXPECT_EQ(value->windowFlags(), dragged);
}

TEST_F(DockFixture, DragPreviewFollowsTheDropMarker)
{
    // Made in the panel from the start, as the main window makes them.
    auto* own = new QMainWindow(main.get());
    own->setWindowFlags(Qt::Widget);
    new TDockingFormBase(own, QStringLiteral("frmDiagram"));
    EXPECT_NE(own->findChild<TTransparentDragDockObject*>(), nullptr);

    // The panel marks the drop place with a rubber band while a window is
    // dragged; the transparent form shows over it instead.
    auto* band = new QRubberBand(QRubberBand::Rectangle, panel);
    band->setGeometry(10, 20, 200, 150);
    band->show();
    TTransparentForm* form = TTransparentForm::Instance(false);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), QRect(band->mapToGlobal(QPoint(0, 0)), band->size()));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(form->windowOpacity(), 100 / 255.0, 0.01);
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Highlight));

    band->setGeometry(50, 60, 100, 80);
    EXPECT_EQ(form->geometry(), QRect(band->mapToGlobal(QPoint(0, 0)), band->size()));
    band->hide();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TTransparentForm::Instance(false), form);   // kept for the next drag
}

// The program's own main window: monitors docked by their Show actions.
// Ctrl+Del in a focused monitor clears that monitor only.
TEST(DockedMonitors, CtrlDelClearsTheFocusedMonitorOnly)
{
    TTempDir dir;
    dir.Write(QStringLiteral("trovik.ini"), "[General]\r\n");
    TAppDirOverride appDir(dir.Path());
    const QString options =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"), QStringLiteral("Trovik3"))
            .fileName();
    QFile::remove(options);
    TScriptedDialogs dialogs;
    {
        TfrmMain frm;
        frm.show();
        QApplication::processEvents();   // the start opens a new project
        for (TfrmMonitor* m : {frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)})
            m->Tag = 1;
        frm.Actions().acMonShowTextMonitor->Execute();
        frm.Actions().acMonShowAnsiMonitor->Execute();
        QApplication::processEvents();
        for (TfrmMonitor* m : {frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor), frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)}) {
            ASSERT_TRUE(IsDockedIn(m, frm.DockLayout().Panel)) << m->objectName().toStdString();
            m->BeginUpdate(0);
            m->Add(QStringLiteral("text"), edgRxData, 0, clNone, {}, false);
            m->EndUpdate();
        }
        frm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
        frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)->RichEdit->setFocus();
        QTest::keyClick(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)->RichEdit, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)->RichEdit->PlainText(), QString());
        EXPECT_EQ(frm.ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)->RichEdit->PlainText(), QStringLiteral("text"));
    }
    QFile::remove(options);
}

// The program's own frame monitor: shown floating under the frame's title
// bar alone, docked by a double click on that title (on the right: it had
// no place yet), floated beside its place by its float button, closed by
// its frame.
TEST_F(MainWindowTest, TheFrameMonitorFloatsUnderOneTitleBarAndDocksByIt)
{
    std::unique_ptr<TfrmMain> frm = Create();
    frm->show();
    QApplication::processEvents();   // the start opens a new project
    QMainWindow* panel = frm->DockLayout().Panel;
    TDockingFormBase* frames = frm->ToolWindows().Find(ToolWindowNames::FrameMonitor);
    ASSERT_NE(frames, nullptr);
    frm->Actions().acFrameMonShow->Execute();
    QApplication::processEvents();
    ExpectOnlyTheFramesTitleBar(frames);

    DoubleClickFrameTitle(frames);
    EXPECT_TRUE(IsDockedIn(frames, panel));
    EXPECT_EQ(panel->dockWidgetArea(frames), Qt::RightDockWidgetArea);
    ExpectTheDockTitleBar(frames);

    const QRect docked(frames->mapToGlobal(QPoint(0, 0)), frames->size());
    QTest::mouseClick(TitleButton(frames, "qt_dockwidget_floatbutton"), Qt::LeftButton);
    QApplication::processEvents();
    ExpectOnlyTheFramesTitleBar(frames);
    const int offset = TDockingFormBase::cFloatOffset;
    EXPECT_EQ(frames->geometry(), docked.translated(offset, offset));

    frames->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_FALSE(frames->Visible());
    EXPECT_EQ(frames->Tag, 2);
}
