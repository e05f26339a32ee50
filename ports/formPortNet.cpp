/*
 * Builds the controls the network port dialogs share and sets a dialog's object name and title.
 * Each builder creates its widget on the given parent, names it, sets it up and returns it, and
 * AddRow places such a widget in a two-column grid with its label. Address lists can get an event
 * filter that the list owns.
 */
#include "ports/formPortNet.h"

#include "ports/KivIpUtils.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// Event filter owned by the list it watches. It returns false, so the focus-out event still
// reaches the list after the selection is cleared.
class TClearOnFocusOut : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        if (aEvent->type() == QEvent::FocusOut)
            if (auto* list = qobject_cast<QListWidget*>(aWatched))
                list->clearSelection();
        return false;
    }
};

} // namespace

TfrmPortNet::TfrmPortNet(QWidget* aOwner, std::unique_ptr<TPortTransport> aTransport, const QString& aName,
                         const QString& aCaption)
    : TfrmPort(aOwner, std::move(aTransport))
{
    setObjectName(aName);
    setWindowTitle(aCaption);
}

void TfrmPortNet::ShowLocalAddresses(QListWidget* aList)
{
    aList->clear();
    QStringList addresses;
    // Loopback is added only when at least one local address was found. With none, the list stays
    // empty.
    if (GetLocalIpList(addresses) > 0) {
        aList->addItems(addresses);
        aList->addItem(QStringLiteral("127.0.0.1"));
    }
}

QGridLayout* TfrmPortNet::NewGrid(QWidget* aParent)
{
    auto* grid = new QGridLayout(aParent);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

void TfrmPortNet::AddRow(QGridLayout* aGrid, const QString& aLabel, QWidget* aControl)
{
    // A new QGridLayout reports one row even when it is empty, so row 0 is used while (0,0) is
    // free. After the first row, rowCount 1 with an item at (0,0) gives row 1, and so on.
    const int row = aGrid->rowCount() == 1 && !aGrid->itemAtPosition(0, 0) ? 0 : aGrid->rowCount();
    // A list's label stands by its first line.
    const Qt::Alignment vertical = qobject_cast<QAbstractItemView*>(aControl) ? Qt::AlignTop : Qt::AlignVCenter;
    aGrid->addWidget(new QLabel(aLabel, aControl->parentWidget()), row, 0, Qt::AlignLeft | vertical);
    aGrid->addWidget(aControl, row, 1);
}

QLineEdit* TfrmPortNet::NewPortEdit(QWidget* aParent, const QString& aName, const QString& aText)
{
    auto* edit = new QLineEdit(aText, aParent);
    edit->setObjectName(aName);
    // The pattern also accepts an empty text, and it sets no upper bound, so callers must check
    // the port range themselves.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QComboBox* TfrmPortNet::NewSocketTypeBox(QWidget* aParent, const QString& aName)
{
    auto* box = new QComboBox(aParent);
    box->setObjectName(aName);
    box->addItem(QStringLiteral("Asynchron"));
    box->setCurrentIndex(0);
    return box;
}

QListWidget* TfrmPortNet::NewAddressList(QWidget* aParent, const QString& aName, bool bClearOnFocusOut)
{
    auto* list = new QListWidget(aParent);
    list->setObjectName(aName);
    list->setFocusPolicy(Qt::ClickFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Height for five text lines plus the frame at top and bottom and 4 pixels. For example, a
    // font height of 16 and a frame of 1 give 16*5+2+4 = 86.
    list->setFixedHeight(list->fontMetrics().height() * 5 + 2 * list->frameWidth() + 4);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    list->setPalette(palette);
    if (bClearOnFocusOut)
        list->installEventFilter(new TClearOnFocusOut(list));
    return list;
}
