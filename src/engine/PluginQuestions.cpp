#include "PluginQuestions.h"

#include "PluginDocument.h"
#include "PluginValues.h"
#include "modXMLUtilities.h"

using namespace modXMLUtilities;
namespace Paths = PluginDocument;

namespace {

// An attribute's value as GetXMLValue reads it: trimmed, empty when missing.
QString attributeText(const pugi::xml_node& element, const char* sName)
{
    return QString::fromUtf8(element.attribute(sName).value()).trimmed();
}

bool attributeFlag(const pugi::xml_node& element, const char* sName)
{
    return attributeText(element, sName).compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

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
    if (GetXMLBoolean(document, Paths::sPasswordPath, sAsk))
        add(questions, clsPluginQuestion::Password, GetXMLValue(document, Paths::sPasswordPath, sDescription),
            GetXMLValue(document, Paths::sPasswordPath))
            .IsPassword = true;
    if (GetXMLBoolean(document, Paths::sURLPath, sAsk))
        add(questions, clsPluginQuestion::URL, GetXMLValue(document, Paths::sURLPath, sDescription),
            GetXMLValue(document, Paths::sURLPath, QStringLiteral("address")));
}

// The asked rules of one data item: its contains rules propose their word, its change rules their
// minimum.
void addRuleQuestions(QList<clsPluginQuestion>& questions, const pugi::xml_node& dataNode, int iData)
{
    int iRule = 0;
    for (const pugi::xml_node& rule : dataNode.children("alertContains")) {
        if (attributeFlag(rule, "ask")) {
            clsPluginQuestion& question =
                add(questions, clsPluginQuestion::ContainsWord, attributeText(rule, "description"), NodeText(rule));
            question.DataItemSequence = iData;
            question.AlertItemSequence = iRule;
        }
        ++iRule;
    }
    iRule = 0;
    for (const pugi::xml_node& rule : dataNode.children("alertChange")) {
        if (attributeFlag(rule, "ask")) {
            const double dMin = LeadingNumber(attributeText(rule, "min"));
            clsPluginQuestion& question = add(questions, clsPluginQuestion::ChangeMinimum,
                                              attributeText(rule, "description"), PluginValues::DecimalText(dMin));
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
        if (attributeFlag(parameter, "ask")) {
            const bool bGet = attributeText(parameter, "type").toLower() == QLatin1StringView("get");
            clsPluginQuestion& question =
                add(questions, bGet ? clsPluginQuestion::GetParameter : clsPluginQuestion::PostParameter,
                    attributeText(parameter, "description"), NodeText(parameter));
            question.QuestionName = attributeText(parameter, "name");
            question.IsPassword = attributeFlag(parameter, "password");
            question.URLParameterSequence = iParameter;
        }
        ++iParameter;
    }
}

} // namespace

namespace PluginQuestions {

QList<clsPluginQuestion> FromDocument(const pugi::xml_document& document)
{
    QList<clsPluginQuestion> questions;
    addLoginQuestions(questions, document);
    int iData = 0;
    for (const pugi::xml_node& dataNode : SelectXMLNodes(document, Paths::sDataPath))
        addRuleQuestions(questions, dataNode, iData++);
    addParameterQuestions(questions, document);
    return questions;
}

} // namespace PluginQuestions
