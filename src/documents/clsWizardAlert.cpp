/*
 * Writes one wizard data item as the data section of the plugin text and answers the wizard's
 * preview text. CreateDataXML builds the opening data tag from the item's flags, then appends
 * child lines in a fixed order through TabLine, MarkerLines and ContainsWordLine, with PluginText
 * supplying attributes, booleans, escaping and CDATA. It first calls CleanMarkers, which rewrites
 * both marker fields in the record, so writing changes the record. The preview accessors serve
 * only the wizard and affect nothing written.
 */
#include "clsWizardAlert.h"

#include "PluginText.h"
#include "modXMLUtilities.h"

#include <utility>

using PluginText::Attribute;
using PluginText::Boolean;
using PluginText::Escaped;

namespace {

QString TabLine(int iTabs, const QString& sText)
{
    return PluginText::Line(QLatin1Char('\t'), iTabs, sText);
}

// Start tag, CDATA section with the marker and end tag of dataStart or dataEnd.
QString MarkerLines(QLatin1StringView sElement, int lOccurrence, bool bIncluded, const QString& sMarker)
{
    // occurrence and included go in the start tag; the marker text sits one tab deeper, in a CDATA
    // section.
    QString sText =
        TabLine(1, u'<' + sElement + Attribute(QLatin1StringView("occurrence"), QString::number(lOccurrence)) +
                       Attribute(QLatin1StringView("included"), Boolean(bIncluded)) + u'>');
    sText += TabLine(2, PluginText::CDATA(sMarker));
    sText += TabLine(1, QLatin1StringView("</") + sElement + u'>');
    return sText;
}

QString ContainsWordLine(const clsWizardAlertContainsWord& word)
{
    QString sAttributes;
    // The display text is trimmed before both the test and the write, so a display of blanks alone
    // drops the attribute. ask and description appear only for an asked word. The word itself is
    // escaped element text and may be empty.
    const QString sDisplay = word.sDisplay.trimmed();
    if (!sDisplay.isEmpty())
        sAttributes += Attribute(QLatin1StringView("display"), Escaped(sDisplay));
    if (word.bAsk) {
        sAttributes += Attribute(QLatin1StringView("ask"), QStringLiteral("true"));
        sAttributes += Attribute(QLatin1StringView("description"), Escaped(word.sQuestion));
    }
    return TabLine(1, QLatin1StringView("<alertContains") + sAttributes + u'>' + Escaped(word.sWord) +
                          QLatin1StringView("</alertContains>"));
}

} // namespace

QString clsWizardAlert::CurrentValueForPreviewOnly() const
{
    // With a contains rule, the item's own display serves only as a fallback for an empty
    // first-word display. An empty word list gives an empty string whatever else is set, and the
    // stored preview value is never consulted in this branch.
    if (bAlertContains) {
        if (cAlertContainsWords.isEmpty())
            return {};
        const QString& sWordDisplay = cAlertContainsWords.first().sDisplay;
        if (sWordDisplay.isEmpty() && bDisplay)
            return sDisplay;
        return sWordDisplay;
    }
    if (bDisplay && !sDisplay.isEmpty())
        return sDisplay;
    return m_sPreviewValue;
}

void clsWizardAlert::SetCurrentValueForPreviewOnly(const QString& sValue)
{
    m_sPreviewValue = sValue;
}

void clsWizardAlert::CleanMarkers()
{
    sDataStartHTML = modXMLUtilities::RemoveCDATAMarkers(sDataStartHTML);
    sDataEndHTML = modXMLUtilities::RemoveCDATAMarkers(sDataEndHTML);
}

QString clsWizardAlert::CreateDataXML()
{
    // This must come first, because both markers are written inside CDATA sections that a leftover
    // section marker would break.
    CleanMarkers();

    // The blanks around the equals sign of ignoreHTML belong to the format as plugins have it.
    QString sStartTag = QLatin1StringView("<data") + Attribute(QLatin1StringView("always"), Boolean(bAlwaysItem)) +
                        Attribute(QLatin1StringView("trimWhitespace"), Boolean(bTrimWhitespace)) +
                        QLatin1StringView(" ignoreHTML = \"") + Boolean(bStripHTML) + u'"';
    const QString sTrimmedDisplay = sDisplay.trimmed();
    if (bDisplay && !sTrimmedDisplay.isEmpty())
        sStartTag += Attribute(QLatin1StringView("display"), Escaped(sTrimmedDisplay));
    sStartTag += u'>';

    QString sText = TabLine(0, sStartTag);
    sText +=
        TabLine(1, QLatin1StringView("<description>") + Escaped(sDescription) + QLatin1StringView("</description>"));
    sText += MarkerLines(QLatin1StringView("dataStart"), lDataStartOccurrence, bDataStartIncluded, sDataStartHTML);
    sText += MarkerLines(QLatin1StringView("dataEnd"), lDataEndOccurrence, bDataEndIncluded, sDataEndHTML);
    if (bAlert)
        sText += TabLine(1, QStringLiteral("<alert/>"));
    // When both bAlertChangeMinimum and bAlertChange are set, two alertChange lines are written,
    // the one with min first.
    if (bAlertChangeMinimum)
        sText += TabLine(1, QLatin1StringView("<alertChange") +
                                Attribute(QLatin1StringView("min"), QString::number(lAlertChangeMinimum)) +
                                QLatin1StringView("/>"));
    if (bAlertChange)
        sText += TabLine(1, QStringLiteral("<alertChange/>"));
    if (bAlertInterval)
        sText += TabLine(1, QStringLiteral("<alertInterval/>"));
    if (bAlertNextUpdate)
        sText += TabLine(1, QStringLiteral("<alertNextUpdate/>"));
    // Words are written only while the contains rule is on; a list kept with the rule off stays
    // out of the plugin.
    if (bAlertContains) {
        for (const clsWizardAlertContainsWord& word : std::as_const(cAlertContainsWords))
            sText += ContainsWordLine(word);
    }
    sText += TabLine(0, QStringLiteral("</data>"));
    return sText;
}
