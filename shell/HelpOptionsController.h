#pragma once
// The main window's options (tool tips, tool bar) and its help commands:
// the help file, the home page, the mail address and the about window.
#include <QObject>
#include <functional>

class QMainWindow;
class TActionsController;

class THelpOptionsController : public QObject {
    Q_OBJECT

public:
    // Handles the option and help actions of aActions and decides the tool
    // tips of the whole program for its life.
    THelpOptionsController(QMainWindow* aMainWindow, TActionsController& aActions);
    ~THelpOptionsController() override;

    static constexpr const char* cHomePage = "https://www.kivaron.example/";
    static constexpr const char* cMailAddress = "MAILTO:info@kivaron.example";

    void SetShowTooltips(bool bShow);
    bool ShowTooltips() const { return fbShowHint; }
    void SetShowToolbar(bool bShow);
    // How long a tool tip stays, in ms; 0 leaves Qt's own time.
    void SetHintHidePause(int aMs) { fiHintHidePause = aMs; }

    void acOptionShowTooltipsExecute(QObject* Sender);
    void acOptionShowToolBarExecute(QObject* Sender);
    void acHelpDocExecute(QObject* Sender);
    void acHelpHomePageExecute(QObject* Sender);
    void acHelpMailExecute(QObject* Sender);
    void acHelpAboutExecute(QObject* Sender);

    // Shows the about window modally; empty while it does not exist.
    std::function<void()> ShowAboutWindow;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool IsMainWindowControl(const QWidget* aWidget) const;

    QMainWindow* fMainWindow;
    TActionsController& fActions;
    bool fbShowHint = false;
    int fiHintHidePause = 0;
};
