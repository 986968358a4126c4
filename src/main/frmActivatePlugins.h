#pragma once

// The activate dialog for many plugin files at once: a table of the files, a row each, with the
// choices of the activate dialog (activate it or not, "sticky", "create as copy", the copy name), the
// same choices for all rows below it, and the URL of the current row in the status bar. It is
// modeless, has no close box and deletes itself when closed. "&Activate now" hands each ticked row's
// choices to the library's activation, one after the other, showing progress and letting events run
// between them (a cancelled progress activates no more), then closes; "&Cancel" only closes. The
// rules of the choices are ActivateChoices'; the dialog shows them and forwards.

#include "ActivateChoices.h"
#include "frmActivatePlugin.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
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
    using ActivateHandler = frmActivatePlugin::ActivateHandler;

    // Starts the progress of the activations, shown over pParent.
    using ProgressStarter =
        std::function<std::unique_ptr<ILibraryProgress>(const QString& sText, int iTotal, QWidget* pParent)>;

    explicit frmActivatePlugins(ActivateHandler activate = {}, QWidget* parent = nullptr);
    ~frmActivatePlugins() override;

    void SetActivateHandler(ActivateHandler activate);
    // Without one, the activations run without progress.
    void SetProgressStarter(ProgressStarter start);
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
    ActivateHandler m_activate;
    ProgressStarter m_startProgress;
    bool m_bActivating = false;
};
