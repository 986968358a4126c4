/*
 * Wraps an ActivateChoices model in the dialog. SetRequests builds a new model and puts it in the
 * table. It links the model's changes to the three "for all" boxes, the count and the Activate
 * button, and links the current row to the URL in the status bar. The "for all" boxes write
 * through the model and then read it back, so the model alone holds the ticks. Activate takes the
 * model's list, closes the dialog and only then calls the handler.
 */
#include "frmActivatePlugins.h"

#include "LibraryDialogSupport.h"
#include "frmActivatePlugin.h"
#include "modXPTheme.h"
#include "ui_frmActivatePlugins.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

frmActivatePlugins::frmActivatePlugins(ActivateAllHandler activateAll, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::frmActivatePlugins>()), m_activateAll(std::move(activateAll))
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    m_lblStatus = AddStatusPanel(ui->stbStatus);

    ui->tblPlugins->verticalHeader()->hide();
    // Rows of one height: the view then lays out a thousand rows without measuring each.
    ui->tblPlugins->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->tblPlugins->horizontalHeader()->setStretchLastSection(true);
    // Editing starts only on a double click, on the edit key or on a click on a cell that is
    // already selected, so a single click just moves the current row and its URL.
    ui->tblPlugins->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::SelectedClicked);

    connect(ui->cmdActivate, &QPushButton::clicked, this, &frmActivatePlugins::Activate);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A "for all" box sets every row: ticked unless every row is ticked already.
    connect(ui->chkActivateAll, &QCheckBox::clicked, this, [this] {
        if (m_choices)
            m_choices->SetActivateForAll(m_choices->ActivateForAll() != Qt::Checked);
        // ShowForAll sets the box back to the model's state and overrides the toggle made by the
        // click itself; e.g. a partly checked box that is clicked becomes fully checked, not
        // cleared.
        ShowForAll();
    });
    connect(ui->chkStickyUpdates, &QCheckBox::clicked, this, [this] {
        if (m_choices)
            m_choices->SetStickyForAll(m_choices->StickyForAll() != Qt::Checked);
        ShowForAll();
    });
    connect(ui->chkCreateAsCopy, &QCheckBox::clicked, this, [this] {
        if (m_choices) {
            // The name in the box is given to every row before the copy ticks change, so rows
            // ticked by this click carry the name shown.
            m_choices->SetCopyNameForAll(ui->txtCopyName->text());
            m_choices->SetCopyForAll(m_choices->CopyForAll() != Qt::Checked);
        }
        ShowForAll();
    });
    connect(ui->txtCopyName, &QLineEdit::textEdited, this, [this](const QString& sText) {
        // Typing renames every row at once and leaves the copy ticks as they are.
        if (m_choices)
            m_choices->SetCopyNameForAll(sText);
    });
    ui->txtCopyName->setCursorPosition(int(ui->txtCopyName->text().size()));
}

frmActivatePlugins::~frmActivatePlugins() = default;

void frmActivatePlugins::SetActivateAllHandler(ActivateAllHandler activateAll)
{
    m_activateAll = std::move(activateAll);
}

void frmActivatePlugins::SetRequests(const QList<ActivateDialogRequest>& requests)
{
    ActivateChoices* pOld = m_choices;
    // The view gets the new model before the old one is deleted, so it never points at a deleted
    // model; the dialog is the model's parent.
    m_choices = new ActivateChoices(requests, this);
    ui->tblPlugins->setModel(m_choices);
    delete pOld;
    // setModel gave the view a new selection model, so the row signal is connected again on each
    // call, not once in the constructor.
    connect(m_choices, &QAbstractItemModel::dataChanged, this, &frmActivatePlugins::ShowForAll);
    connect(ui->tblPlugins->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &frmActivatePlugins::ShowCurrentURL);

    QHeaderView* pHeader = ui->tblPlugins->horizontalHeader();
    // Widths from the headers, not from measuring every row.
    for (const int iColumn : {ActivateChoices::ColActivate, ActivateChoices::ColSticky, ActivateChoices::ColCopy})
        pHeader->resizeSection(iColumn, pHeader->sectionSizeHint(iColumn));
    // Fixed pixel widths for the text columns; the last section still stretches over whatever room
    // is left.
    pHeader->resizeSection(ActivateChoices::ColTitle, 220);
    pHeader->resizeSection(ActivateChoices::ColCopyName, 90);
    pHeader->resizeSection(ActivateChoices::ColURL, 200);
    // The first row becomes current, so its URL shows at once.
    if (m_choices->rowCount() > 0)
        ui->tblPlugins->setCurrentIndex(m_choices->index(0, ActivateChoices::ColTitle));
    ShowForAll();
    ShowCurrentURL();
}

bool frmActivatePlugins::Contains(const QString& sFilename) const
{
    return m_choices && m_choices->Contains(sFilename);
}

void frmActivatePlugins::Display()
{
    ShowInFront(this);
}

void frmActivatePlugins::ShowForAll()
{
    if (!m_choices)
        return;
    ui->chkActivateAll->setCheckState(m_choices->ActivateForAll());
    ui->chkStickyUpdates->setCheckState(m_choices->StickyForAll());
    ui->chkCreateAsCopy->setCheckState(m_choices->CopyForAll());
    // E.g. 3 ticked rows out of 5 read "3 of 5 plugins to activate"; with 0 ticked the button is
    // disabled.
    const int iCount = m_choices->CountToActivate();
    ui->lblCount->setText(QStringLiteral("%1 of %2 plugins to activate").arg(iCount).arg(m_choices->rowCount()));
    ui->cmdActivate->setEnabled(iCount > 0);
}

void frmActivatePlugins::ShowCurrentURL()
{
    if (!m_choices)
        return;
    SetFittedStatusText(m_lblStatus, m_choices->URL(ui->tblPlugins->currentIndex().row()), this,
                        frmActivatePlugin::kStatusTextPadding);
}

void frmActivatePlugins::Activate()
{
    if (!m_choices)
        return;
    // The dialog is done once the choices are taken: it closes first, so that nothing in it changes
    // while the activations run, and nothing of it is touched afterwards.
    const QList<ActivateChoice> activations = m_choices->Activations();
    const ActivateAllHandler activateAll = m_activateAll;
    // The member is cleared, so a second Activate after accept finds no handler to call.
    m_activateAll = {};
    accept();
    if (activateAll)
        activateAll(activations);
}
