#pragma once

// Small plain-XML plugin files for the tests of the library's dialogs.

#include "TestSupport.h"
#include "clsPlugin.h"

#include <QString>

#include <memory>

namespace TestSupport {

// Writes a plugin file at sPath whose title is "<sVendor> - <sDescription>" (and " (<sCopyName>)"
// when it has one), and loads it; none when it does not load.
inline std::shared_ptr<clsPlugin> WritePlugin(const QString& sPath, const QString& sVendor, const QString& sDescription,
                                              const QString& sCopyName = {})
{
    const QString sCopy =
        sCopyName.isEmpty() ? QString() : QStringLiteral("<copyName>%1</copyName>").arg(sCopyName.toHtmlEscaped());
    const QString sText =
        QStringLiteral("<kestro><plugin><vendor>%1</vendor><description>%2</description>%3"
                       "<url address=\"http://127.0.0.1:1/a\"></url><interval>300</interval>"
                       "<data always=\"False\" trimWhitespace=\"True\" ignoreHTML=\"True\">"
                       "<description>Price</description>"
                       "<dataStart occurrence=\"1\" included=\"False\"><![CDATA[<b>]]></dataStart>"
                       "<dataEnd occurrence=\"1\" included=\"False\"><![CDATA[</b>]]></dataEnd><alert/></data>"
                       "</plugin></kestro>")
            .arg(sVendor.toHtmlEscaped(), sDescription.toHtmlEscaped(), sCopy);
    WriteBytes(sPath, sText.toUtf8());
    auto plugin = std::make_shared<clsPlugin>();
    if (!plugin->LoadPluginFromFile(sPath))
        return nullptr;
    return plugin;
}

// The copy name in the file at sPath, read afresh; a null text when the file is not a plugin.
inline QString CopyNameOnDisk(const QString& sPath)
{
    clsPlugin fresh;
    if (!fresh.LoadPluginFromFile(sPath))
        return {};
    return fresh.GetCopyName();
}

} // namespace TestSupport
