#pragma once
// A status bar of fixed-width panels, like the class library's: each panel
// shows its text, an icon set on it, or whatever its owner draws into it.
#include <QIcon>
#include <QStatusBar>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

enum EStatusPanelStyle { psText, psOwnerDraw };
enum EStatusPanelBevel { pbNone, pbLowered };

struct TStatusPanel {
    int Width = 50;
    QString Text;
    EStatusPanelStyle Style = psText;
    EStatusPanelBevel Bevel = pbLowered;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // Shown instead of the owner drawing while set.
    QIcon Icon;
};

class TKivStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit TKivStatusBar(QWidget* aParent = nullptr);

    int PanelCount() const { return int(fPanels.size()); }
    void SetPanelCount(int aCount);
    const TStatusPanel& Panel(int aIndex) const { return fPanels.at(size_t(aIndex)); }
    // Changes take effect on the next repaint (Update()).
    TStatusPanel& Panels(int aIndex) { return fPanels.at(size_t(aIndex)); }

    void SetPanelText(int aIndex, const QString& aText);
    void SetPanelWidth(int aIndex, int aWidth);
    void SetPanelIcon(int aIndex, const QIcon& aIcon);
    // Where panel aIndex lies in the bar.
    QRect PanelRect(int aIndex) const;
    void Update() { update(); }

    // Draws an owner-drawn panel: (painter, panel index, panel rectangle).
    std::function<void(QPainter&, int, const QRect&)> OnDrawPanel;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    std::vector<TStatusPanel> fPanels;
};
