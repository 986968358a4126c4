#pragma once

// The two forms a plugin file's bytes take, and the rules of the XML text inside both: the armour
// (CrOps over Windows-1252 text) that every saved plugin has, and plain XML, read by its byte order
// mark or declared encoding (UTF-8 when none is declared).

#include "XMLWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <pugixml.hpp>

namespace PluginFileFormat {

// Parses UTF-8 XML text into the document (replacing what it held): one root element and no
// document type declaration (a DTD could declare entities, which plugin documents never need).
// Whitespace-only text is not kept, and nothing outside the root element is: the document is the
// root element alone. The document is empty when the text is refused.
bool ParseUtf8(pugi::xml_document& document, QByteArrayView utf8);

// The armour in a file's bytes, decoded and parsed into the document; with pText, also the
// Windows-1252 text the armour holds.
bool LoadArmoured(pugi::xml_document& document, const QByteArray& bytes, QByteArray* pText = nullptr);
// A plain XML file's bytes, decoded by their byte order mark, else their declared encoding, else as
// UTF-8, and parsed into the document. False for an encoding the program does not read.
bool LoadPlain(pugi::xml_document& document, const QByteArray& bytes);

// Appends the serialisation of a document (declaration line, CR LF, the tree without layout) or of
// one node; false when a name cannot be written in the charset.
bool Serialise(const pugi::xml_node& node, XMLWriter::Charset charset, QByteArray& out);
// The armoured form of a document as the file stores it; false when a name cannot be stored.
bool Armour(const pugi::xml_node& document, QByteArray& bytes);

// What the debug log shows of a file's content: armoured text is reversible, so only its length.
QString DescribeContent(const QByteArray& bytes);

} // namespace PluginFileFormat
