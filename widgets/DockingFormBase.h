#pragma once
// The base of the tool windows (commander, monitors, value monitor, frame
// monitor, diagram, byte assignment): a dock widget that the user drags into
// the main window's dock panel (an inner QMainWindow) and out again, with the
// two settings operations the main window calls when a project is opened
// and saved, and the Tag (EDockTag) that records how the window was last
// placed. "Visible" is the form's own visibility: open, docked or floating.
//
// The Show actions of the main window call ShowDockingForm with the
// placement of their window.
#include <QDockWidget>
#include <QObject>
#include <QString>
#include <QWidget>

class QMainWindow;
class QRubberBand;

// How a tool window was last placed; its Tag holds one of these.
enum EDockTag : int {
    dtNotPlaced = 1,  // not placed since the project was opened (hidden when left floating)
    dtClosed = 2,     // closed by the user (hidden)
    dtPlaced = 3,     // docked by the layout, positioned, or shown by its Show action
};

class TDockingFormBase : public QDockWidget {
    Q_OBJECT

public:
    // aComponentName is the form's name; further windows of that name in
    // aOwner's window are named with "_1", "_2", ... in order of creation.
    TDockingFormBase(QWidget* aOwner, const QString& aComponentName = QStringLiteral("DockingFormBase"));
    ~TDockingFormBase() override;

    // Reads the window's state from the project / writes it into the project.
    virtual void LoadSettings() {}
    virtual void SaveSettings() {}

    bool Visible() const { return !isHidden(); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& aCaption) { setWindowTitle(aCaption); }

    int Tag = 0;

    // The float button and a double click on the title: a docked window
    // floats where it was docked, slightly offset; a floating one docks
    // into its place again (one that never had a place: the right side).
    void ToggleFloating();
    // How far a window floated by ToggleFloating lies from its docked place.
    static constexpr int cFloatOffset = 24;

    // A floating window is shown in a frame of the window manager, whose
    // title bar is its only one: the dock title bar is there while docked.
    void setVisible(bool aVisible) override;

    // Pixels per inch of the screen that shows the window; the sizes a
    // project keeps are scaled by it.
    int PixelsPerInch() const;

protected:
    // FormClose: the user closed the window; it is hidden, not freed.
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    // The frame's double click on the title asks the window to maximise;
    // a floating window docks instead.
    void changeEvent(QEvent* e) override;

private:
    void FrameFloatingWindow();
    // Stands in for the dock title bar while the window floats framed.
    QWidget* fNoTitleBar = nullptr;
};

// For controls of the tool windows that must show no context menu of their
// own (and none of their window either).
void GeneralContextPopup(QWidget* aControl);

// How a Show action places a window that has no place yet (dtNotPlaced).
enum class TShowPlacement {
    AsIs,              // shown where it is (the commander)
    Right,             // docked on the right side of the dock panel
    BelowTextMonitor,  // docked below the text monitor when that is visible and docked, else Right
    Centered,          // CenterOnMainWindow, then shown
};

// A Show action: places aForm as aPlacement says when it is not placed,
// shows it (bringing it to the front when it is visible already), marks it
// placed and gives it the keyboard focus. aTextMonitor is only used by BelowTextMonitor.
void ShowDockingForm(TDockingFormBase* aForm, TShowPlacement aPlacement, QMainWindow* aDockPanel,
                     QWidget* aMainWindow, TDockingFormBase* aTextMonitor = nullptr);
// Whether aForm sits docked in aDockPanel (not floating).
bool IsDockedIn(const TDockingFormBase* aForm, const QMainWindow* aDockPanel);
// Centres the floating aForm on aMainWindow (halves cut toward zero); a
// docked form raises EMsg 0x010800.
void CenterOnMainWindow(TDockingFormBase* aForm, QWidget* aMainWindow);

// The preview of a docking drag: a translucent, click-through window in the
// highlight colour, on top of all others. One for the program, made at the
// first docking drag.
class TTransparentForm : public QWidget {
    Q_OBJECT

public:
    static TTransparentForm* Instance(bool aCreate = true);

private:
    TTransparentForm();
};

// Follows the drop place that a dock panel marks while a tool window is
// dragged over it and shows the transparent form there instead.
class TTransparentDragDockObject : public QObject {
    Q_OBJECT

public:
    // Once per dock panel; later calls do nothing.
    static void Attach(QMainWindow* aDockPanel);

protected:
    bool eventFilter(QObject* aObject, QEvent* e) override;

private:
    explicit TTransparentDragDockObject(QMainWindow* aDockPanel);
    void DrawDragDockImage(QRubberBand* aBand);
    void EraseDragDockImage();
};
