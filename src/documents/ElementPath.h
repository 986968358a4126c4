#pragma once

// A path of plain element names, walked over the DOM without the XPath engine. It selects what
// XPath selects for these forms, in document order:
//   "//a/b/c"                    a at any depth in the document, then child steps
//   "/a/b"                       child steps from the document node
//   "a/b"                        child steps from the context node
//   "descendant-or-self::a/b"    a as the context node or below it, then child steps
// A name is ASCII: a letter or '_', then letters, digits, '_', '-' and '.'. Any other path (axes,
// predicates, attributes, wildcards, prefixes, spaces, other characters) is left to XPath.

#include <QAnyStringView>

#include <pugixml.hpp>

#include <cstring>

class ElementPath
{
public:
    // Whether the path has one of the forms above; only then may the path be walked.
    bool Parse(QAnyStringView sPath);

    // Calls visit with each selected element, until visit returns false, in the order pugixml's
    // engine gives them: each step applied to the nodes the step before selected, one after the
    // other. The elements that carry the first name come in document order, then, for each, what
    // the later steps select below it. Nested elements of the same name can make that differ from
    // document order ("//a/b" with an a inside the first b).
    template <class Visit>
    void ForEach(const pugi::xml_node& context, Visit&& visit) const
    {
        switch (m_anchor) {
        case Anchor::Context:
            childSteps(context, 0, visit);
            return;
        case Anchor::Document:
            childSteps(context.root(), 0, visit);
            return;
        case Anchor::Anywhere:
            // The document node is no element: every element may carry the first name.
            walk(context.root(), false, [&](const pugi::xml_node& element) {
                return !isElement(element, m_steps[0]) || nextSteps(element, visit);
            });
            return;
        case Anchor::ContextOrBelow:
            walk(context, true, [&](const pugi::xml_node& element) {
                return !isElement(element, m_steps[0]) || nextSteps(element, visit);
            });
            return;
        }
    }

    // The selected element that comes first in document order (what XPath's first node is); null
    // when none.
    pugi::xml_node First(const pugi::xml_node& context) const;

private:
    enum class Anchor { Anywhere, Document, Context, ContextOrBelow };
    static constexpr int kMaxSteps = 16;
    static constexpr int kMaxChars = 256;

    static bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool isNameChar(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }
    static bool isElement(const pugi::xml_node& node, const char* sName)
    {
        if (node.type() != pugi::node_element)
            return false;
        const char* sNodeName = node.name();
        return sNodeName[0] == sName[0] && std::strcmp(sNodeName, sName) == 0;
    }

    // The steps after the first, from an element that carries the first name.
    template <class Visit>
    bool nextSteps(const pugi::xml_node& element, Visit& visit) const
    {
        return m_iSteps == 1 ? visit(element) : childSteps(element, 1, visit);
    }

    template <class Visit>
    bool childSteps(const pugi::xml_node& parent, int iStep, Visit& visit) const
    {
        const bool bLast = iStep + 1 == m_iSteps;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            if (!isElement(child, m_steps[iStep]))
                continue;
            if (!(bLast ? visit(child) : childSteps(child, iStep + 1, visit)))
                return false;
        }
        return true;
    }

    // Whether the element ends the steps: its ancestors, nearest first, carry the names before the
    // last step. With a scope, the element that carries the first name must be the scope or lie
    // below it.
    bool ends(pugi::xml_node element, const pugi::xml_node& scope) const;

    // Calls visit with every node below top (and top itself when asked) in document order, until
    // visit returns false.
    template <class Visit>
    static void walk(const pugi::xml_node& top, bool bWithTop, Visit&& visit)
    {
        if (!top)
            return;
        if (bWithTop && !visit(top))
            return;
        pugi::xml_node current = top.first_child();
        while (current) {
            if (!visit(current))
                return;
            if (const pugi::xml_node child = current.first_child()) {
                current = child;
                continue;
            }
            pugi::xml_node next = current.next_sibling();
            while (!next) {
                current = current.parent();
                if (current == top)
                    return;
                next = current.next_sibling();
            }
            current = next;
        }
    }

    Anchor m_anchor = Anchor::Context;
    const char* m_steps[kMaxSteps] = {};
    int m_iSteps = 0;
    char m_chars[kMaxChars] = {};
};
