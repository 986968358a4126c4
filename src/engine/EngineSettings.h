#pragma once

// The few settings the engine acts on: how many connections the fetches may hold open, to one server
// and in all, and whether a run writes the values it saw into the plugin file. The program hands them
// in (the desktop program from its settings, kestro-check from its options); the engine never reads
// the settings store.

#include "FetchSettings.h"

#include <QtGlobal>

struct EngineSettings
{
    static constexpr qint32 kDefaultMaxConnectionsPerHost = 6;
    static constexpr qint32 kDefaultMaxConnections = 64;

    qint32 lMaxConnectionsPerHost = kDefaultMaxConnectionsPerHost;
    qint32 lMaxConnections = kDefaultMaxConnections;
    // Off until the program says otherwise, as before its settings are read.
    bool bRememberPreviousValue = false;

    bool operator==(const EngineSettings&) const = default;

    // What a run queue hands its fetches: the limits, and the program's own User-Agent line.
    FetchSettings Fetch() const { return FetchSettings{lMaxConnectionsPerHost, lMaxConnections, QString()}; }

    // The values every run and fetch goes by; Set replaces them.
    static const EngineSettings& Current();
    static void Set(const EngineSettings& settings);
};
