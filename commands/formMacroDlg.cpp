/*
 * Runs macros step by step in a modal dialog and installs each loaded macro as an action in a
 * menu, and also in a toolbar for user-mode macros. LoadSettings hands over the menu and toolbar,
 * which every load needs. LoadMacros parses the definition from a file or the stored setting,
 * makes one action per macro, and stores a file's text as the new setting. Starting by name, by
 * remote key or by action fills the list with the macro's instructions and runs exec. Steps then
 * arrive as posted events tagged with a generation count, so a step posted before a cancel, a
 * restart or the run's end is dropped on arrival.
 */
#include "commands/formMacroDlg.h"

#include "core/AnsiCodec.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A custom event type registered once, used only for this dialog's step events.
const QEvent::Type cNextStepEvent = QEvent::Type(QEvent::registerEventType());

class TNextStepEvent : public QEvent {
public:
    explicit TNextStepEvent(quint64 aGeneration) : QEvent(cNextStepEvent), Generation(aGeneration) {}
    // The dialog's fiStepGeneration at posting time; event runs the step only while the two still
    // match.
    quint64 Generation;
};

const QString cTextCancel = QStringLiteral("Cancel");
const QString cTextClose = QStringLiteral("Close");
const QString cTextOk = QStringLiteral("Ok");
const QString cMacroFilter = QStringLiteral("Trovik macro files (*.mac)|*.mac|");
// Each list item keeps its state number under this role, so StateImage can read a row's state
// back.
constexpr int cStateRole = Qt::UserRole + 1;

const QColor cGrey(0x88, 0x8A, 0x85);
const QColor cBlue(0x34, 0x65, 0xA4);
const QColor cGreen(0x4E, 0x9A, 0x06);
const QColor cRed(0xCC, 0x00, 0x00);

template <class F>
QIcon DrawIcon(F&& aDraw)
{
    // Every glyph is drawn on a transparent 16 by 16 pixmap, matching the list's and the buttons'
    // icon size.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    aDraw(p);
    return QIcon(pixmap);
}

QPolygonF Triangle(qreal aLeft, qreal aRight)
{
    // A right-pointing arrow head from x = aLeft to x = aRight, spanning y 3 to 13 of the 16-pixel
    // icon.
    return QPolygonF{QPointF(aLeft, 3), QPointF(aRight, 8), QPointF(aLeft, 13)};
}

std::array<QIcon, 4> StateIcons()
{
    // Drawn in the order grey ring, blue arrow head, green tick, red cross; fStateIcons is indexed
    // directly by EStateImage values.
    return {
        DrawIcon([](QPainter& p) {
            p.setPen(QPen(cGrey, 1.5));
            p.drawEllipse(QPointF(8, 8), 4, 4);
        }),
        DrawIcon([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(cBlue);
            p.drawPolygon(Triangle(4, 13));
        }),
        DrawIcon([](QPainter& p) {
            p.setPen(QPen(cGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)});
        }),
        DrawIcon([](QPainter& p) {
            p.setPen(QPen(cRed, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        }),
    };
}

// Runs on from the selected instruction: two heads.
QIcon StartWithIcon()
{
    return DrawIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cGreen);
        p.drawPolygon(Triangle(1.5, 8.5));
        p.drawPolygon(Triangle(7.5, 14.5));
    });
}

// One instruction: a head against a bar.
QIcon ExecuteOneIcon()
{
    return DrawIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cBlue);
        p.drawPolygon(Triangle(3, 10.5));
        p.drawRect(QRectF(11, 3, 2.5, 10));
    });
}

bool IsValidIdent(const QString& sName)
{
    // Requires an ASCII letter or underscore first, then letters, digits or underscores: "Run_2"
    // passes, while "2Run", "" and "Ré" fail.
    if (sName.isEmpty())
        return false;
    for (qsizetype i = 0; i < sName.size(); ++i) {
        const char16_t c = sName.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QString JoinLines(const QStringList& aLines)
{
    QString text;
    for (const QString& line : aLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

// The flags give no close button in the title bar; closing is handled by closeEvent and reject
// below.
TfrmMacroDlg::TfrmMacroDlg(QWidget* aParent, IMainInstructions& aMain)
    : QDialog(aParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      TRegisteredInstance(this),
      fMain(aMain),
      fStateIcons(StateIcons())
{
    setObjectName(QStringLiteral("frmMacroDlg"));
    setModal(true);
    CreateControls();
}

TfrmMacroDlg::~TfrmMacroDlg()
{
    // Unloading removes the actions from the menu and toolbar, which are not owned by this dialog;
    // the retired actions are then scheduled for deletion.
    UnloadMacros();
    ReleaseRetiredActions();
}

void TfrmMacroDlg::CreateControls()
{
    resize(437, 224);

    plInstructionList = new QFrame(this);
    plInstructionList->setObjectName(QStringLiteral("plInstructionList"));
    plInstructionList->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The list stays disabled while steps run; only WaitForUser enables it.
    plInstructionList->setEnabled(false);
    ListView = new QListWidget(plInstructionList);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setIconSize(QSize(16, 16));
    ListView->setUniformItemSizes(true);
    // The selection stays visible while the buttons have the focus.
    QPalette palette = ListView->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView->setPalette(palette);
    // Mouse releases on the list's viewport reach eventFilter, which turns a left click into
    // ListViewClick.
    ListView->viewport()->installEventFilter(this);
    auto* panelLayout = new QVBoxLayout(plInstructionList);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(ListView);

    const auto makeGlyphButton = [this](const char* aName, const char* aHint, const QIcon& aIcon) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(aName));
        button->setToolTip(QString::fromLatin1(aHint));
        button->setIcon(aIcon);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(30, 26);
        return button;
    };
    btStartWithInstruction =
        makeGlyphButton("btStartWithInstruction", "Start macro at selected instruction", StartWithIcon());
    btExecuteInstruction = makeGlyphButton("btExecuteInstruction", "Execute selected instruction", ExecuteOneIcon());
    btCancel = new QPushButton(cTextCancel, this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // With auto-default off, Enter does not press this button just because it has the focus; its
    // caption-dependent action runs only when clicked or through reject.
    btCancel->setAutoDefault(false);
    btCancel->setMinimumWidth(80);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(btStartWithInstruction);
    buttons->addWidget(btExecuteInstruction);
    buttons->addStretch(1);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(plInstructionList, 1);
    layout->addLayout(buttons);

    connect(btCancel, &QPushButton::clicked, this, [this] { guarded([this] { btCancelClick(); }); });
    connect(btStartWithInstruction, &QToolButton::clicked, this,
            [this] { guarded([this] { btStartWithInstructionClick(); }); });
    connect(btExecuteInstruction, &QToolButton::clicked, this,
            [this] { guarded([this] { btExecuteInstructionClick(); }); });

    const auto makeAction = [this](const char* aName, const char* aCaption, const char* aHint) {
        auto* action = new TKivAction(this, QString::fromLatin1(aName));
        action->SetCaption(QString::fromLatin1(aCaption));
        action->SetHint(QString::fromLatin1(aHint));
        return action;
    };
    acMacroListImport = makeAction("acMacroListImport", "Import...", "Import macro definition from file");
    acMacroListExport = makeAction("acMacroListExport", "Export...", "Export macro definition to file");
    acMacroListClear = makeAction("acMacroListClear", "Reset", "Reset and uninstall macros");
    acMacroListImport->OnExecute = [this](QObject* Sender) { acMacroListImportExecute(Sender); };
    acMacroListExport->OnExecute = [this](QObject* Sender) { acMacroListExportExecute(Sender); };
    acMacroListClear->OnExecute = [this](QObject* Sender) { acMacroListClearExecute(Sender); };
    // Export stays off until a load installs at least one macro.
    acMacroListExport->SetEnabled(false);
}

// ---------------------------------------------------------------------------
// Loading

void TfrmMacroDlg::LoadSettings(QMenu* aMenuItem, QToolBar* aToolbar)
{
    fMenuItem = aMenuItem;
    fToolbar = aToolbar;
    // The first load reads the stored definition; with bRaise false, a stored definition that
    // fails to parse leaves no macros instead of raising.
    LoadMacros(QString(), false);
}

void TfrmMacroDlg::LoadMacros(const QString& sFileName, bool bRaise)
{
    // Raises before anything is unloaded, so a call made before LoadSettings changes nothing.
    if (!fMenuItem || !fToolbar)
        throw EMsg(0x510300, 0);
    UnloadMacros();
    try {
        // A name that is empty or is not an existing file reloads the stored definition instead.
        const bool bFromFile = !sFileName.isEmpty() && QFileInfo(sFileName).isFile();
        QStringList lines = bFromFile ? ReadTextFileLines(sFileName)
                                      : SplitTextLines(TSetting::Instance().MacroDefinition());
        // With no lines, nothing is installed and the stored setting is left as it was, even when
        // an empty file was chosen.
        if (lines.isEmpty()) {
            acMacroListExport->SetEnabled(false);
            return;
        }
        ParseMacroList(lines, fDefines, fMacroList, fMain);
        for (const std::shared_ptr<TMacro>& macro : fMacroList)
            MakeMacroAction(*macro);
        // Only a file's text replaces the stored definition, and only after every macro has parsed
        // and got its action; any failure leaves the setting unchanged.
        if (bFromFile)
            TSetting::Instance().SetMacroDefinition(JoinLines(lines));
        acMacroListExport->SetEnabled(true);
    } catch (...) {
        // Removes whatever actions were already made, so a half-loaded list never stays installed;
        // bRaise decides whether the caller sees the error.
        UnloadMacros();
        if (bRaise)
            throw;
    }
}

void TfrmMacroDlg::CheckActionName(const QString& sName) const
{
    // Action names are the macros' keys: Qt takes any text, so the rule of
    // component names is kept here.
    if (!IsValidIdent(sName))
        throw Exception(Format(QStringLiteral("'%s' is not a valid component name"), {MsgValue(sName)}));
    // Every direct child whose object name matches without letter case counts, so "run" is refused
    // when a child is already named "Run".
    const auto taken = [&](const QObject* aObject) {
        return aObject->objectName().compare(sName, Qt::CaseInsensitive) == 0;
    };
    const QObjectList& children = this->children();
    if (std::any_of(children.begin(), children.end(), taken))
        throw Exception(Format(QStringLiteral("A component named %s already exists"), {MsgValue(sName)}));
}

void TfrmMacroDlg::MakeMacroAction(const TMacro& aMacro)
{
    // Checked before the action exists, since the new action would itself be a child matching its
    // own name.
    CheckActionName(aMacro.Name());
    auto* action = new TKivAction(this, aMacro.Name());
    action->SetCaption(aMacro.Caption());
    action->SetHint(aMacro.Hint());
    action->SetShortCut(QKeySequence::fromString(aMacro.ShortCut(), QKeySequence::PortableText));
    // The shortcut works in any window of the application, not only while its menu's window is
    // active.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->SetImageIndex(aMacro.ImageIndex());
    action->OnExecute = [this](QObject* Sender) { MacroActionExecute(Sender); };
    fActionList.append(action);

    if (aMacro.UserMode()) {
        fToolbar->addAction(action);
        // The toolbar shows the macro's caption as text only, without an image.
        if (auto* button = qobject_cast<QToolButton*>(fToolbar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Port-event macros run only through Perform: their entries are greyed.
    action->SetEnabled(aMacro.UserMode());
    // Every macro gets a menu entry; port-event macros appear there greyed out.
    fMenuItem->addAction(action);
}

void TfrmMacroDlg::UnloadMacros()
{
    // Before LoadSettings there are no targets, and no actions can have been made, so this does
    // nothing.
    if (fMenuItem && fToolbar) {
        for (qsizetype i = fActionList.size() - 1; i >= 0; --i) {
            TKivAction* action = fActionList.at(i);
            fMenuItem->removeAction(action);
            fToolbar->removeAction(action);
            // While a macro runs, an action may still be executing further up the stack. Such an
            // action is only cut loose, by clearing OnExecute, and is freed by
            // ReleaseRetiredActions when the run ends.
            if (fMacro) {
                action->OnExecute = nullptr;
                fRetiredActions.append(action);
            } else {
                delete action;
            }
        }
        fActionList.clear();
        // A running macro keeps itself alive through fMacro.
        fMacroList.clear();
        acMacroListExport->SetEnabled(false);
    }
}

void TfrmMacroDlg::ReleaseRetiredActions()
{
    for (TKivAction* action : std::as_const(fRetiredActions))
        action->deleteLater();
    fRetiredActions.clear();
}

QString TfrmMacroDlg::ReplaceDefines(const QString& sLine) const
{
    return fDefines.ReplaceDefines(sLine);
}

// ---------------------------------------------------------------------------
// Starting

bool TfrmMacroDlg::Perform(const QString& sName)
{
    for (size_t i = 0; i < fMacroList.size(); ++i) {
        // Names compare with letter case. True means a macro was found, even when another macro is
        // running and nothing starts.
        if (fMacroList[i]->Name() == sName) {
            if (!fMacro)
                StartMacro(int(i), QStringLiteral("Perform by name: ") + sName);
            return true;
        }
    }
    return false;
}

bool TfrmMacroDlg::Perform(int iKeyId)
{
    // -1 marks the macros without a key; it selects none of them.
    if (iKeyId < 0)
        return false;
    for (size_t i = 0; i < fMacroList.size(); ++i) {
        if (fMacroList[i]->RemoteKeyId() == iKeyId) {
            if (!fMacro)
                StartMacro(int(i), QStringLiteral("Perform by key: ") + QString::number(iKeyId));
            return true;
        }
    }
    return false;
}

void TfrmMacroDlg::MacroActionExecute(QObject* Sender)
{
    auto* action = qobject_cast<TKivAction*>(Sender);
    // While a macro runs, action triggers are ignored instead of raising in StartMacro.
    if (!action || fMacro)
        return;
    for (size_t i = 0; i < fMacroList.size(); ++i) {
        if (fMacroList[i]->Name() == action->Name()) {
            StartMacro(int(i), QStringLiteral("Action: ") + action->Name());
            return;
        }
    }
}

void TfrmMacroDlg::StartMacro(int iIndex, const QString& sSource)
{
    // Runs never nest: a start while fMacro is set raises.
    if (fMacro)
        throw EMsg(0x51040A, 0);
    if (iIndex < 0 || size_t(iIndex) >= fMacroList.size())
        throw EMsg(0x51040B, int(fMacroList.size()));
    fMacro = fMacroList[size_t(iIndex)];
    // The guard's destructor ends the run however exec returns, normally or through an exception.
    // The generation bump drops any step event still queued, and retired actions are freed last,
    // once no step is active.
    struct TRunEnd {
        TfrmMacroDlg* Dlg;
        ~TRunEnd()
        {
            ++Dlg->fiStepGeneration;
            Dlg->fMacro.reset();
            Dlg->fExecuting = nullptr;
            Dlg->ReleaseRetiredActions();
        }
    } runEnd{this};

    setWindowTitle(Format(QStringLiteral("Macro: \"%s\""), {fMacro->Caption()}));
    TMsg::Trace(QStringLiteral("Start macro \"%s\" (%s)"), {fMacro->Caption(), sSource}, 0x510400);
    ListView->clear();
    // One pending item per instruction, in list order; row i of the list is instruction i of the
    // macro.
    for (const std::unique_ptr<TInstructionBase>& instruction : fMacro->InstructionList()) {
        auto* item = new QListWidgetItem(instruction->Caption(), ListView);
        item->setData(cStateRole, int(siPending));
        item->setIcon(fStateIcons[siPending]);
    }
    PrepareRun();
    // Blocks until done(); every step runs inside this modal event loop, and runEnd cleans up
    // afterwards.
    exec();
}

// What the dialog shows when it opens: a manual-start macro waits for the
// user at its first instruction, any other starts stepping.
void TfrmMacroDlg::PrepareRun()
{
    // A new generation, so no step left over from an earlier run can drive this one.
    ++fiStepGeneration;
    fbCancelRequested = false;
    SetCancelText(cTextClose);
    if (fMacro->ManualStart()) {
        // A manual start selects the first row so that either button acts on it at once.
        SelectRow(ListView->count() > 0 ? 0 : -1);
        WaitForUser();
        return;
    }
    // With no selection, SelectedRow gives -1 and the first NextStep runs row 0.
    SelectRow(-1);
    plInstructionList->setEnabled(false);
    btStartWithInstruction->hide();
    btExecuteInstruction->hide();
    PostNextStep();
}

// ---------------------------------------------------------------------------
// Stepping

void TfrmMacroDlg::PostNextStep()
{
    // Each step is posted, not called, so the event loop handles input such as a Cancel click
    // between two steps.
    QCoreApplication::postEvent(this, new TNextStepEvent(fiStepGeneration));
}

bool TfrmMacroDlg::event(QEvent* aEvent)
{
    if (aEvent->type() == cNextStepEvent) {
        // A stale step is consumed without running.
        if (static_cast<TNextStepEvent*>(aEvent)->Generation == fiStepGeneration)
            guarded([this] { NextStep(); });
        return true;
    }
    return QDialog::event(aEvent);
}

void TfrmMacroDlg::NextStep()
{
    if (!fMacro)
        return;
    const int row = SelectedRow();
    // After the last row (row == count - 1), or at once for an empty list, the run ends. A
    // manual-start macro waits for the user again, a macro that does not close when done offers
    // Ok, and any other closes accepted. For example, with 3 rows and row 2 done, nothing more
    // runs.
    if (row >= ListView->count() - 1) {
        SelectRow(-1);
        if (fMacro->ManualStart())
            WaitForUser();
        else if (!fMacro->CloseIfDone())
            SetCancelText(cTextOk);
        else
            done(QDialog::Accepted);
        return;
    }
    SelectRow(row + 1);
    // Keeps the running row visible in long lists.
    ListView->scrollToItem(ListView->item(row + 1));
    ExecuteSelected(true);
}

void TfrmMacroDlg::ExecuteSelected(bool bContinue)
{
    const int row = SelectedRow();
    if (row < 0 || !fMacro)
        return;
    plInstructionList->setEnabled(false);
    SetCancelText(cTextCancel);
    SetStateImage(row, siRunning);
    fbCancelRequested = false;

    // The running macro keeps its instructions alive, whatever the
    // instruction does to the macro list.
    const std::shared_ptr<TMacro> macro = fMacro;
    TInstructionBase* instruction = macro->InstructionList().at(size_t(row)).get();
    fExecuting = instruction;
    bool bDone = false;
    try {
        // False from Execute means the instruction did not succeed: the row is marked failed and
        // the run stops.
        bDone = instruction->Execute();
    } catch (...) {
        // On an exception the row is marked failed and the dialog waits before the error is
        // rethrown, so the user sees where the run stopped.
        fExecuting = nullptr;
        SetStateImage(row, siFailed);
        WaitForUser();
        throw;
    }
    fExecuting = nullptr;
    // Cancel stops the run, also when the instruction did not listen.
    if (!bDone || fbCancelRequested) {
        SetStateImage(row, siFailed);
        WaitForUser();
        return;
    }
    SetStateImage(row, siDone);
    // A single-instruction run stops after its row.
    if (!bContinue) {
        WaitForUser();
        return;
    }
    // Lets a queued Cancel click run before the next step is posted. If it set fbCancelRequested,
    // btCancelClick has already bumped the generation, marked the row failed and waited, so no
    // step is posted.
    QCoreApplication::processEvents();
    if (!fbCancelRequested)
        PostNextStep();
}

// The run has stopped: the user may run rows or close.
void TfrmMacroDlg::WaitForUser()
{
    // Buttons are re-enabled here because both click handlers disable them before running.
    plInstructionList->setEnabled(true);
    btStartWithInstruction->show();
    btExecuteInstruction->show();
    btStartWithInstruction->setEnabled(true);
    btExecuteInstruction->setEnabled(true);
    SetCancelText(cTextClose);
}

void TfrmMacroDlg::SetCancelText(const QString& aText)
{
    // The caption also holds the state: btCancelClick and closeEvent decide what to do by reading
    // it.
    btCancel->setText(aText);
}

void TfrmMacroDlg::SetStateImage(int iRow, EStateImage aImage)
{
    if (QListWidgetItem* item = ListView->item(iRow)) {
        item->setData(cStateRole, int(aImage));
        // Data and icon change together, so StateImage always matches the shown glyph.
        item->setIcon(fStateIcons[aImage]);
    }
}

int TfrmMacroDlg::StateImage(int iRow) const
{
    const QListWidgetItem* item = ListView->item(iRow);
    // -1 for a row that does not exist.
    return item ? item->data(cStateRole).toInt() : -1;
}

int TfrmMacroDlg::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = ListView->selectedItems();
    // Single selection mode allows at most one selected item.
    return selected.isEmpty() ? -1 : ListView->row(selected.first());
}

void TfrmMacroDlg::SelectRow(int iRow)
{
    if (iRow < 0 || iRow >= ListView->count()) {
        // Clearing both selection and current item makes SelectedRow give -1, so the next NextStep
        // starts at row 0.
        ListView->clearSelection();
        ListView->setCurrentItem(nullptr);
        return;
    }
    ListView->setCurrentRow(iRow, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
// Buttons and list

void TfrmMacroDlg::btCancelClick()
{
    const QString text = btCancel->text();
    // The caption says what a press does: Ok accepts, Close rejects, and only Cancel stops the
    // run.
    if (text == cTextOk) {
        done(QDialog::Accepted);
        return;
    }
    if (text == cTextClose) {
        done(QDialog::Rejected);
        return;
    }
    fbCancelRequested = true;
    const int row = SelectedRow();
    // An instruction is running: it is asked to stop. ExecuteSelected then sees fbCancelRequested
    // on its return and waits for the user.
    if (fExecuting) {
        fExecuting->Cancel();
        SetStateImage(row, siFailed);
        return;
    }
    // Between two steps: the step already posted must not run on.
    ++fiStepGeneration;
    SetStateImage(row, siFailed);
    WaitForUser();
}

void TfrmMacroDlg::btStartWithInstructionClick()
{
    btStartWithInstruction->setEnabled(false);
    btExecuteInstruction->setEnabled(false);
    // Drops any step still queued, so only the run from the selected row continues.
    ++fiStepGeneration;
    ExecuteSelected(true);
}

void TfrmMacroDlg::btExecuteInstructionClick()
{
    btStartWithInstruction->setEnabled(false);
    btExecuteInstruction->setEnabled(false);
    ExecuteSelected(false);
    const int row = SelectedRow();
    // The selection moves to the next row, or to none after the last, so repeated clicks walk down
    // the list.
    SelectRow(row >= 0 && row + 1 < ListView->count() ? row + 1 : -1);
}

void TfrmMacroDlg::ListViewClick()
{
    const int row = SelectedRow();
    // Clicking a row resets its glyph to pending; the buttons are enabled only while a row is
    // selected.
    if (row >= 0)
        SetStateImage(row, siPending);
    btStartWithInstruction->setEnabled(row >= 0);
    btExecuteInstruction->setEnabled(row >= 0);
}

bool TfrmMacroDlg::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == ListView->viewport() && aEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton)
        guarded([this] { ListViewClick(); });
    return QDialog::eventFilter(aWatched, aEvent);
}

// Escape presses btCancel, as the form's cancel button.
void TfrmMacroDlg::reject()
{
    // Escape and other rejects follow the button's caption, so during a run they cancel instead of
    // closing.
    guarded([this] { btCancelClick(); });
}

// The title bar has no close button; a close asked for by the desktop
// acts as btCancel, and never ends an instruction that is still running.
void TfrmMacroDlg::closeEvent(QCloseEvent* aEvent)
{
    // While the caption reads Cancel, the close is refused and treated as a Cancel press; with Ok
    // or Close the dialog closes as usual.
    if (fMacro && btCancel->text() == cTextCancel) {
        aEvent->ignore();
        guarded([this] { btCancelClick(); });
        return;
    }
    QDialog::closeEvent(aEvent);
}

// ---------------------------------------------------------------------------
// Import, export, reset

void TfrmMacroDlg::acMacroListImportExecute(QObject*)
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Open macro list file");
    options.Filter = cMacroFilter;
    QString sFileName;
    // Errors raise here, and on failure nothing stays installed while the stored definition keeps
    // its old text.
    if (Dialogs().OpenFileDialog(options, sFileName))
        LoadMacros(sFileName, true);
}

void TfrmMacroDlg::acMacroListExportExecute(QObject*)
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Save command list file");
    options.Filter = cMacroFilter;
    // The filter's extension, so that Import finds the file again.
    options.DefaultExt = QStringLiteral("mac");
    options.OverwritePrompt = false;
    options.FileMustExist = false;
    QString sFileName;
    if (Dialogs().SaveFileDialog(options, sFileName))
        WriteTextFileLines(sFileName, SplitTextLines(TSetting::Instance().MacroDefinition()));
}

void TfrmMacroDlg::acMacroListClearExecute(QObject*)
{
    UnloadMacros();
    // Both the actions and the stored text are cleared, so the next LoadSettings installs no
    // macros.
    TSetting::Instance().SetMacroDefinition(QString());
}
