/*
 * Builds the about dialog's widgets in code, fills the labels and the version table once in
 * FormCreate, and refreshes the tooltip on the epkFtdi row each time ShowModal runs. The home page
 * label is plain text made clickable by an event filter, which opens the URL on mouse release.
 * Column widths follow the table's viewport and are worked out again on every resize and show.
 */
#include "shell/formAbout.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "platform/D2xxLibrary.h"
#include "platform/UrlOpener.h"
#include "ports/PortKinds.h"
#include "shell/HelpOptionsController.h"
#include "widgets/ImageList.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int cGridRows = 8;

QLabel* NewLabel(QWidget* aParent, const char* aName)
{
    auto* label = new QLabel(aParent);
    label->setObjectName(QString::fromLatin1(aName));
    return label;
}

} // namespace

// Names the loaded driver source. When none is loaded yet, esNone falls through to report whether
// the library is available at all.
QString FtdiSourceText()
{
    const TD2xxLibrary& lib = TD2xxLibrary::Instance();
    switch (lib.Source()) {
    case D2xx::esVendor:
        return QStringLiteral("Driver: chip maker's library (libftd2xx)");
    case D2xx::esSubstitute:
        return QStringLiteral("Driver: libftdi1");
    case D2xx::esNone:
        break;
    }
    return lib.Available() ? QStringLiteral("Driver: present, not loaded yet")
                           : QStringLiteral("Driver not installed!");
}

TfrmAbout::TfrmAbout(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // The dialog has a fixed size with only a title and a close button, so the layout below never
    // stretches.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(352, 410);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    auto* icon = NewLabel(panel, "ProgramIcon");
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(72, 72);

    lblAppName = NewLabel(panel, "lblAppName");
    QFont big = lblAppName->font();
    big.setBold(true);
    big.setPixelSize(16);
    lblAppName->setFont(big);
    lblAppNameFull = NewLabel(panel, "lblAppNameFull");
    QFont full = lblAppNameFull->font();
    full.setPixelSize(13);
    lblAppNameFull->setFont(full);
    for (QLabel* l : {lblAppName, lblAppNameFull})
        l->setStyleSheet(QStringLiteral("color: black"));

    auto* software = NewLabel(panel, "lblSoftware");
    software->setText(QStringLiteral("Software:"));
    lblSwVersion = NewLabel(panel, "lblSwVersion");
    lblHomePageLink = NewLabel(panel, "lblHomePageLink");
    lblHomePageLink->setStyleSheet(QStringLiteral("color: navy; text-decoration: underline"));
    lblHomePageLink->setCursor(Qt::PointingHandCursor);
    // The label looks like a link but holds plain text; clicks are caught by the event filter
    // installed on the next line.
    lblHomePageLink->setTextInteractionFlags(Qt::NoTextInteraction);
    lblHomePageLink->installEventFilter(this);

    auto* names = new QVBoxLayout;
    names->addWidget(lblAppName);
    names->addWidget(lblAppNameFull);
    auto* version = new QHBoxLayout;
    version->addWidget(software);
    version->addWidget(lblSwVersion);
    version->addStretch();
    names->addLayout(version);
    names->addWidget(lblHomePageLink);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(icon, 0, Qt::AlignTop);
    panelLayout->addLayout(names, 1);

    auto* group = new QGroupBox(QStringLiteral("Option List: "), this);
    // The table has two columns, name and version, and cGridRows rows: row 0 is the heading, row 1
    // the main program, and rows from 2 on the port kinds.
    strg = new QTableWidget(cGridRows, 2, group);
    strg->setObjectName(QStringLiteral("strg"));
    strg->setFocusPolicy(Qt::NoFocus);
    strg->horizontalHeader()->hide();
    strg->verticalHeader()->hide();
    strg->verticalHeader()->setDefaultSectionSize(18);
    strg->setShowGrid(true);
    strg->setSelectionBehavior(QAbstractItemView::SelectRows);
    strg->setSelectionMode(QAbstractItemView::SingleSelection);
    strg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = strg->palette();
    // The cells take the button colour so the grid blends with the dialog.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    strg->setPalette(pal);
    // The height fits every row without scrolling: with 8 rows of 18 pixels and a frame width of
    // 1, it is 144 + 2 = 146 pixels.
    strg->setFixedHeight(cGridRows * 18 + 2 * strg->frameWidth());
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(strg);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    FormCreate();
}

void TfrmAbout::FormCreate()
{
    lblAppName->setText(QStringLiteral("Trovik"));
    lblAppNameFull->setText(QStringLiteral("Quendrel"));
    lblSwVersion->setText(QStringLiteral("3.11.18 "));
    lblHomePageLink->setText(QString::fromLatin1(THelpOptionsController::cHomePage));

    auto setRow = [this](int aRow, const QString& aName, const QString& aVersion) {
        strg->setItem(aRow, 0, new QTableWidgetItem(aName));
        strg->setItem(aRow, 1, new QTableWidgetItem(aVersion));
    };
    setRow(0, QStringLiteral("Name"), QStringLiteral("Version"));
    setRow(1, QStringLiteral("Main"), Format(QStringLiteral("V%s.%s.%s"), {"3", "11", "18"}));
    // Port kinds fill the rows in PortKinds order, so kind k lands on row 2 + k, which
    // ShowFtdiSource relies on.
    int row = 2;
    for (const TPortKindInfo& kind : PortKinds()) {
        setRow(row, kind.Name, kind.Version);
        ++row;
    }
    ShowFtdiSource();
}

void TfrmAbout::ShowFtdiSource()
{
    // The FTDI kind's row names the driver source; it can change once a
    // device was opened.
    const QString source = FtdiSourceText();
    // This uses the same 2 + index mapping as FormCreate: with epkFtdi at 3, the row would be 5.
    const int row = 2 + int(epkFtdi);
    strg->item(row, 0)->setToolTip(source);
    strg->item(row, 1)->setToolTip(source);
}

bool TfrmAbout::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == lblHomePageLink && aEvent->type() == QEvent::MouseButtonRelease) {
        lblHomePageLinkClick();
        // Returning true consumes the release, so the label itself never sees it.
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TfrmAbout::lblHomePageLinkClick()
{
    const QString sHomePage = lblHomePageLink->text();
    // When the URL cannot be opened, an error box names the page.
    if (!UrlOpener().OpenUrl(QUrl(sHomePage)))
        MessageDlg(Format(QStringLiteral("Home page \"%s\" cannot be opened!"), {sHomePage}), mtError, mbOK);
}

void TfrmAbout::ShowModal()
{
    // The tooltip is refreshed before every showing, since the driver source can change after the
    // dialog was made.
    ShowFtdiSource();
    exec();
}

void TfrmAbout::SizeColumns()
{
    // The name column takes two fifths of the viewport and the version column a quarter: a
    // 300-pixel viewport gives 120 and 75.
    const int width = strg->viewport()->width();
    strg->setColumnWidth(0, width * 2 / 5);
    strg->setColumnWidth(1, width / 4);
}

void TfrmAbout::resizeEvent(QResizeEvent* aEvent)
{
    QDialog::resizeEvent(aEvent);
    SizeColumns();
}

void TfrmAbout::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    // The columns are sized again on show as well as on resize, because the viewport width is only
    // final once the dialog is laid out.
    SizeColumns();
}
