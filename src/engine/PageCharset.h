#pragma once

// Reading a page's bytes as text, as browsers do: every label of the WHATWG Encoding Standard names
// its encoding (gb2312 reads as GBK, ISO-8859-1 and ASCII as windows-1252, x-sjis as Shift_JIS ...),
// decoded by the library's converters by name where they read as browsers do, else by our own tables.

#include <QByteArray>
#include <QString>

namespace PageCharset {

// The body as text. A byte order mark decides first, then the charset of the Content-Type value,
// then a <meta> declaration in the page's first bytes, else UTF-8 when the bytes are valid UTF-8,
// else windows-1252. A NUL reads as U+FFFD.
QString DecodePage(const QByteArray& body, const QByteArray& contentType);

} // namespace PageCharset
