#pragma once

// The find dialog over a text box (the page text of the alert definition window). It is modeless,
// held above other windows, and exists once: Instance() gives the same window every time until it
// is deleted. Find Next selects the next match in the box, ignoring case; when there is none, it
// says so and closes. A box that is gone by then closes the dialog.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class frmFind;
}

class QPlainTextEdit;
class QTextEdit;

class frmFind final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmFind)

public:
    // The message when nothing more is found.
    static inline const QString sFinishedMessage = QStringLiteral("Finished searching HTML document.");

    explicit frmFind(QWidget* parent = nullptr);
    ~frmFind() override;

    // The one find dialog of the program, made when first asked for.
    static frmFind* Instance();

    // Remembers the box to search, shows the dialog above other windows and puts the focus into
    // the text to find.
    void Display(QPlainTextEdit* txtSrc);
    void Display(QTextEdit* txtSrc);

    // "&Find Next".
    void FindNext();

private:
    void DisplayFor(QWidget* pSource);

    std::unique_ptr<Ui::frmFind> ui;
    QPointer<QWidget> m_txtSrc;
};
