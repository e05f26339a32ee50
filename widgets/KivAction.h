#pragma once
// An action as the windows of this program expect it: a name, a caption
// with "&", a shortcut, a hint "short|long" (tool tip | status text), an
// image of ImageList1, and a check mark that toggles itself only when the
// action is auto-check. Menus, tool bars and shortcuts run OnExecute under
// guarded(); Execute() runs it for code that executes an action itself.
#include <QAction>
#include <QKeySequence>
#include <QString>
#include <functional>

using TActionExecuteEvent = std::function<void(QObject* Sender)>;

class TKivAction : public QAction {
    Q_OBJECT

public:
    explicit TKivAction(QObject* aParent, const QString& aName = QString());

    QString Name() const { return objectName(); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& aCaption) { setText(aCaption); }
    QKeySequence ShortCut() const { return shortcut(); }
    void SetShortCut(const QKeySequence& aShortCut) { setShortcut(aShortCut); }

    QString Hint() const { return fsHint; }
    // The tool tip takes the part before "|", the status text the part
    // after it; a hint without "|" is both.
    void SetHint(const QString& aHint);
    static QString GetShortHint(const QString& aHint);
    static QString GetLongHint(const QString& aHint);

    int ImageIndex() const { return fiImageIndex; }
    // -1: no image.
    void SetImageIndex(int aIndex);

    bool AutoCheck() const { return fbAutoCheck; }
    void SetAutoCheck(bool aAutoCheck);
    bool Checked() const { return isChecked(); }
    // A check mark shown once makes the action checkable for good; a
    // manual-check action still keeps its mark when triggered.
    void SetChecked(bool aChecked);

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool aEnabled) { setEnabled(aEnabled); }

    // False when disabled or without a handler; an auto-check action toggles
    // its mark first. Exceptions of the handler reach the caller.
    bool Execute();

    TActionExecuteEvent OnExecute;

private:
    void Triggered();

    QString fsHint;
    int fiImageIndex = -1;
    bool fbAutoCheck = false;
};
