// The plugin's page fetched ahead of its run: what the run will ask for, and the fetch that gets it.

#include "clsPlugin.h"

#include "PageFetchAhead.h"
#include "PluginDocument.h"
#include "PluginHost.h"
#include "modHttp.h"
#include "modXMLUtilities.h"

#include <utility>

using namespace modXMLUtilities;
namespace Paths = PluginDocument;

// Returns none when the plugin is not due, the host cannot fetch ahead, or questions would come
// first.
std::optional<PageFetchAhead::Request> clsPlugin::FetchAheadRequest(bool bForcedUpdate) const
{
    if (!IsDue(bForcedUpdate) || !PluginHost::CanFetchAhead())
        return std::nullopt;
    // A run that would ask questions first fetches after the answers, as it always did.
    if (!m_bQuestionsHandled && m_bHasQuestions && !GetXMLBoolean(m_document, Paths::sDoNotAskAgainPath))
        return std::nullopt;
    PageFetchAhead::Request request;
    // Before the answers are handled and while the URLs are unbuilt, the request is composed from
    // the document as it stands, matching what ApplyAnswers will build. Otherwise the stored
    // request is reused.
    if (!m_bQuestionsHandled && (m_sRequestURL.isEmpty() || m_sGoURL.isEmpty())) {
        // What the run will build before it fetches.
        Request composed = ComposeRequest();
        request.sURL = std::move(composed.sRequestURL);
        request.sShownURL = std::move(composed.sShownRequestURL);
        request.sPostBody = std::move(composed.sPostBody);
        request.credentials = std::move(composed.credentials);
    } else {
        request.sURL = m_sRequestURL;
        request.sShownURL = m_sShownRequestURL;
        request.sPostBody = m_sPostBody;
        request.credentials = m_credentials;
    }
    if (request.sURL.isEmpty())
        return std::nullopt;
    // The picture is fetched only when the document has a logo change rule and the chosen logo
    // source is a URL; a kept file is never fetched.
    if (CountXMLNodes(m_document, Paths::sLogoAlertChangePath) > 0) {
        const LogoSource logo = ChooseLogo();
        if (modHttp::IsURL(logo.sLoadFrom))
            request.sPictureURL = logo.sLoadFrom;
    }
    return request;
}

QString clsPlugin::PageFetchAddress(bool bForcedUpdate) const
{
    // A held fetch reports its own address even when the plugin is no longer due.
    if (m_pFetchAhead)
        return m_pFetchAhead->GetRequest().sURL;
    const std::optional<PageFetchAhead::Request> request = FetchAheadRequest(bForcedUpdate);
    return request ? request->sURL : QString();
}

bool clsPlugin::StartPageFetch(bool bForcedUpdate, std::function<void()> onFetched)
{
    // A held fetch goes on unchanged and only its listener is replaced; true comes back without
    // any due check.
    if (m_pFetchAhead) {
        m_pFetchAhead->SetListener(std::move(onFetched));
        return true;
    }
    const std::optional<PageFetchAhead::Request> request = FetchAheadRequest(bForcedUpdate);
    if (!request)
        return false;
    m_pFetchAhead = std::make_unique<PageFetchAhead>(*request, std::move(onFetched));
    return true;
}

qint64 clsPlugin::PageFetchBytes() const
{
    return m_pFetchAhead ? m_pFetchAhead->HeldBytes() : 0;
}

bool clsPlugin::IsPageFetchRunning() const
{
    return m_pFetchAhead && m_pFetchAhead->IsRunning();
}

void clsPlugin::DropPageFetch()
{
    m_pFetchAhead.reset();
}
