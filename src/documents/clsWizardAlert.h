#pragma once

// One data item of a plugin and its alert rules, as the wizard defines it by example.

#include "clsWizardAlertContainsWord.h"

#include <QList>
#include <QString>

class clsWizardAlert
{
public:
    QString sDescription;  // row label of the item in alert popups
    bool bDisplay = false; // when an alert fires, show sDisplay instead of the value
    QString sDisplay;
    bool bStripHTML = false;
    bool bTrimWhitespace = false;
    bool bAlwaysItem = false; // shown whenever another item of the plugin alerts

    QString sDataStartHTML;       // start marker: the text just before the value
    int lDataStartOccurrence = 0; // which appearance of the start marker (1 = first)
    bool bDataStartIncluded = false;
    QString sDataEndHTML;       // end marker: the text just after the value
    int lDataEndOccurrence = 0; // which appearance of the end marker, counted from the value's start
    bool bDataEndIncluded = false;

    bool bAlert = false; // alert on every run
    bool bAlertChange = false;
    bool bAlertChangeMinimum = false;
    int lAlertChangeMinimum = 0;   // negative: alert on a fall of at least this much
    bool bAlertInterval = false;   // the value is the plugin's new interval in seconds
    bool bAlertNextUpdate = false; // the value is the Unix time of the next run
    bool bAlertContains = false;
    QList<clsWizardAlertContainsWord> cAlertContainsWords;

    // A copy with every member and the preview value. The words are held by value, so removing a
    // word from the copy leaves this record's list as it is.
    clsWizardAlert Clone() const { return *this; }

    // The text standing for the item in the wizard's list and previews: the first word's display
    // text for a contains rule (or the item's display text when that is empty), else the item's
    // display text when set, else the stored preview value. Never written to the plugin.
    QString CurrentValueForPreviewOnly() const;
    void SetCurrentValueForPreviewOnly(const QString& sValue);

    // Removes every CDATA opening and closing marker from both marker texts, so that they can
    // stand inside a CDATA section.
    void CleanMarkers();

    // The data section of this item in the plugin text: tab-indented lines, each ending in CR LF.
    // Cleans the markers first, so the record keeps the text that was written.
    QString CreateDataXML();

private:
    QString m_sPreviewValue;
};
