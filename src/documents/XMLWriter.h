#pragma once

// Serialising documents and values so that every XML reader reads back exactly the text held.
//
// - Markup characters are escaped: & < > in text, and the double quote too in attribute values.
// - A carriage return is written as a reference wherever it stands (a reader would turn a literal
//   one into a line feed), and so are tab and line feed in attribute values (a reader would turn
//   them into blanks). A CDATA section is closed around such a reference, and around the ">" of
//   a "]]>" inside it.
// - For Windows-1252 output (plugin files, whose armour carries single bytes), a character the set
//   lacks is written as a hexadecimal character reference (&#x65E5;), between CDATA sections when
//   it stands in one: <![CDATA[a]]>&#x65E5;<![CDATA[b]]>.
// - A character XML 1.0 cannot hold (a C0 control but tab, line feed and carriage return, a lone
//   surrogate, U+FFFE, U+FFFF) is written as U+FFFD, so the output always parses.
//
// Element and attribute names are written as they are: a name the charset lacks fails the write.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

namespace XMLWriter {

enum class Charset { Utf8, Windows1252 };
enum class Context { Text, Attribute, CDATA };

// Appends the node (a document: its children) without layout. Only elements, text and CDATA are
// written; loading keeps no other node. False when a name cannot be written in the charset.
bool Write(const pugi::xml_node& node, Charset charset, QByteArray& out);

// Appends one value (UTF-8) as it stands in the context: escaped text or attribute value, or
// one or more CDATA sections.
void AppendValue(QByteArrayView utf8, Context context, Charset charset, QByteArray& out);

// The text as UTF-8 for the DOM, which holds no NUL and no lone surrogate: each becomes U+FFFD.
QByteArray StorableUtf8(QStringView sText);

} // namespace XMLWriter
