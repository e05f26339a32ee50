#pragma once
// The main window's options (tool tips, tool bar) and its help commands:
// the help file, the home page, the mail address and the about window.
#include <QObject>

class QMainWindow;
class TActionsController;
struct TMainPartners;

class THelpOptionsController : public QObject {
    Q_OBJECT

public:
    // Handles the option and help actions of aActions and decides the tool
    // tips of the whole program for its life.
    // The about window is followed in aPartners.
    THelpOptionsController(QMainWindow* aMainWindow, TActionsController& aActions, const TMainPartners& aPartners);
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

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool IsMainWindowControl(const QWidget* aWidget) const;

    QMainWindow* fMainWindow;
    TActionsController& fActions;
    const TMainPartners& fPartners;
    bool fbShowHint = false;
    int fiHintHidePause = 0;
};
