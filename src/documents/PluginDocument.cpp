#include "PluginDocument.h"

#include "modXMLUtilities.h"

#include <cstring>

namespace PluginDocument {

namespace {

bool isCredentialElement(const pugi::xml_node& element)
{
    const char* name = element.name();
    if (std::strcmp(name, "username") == 0 || std::strcmp(name, "password") == 0)
        return true;
    return std::strcmp(name, "parameter") == 0 &&
           modXMLUtilities::IsTrue(QString::fromUtf8(element.attribute("password").value()));
}

// The URL without the user name and password of its authority ("scheme://user:password@host/").
QByteArray withoutUserInfo(QByteArrayView url)
{
    const qsizetype schemeEnd = url.indexOf("://");
    if (schemeEnd < 0)
        return url.toByteArray();
    const qsizetype authority = schemeEnd + 3;
    qsizetype authorityEnd = url.size();
    for (const char c : {'/', '?', '#'}) {
        const qsizetype at = url.indexOf(c, authority);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const qsizetype at = url.sliced(authority, authorityEnd - authority).lastIndexOf('@');
    if (at < 0)
        return url.toByteArray();
    return url.first(authority).toByteArray() + url.sliced(authority + at + 1);
}

void blankCredentials(pugi::xml_node root)
{
    // Depth first without recursion; a blanked element's content is not visited.
    pugi::xml_node current = root;
    while (current) {
        bool bDescend = true;
        if (current.type() == pugi::node_element) {
            for (pugi::xml_attribute attribute : current.attributes()) {
                if (std::strcmp(attribute.name(), "address") == 0 || std::strcmp(attribute.name(), "src") == 0)
                    attribute.set_value(withoutUserInfo(QByteArrayView(attribute.value())).constData());
            }
            if (isCredentialElement(current)) {
                while (current.first_child())
                    current.remove_child(current.first_child());
                bDescend = false;
            }
        }
        if (bDescend && current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && current != root && !current.next_sibling())
            current = current.parent();
        if (!current || current == root)
            break;
        current = current.next_sibling();
    }
}

} // namespace

bool IsValidPlugin(const pugi::xml_node& document)
{
    for (const QLatin1StringView sPath : {sVendorPath, sDescriptionPath, sIntervalPath}) {
        if (modXMLUtilities::CountXMLNodes(document, sPath) != 1)
            return false;
    }
    return true;
}

QString GetXMLWithoutCredentials(const pugi::xml_node& node)
{
    pugi::xml_document copy;
    if (node.type() == pugi::node_document) {
        for (const pugi::xml_node& child : node.children())
            copy.append_copy(child);
        blankCredentials(copy);
        return modXMLUtilities::GetXML(copy);
    }
    const pugi::xml_node copied = copy.append_copy(node);
    blankCredentials(copied);
    return modXMLUtilities::GetXML(copied);
}

} // namespace PluginDocument
