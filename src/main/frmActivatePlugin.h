#pragma once

// The activate dialog: shows which plugin file is about to be activated, with its title as the
// caption and its URL in the status bar, and asks how: with sticky alerts or not, as a named copy or
// not. It is modeless, has no close box and deletes itself when closed. "&Activate now" hands the
// choices to the library's activation, then closes; "&Cancel" only closes.

#include "LibraryInterfaces.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class frmActivatePlugin;
}

class QLabel;

class frmActivatePlugin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmActivatePlugin)

public:
    // What "&Activate now" calls.
    using ActivateHandler = ::ActivateHandler;

    // Room the status bar keeps beside its text, in twips.
    static constexpr int kStatusTextPadding = 120;

    explicit frmActivatePlugin(ActivateHandler activate = {}, QWidget* parent = nullptr);
    ~frmActivatePlugin() override;

    void SetActivateHandler(ActivateHandler activate);

    void SetFilename(const QString& sFn);
    QString GetFilename() const { return m_sFilename; }
    void SetImport(bool bI);
    // True ticks "Create as copy, &named:" and locks it; false clears and unlocks it.
    void SetDuplicate(bool bDuplicate);
    void SetSticky(bool bSticky);
    // The caption: the plugin's title.
    void SetTitle(const QString& sTitle);
    // The status bar's text, cut short with "..." to fit the window.
    void SetStatusBarText(const QString& sText);

    // Shows the dialog, centred on its owner when it opens, and brings it to the front.
    void Display();

    // "&Activate now".
    void Activate();

private:
    std::unique_ptr<Ui::frmActivatePlugin> ui;
    QLabel* m_lblStatus = nullptr;
    ActivateHandler m_activate;
    QString m_sFilename;
    bool m_bImport = false;
    bool m_bActivating = false;
};
