#pragma once
// The about window: the program's names and version, the maker's home page
// and the port kinds with their versions.
#include "shell/Partners.h"

#include <QDialog>

class QLabel;
class QTableWidget;

class TfrmAbout : public QDialog, public IAboutWindow {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* aOwner);

    void ShowModal() override;

    QLabel* lblAppName = nullptr;
    QLabel* lblAppNameFull = nullptr;
    QLabel* lblSwVersion = nullptr;
    QLabel* lblHomePageLink = nullptr;
    QTableWidget* strg = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;

private:
    void FormCreate();
    void lblHomePageLinkClick();
    void ShowFtdiSource();
    void SizeColumns();
};

// Which FTDI driver source serves the FTDI kind, for the about window.
QString FtdiSourceText();
