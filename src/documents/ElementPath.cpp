#include "ElementPath.h"

#include <QLatin1StringView>

#include <algorithm>
#include <type_traits>

bool ElementPath::Parse(QAnyStringView sPath)
{
    // The path's characters; Latin-1 and UTF-8 bytes past ASCII are refused below, whatever they
    // encode.
    char16_t text[kMaxChars];
    qsizetype iSize = 0;
    const bool bFits = sPath.visit([&](auto view) {
        if (view.size() >= kMaxChars)
            return false;
        iSize = view.size();
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            std::copy(view.utf16(), view.utf16() + iSize, text);
        } else {
            const auto* pBytes = reinterpret_cast<const unsigned char*>(view.data());
            std::copy(pBytes, pBytes + iSize, text);
        }
        return true;
    });
    if (!bFits)
        return false;
    const auto at = [&text](qsizetype i) { return text[i]; };
    qsizetype i = 0;
    constexpr QLatin1StringView kDescendantOrSelf{"descendant-or-self::"};
    const auto startsWith = [&](QLatin1StringView sPrefix) {
        if (iSize < sPrefix.size())
            return false;
        for (qsizetype j = 0; j < sPrefix.size(); ++j) {
            if (at(j) != static_cast<unsigned char>(sPrefix[j].toLatin1()))
                return false;
        }
        return true;
    };
    if (startsWith(kDescendantOrSelf)) {
        m_anchor = Anchor::ContextOrBelow;
        i = kDescendantOrSelf.size();
    } else if (startsWith(QLatin1StringView("//"))) {
        m_anchor = Anchor::Anywhere;
        i = 2;
    } else if (startsWith(QLatin1StringView("/"))) {
        m_anchor = Anchor::Document;
        i = 1;
    } else {
        m_anchor = Anchor::Context;
    }
    m_iSteps = 0;
    int iChar = 0;
    while (true) {
        if (m_iSteps == kMaxSteps || i == iSize)
            return false;
        m_steps[m_iSteps++] = m_chars + iChar;
        const char16_t first = at(i);
        if (!isNameStart(first))
            return false;
        while (i < iSize && isNameChar(at(i)))
            m_chars[iChar++] = static_cast<char>(at(i++));
        m_chars[iChar++] = '\0';
        if (i == iSize)
            return true;
        if (at(i) != u'/')
            return false;
        ++i;
    }
}

pugi::xml_node ElementPath::First(const pugi::xml_node& context) const
{
    pugi::xml_node found;
    const auto take = [&found](const pugi::xml_node& element) {
        found = element;
        return false;
    };
    switch (m_anchor) {
    case Anchor::Context:
    case Anchor::Document:
        // Child steps alone select in document order.
        ForEach(context, take);
        break;
    case Anchor::Anywhere:
        walk(context.root(), false,
             [&](const pugi::xml_node& element) { return !ends(element, pugi::xml_node()) || take(element); });
        break;
    case Anchor::ContextOrBelow:
        walk(context, true, [&](const pugi::xml_node& element) { return !ends(element, context) || take(element); });
        break;
    }
    return found;
}

bool ElementPath::ends(pugi::xml_node element, const pugi::xml_node& scope) const
{
    if (!isElement(element, m_steps[m_iSteps - 1]))
        return false;
    for (int iStep = m_iSteps - 2; iStep >= 0; --iStep) {
        if (scope && element == scope)
            return false;
        element = element.parent();
        if (!isElement(element, m_steps[iStep]))
            return false;
    }
    return true;
}
