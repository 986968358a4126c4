#pragma once

// An existing plugin file read back into the wizard's definition: the reverse of WritePluginText,
// with the wizard's own rules for what the document does not hold directly (the interval's unit, a
// proposed expiry, the logo option). Loading only reads: the file is never changed.
//
// The wizard writes a fixed set of elements and attributes. Whatever else a plugin holds (the
// values remembered by its runs, a copy name, elements of other tools) is not written again when
// the author saves from the wizard; WhatTheWizardDrops names those parts so the author can be told.

#include "PluginWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <optional>

// The checking interval as the wizard's number box and unit list show it.
struct IntervalDisplay
{
    qint64 lNumber = 0;
    int iUnit = 0; // 0 minutes, 1 hours, 2 days: the order of the wizard's unit list

    friend bool operator==(const IntervalDisplay&, const IntervalDisplay&) = default;
};

// Whole days when the seconds are a multiple of a day, else whole hours, else minutes with the
// remainder dropped (90 s shows 1 minute). Below a minute (0 and negative included) shows 1 minute,
// the shortest interval the wizard writes; above the longest interval a plugin may wait shows that
// longest interval.
IntervalDisplay IntervalForDisplay(qint64 lSeconds);
// The whole seconds the wizard saves for what it shows.
qint64 IntervalSecondsShown(const IntervalDisplay& interval);

struct LoadedPlugin
{
    // URLOptions and LogoOptions are always present. Every alert's preview value is "(value)".
    // lIntervalSeconds is the document's interval with its fraction dropped.
    PluginDefinition definition;
    IntervalDisplay interval;
};

// The plugin file read into a definition, or nothing when the file does not read as a plugin (not
// armoured or plain XML, or no single vendor, description and interval). A missing expiry proposes
// the local date-time 7 days after PluginHost::Now(), with bMiscellaneousFinalUpdate false.
std::optional<LoadedPlugin> LoadPluginForWizard(const QString& sPath);
// The same from a document already read.
std::optional<LoadedPlugin> LoadPluginForWizard(const pugi::xml_node& document);

// One part of a plugin document that a save from the wizard does not write again, or writes with
// another meaning.
struct WizardDrop
{
    enum class Kind {
        Element,   // the element and everything it holds
        Attribute, // one attribute of an element that is written again
        Value,     // the element's text or the attribute is written, but reads differently
    };
    Kind kind = Kind::Element;
    pugi::xml_node node; // the element in the document
    QString sAttribute;  // for Attribute, and for Value of an attribute
    QString sKey;        // where it stands: "kestro/plugin/data[0]/previousValue[0]", "...@name"
    QString sWords;      // what the author reads
};

// Compares the document with the text the wizard writes for the definition (the interval as the
// wizard saves what it shows) and lists, in document order, each element, attribute or value that
// would not be read alike afterwards. Values are compared as the program reads them: flags as
// flags, numbers as numbers, texts trimmed; an absent part and one holding its default read alike.
QList<WizardDrop> FindWizardDrops(const pugi::xml_node& document, const PluginDefinition& definition);
// The words of FindWizardDrops, one line each; empty when a save keeps everything.
QStringList WhatTheWizardDrops(const pugi::xml_node& document, const PluginDefinition& definition);

// Texts of the load: the open-file dialog's title, the message for a file that is not a plugin,
// and the caption of the link once a plugin is loaded (its "&" doubled so that it shows).
inline constexpr QLatin1StringView sLoadPluginTitle{"Load existing plugin"};
QString NotAPluginMessage(const QString& sPath);
QString LoadedPluginCaption(const QString& sPath);
