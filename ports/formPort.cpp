/*
 * Forms the base of every port dialog: it owns the port's transport, forwards sending, receiving
 * and buffer calls to it, and turns the transport's status, description and data-grade callbacks
 * into the form's FOn events for the main window. The constructor builds a fixed-size layout with
 * a client area for the kind's controls above OK and Cancel. InstructDevice splits an instruction
 * list with SplitDelimitedText, replaces macro defines in each item and hands it to the kind's
 * ExecuteInstruction.
 */
#include "ports/formPort.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/TextRules.h"
#include "widgets/QtDialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPort::TfrmPort(QWidget* aOwner, std::unique_ptr<TPortTransport> aTransport)
    : QDialog(aOwner), fTransport(std::move(aTransport))
{
    fTransport->OnStatusChanged = [this] { StatusChanged(); };
    fTransport->OnDescriptionChanged = [this] { UpdateStatusBar(QString()); };
    fTransport->OnDataGrade = [this](EDataGrade aSignal) {
        if (FOnDataGrade)
            FOnDataGrade(this, aSignal);
    };

    // A settings dialog: a close button, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes its layout's size hint and cannot be resized, so it grows to fit whatever a
    // kind puts in the client area.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fClientArea = new QWidget(this);
    fClientArea->setObjectName(QStringLiteral("plClient"));
    layout->addWidget(fClientArea);

    layout->addLayout(CreateOkCancelButtons(this, btOk, btCancel));
    // Cancel does not become the default button when it gets focus, so Enter in a field does not
    // trigger it.
    btCancel->setAutoDefault(false);

    connect(btOk, &QPushButton::clicked, this, [this] { guarded([this] { btOkClick(); }); });
}

TfrmPort::~TfrmPort()
{
    // The connection ends before the dialog and its events go.
    fTransport.reset();
}

void TfrmPort::UpdateStatusBar(const QString& aText)
{
    if (FOnStatusBarUpdate)
        FOnStatusBarUpdate(aText);
}

QString TfrmPort::ByteCountNote(qint64 aBytes, QLatin1StringView aWhat)
{
    if (aBytes == 0)
        return QString();
    // Example: 1 and "lost" give "; 1 byte lost", while 300 and "lost" give "; 300 bytes lost".
    return QStringLiteral("; %1 %2 %3")
        .arg(aBytes)
        .arg(aBytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
        .arg(aWhat);
}

EInstructionResult TfrmPort::ExecuteInstruction(const QString&)
{
    return irUnknown;
}

void TfrmPort::LoadSettings()
{
    UpdateStatusBar(QString());
}

void TfrmPort::OpenAndConnect(bool bOpen)
{
    QString failure;
    if (bOpen)
        failure = fTransport->Open();
    else
        fTransport->Close();
    // Close leaves failure empty, so only an opening can bring up the message.
    StatusChanged();
    if (!failure.isEmpty())
        MessageDlg(failure, mtError, mbOK);
}

void TfrmPort::StatusChanged()
{
    if (FOnStatusChanged)
        FOnStatusChanged(this);
}

void TfrmPort::Send(const QByteArray& aStream)
{
    fTransport->Send(aStream);
}

bool TfrmPort::Received(QByteArray& msData)
{
    if (fTransport->Received(msData))
        return true;
    // The error is looked at only when nothing was taken, so items received before it reach the
    // display first; ReceiveErrorShown is called once the dialog has closed.
    const QString error = fTransport->ReceiveError();
    if (!error.isEmpty()) {
        MessageDlg(error, mtError, mbOK);
        fTransport->ReceiveErrorShown();
    }
    return false;
}

int TfrmPort::ReceiveBufferSize()
{
    return fTransport->ReceiveBufferSize();
}

bool TfrmPort::InstructDevice(const QString& sStatements, bool bShowErrorDlg)
{
    bool result = false;
    // Each statement is trimmed and its defines replaced; one that ends up empty, as after a
    // trailing comma, runs nothing. A failed or unknown item does not stop the ones after it.
    for (const QString& statement : SplitDelimitedText(sStatements)) {
        const QString item = (*fMacros)->ReplaceDefines(Trim(statement));
        if (item.isEmpty())
            continue;
        switch (ExecuteInstruction(item)) {
        case irUnknown:
            if (bShowErrorDlg)
                MessageDlg(Format(QStringLiteral("Port instruction \"%s\" is unknown!"), {MsgValue(item)}), mtWarning, mbOK);
            break;
        case irFailed:
            if (bShowErrorDlg)
                MessageDlg(Format(QStringLiteral("Port instruction \"%s\" failed!"), {MsgValue(item)}), mtWarning, mbOK);
            break;
        case irDone:
            result = true;
            break;
        default:
            throw EMsg(0xA00100, 0);
        }
    }
    return result;
}

void TfrmPort::AddBytesToBuffer(EPortItemTag aTag, const QByteArray& aData)
{
    fTransport->AddBytesToBuffer(aTag, aData);
}

void TfrmPort::AddTextToBuffer(EPortItemTag aTag, const QString& aText)
{
    fTransport->AddTextToBuffer(aTag, aText);
}

// Example: ` a, "b ""c""" ,d,` gives a, b "c", d and an empty last item; a,,b gives a, an empty
// item and b; a b gives a and b.
QStringList TfrmPort::SplitDelimitedText(const QString& aText)
{
    const QChar* p = aText.constData();
    const QChar* end = p + aText.size();
    // The rule works on a C string: a NUL ends the text.
    for (const QChar* q = p; q < end; ++q)
        if (q->unicode() == 0) {
            end = q;
            break;
        }
    // Every code unit up to 0x20, control characters included, counts as blank; the end check
    // keeps the scan inside the text.
    const auto blank = [&end](const QChar* c) { return c < end && c->unicode() <= 0x20; };
    const QChar quote(u'"');
    const QChar delimiter(u',');

    QStringList items;
    while (blank(p))
        ++p;
    while (p < end) {
        if (*p == quote) {
            QString item;
            const QChar* start = ++p;
            while (p < end) {
                if (*p == quote) {
                    item.append(start, p - start);
                    if (p + 1 < end && p[1] == quote) {
                        item.append(quote);
                        start = p += 2;
                        continue;
                    }
                    // Text right after the closing quote is not part of this item: "a"b gives a
                    // and b.
                    start = ++p;
                    break;
                }
                ++p;
            }
            // An unclosed quote takes the rest of the text.
            if (start < p)
                item.append(start, p - start);
            items.append(item);
        } else {
            const QChar* start = p;
            while (p < end && p->unicode() > 0x20 && *p != delimiter)
                ++p;
            items.append(QString(start, p - start));
        }
        while (blank(p))
            ++p;
        if (p < end && *p == delimiter) {
            // A comma that ends the text adds an empty last item; two commas with nothing between
            // them lead to an empty item on the next pass.
            if (p + 1 == end)
                items.append(QString());
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

void TfrmPort::btOkClick()
{
    accept();
}

void TfrmPort::btCancelClick() {}

int TfrmPort::TitleWidth() const
{
    return WindowTitleWidth(*this);
}

void TfrmPort::changeEvent(QEvent* aEvent)
{
    // The client area's minimum width follows the caption, so the fixed-size dialog shows the
    // whole title; fClientArea is null until the constructor creates it, after the window flags
    // are set.
    if (fClientArea && (aEvent->type() == QEvent::WindowTitleChange || aEvent->type() == QEvent::FontChange))
        fClientArea->setMinimumWidth(TitleWidth());
    QDialog::changeEvent(aEvent);
}

void TfrmPort::reject()
{
    guarded([this] { btCancelClick(); });
    QDialog::reject();
}
