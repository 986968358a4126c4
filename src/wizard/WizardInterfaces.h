#pragma once

// What the alert window asks of the wizard that opened it: where the page comes from, and where a
// finished alert goes. The wizard implements it; tests hand in a fake.

#include "modHttp.h"

#include <QString>

#include <memory>

class QWidget;
class clsWizardAlert;

// The request the wizard's page is downloaded with, as the author has set it up.
struct WizardPageRequest
{
    QString sURL;
    QString sPostBody; // empty: a GET
    modHttp::Credentials credentials;
};

// The text a caption shows in a label that has no control to jump to: each "&" that marks a
// mnemonic is taken out, and "&&" shows as one "&".
inline QString LabelText(const QString& sCaption)
{
    QString sText;
    sText.reserve(sCaption.size());
    for (qsizetype i = 0; i < sCaption.size(); ++i) {
        if (sCaption[i] == QLatin1Char('&') && ++i == sCaption.size())
            break;
        sText += sCaption[i];
    }
    return sText;
}

class IWizardAlertOwner
{
public:
    virtual ~IWizardAlertOwner() = default;
    // The wizard's window: the alert window is placed against it.
    virtual QWidget* OwnerWindow() = 0;
    virtual WizardPageRequest PageRequest() const = 0;
    // A new alert, finished: appended to the wizard's list.
    virtual void AddAlert(std::shared_ptr<clsWizardAlert> oAlert) = 0;
    // An alert of the list was changed in place: the list's texts are written again.
    virtual void DoneEditAlert() = 0;
};
