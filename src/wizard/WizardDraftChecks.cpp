/*
 * Answers, from a Draft alone and without widgets, whether closing the wizard would lose entered
 * work, and which of an alert and a URL a plugin lacks, phrased as one save-anyway question.
 */
#include "WizardDraftChecks.h"

namespace WizardDraftChecks {

namespace {

bool holdsText(const QString& sText)
{
    return !sText.trimmed().isEmpty();
}

} // namespace

bool HoldsWork(const Draft& draft)
{
    // A text of blanks only counts as empty. The interval is trimmed before it is compared, so "
    // 25 " still reads as the proposed interval.
    return holdsText(draft.sVendor) || holdsText(draft.sDescription) || holdsText(draft.sLogoURL) ||
           holdsText(draft.sURL) || draft.sInterval.trimmed() != sProposedInterval ||
           draft.iIntervalUnit != kProposedIntervalUnit || draft.iAlerts > 0 || draft.bURLOptions ||
           draft.bLogoOptions || draft.bLoaded;
}

bool LacksAlert(const Draft& draft)
{
    return draft.iAlerts == 0;
}

bool LacksURL(const Draft& draft)
{
    return !holdsText(draft.sURL) && !draft.bURLAsked;
}

QString NothingToShowQuestion(const Draft& draft)
{
    const bool bNoAlert = LacksAlert(draft);
    const bool bNoURL = LacksURL(draft);
    if (!bNoAlert && !bNoURL)
        return {};
    // Both lacking gives "This plugin has no alert and no URL, so it can never show anything. Save
    // it anyway?"
    const QString sLacks = bNoAlert && bNoURL ? QStringLiteral("no alert and no URL")
                           : bNoAlert         ? QStringLiteral("no alert")
                                              : QStringLiteral("no URL");
    return QStringLiteral("This plugin has ") + sLacks +
           QStringLiteral(", so it can never show anything. Save it anyway?");
}

} // namespace WizardDraftChecks
