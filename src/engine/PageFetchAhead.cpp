#include "PageFetchAhead.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <utility>

PageFetchAhead::PageFetchAhead(const Request& request, Listener listener)
    : m_request(request), m_listener(std::move(listener))
{
    // A fetch that cannot start (another thread, no network) ends failed, as a run's own fetch would.
    const quint64 iPage =
        modHttp::StartDownloadPage(m_request.sURL, m_request.sPostBody, m_request.credentials, m_request.sShownURL,
                                   &m_context, [this](const modHttp::DownloadResult& result) {
                                       m_page = result;
                                       OnPartEnded();
                                   });
    if (iPage == 0) {
        modHttp::DownloadResult failed;
        failed.bFailed = true;
        m_page = failed;
    }
    if (!m_request.sPictureURL.isEmpty()) {
        const quint64 iPicture =
            modHttp::StartDownloadBytes(modHttp::AddCacheBuster(m_request.sPictureURL, false), &m_context,
                                        [this](const modHttp::DownloadBytesResult& result) {
                                            m_picture = result;
                                            OnPartEnded();
                                        });
        if (iPicture == 0) {
            modHttp::DownloadBytesResult failed;
            failed.bFailed = true;
            m_picture = failed;
        }
    }
    // Nothing started: the listener is told from the event loop all the same.
    if (!IsRunning() && m_listener)
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_listener, Qt::QueuedConnection);
}

PageFetchAhead::~PageFetchAhead()
{
    if (QEventLoop* pLoop = std::exchange(m_pWaitLoop, nullptr))
        pLoop->quit();
    // Whoever waits for the end is told that there is nothing more to wait for.
    if (IsRunning() && m_listener && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(m_listener), Qt::QueuedConnection);
}

bool PageFetchAhead::IsFor(const QString& sURL, const QString& sPostBody, const modHttp::Credentials& credentials) const
{
    return sURL == m_request.sURL && sPostBody == m_request.sPostBody &&
           credentials.sUserName == m_request.credentials.sUserName &&
           credentials.sPassword == m_request.credentials.sPassword;
}

qint64 PageFetchAhead::HeldBytes() const
{
    if (IsRunning())
        return 0;
    const qint64 iText = qint64(m_page->sPage.size()) * qint64(sizeof(QChar));
    return iText + (m_picture ? qint64(m_picture->bytes.size()) : 0);
}

void PageFetchAhead::SetListener(Listener listener)
{
    m_listener = std::move(listener);
}

void PageFetchAhead::Wait()
{
    if (!IsRunning())
        return;
    QEventLoop loop;
    m_pWaitLoop = &loop;
    loop.exec();
    // This object may be gone now: nothing of it is touched.
}

void PageFetchAhead::OnPartEnded()
{
    if (IsRunning())
        return;
    if (QEventLoop* pLoop = std::exchange(m_pWaitLoop, nullptr))
        pLoop->quit();
    // The listener may drop this object: it is called last, on a copy.
    if (m_listener) {
        const Listener listener = m_listener;
        listener();
    }
}
