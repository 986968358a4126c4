#pragma once

// One word of a data item's contains rule, as the wizard defines it.

#include <QString>

struct clsWizardAlertContainsWord
{
    QString sWord; // empty when the word is asked of the user
    bool bAsk = false;
    QString sQuestion; // the question put to the user when bAsk is set
    QString sDisplay;  // text shown when the word is found
};
