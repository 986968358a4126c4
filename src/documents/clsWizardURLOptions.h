#pragma once

// The wizard's request options of a plugin and a few plugin-wide settings edited with them.

#include "clsHTTPParameter.h"

#include <QList>
#include <QString>

struct clsWizardURLOptions
{
    QString sPluginURL; // the monitored URL when the options window was last opened; nothing reads it

    bool bAuthenticationEnabled = false;
    QString sAuthenticationDefaultUsername; // sent when not asked, proposed when asked
    QString sAuthenticationDefaultPassword;
    bool bAuthenticationAskUsername = false;
    bool bAuthenticationAskPassword = false;
    QString sAuthenticationAskUsernameQuestion;
    QString sAuthenticationAskPasswordQuestion;

    QList<clsHTTPParameter> cHTTPParameters; // in request order; empty when there are none

    QString sClickURL; // opened when an alert is clicked

    bool bMiscellaneousAlertTimeout = false; // alert when the site cannot be reached
    QString sMiscellaneousAlertTimeoutText;
    bool bMiscellaneousFinalUpdate = false; // the plugin expires
    qint64 lMiscellaneousFinalUpdate = 0;   // expiry, Unix time
    bool bMiscellaneousAskUserURL = false;
    QString sMiscellaneousAskUserURLQuestion;
};
