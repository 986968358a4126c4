/*
 * Reads a plugin's XML into the wizard's PluginDefinition, and finds what saving that definition
 * from the wizard would lose. LoadPluginForWizard checks the document first. It then reads the
 * vendor, description, URL options, logo and interval, and reads each data item as an alert from
 * its own loaded document. FindWizardDrops writes the definition out through WritePluginText, with
 * the interval rounded as the wizard's unit boxes show it, and parses that text again. DropFinder
 * then walks the original document and pairs each element with the written one under the same Keys
 * key. It compares texts and attributes as the program reads them (Form and reading), so spelling
 * alone never counts as a loss. Each drop carries a sentence for the author, and
 * WhatTheWizardDrops returns only those sentences.
 */
#include "WizardPluginLoader.h"

#include "PluginDocument.h"
#include "PluginHost.h"
#include "PluginValues.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

using modXMLUtilities::CountXMLNodes;
using modXMLUtilities::GetXMLBoolean;
using modXMLUtilities::GetXMLNumber;
using modXMLUtilities::GetXMLValue;
namespace Paths = PluginDocument;

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// Indexed by IntervalDisplay::iUnit: row 0 is minutes, 1 hours, 2 days, the same order as the
// wizard's unit list.
constexpr qint64 kUnitSeconds[] = {kMinute, kHour, kDay};

QString attributeName(const char* pName)
{
    return QString::fromLatin1(pName);
}

// Paths are relative to the one data item passed in. bDisplay follows from a non-empty display
// text, and the current value is a fixed placeholder used only for the preview.
clsWizardAlert readAlert(const pugi::xml_node& item)
{
    clsWizardAlert alert;
    alert.bAlwaysItem = GetXMLBoolean(item, Paths::sItemPath, attributeName("always"));
    alert.bTrimWhitespace = GetXMLBoolean(item, Paths::sItemPath, attributeName("trimWhitespace"));
    alert.bStripHTML = GetXMLBoolean(item, Paths::sItemPath, attributeName("ignoreHTML"));
    alert.sDisplay = GetXMLValue(item, Paths::sItemPath, attributeName("display"));
    alert.bDisplay = !alert.sDisplay.isEmpty();
    alert.SetCurrentValueForPreviewOnly(QStringLiteral("(value)"));
    alert.sDescription = GetXMLValue(item, Paths::sItemDescriptionPath);

    // Occurrences are read as numbers and rounded to whole ones by RoundToInt.
    alert.lDataStartOccurrence =
        PluginValues::RoundToInt(GetXMLNumber(item, Paths::sItemDataStartPath, attributeName("occurrence")));
    alert.bDataStartIncluded = GetXMLBoolean(item, Paths::sItemDataStartPath, attributeName("included"));
    alert.sDataStartHTML = GetXMLValue(item, Paths::sItemDataStartPath);
    alert.lDataEndOccurrence =
        PluginValues::RoundToInt(GetXMLNumber(item, Paths::sItemDataEndPath, attributeName("occurrence")));
    alert.bDataEndIncluded = GetXMLBoolean(item, Paths::sItemDataEndPath, attributeName("included"));
    alert.sDataEndHTML = GetXMLValue(item, Paths::sItemDataEndPath);

    alert.bAlert = CountXMLNodes(item, Paths::sItemAlertPath) > 0;
    // Only the first change rule is looked at: with a minimum it is the minimum rule, else a plain
    // change rule.
    const double dMinimum = GetXMLNumber(item, Paths::sItemAlertChangePath, attributeName("min"));
    // A minimum of 0, NaN or infinity counts as no minimum. In that case, just having an
    // alertChange element makes it a plain change rule, so min="0" and no min load alike.
    if (dMinimum != 0 && std::isfinite(dMinimum)) {
        alert.bAlertChangeMinimum = true;
        alert.lAlertChangeMinimum = PluginValues::RoundToInt(dMinimum);
    } else {
        alert.bAlertChange = CountXMLNodes(item, Paths::sItemAlertChangePath) > 0;
    }
    alert.bAlertInterval = CountXMLNodes(item, Paths::sItemAlertIntervalPath) > 0;
    alert.bAlertNextUpdate = CountXMLNodes(item, Paths::sItemAlertNextUpdatePath) > 0;

    // The index i picks the i-th alertContains element for every field read in the loop.
    // bAlertContains is set only when at least one word was read.
    const int iWords = CountXMLNodes(item, Paths::sItemAlertContainsPath);
    for (int i = 0; i < iWords; ++i) {
        clsWizardAlertContainsWord word;
        word.sDisplay = GetXMLValue(item, Paths::sItemAlertContainsPath, attributeName("display"), i);
        word.bAsk = GetXMLBoolean(item, Paths::sItemAlertContainsPath, attributeName("ask"), i);
        word.sQuestion = GetXMLValue(item, Paths::sItemAlertContainsPath, attributeName("description"), i);
        word.sWord = GetXMLValue(item, Paths::sItemAlertContainsPath, {}, i);
        alert.cAlertContainsWords.append(word);
    }
    alert.bAlertContains = !alert.cAlertContainsWords.isEmpty();
    return alert;
}

// Reads the request options from the whole plugin document: asked URL, authentication, HTTP
// parameters, click URL, alert timeout and expiry.
clsWizardURLOptions readURLOptions(const pugi::xml_node& document)
{
    clsWizardURLOptions options;
    options.bMiscellaneousAskUserURL = GetXMLBoolean(document, Paths::sURLPath, attributeName("ask"));
    options.sMiscellaneousAskUserURLQuestion = GetXMLValue(document, Paths::sURLPath, attributeName("description"));

    options.bAuthenticationAskUsername = GetXMLBoolean(document, Paths::sUsernamePath, attributeName("ask"));
    options.sAuthenticationAskUsernameQuestion =
        GetXMLValue(document, Paths::sUsernamePath, attributeName("description"));
    options.sAuthenticationDefaultUsername = GetXMLValue(document, Paths::sUsernamePath);
    options.bAuthenticationAskPassword = GetXMLBoolean(document, Paths::sPasswordPath, attributeName("ask"));
    options.sAuthenticationAskPasswordQuestion =
        GetXMLValue(document, Paths::sPasswordPath, attributeName("description"));
    options.sAuthenticationDefaultPassword = GetXMLValue(document, Paths::sPasswordPath);
    // Authentication counts as on when either default is non-empty or either value is asked of the
    // user.
    options.bAuthenticationEnabled = !options.sAuthenticationDefaultUsername.isEmpty() ||
                                     !options.sAuthenticationDefaultPassword.isEmpty() ||
                                     options.bAuthenticationAskUsername || options.bAuthenticationAskPassword;

    const int iParameters = CountXMLNodes(document, Paths::sParameterPath);
    for (int i = 0; i < iParameters; ++i) {
        clsHTTPParameter parameter;
        const QString sType = GetXMLValue(document, Paths::sParameterPath, attributeName("type"), i);
        // Type 0 only for "get" in any case with blanks around it. Anything else, including a
        // missing type, gives 1. This matches reading's ParameterType form, which turns every
        // non-get type into "post".
        parameter.iType = sType.trimmed().toLower() == QLatin1StringView("get") ? 0 : 1;
        parameter.sName = GetXMLValue(document, Paths::sParameterPath, attributeName("name"), i);
        parameter.bAsk = GetXMLBoolean(document, Paths::sParameterPath, attributeName("ask"), i);
        parameter.sDescription = GetXMLValue(document, Paths::sParameterPath, attributeName("description"), i);
        parameter.sValue = GetXMLValue(document, Paths::sParameterPath, {}, i);
        // The preview value starts as the saved value; the preview driver writes its own values
        // here later.
        parameter.sPreviewValue = parameter.sValue;
        options.cHTTPParameters.append(parameter);
    }

    options.sClickURL = GetXMLValue(document, Paths::sClickURLPath, attributeName("address"));
    options.bMiscellaneousAlertTimeout = CountXMLNodes(document, Paths::sAlertTimeoutPath) > 0;
    options.sMiscellaneousAlertTimeoutText = GetXMLValue(document, Paths::sAlertTimeoutPath, attributeName("display"));

    // Any finalUpdate text turns the expiry on with its Unix time. Otherwise the expiry stays off.
    if (!GetXMLValue(document, Paths::sFinalUpdatePath).isEmpty()) {
        options.bMiscellaneousFinalUpdate = true;
        options.lMiscellaneousFinalUpdate =
            PluginValues::UnixTimeSeconds(GetXMLNumber(document, Paths::sFinalUpdatePath));
    } else {
        // A proposal for when the author ticks the expiry: a week from now.
        options.bMiscellaneousFinalUpdate = false;
        options.lMiscellaneousFinalUpdate = modUtilities::DateToUnixTime(PluginHost::Now().addDays(7));
    }
    return options;
}

// ---- What a save from the wizard keeps ----

// How the program reads a value: the form decides when two texts say the same.
enum class Form { Text, Flag, Whole, Number, Minimum, ParameterType, Interval, UnixTime };

// Picks the form by attribute name alone, whatever the element. So every "occurrence" is compared
// as a whole number, and every "password" as a flag.
Form attributeForm(const QString& sName)
{
    static const QSet<QString> flags{QStringLiteral("ask"),        QStringLiteral("always"),
                                     QStringLiteral("ignoreHTML"), QStringLiteral("trimWhitespace"),
                                     QStringLiteral("included"),   QStringLiteral("password")};
    if (flags.contains(sName))
        return Form::Flag;
    if (sName == QLatin1StringView("occurrence"))
        return Form::Whole;
    if (sName == QLatin1StringView("min"))
        return Form::Minimum;
    if (sName == QLatin1StringView("type"))
        return Form::ParameterType;
    return Form::Text;
}

// The form of an element's own text, chosen by the element's name. Names not listed compare as
// trimmed text.
Form textForm(const QString& sElement)
{
    if (sElement == QLatin1StringView("interval"))
        return Form::Interval;
    if (sElement == QLatin1StringView("finalUpdate"))
        return Form::UnixTime;
    if (sElement == QLatin1StringView("sticky") || sElement == QLatin1StringView("doNotAskAgain"))
        return Form::Flag;
    if (sElement == QLatin1StringView("version"))
        return Form::Number;
    return Form::Text;
}

// The value as the program reads it, in a form that compares; a missing value reads as the default.
QString reading(Form form, const std::optional<QString>& raw)
{
    // Both sides of every comparison pass through this same mapping, and a missing value goes
    // through it as an empty text. Example for ParameterType: " GET " trims and lowercases to
    // "get", while "Post", "put" and a missing type all read as "post". For Minimum, an empty text
    // stays empty, but "0" becomes decimal text, so min="0" differs from no min.
    const QString sText = raw ? raw->trimmed() : QString();
    const double dNumber = modXMLUtilities::LeadingNumber(sText);
    switch (form) {
    case Form::Text:
        return sText;
    case Form::Flag:
        return modXMLUtilities::IsTrue(sText) ? QStringLiteral("true") : QStringLiteral("false");
    case Form::Whole:
        return QString::number(PluginValues::RoundToInt(dNumber));
    case Form::Number:
        return PluginValues::DecimalText(dNumber);
    case Form::Minimum: // an empty minimum is a plain change rule, any other text a numeric one
        return sText.isEmpty() ? QString() : PluginValues::DecimalText(dNumber);
    case Form::ParameterType:
        return sText.toLower() == QLatin1StringView("get") ? QStringLiteral("get") : QStringLiteral("post");
    case Form::Interval:
        return QString::number(PluginValues::IntervalSeconds(dNumber));
    case Form::UnixTime:
        return QString::number(PluginValues::UnixTimeSeconds(dNumber));
    }
    // Reached only for a value outside the enumerators.
    return sText;
}

QString fromUtf8(const char* pText)
{
    return QString::fromUtf8(pText);
}

// The element's own text (its text and CDATA children), or nothing when it holds none.
std::optional<QString> ownText(const pugi::xml_node& element)
{
    // Joins the direct text and CDATA children in order and skips child elements, so <a>x<b/>y</a>
    // gives "xy". Returns nullopt rather than an empty string when there is no text child at all.
    std::optional<QString> text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text = text.value_or(QString()) + fromUtf8(child.value());
    }
    return text;
}

// Returns nullopt when the attribute is absent, so an absent attribute reads as the default while
// a present but empty one reads as its text.
std::optional<QString> attributeValue(const pugi::xml_node& element, const QString& sName)
{
    const pugi::xml_attribute attribute = element.attribute(sName.toUtf8().constData());
    if (!attribute)
        return std::nullopt;
    return fromUtf8(attribute.value());
}

// Where each element stands, as the readers find it: the element names from the plugin's root down,
// numbered among the elements of the same path in document order. Inside a data item the numbering
// starts again, since every data item is read on its own.
struct Keys
{
    // Maps each element to a key such as "kestro/plugin/url/parameter[1]". Both documents get keys
    // built the same way, so equal keys pair the elements the readers would read as the same.
    std::map<pugi::xml_node, QString> keyOf;
    // The inverse of keyOf. value() gives a null node for an unknown key, which is how an element
    // without a counterpart is found.
    QHash<QString, pugi::xml_node> nodeOf;
    std::map<pugi::xml_node, pugi::xml_node> dataItemOf; // the data item an element stands in
    std::map<pugi::xml_node, QString> pathOf;            // the path without numbers, from kestro

    // One counts table serves the whole walk, so the elements sharing a path are numbered in
    // document order across the whole document.
    explicit Keys(const pugi::xml_node& document)
    {
        QHash<QString, int> counts;
        walk(document, QStringList(), {}, QString(), counts);
    }

private:
    void walk(const pugi::xml_node& parent, const QStringList& names, const pugi::xml_node& dataItem,
              const QString& sDataKey, QHash<QString, int>& counts)
    {
        for (const pugi::xml_node& child : parent.children()) {
            if (child.type() != pugi::node_element)
                continue;
            QStringList childNames = names;
            childNames.append(fromUtf8(child.name()));
            // The readers' paths start at a kestro element wherever it stands.
            const qsizetype iKestro = childNames.indexOf(QLatin1StringView("kestro"));
            const QStringList path = iKestro >= 0 ? childNames.mid(iKestro) : childNames;
            const QString sPath = path.join(u'/');

            QString sBase = sPath;
            // Inside a data item, the base is the item's own key plus the names below the item,
            // e.g. "kestro/plugin/data[1]/dataStart". Its count therefore starts at [0] again in
            // each item.
            if (dataItem)
                sBase = sDataKey + u'/' + childNames.mid(dataItemDepth).join(u'/');
            const QString sKey = sBase + u'[' + QString::number(counts[sBase]++) + u']';
            keyOf[child] = sKey;
            nodeOf.insert(sKey, child);
            pathOf[child] = sPath;
            if (dataItem)
                dataItemOf[child] = dataItem;

            // Only a data element that is not already inside a data item opens one. The depth is
            // restored afterwards, so later siblings are keyed as outside any item again.
            if (!dataItem && sPath == QLatin1StringView("kestro/plugin/data")) {
                const qsizetype iSaved = dataItemDepth;
                dataItemDepth = childNames.size();
                walk(child, childNames, child, sKey, counts);
                dataItemDepth = iSaved;
            } else {
                walk(child, childNames, dataItem, sDataKey, counts);
            }
        }
    }

    qsizetype dataItemDepth = 0; // names up to and including the data item, while inside one
};

// Elements whose absence reads like their being there with default values only.
bool absenceReadsAlike(const QString& sName, const QString& sKey)
{
    // A listed element that has no written counterpart is no loss when its text and all its
    // attributes read as their defaults.
    static const QSet<QString> names{
        QStringLiteral("kestro"),   QStringLiteral("plugin"),        QStringLiteral("url"),
        QStringLiteral("username"), QStringLiteral("password"),      QStringLiteral("clickurl"),
        QStringLiteral("logo"),     QStringLiteral("description"),   QStringLiteral("sticky"),
        QStringLiteral("copyName"), QStringLiteral("doNotAskAgain"), QStringLiteral("version")};
    if (names.contains(sName))
        return true;
    // Only the first of these rules counts; a second one adds nothing.
    static const QSet<QString> firstCounts{QStringLiteral("alert"), QStringLiteral("alertInterval"),
                                           QStringLiteral("alertNextUpdate")};
    // alert, alertInterval and alertNextUpdate are read only by their presence. So
    // "data[0]/alert[1]" qualifies here, while "data[0]/alert[0]" does not.
    return firstCounts.contains(sName) && !sKey.endsWith(QLatin1StringView("[0]"));
}

// Compares each element of the original document, in document order with parents before children,
// against its counterpart in the written one. The constructor does all the work, and the result is
// left in drops.
class DropFinder
{
public:
    DropFinder(const pugi::xml_node& document, const pugi::xml_node& written, qint64 lSavedInterval)
        : m_keys(document), m_written(written), m_lSavedInterval(lSavedInterval)
    {
        walk(document);
    }

    QList<WizardDrop> drops;

private:
    void walk(const pugi::xml_node& parent)
    {
        for (const pugi::xml_node& element : parent.children()) {
            if (element.type() != pugi::node_element)
                continue;
            compare(element);
            walk(element);
        }
    }

    // Looks for a reported-missing ancestor by node hash, so only the topmost missing element is
    // reported and its descendants are not.
    bool insideDropped(pugi::xml_node element) const
    {
        for (element = element.parent(); element; element = element.parent()) {
            if (m_dropped.contains(element.hash_value()))
                return true;
        }
        return false;
    }

    void compare(const pugi::xml_node& element)
    {
        const QString sName = fromUtf8(element.name());
        const QString sKey = m_keys.keyOf.at(element);
        const pugi::xml_node counterpart = m_written.nodeOf.value(sKey);
        const Form form = textForm(sName);

        if (!counterpart) {
            if (insideDropped(element))
                return;
            // Any attribute that reads other than its default makes the element a loss, even when
            // its name is one whose absence reads alike.
            bool bDefault =
                absenceReadsAlike(sName, sKey) && reading(form, ownText(element)) == reading(form, std::nullopt);
            for (const pugi::xml_attribute& attribute : element.attributes()) {
                const QString sAttribute = fromUtf8(attribute.name());
                const Form attributeReading = attributeForm(sAttribute);
                if (reading(attributeReading, fromUtf8(attribute.value())) != reading(attributeReading, std::nullopt))
                    bDefault = false;
            }
            if (!bDefault) {
                m_dropped.insert(element.hash_value());
                add(WizardDrop::Kind::Element, element, {}, sKey, elementWords(element));
            }
            return;
        }

        // The text is compared in the form given by the element's name; each attribute is compared
        // in the form given by its own name.
        if (reading(form, ownText(element)) != reading(form, ownText(counterpart)))
            add(WizardDrop::Kind::Value, element, {}, sKey, valueWords(element, {}));
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            const QString sAttribute = fromUtf8(attribute.name());
            const Form attributeReading = attributeForm(sAttribute);
            const QString sOriginal = reading(attributeReading, fromUtf8(attribute.value()));
            const std::optional<QString> written = attributeValue(counterpart, sAttribute);
            if (sOriginal == reading(attributeReading, written))
                continue;
            // An attribute missing from the written element is an Attribute drop; one written with
            // a different reading is a Value drop. The key gets "@name" appended so each attribute
            // has its own key.
            const auto kind = written ? WizardDrop::Kind::Value : WizardDrop::Kind::Attribute;
            add(kind, element, sAttribute, sKey + u'@' + sAttribute,
                kind == WizardDrop::Kind::Value ? valueWords(element, sAttribute)
                                                : attributeWords(element, sAttribute));
        }
    }

    void add(WizardDrop::Kind kind, const pugi::xml_node& element, const QString& sAttribute, const QString& sKey,
             const QString& sWords)
    {
        WizardDrop drop;
        drop.kind = kind;
        drop.node = element;
        drop.sAttribute = sAttribute;
        drop.sKey = sKey;
        drop.sWords = sWords;
        drops.append(drop);
    }

    // "of alert 2 ("Price")", "of parameter 1 ("q")", or empty for the plugin itself.
    QString where(const pugi::xml_node& element) const
    {
        // The data item is the one the element stands in, or the element itself when it is a data
        // element. Its number is the key's last index plus one, so "kestro/plugin/data[1]" gives "
        // of alert 2".
        const auto item = m_keys.dataItemOf.find(element);
        const pugi::xml_node dataItem = item != m_keys.dataItemOf.end() ? item->second
                                        : m_keys.pathOf.at(element) == QLatin1StringView("kestro/plugin/data")
                                            ? element
                                            : pugi::xml_node();
        if (dataItem) {
            const QString sKey = m_keys.keyOf.at(dataItem);
            const int iNumber = sKey.section(u'[', -1).chopped(1).toInt() + 1;
            QString sWhere = QStringLiteral(" of alert ") + QString::number(iNumber);
            const QString sDescription = modXMLUtilities::NodeText(dataItem.child("description"));
            if (!sDescription.isEmpty())
                sWhere += QStringLiteral(" (\"") + sDescription + QStringLiteral("\")");
            return sWhere;
        }
        // Outside any data item, climbs from the element to the nearest parameter element and
        // numbers it the same way: "parameter[0]" gives " of parameter 1", followed by its name in
        // quotes when it has one.
        for (pugi::xml_node node = element; node; node = node.parent()) {
            if (node.type() == pugi::node_element && m_keys.pathOf.count(node) &&
                m_keys.pathOf.at(node) == QLatin1StringView("kestro/plugin/url/parameter")) {
                const QString sKey = m_keys.keyOf.at(node);
                const int iNumber = sKey.section(u'[', -1).chopped(1).toInt() + 1;
                QString sWhere = QStringLiteral(" of parameter ") + QString::number(iNumber);
                const QString sParameterName = fromUtf8(node.attribute("name").value()).trimmed();
                if (!sParameterName.isEmpty())
                    sWhere += QStringLiteral(" (\"") + sParameterName + QStringLiteral("\")");
                return sWhere;
            }
        }
        return {};
    }

    // Describes an element that has no counterpart. Known paths get their own sentences, any other
    // alert element inside a data item is called a second rule, and everything else falls back to
    // its tag and place.
    QString elementWords(const pugi::xml_node& element) const
    {
        const QString sPath = m_keys.pathOf.at(element);
        const QString sName = fromUtf8(element.name());
        if (sPath == QLatin1StringView("kestro/plugin/version"))
            return QStringLiteral("The lowest Kestro version the plugin needs");
        if (sPath == QLatin1StringView("kestro/plugin/copyName"))
            return QStringLiteral("The name of this copy of the plugin");
        if (sPath == QLatin1StringView("kestro/plugin/doNotAskAgain"))
            return QStringLiteral("The choice not to be asked the plugin's questions again");
        if (sPath == QLatin1StringView("kestro/plugin/logo/previousValue"))
            return QStringLiteral("The remembered checksum of the logo picture");
        if (sPath == QLatin1StringView("kestro/plugin/finalUpdate"))
            return QStringLiteral("The empty expiry date, which makes the plugin count as expired");
        if (sPath == QLatin1StringView("kestro/plugin/data/previousValue"))
            return QStringLiteral("The remembered value") + where(element);
        if (sPath == QLatin1StringView("kestro/plugin/data/alertChange")) {
            const QString sMinimum = fromUtf8(element.attribute("min").value()).trimmed();
            if (!sMinimum.isEmpty())
                return QStringLiteral("The rule \"alert when the number changes by ") + sMinimum + u'"' +
                       where(element);
            return QStringLiteral("The rule \"alert when the value changes\"") + where(element);
        }
        // Any other element named alert… inside a data item is called a second rule.
        if (sPath.startsWith(QLatin1StringView("kestro/plugin/data/")) && sName.startsWith(QLatin1StringView("alert")))
            return QStringLiteral("A second rule <") + sName + u'>' + where(element);
        const QString sOf = where(element);
        return QStringLiteral("The element <") + sName + u'>' +
               (sOf.isEmpty() ? QStringLiteral(" of the plugin") : sOf);
    }

    // The element in words: "the change rule of alert 2 ("Price")", "parameter 1 ("q")", "<x>".
    QString part(const pugi::xml_node& element) const
    {
        const QString sPath = m_keys.pathOf.at(element);
        const QString sName = fromUtf8(element.name());
        // For a data item or parameter, the place text itself is the name. mid(4) drops " of ", so
        // " of alert 2" becomes "alert 2".
        if (sPath == QLatin1StringView("kestro/plugin/data") ||
            sPath == QLatin1StringView("kestro/plugin/url/parameter"))
            return where(element).mid(4); // without " of "
        static const QHash<QString, QString> words{
            {QStringLiteral("kestro/plugin/data/alert"), QStringLiteral("the rule \"alert every time\"")},
            {QStringLiteral("kestro/plugin/data/alertChange"), QStringLiteral("the change rule")},
            {QStringLiteral("kestro/plugin/data/alertContains"), QStringLiteral("the word rule")},
            {QStringLiteral("kestro/plugin/data/dataStart"), QStringLiteral("the start marker")},
            {QStringLiteral("kestro/plugin/data/dataEnd"), QStringLiteral("the end marker")},
            {QStringLiteral("kestro/plugin/url"), QStringLiteral("the page address")},
            {QStringLiteral("kestro/plugin/url/username"), QStringLiteral("the user name")},
            {QStringLiteral("kestro/plugin/url/password"), QStringLiteral("the password")},
            {QStringLiteral("kestro/plugin/logo"), QStringLiteral("the logo")},
        };
        // Paths not listed fall back to "<name>" followed by the element's place.
        return words.value(sPath, u'<' + sName + u'>') + where(element);
    }

    // Describes an attribute the written element lacks. Specific paths and attribute names get
    // their own sentences before the generic one.
    QString attributeWords(const pugi::xml_node& element, const QString& sAttribute) const
    {
        const QString sPath = m_keys.pathOf.at(element);
        if (sPath == QLatin1StringView("kestro/plugin/url/parameter") && sAttribute == QLatin1StringView("password"))
            return QStringLiteral("The masked answer of ") + part(element);
        if (sPath == QLatin1StringView("kestro/plugin/logo") && sAttribute == QLatin1StringView("filename"))
            return QStringLiteral("The local file name of the logo picture (the picture is watched for changes "
                                  "instead)");
        if (sPath == QLatin1StringView("kestro/plugin/data/alertChange") && sAttribute == QLatin1StringView("min"))
            return QStringLiteral("The minimum \"") + fromUtf8(element.attribute("min").value()).trimmed() +
                   QStringLiteral("\" of ") + part(element) + QStringLiteral(", which is saved as a plain change rule");
        if (sPath.startsWith(QLatin1StringView("kestro/plugin/data/alert")) &&
            sAttribute == QLatin1StringView("display"))
            return QStringLiteral("The text shown by ") + part(element);
        if (sAttribute == QLatin1StringView("description") || sAttribute == QLatin1StringView("ask"))
            return QStringLiteral("The question of ") + part(element);
        return QStringLiteral("The attribute \"") + sAttribute + QStringLiteral("\" of ") + part(element);
    }

    QString valueWords(const pugi::xml_node& element, const QString& sAttribute) const
    {
        // For the interval, names the original seconds and what the rounded interval shows. A
        // saved 5400 gives IntervalForDisplay {90, 0}, so the text ends "saved as 90 minutes".
        if (sAttribute.isEmpty() && m_keys.pathOf.at(element) == QLatin1StringView("kestro/plugin/interval")) {
            const IntervalDisplay shown = IntervalForDisplay(m_lSavedInterval);
            static const char* const units[] = {"minute", "hour", "day"};
            const QString sUnit =
                QString::fromLatin1(units[shown.iUnit]) + (shown.lNumber == 1 ? QString() : QStringLiteral("s"));
            return QStringLiteral("The checking interval of ") + ownText(element).value_or(QString()).trimmed() +
                   QStringLiteral(" seconds, which is saved as ") + QString::number(shown.lNumber) + u' ' + sUnit;
        }
        const QString sWhat = sAttribute.isEmpty()
                                  ? QStringLiteral("The text of ")
                                  : QString(QStringLiteral("The attribute \"") + sAttribute + QStringLiteral("\" of "));
        return sWhat + part(element) + QStringLiteral(", which is saved with another meaning");
    }

    // Keys of the original document.
    Keys m_keys;
    // Keys of the document parsed back from the written text, where counterparts are looked up by
    // key.
    Keys m_written;
    qint64 m_lSavedInterval = 0;
    // Hashes of the elements reported as missing, read by insideDropped.
    QSet<size_t> m_dropped;
};

} // namespace

// Picks the largest unit that divides the seconds exactly, after capping them at
// kMaxIntervalSeconds. Less than a minute, including 0 and negatives, shows as 1 minute. Examples:
// 86400 gives {1, 2}, 7200 gives {2, 1}, and 90 gives {1, 0}, because the remainder below a minute
// is dropped.
IntervalDisplay IntervalForDisplay(qint64 lSeconds)
{
    if (lSeconds < kMinute)
        return {1, 0};
    lSeconds = std::min(lSeconds, PluginValues::kMaxIntervalSeconds);
    if (lSeconds % kDay == 0)
        return {lSeconds / kDay, 2};
    if (lSeconds % kHour == 0)
        return {lSeconds / kHour, 1};
    return {lSeconds / kMinute, 0};
}

// Clamps the unit to 0..2 and raises the number to at least 1, so {2, 1} gives 7200 and {0, 0}
// gives 60.
qint64 IntervalSecondsShown(const IntervalDisplay& interval)
{
    const int iUnit = std::clamp(interval.iUnit, 0, 2);
    return std::max<qint64>(1, interval.lNumber) * kUnitSeconds[iUnit];
}

std::optional<LoadedPlugin> LoadPluginForWizard(const QString& sPath)
{
    // Only read: neither a plain file nor anything else is rewritten by opening it in the wizard.
    pugi::xml_document document;
    // An unreadable file gives nullopt, the same as a document that is not a plugin.
    if (!modXMLUtilities::ReadXMLFromFile(document, sPath))
        return std::nullopt;
    return LoadPluginForWizard(document);
}

std::optional<LoadedPlugin> LoadPluginForWizard(const pugi::xml_node& document)
{
    // Returns nothing for a document that is not a valid plugin.
    if (!PluginDocument::IsValidPlugin(document))
        return std::nullopt;

    LoadedPlugin loaded;
    PluginDefinition& definition = loaded.definition;
    definition.sVendor = GetXMLValue(document, Paths::sVendorPath);
    definition.sDescription = GetXMLValue(document, Paths::sDescriptionPath);
    definition.sURL = GetXMLValue(document, Paths::sURLPath, attributeName("address"));
    definition.URLOptions = readURLOptions(document);

    definition.sLogoURL = GetXMLValue(document, Paths::sLogoPath, attributeName("src"));
    clsWizardLogoOptions logo;
    logo.sLogoSaveFilename = GetXMLValue(document, Paths::sLogoPath, attributeName("filename"));
    // Option 1 when the logo has a change rule. Otherwise option 2 when a save file name is given,
    // and otherwise the default is left.
    if (CountXMLNodes(document, Paths::sLogoAlertChangePath) > 0)
        logo.iLogoAdvancedOption = 1;
    else if (!logo.sLogoSaveFilename.isEmpty())
        logo.iLogoAdvancedOption = 2;
    definition.LogoOptions = logo;

    // Truncated and then clamped to 0..kMaxIntervalSeconds. For example, 1500.9 becomes 1500,
    // which shows as {25, 0}, 25 minutes.
    const double dInterval = std::trunc(GetXMLNumber(document, Paths::sIntervalPath));
    definition.lIntervalSeconds = PluginValues::ClampToInteger(dInterval, 0, PluginValues::kMaxIntervalSeconds);
    loaded.interval = IntervalForDisplay(definition.lIntervalSeconds);

    const int iItems = CountXMLNodes(document, Paths::sDataPath);
    for (int i = 0; i < iItems; ++i) {
        // Each data item is loaded into its own document, so readAlert's paths and indexes count
        // only within that item.
        const std::unique_ptr<pugi::xml_document> item =
            modXMLUtilities::LoadXMLFromNode(document, Paths::sDataPath, i);
        definition.Alerts.append(readAlert(*item));
    }
    definition.bSticky = GetXMLBoolean(document, Paths::sStickyPath);
    return loaded;
}

QList<WizardDrop> FindWizardDrops(const pugi::xml_node& document, const PluginDefinition& definition)
{
    PluginDefinition saved = definition;
    // The interval is replaced with what the unit boxes can hold, since that is what Finish saves.
    // For example, 5430 seconds shows as {90, 0}, so 5400 is written.
    saved.lIntervalSeconds = IntervalSecondsShown(IntervalForDisplay(definition.lIntervalSeconds));
    pugi::xml_document written;
    // If the written text does not parse, the result is an empty list: no losses are reported.
    if (!modXMLUtilities::LoadXMLText(written, WritePluginText(saved)))
        return {};
    return DropFinder(document, written, saved.lIntervalSeconds).drops;
}

QStringList WhatTheWizardDrops(const pugi::xml_node& document, const PluginDefinition& definition)
{
    QStringList words;
    for (const WizardDrop& drop : FindWizardDrops(document, definition))
        words.append(drop.sWords);
    return words;
}

QString NotAPluginMessage(const QString& sPath)
{
    // Names only the file, not its folder, and breaks the sentence with "\r\n".
    return QStringLiteral("The file '") + modUtilities::SplitPath(sPath).sName + QStringLiteral("' does not\r\n") +
           QStringLiteral("appear to be a Kestro plugin");
}

QString LoadedPluginCaption(const QString& sPath)
{
    QString sName = modUtilities::SplitPath(sPath).sName;
    // Doubling "&" makes the caption show it as written; LabelText and a label's mnemonic marking
    // both read "&&" as one "&".
    sName.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("Loaded plugin: '") + sName + u'\'';
}
