/*
 * Builds a fixed-size dialog holding a label edit and a "Show Line" check box in a framed panel
 * above OK and Cancel buttons. The caller fills the public widgets before running it and reads
 * them back after it is accepted. Sizes scale with the owner's screen, and the dialog centres
 * itself over the owner's window.
 */
#include "views/formChannelEditor.h"

#include "core/PixelSizes.h"
#include "widgets/KivEditCsc.h"
#include "widgets/QtDialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmChannelEditor::TfrmChannelEditor(QWidget* aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmChannelEditor"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Without an owner or a screen, 96 dots per inch is assumed, so the scaled sizes stay as
    // written.
    const int ppi = aOwner && aOwner->screen() ? int(aOwner->screen()->logicalDotsPerInch()) : 96;
    const auto scaled = [ppi](int aValue) { return ScaleByPpi(aValue, ppi); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(scaled(4), scaled(4), scaled(4), scaled(4));
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    Label1 = new QLabel(QStringLiteral("Channel Label:"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    tbChannelLabel = new QLineEdit(panel);
    tbChannelLabel->setObjectName(QStringLiteral("tbChannelLabel"));
    KeepAnyLength(tbChannelLabel);
    Label1->setBuddy(tbChannelLabel);
    auto* bevel = new QFrame(panel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    cbShowLine = new QCheckBox(QStringLiteral("Show Line"), panel);
    cbShowLine->setObjectName(QStringLiteral("cbShowLine"));
    // Right-to-left direction puts the check mark after the caption text.
    cbShowLine->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(tbChannelLabel, 0, 1);
    grid->addWidget(bevel, 1, 0, 1, 2);
    grid->addWidget(cbShowLine, 2, 0, 1, 1, Qt::AlignLeft);
    outer->addWidget(panel);

    outer->addLayout(CreateOkCancelButtons(this, btOk, btCancel));
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);

    // The scaled design size is grown to the layout's size hint where larger fonts need room, then
    // fixed, so the user cannot resize the dialog.
    setFixedSize(QSize(scaled(241), scaled(111)).expandedTo(sizeHint()));
    if (aOwner) {
        // The owner's top-level frame is used, so the dialog centres on the whole window and not
        // only on the owning widget.
        const QRect owner = aOwner->window()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
}
