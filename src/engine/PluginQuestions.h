#pragma once

// The questions a plugin asks its user before it runs, read from its document. The run asks them of
// a loaded plugin and the wizard's preview of the plugin it composes, so both ask the same.

#include "clsPluginQuestion.h"

#include <QList>

#include <pugixml.hpp>

namespace PluginQuestions {

// The questions in the order the dialog numbers its answers: the user name and the password when
// their elements ask, the URL (its address proposed), then for every data item in turn its asked
// contains rules (the word proposed) and its asked change rules (the minimum proposed), and last the
// asked request parameters (GET type 2, POST type 3, with their value proposed). Each question
// knows the position of what it answers: the data item and rule, or the parameter among all
// parameters. Whether the user chose not to be asked again is for the caller to weigh.
QList<clsPluginQuestion> FromDocument(const pugi::xml_document& document);

} // namespace PluginQuestions
