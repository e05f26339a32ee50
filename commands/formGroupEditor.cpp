/*
 * A modal dialog that shows a TCmdGroup's label, its sequence switch and three timing numbers, and
 * writes them into the group on Ok. Init must run before the dialog is shown: it keeps the group
 * pointer that btOkClick writes through and fills the fields from the group. The number fields
 * take only digit characters through the dialog's key filter. Their typing limit widens to
 * whatever they hold, so a long value from the group is shown whole and read back unchanged. On
 * Ok, an unusable interval or pause becomes 1 and an unusable maximum cycle count becomes 0.
 */
#include "commands/formGroupEditor.h"

#include "commands/CmdObjects.h"
#include "commands/formCmdEditor.h"
#include "core/Guarded.h"
#include "core/TextRules.h"
#include "widgets/KivEditCsc.h"
#include "widgets/QtDialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What a user may type into a number field.
constexpr int cTypedDigits = 6;

// A number field's value; aFallback when it is none, and also for values
// below aMinimum. Read over the whole range of the group's numbers, so that
// a value shown from the definition comes back as it was.
quint32 NumberOf(const QLineEdit* aEdit, quint32 aFallback, quint32 aMinimum)
{
    // Reading into 64 bits lets values past the 32-bit range be caught instead of wrapping:
    // "4294967296" gives aFallback, while "4294967295" is kept.
    qint64 value = 0;
    if (!TryStrToInt64(aEdit->text(), value) || value < qint64(aMinimum) || value > qint64(UINT32_MAX))
        return aFallback;
    return quint32(value);
}

// The typing limit never cuts what the field holds: a longer value from the
// definition is shown whole, and only shortened by the user.
void FitTypingLimit(QLineEdit* aEdit)
{
    // textChanged calls this after every change, so the limit also shrinks as the user deletes: a
    // ten-digit value cut down to 7 digits leaves a limit of 7.
    aEdit->setMaxLength(qMax(cTypedDigits, int(aEdit->text().size())));
}

void ShowNumber(QLineEdit* aEdit, quint32 aValue)
{
    const QString text = QString::number(aValue);
    // The limit is raised before setText, since QLineEdit cuts text longer than its maximum
    // length: the ten digits of 4294967295 would otherwise show as 429496.
    aEdit->setMaxLength(qMax(cTypedDigits, int(text.size())));
    aEdit->setText(text);
}

} // namespace

TfrmGroupEditor::TfrmGroupEditor(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmGroupEditor"));
    setWindowTitle(QStringLiteral("Group Editor"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The dialog's size is fixed below, so the layout is made to fit this font.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    const auto label = [this](const char* aName, const char* aCaption) {
        auto* l = new QLabel(QString::fromLatin1(aCaption), GroupBox2);
        l->setObjectName(QString::fromLatin1(aName));
        return l;
    };
    const auto edit = [this](const char* aName) {
        auto* e = new QLineEdit(GroupBox2);
        e->setObjectName(QString::fromLatin1(aName));
        return e;
    };
    Label3 = label("Label3", "Label:");
    tbName = edit("tbName");
    KeepAnyLength(tbName);
    Bevel1 = new QFrame(GroupBox2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    cbSequenceSender = new QCheckBox(QStringLiteral("Sequence Sender"), GroupBox2);
    cbSequenceSender->setObjectName(QStringLiteral("cbSequenceSender"));
    Label2 = label("Label2", "Pause Loop:");
    tbInterval = edit("tbInterval");
    tbInterval->setToolTip(
        QStringLiteral("Enter interval time to wait between command groups (value in milliseconds)"));
    Label5 = label("Label5", "Pause Command:");
    tbPause = edit("tbPause");
    tbPause->setToolTip(QStringLiteral("Enter time to wait between commands (value in milliseconds)"));
    Label4 = label("Label4", "Max. Cycles:");
    tbMaxCycles = edit("tbMaxCycles");
    tbMaxCycles->setToolTip(QStringLiteral("Enter maximal number of cycles (0 if non limited)"));
    // The values shown before Init runs: 10000 ms between loops, 100 ms between commands, and 0
    // cycles, the unlimited count.
    const std::pair<QLineEdit*, const char*> numbers[] = {{tbInterval, "10000"}, {tbPause, "100"}, {tbMaxCycles, "0"}};
    for (const auto& [field, design] : numbers) {
        field->setMaxLength(cTypedDigits);
        field->setText(QString::fromLatin1(design));
        field->setFixedWidth(64);
        // Sends the field's key presses through eventFilter, which swallows typed characters other
        // than digits.
        field->installEventFilter(this);
        QLineEdit* const number = field;
        // Also fires for the setText calls of ShowNumber, so a shown value keeps a limit that fits
        // it.
        connect(number, &QLineEdit::textChanged, this, [number] { FitTypingLimit(number); });
    }
    for (QLabel* l : {Label3, Label2, Label5, Label4})
        l->setBuddy(l == Label3 ? tbName : l == Label2 ? tbInterval : l == Label5 ? tbPause : tbMaxCycles);

    auto* grid = new QGridLayout(GroupBox2);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(6);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(tbName, 0, 1, 1, 2);
    grid->addWidget(Bevel1, 1, 0, 1, 3);
    grid->addWidget(cbSequenceSender, 2, 0, 1, 3);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(tbInterval, 3, 1);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(tbPause, 4, 1);
    grid->addWidget(Label4, 5, 0);
    grid->addWidget(tbMaxCycles, 5, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(6, 1);

    QHBoxLayout* buttons = CreateOkCancelButtons(this, btOk, btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBox2, 1);
    layout->addLayout(buttons);

    connect(btOk, &QPushButton::clicked, this, [this] { guarded([this] { btOkClick(); }); });
    // Fixed at the design size: the grid's stretch row and column take up any spare space.
    setFixedSize(282, 185);
}

void TfrmGroupEditor::Init(TCmdGroup* aCmdGroup)
{
    // The pointer is kept rather than the values: btOkClick writes straight into this group, so
    // the group must outlive the dialog's run.
    fCmdGroup = aCmdGroup;
    tbName->setText(aCmdGroup->Name());
    cbSequenceSender->setChecked(aCmdGroup->SequenceSenderOn());
    ShowNumber(tbInterval, aCmdGroup->Interval());
    ShowNumber(tbPause, aCmdGroup->Pause());
    ShowNumber(tbMaxCycles, aCmdGroup->MaxCycles());
}

void TfrmGroupEditor::btOkClick()
{
    fCmdGroup->SetName(tbName->text());
    fCmdGroup->SetSequenceSenderOn(cbSequenceSender->isChecked());
    // Interval and pause never fall below 1: an empty field, a 0 or a value too large for 32 bits
    // all store 1. Max cycles keeps 0 and falls back to 0 in the same cases.
    fCmdGroup->SetInterval(NumberOf(tbInterval, 1, 1));
    fCmdGroup->SetPause(NumberOf(tbPause, 1, 1));
    fCmdGroup->SetMaxCycles(NumberOf(tbMaxCycles, 0, 0));
    accept();
}

// tbValueKeyPress: only digits and the editing keys reach the number fields.
bool TfrmGroupEditor::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aEvent->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(aEvent)->text();
        // Only a single printable character that is not a digit is swallowed. Control characters
        // below 0x20 (Backspace, Ctrl combinations), DEL, and keys with no text such as the arrows
        // all pass. Pasted text arrives through Ctrl+V, which passes, so it is checked only when
        // NumberOf reads the field on Ok.
        if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F &&
            !(text[0] >= u'0' && text[0] <= u'9'))
            return true;
    }
    // Everything else, including events of other watched objects, goes on to the normal handling.
    return QDialog::eventFilter(aWatched, aEvent);
}
