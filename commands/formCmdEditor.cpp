/*
 * Provides a modal editor for one command. Init copies the command's label, data, format and
 * comment into the fields. The format combo switches the data field's hex character set. OK writes
 * the fields back through SetProperties and SetComment, then accepts. The comment passes through
 * the memo with conversions between CR LF and the memo's own paragraph separator. When the memo
 * still shows exactly what Init put there, the stored comment is written back unchanged, so that
 * its original line breaks survive.
 */
#include "commands/formCmdEditor.h"

#include "commands/CmdObjects.h"
#include "core/Guarded.h"
#include "widgets/KivEditCsc.h"
#include "widgets/QtDialogs.h"
#include "widgets/WinSizeGrip.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Every character as loaded or typed: the memo's plain text would make
// no-break spaces blanks and U+2028 a line break.
QString MemoText(const QPlainTextEdit* aMemo)
{
    return aMemo->document()->toRawText();
}

} // namespace

QString MemoTextToComment(const QString& aMemoText)
{
    QString text = aMemoText;
    // Example: "a", U+2029, "b" becomes "a\r\nb". Every other character, U+2028 included, is kept.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

QString CommentToMemoText(const QString& aComment)
{
    QString text = aComment;
    // Only CR LF pairs are collapsed. A lone CR or LF is passed on as it stands, and the memo
    // makes of it what it does of any line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

TfrmCmdEditor::TfrmCmdEditor(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmCmdEditor"));
    setWindowTitle(QStringLiteral("Command Editor"));
    // System menu only: no help, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    Label1 = new QLabel(QStringLiteral("Label:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    tbName = new QLineEdit(Panel1);
    tbName->setObjectName(QStringLiteral("tbName"));
    KeepAnyLength(tbName);
    cboFormat = new QComboBox(Panel1);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    Label2 = new QLabel(QStringLiteral("Data:"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    tbData = new TKivEditCsc(Panel1);
    tbData->setObjectName(QStringLiteral("tbData"));
    KeepAnyLength(tbData);
    Label4 = new QLabel(QStringLiteral("Comment:"), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    MemoComment = new QPlainTextEdit(Panel1);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoComment->setTabChangesFocus(true);
    Label1->setBuddy(tbName);
    Label2->setBuddy(tbData);
    Label4->setBuddy(MemoComment);

    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(tbName, 0, 1);
    grid->addWidget(cboFormat, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(tbData, 1, 1, 1, 2);
    grid->addWidget(Label4, 2, 0, Qt::AlignTop);
    grid->addWidget(MemoComment, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // Builds btOk and btCancel into the row returned here. The constructor then connects only
    // btOk's click itself.
    QHBoxLayout* buttons = CreateOkCancelButtons(this, btOk, btCancel);
    // Room for the grip in the corner.
    buttons->addSpacing(TSizeGrip::cSize - 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->setSpacing(6);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);

    setTabOrder(tbName, cboFormat);
    setTabOrder(cboFormat, tbData);
    setTabOrder(tbData, MemoComment);
    setTabOrder(MemoComment, btOk);
    setTabOrder(btOk, btCancel);

    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] { cboFormatChange(); });
    // The click runs inside guarded, so an exception from SetProperties stops btOkClick before
    // accept() and the dialog stays open.
    connect(btOk, &QPushButton::clicked, this, [this] { guarded([this] { btOkClick(); }); });
    tbData->installEventFilter(this);
    MemoComment->installEventFilter(this);

    FormCreate();
    setMinimumSize(220, 136);
    resize(376, 189);
}

TfrmCmdEditor::~TfrmCmdEditor() = default;

void TfrmCmdEditor::FormCreate()
{
    fSizeGrip = new TSizeGrip(this);
    // The combo's signals are blocked while its items are added, so filling it calls no
    // cboFormatChange before Init has set fCmd.
    const QSignalBlocker block(cboFormat);
    cboFormat->addItems({QStringLiteral("Text"), QStringLiteral("Hex"), QStringLiteral("Frame"), QStringLiteral("File")});
}

void TfrmCmdEditor::Init(TCmdStream* aCmd)
{
    fCmd = aCmd;
    tbName->setText(aCmd->Name());
    tbData->setText(aCmd->Cmd());
    tbData->SetCharSetActive(aCmd->Format() == csHex);
    // The format's enum value is used directly as the combo index. The items are added in the
    // order Text, Hex, Frame, File, and cboFormatChange compares the index with csHex in the same
    // way.
    cboFormat->setCurrentIndex(int(aCmd->Format()));
    fsComment = aCmd->Comment();
    MemoComment->setPlainText(CommentToMemoText(fsComment));
    // The memo's text is read back rather than the converted comment. This way, btOkClick compares
    // like with like, after the memo has turned every break into its own separator.
    fsShownComment = MemoText(MemoComment);
}

void TfrmCmdEditor::cboFormatChange()
{
    tbData->SetCharSetActive(cboFormat->currentIndex() == csHex);
}

void TfrmCmdEditor::btOkClick()
{
    // Everything or nothing: a text that does not prepare for the format
    // leaves the command as it was and the dialog open.
    fCmd->SetProperties(tbName->text(), tbData->text(), cboFormat->currentIndex());
    const QString memo = MemoText(MemoComment);
    // Example: a stored comment with bare LFs, shown and left untouched, is written back with its
    // bare LFs instead of being rewritten with CR LF.
    fCmd->SetComment(memo == fsShownComment ? fsComment : MemoTextToComment(memo));
    accept();
}

bool TfrmCmdEditor::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Shift+click selects the whole data text and is consumed, so the field does not move the
    // caret or start its own selection.
    if (aWatched == tbData && aEvent->type() == QEvent::MouseButtonPress &&
        (static_cast<QMouseEvent*>(aEvent)->modifiers() & Qt::ShiftModifier)) {
        tbData->setFocus(Qt::MouseFocusReason);
        tbData->selectAll();
        return true;
    }
    // Shift+Enter breaks the line as Enter does: the memo would put a U+2028
    // there, which the comment keeps as it stands.
    if (aWatched == MemoComment && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->matches(QKeySequence::InsertLineSeparator)) {
        QTextCursor cursor = MemoComment->textCursor();
        // insertBlock adds a paragraph separator, the same break that Enter gives, which
        // MemoTextToComment turns into CR LF.
        cursor.insertBlock();
        MemoComment->setTextCursor(cursor);
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}
