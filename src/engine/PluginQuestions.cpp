/*
 * Builds, from a plugin's parsed document, the list of questions the user is asked before a run.
 * The order is fixed: the login questions, then each data item's asked contains and change rules,
 * then the asked request parameters. Every helper appends to the same list through add, which
 * hands back the stored question so the caller can set its extra fields. Each question also
 * records its position among all elements of its kind, not among the asked ones only.
 */
#include "PluginQuestions.h"

#include "PluginAttributes.h"
#include "PluginDocument.h"
#include "PluginValues.h"
#include "modXMLUtilities.h"

using namespace modXMLUtilities;
namespace Paths = PluginDocument;

namespace {

// Returns the list's own last element, not the local copy, so fields set through it land in the
// list; the reference holds only until the next append.
clsPluginQuestion& add(QList<clsPluginQuestion>& questions, qint16 iType, const QString& sQuestion,
                       const QString& sAnswer)
{
    clsPluginQuestion question;
    question.QuestionType = iType;
    question.Question = sQuestion;
    question.Answer = sAnswer;
    questions.append(question);
    return questions.last();
}

void addLoginQuestions(QList<clsPluginQuestion>& questions, const pugi::xml_document& document)
{
    const QString sAsk = QStringLiteral("ask");
    const QString sDescription = QStringLiteral("description");
    if (GetXMLBoolean(document, Paths::sUsernamePath, sAsk))
        add(questions, clsPluginQuestion::UserName, GetXMLValue(document, Paths::sUsernamePath, sDescription),
            GetXMLValue(document, Paths::sUsernamePath));
    // The reference from add is used at once to mark the password question before anything else is
    // appended.
    if (GetXMLBoolean(document, Paths::sPasswordPath, sAsk))
        add(questions, clsPluginQuestion::Password, GetXMLValue(document, Paths::sPasswordPath, sDescription),
            GetXMLValue(document, Paths::sPasswordPath))
            .IsPassword = true;
    // Unlike the user name and the password, the URL question proposes the address attribute
    // rather than the element's text.
    if (GetXMLBoolean(document, Paths::sURLPath, sAsk))
        add(questions, clsPluginQuestion::URL, GetXMLValue(document, Paths::sURLPath, sDescription),
            GetXMLValue(document, Paths::sURLPath, QStringLiteral("address")));
}

// The asked rules of one data item: its contains rules propose their word, its change rules their
// minimum.
void addRuleQuestions(QList<clsPluginQuestion>& questions, const pugi::xml_node& dataNode, int iData)
{
    // Counts every contains rule, asked or not: with three rules where only the third asks, its
    // question gets AlertItemSequence 2.
    int iRule = 0;
    for (const pugi::xml_node& rule : dataNode.children("alertContains")) {
        if (PluginAttributes::Flag(rule, "ask")) {
            clsPluginQuestion& question = add(questions, clsPluginQuestion::ContainsWord,
                                              PluginAttributes::Text(rule, "description"), NodeText(rule));
            question.DataItemSequence = iData;
            question.AlertItemSequence = iRule;
        }
        ++iRule;
    }
    // Change rules are numbered separately, again from 0.
    iRule = 0;
    for (const pugi::xml_node& rule : dataNode.children("alertChange")) {
        if (PluginAttributes::Flag(rule, "ask")) {
            // Min is read through LeadingNumber and written back through DecimalText, so a whole
            // minimum such as 5.0 is proposed as "5".
            const double dMin = LeadingNumber(PluginAttributes::Text(rule, "min"));
            clsPluginQuestion& question =
                add(questions, clsPluginQuestion::ChangeMinimum, PluginAttributes::Text(rule, "description"),
                    PluginValues::DecimalText(dMin));
            question.DataItemSequence = iData;
            question.AlertItemSequence = iRule;
        }
        ++iRule;
    }
}

void addParameterQuestions(QList<clsPluginQuestion>& questions, const pugi::xml_document& document)
{
    int iParameter = 0;
    for (const pugi::xml_node& parameter : SelectXMLNodes(document, Paths::sParameterPath)) {
        if (PluginAttributes::Flag(parameter, "ask")) {
            // The type is lowercased first, so "GET" and "Get" both give a GET question; any other
            // type, or none at all, gives POST.
            const bool bGet = PluginAttributes::Text(parameter, "type").toLower() == QLatin1StringView("get");
            clsPluginQuestion& question =
                add(questions, bGet ? clsPluginQuestion::GetParameter : clsPluginQuestion::PostParameter,
                    PluginAttributes::Text(parameter, "description"), NodeText(parameter));
            question.QuestionName = PluginAttributes::Text(parameter, "name");
            question.IsPassword = PluginAttributes::Flag(parameter, "password");
            question.URLParameterSequence = iParameter;
        }
        // Counted for every parameter, so URLParameterSequence is the position among all
        // parameters.
        ++iParameter;
    }
}

} // namespace

namespace PluginQuestions {

QList<clsPluginQuestion> FromDocument(const pugi::xml_document& document)
{
    QList<clsPluginQuestion> questions;
    addLoginQuestions(questions, document);
    // Every selected data item advances the count, even one that asks nothing, so DataItemSequence
    // stays its position in the document.
    int iData = 0;
    for (const pugi::xml_node& dataNode : SelectXMLNodes(document, Paths::sDataPath))
        addRuleQuestions(questions, dataNode, iData++);
    addParameterQuestions(questions, document);
    return questions;
}

} // namespace PluginQuestions
