#pragma once

// The activate dialog for many plugin files at once: a table of the files, a row each, with the
// choices of the activate dialog (activate it or not, "sticky", "create as copy", the copy name), the
// same choices for all rows below it, and the URL of the current row in the status bar. It is
// modeless, has no close box and deletes itself when closed. "&Activate now" closes it and hands the
// ticked rows' choices to the library, which activates them; "&Cancel" only closes. The rules of the
// choices are ActivateChoices'; the dialog shows them and forwards.

#include "ActivateChoices.h"
#include "LibraryInterfaces.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class frmActivatePlugins;
}

class QLabel;

class frmActivatePlugins final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmActivatePlugins)

public:
    explicit frmActivatePlugins(ActivateAllHandler activateAll = {}, QWidget* parent = nullptr);
    ~frmActivatePlugins() override;

    void SetActivateAllHandler(ActivateAllHandler activateAll);
    // The files and how each starts; a file given twice is offered once.
    void SetRequests(const QList<ActivateDialogRequest>& requests);
    // Whether the dialog offers this file (exactly as given).
    bool Contains(const QString& sFilename) const;
    ActivateChoices* Choices() const { return m_choices; }

    // Shows the dialog, centred on its owner when it opens, and brings it to the front.
    void Display();

    // "&Activate now".
    void Activate();

private:
    void ShowForAll();
    void ShowCurrentURL();

    std::unique_ptr<Ui::frmActivatePlugins> ui;
    QLabel* m_lblStatus = nullptr;
    ActivateChoices* m_choices = nullptr;
    ActivateAllHandler m_activateAll;
};
