#pragma once

// The tag and line rules that the text of a new plugin is built with: the plugin writer and each
// alert's data section (clsWizardAlert::CreateDataXML) write their lines through them.

#include <QChar>
#include <QLatin1StringView>
#include <QString>

namespace PluginText {

inline constexpr QLatin1StringView sLineEnd{"\r\n"};

// "True" or "False".
QString Boolean(bool bFlag);
// A value escaped for element text or an attribute: the four entities, and every character the
// plugin file cannot carry as it is as a character reference (see XMLWriter). The result is all
// Windows-1252, so the armour stores it as it is.
QString Escaped(const QString& sText);
// A CDATA section holding the text, closed around what must stand outside it as a reference.
QString CDATA(const QString& sText);
// One blank, the name, "=" and the value in double quotes; the value is taken as it is (escaped
// by the caller).
QString Attribute(QLatin1StringView sName, const QString& sValue);
// iIndent copies of cIndent, the text and CR LF.
QString Line(QChar cIndent, int iIndent, const QString& sText);

} // namespace PluginText
