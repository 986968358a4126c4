#include "frmFind.h"

#include "WindowPlacement.h"
#include "modUtilities.h"
#include "modXPTheme.h"
#include "ui_frmFind.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Where Find Next searches from in a text of iLength characters whose selection starts at
// iSelectionStart: the character after the selection's first, or the last character when the
// selection starts at the end. -1 for an empty text, which cannot be searched.
qsizetype FindStartPosition(qsizetype iSelectionStart, qsizetype iLength)
{
    if (iLength <= 0)
        return -1;
    if (iSelectionStart < 0)
        iSelectionStart = 0;
    return iSelectionStart < iLength ? iSelectionStart + 1 : iLength - 1;
}

} // namespace

frmFind::frmFind(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmFind>())
{
    ui->setupUi(this);
    modXPTheme::ApplyVisualTheme(this);
    setModal(false);

    connect(ui->cmdFindNext, &QPushButton::clicked, this, &frmFind::FindNext);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmFind::~frmFind() = default;

frmFind* frmFind::Instance()
{
    static QPointer<frmFind> s_pInstance;
    if (!s_pInstance)
        s_pInstance = new frmFind();
    return s_pInstance;
}

void frmFind::Display(QPlainTextEdit* txtSrc)
{
    DisplayFor(txtSrc);
}

void frmFind::Display(QTextEdit* txtSrc)
{
    DisplayFor(txtSrc);
}

void frmFind::DisplayFor(QWidget* pSource)
{
    m_txtSrc = pSource;
    const bool bOpening = !isVisible();
    show();
    // Centred once shown, when the frame around the window is known.
    if (bOpening)
        WindowPlacement::centreOnScreen(this, pSource);
    raise();
    activateWindow();
    ui->txtFind->setFocus();
}

void frmFind::FindNext()
{
    QWidget* pSource = m_txtSrc;
    auto* pPlain = qobject_cast<QPlainTextEdit*>(pSource);
    auto* pRich = qobject_cast<QTextEdit*>(pSource);
    if (!pPlain && !pRich) {
        close();
        return;
    }
    QTextDocument* pDocument = pPlain ? pPlain->document() : pRich->document();
    const QTextCursor current = pPlain ? pPlain->textCursor() : pRich->textCursor();

    // The plain text has a character for every position of the document (a no-break space reads as
    // a blank, a paragraph or table cell end as a line end), so a match's index is its position.
    const QString sText = pDocument->toPlainText();
    const qsizetype iStart = FindStartPosition(current.selectionStart(), sText.size());
    if (iStart < 0) {
        // An empty text cannot be searched: the dialog closes without a word.
        close();
        return;
    }
    const QString sFind = ui->txtFind->text();
    const qsizetype iFound = sText.indexOf(sFind, iStart, Qt::CaseInsensitive);
    if (iFound >= 0) {
        QTextCursor found(pDocument);
        found.setPosition(int(iFound));
        found.setPosition(int(iFound + sFind.size()), QTextCursor::KeepAnchor);
        if (pPlain)
            pPlain->setTextCursor(found);
        else
            pRich->setTextCursor(found);
        pSource->activateWindow();
        pSource->setFocus();
        return;
    }

    hide();
    // The message waits with the event loop running; this dialog may be gone afterwards.
    QPointer<frmFind> self(this);
    modUtilities::ShowInfoMessage(sFinishedMessage);
    if (self)
        close();
}
