#pragma once

// A plugin's page (and the logo whose change it watches) fetched ahead of its run: the update cycle
// and kestro-check start the fetches of every plugin they will run at once, then run the plugins
// one after another, each with what came for it.
//
// The object owns its fetches: destroying it stops them without calling back. Its listener is told
// once, from the event loop, when everything it fetches has ended, or, when it is destroyed before
// that, soon afterwards (posted, so the listener never runs inside the destroying call). The
// listener must therefore not assume that the plugin it was started for still exists.

#include "modHttp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QEventLoop;

class PageFetchAhead final
{
public:
    struct Request
    {
        QString sURL;
        QString sPostBody;
        modHttp::Credentials credentials;
        QString sShownURL;
        QString sPictureURL; // empty: no picture is fetched
    };
    using Listener = std::function<void()>;

    PageFetchAhead(const Request& request, Listener listener);
    ~PageFetchAhead();
    PageFetchAhead(const PageFetchAhead&) = delete;
    PageFetchAhead& operator=(const PageFetchAhead&) = delete;

    // Whether it fetches what a run with this request would fetch.
    bool IsFor(const QString& sURL, const QString& sPostBody, const modHttp::Credentials& credentials) const;
    const Request& GetRequest() const { return m_request; }

    // Replaces the listener (an empty one: nobody is told).
    void SetListener(Listener listener);
    bool IsRunning() const { return !m_page || (!m_request.sPictureURL.isEmpty() && !m_picture); }

    // Waits in a local event loop until everything has ended; returns at once when it has. The
    // object may be destroyed during the wait (the wait then ends): the caller must check its own
    // objects afterwards before touching this one.
    void Wait();

    // The memory what came takes (the page's text and the picture's bytes); 0 while running.
    qint64 HeldBytes() const;

    // What came; valid once it is no longer running.
    const modHttp::DownloadResult& Page() const { return *m_page; }
    // The picture's bytes as fetched from the picture address with a cache-breaking number (as the
    // picture loader's first try fetches it); none when no picture was asked for.
    const std::optional<modHttp::DownloadBytesResult>& Picture() const { return m_picture; }

private:
    void OnPartEnded();

    Request m_request;
    Listener m_listener;
    QObject m_context; // the fetches' context: they stop without calling back when it goes
    std::optional<modHttp::DownloadResult> m_page;
    std::optional<modHttp::DownloadBytesResult> m_picture;
    QEventLoop* m_pWaitLoop = nullptr;
};
