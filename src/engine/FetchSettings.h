#pragma once

// What the fetches take from the user's settings: the connection limits and the User-Agent line.
// The program fills it from its settings and hands it to the run queue it builds (which hands it
// to the HTTP client); the engine reads no settings itself.

#include <QString>

struct FetchSettings
{
    // How many connections fetches that take turns may hold open at once: to one server, and in
    // all (values below 1 count as 1).
    qint32 lMaxConnectionsPerHost = 6;
    qint32 lMaxConnections = 64;
    // The User-Agent line of every fetch; empty: modHttp::UserAgent().
    QString sUserAgent;
};
