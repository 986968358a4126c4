/*
 * Turns the outcome of the alert window's page download into a Report: whether the text that came
 * is shown, and what to say above it. Describe checks in a fixed order: a blank address, then any
 * failure flag or reason, then the HTTP status, then an empty body. StatusText joins a status code
 * with its reason phrase from a fixed table, and the report texts use it.
 */
#include "PageDownloadReport.h"

#include <QLatin1StringView>

namespace PageDownloadReport {

namespace {

using modHttp::FetchFailure;

// Every failure text begins with the same prefix; the reasons below are written to follow it as
// the end of one sentence.
QString couldNotDownload(QLatin1StringView sWhy)
{
    return QStringLiteral("Could not download the page: ") + sWhy;
}

// Maps each fetch failure to the end of that sentence. None and Other share the generic text, so
// the caller still gets a reason even when the failure has no cause of its own.
QLatin1StringView failureText(FetchFailure failure)
{
    switch (failure) {
    case FetchFailure::NotWebAddress:
        return QLatin1StringView("the URL is not an http or https address.");
    case FetchFailure::HostNotFound:
        return QLatin1StringView("the host was not found.");
    case FetchFailure::ConnectionRefused:
        return QLatin1StringView("the connection was refused.");
    case FetchFailure::NoAnswer:
        return QLatin1StringView("the server did not answer in time.");
    case FetchFailure::Proxy:
        return QLatin1StringView("the proxy server could not reach the web site.");
    case FetchFailure::Secure:
        return QLatin1StringView("a secure connection could not be made.");
    case FetchFailure::TooLarge:
        return QLatin1StringView("the page is too large.");
    case FetchFailure::None:
    case FetchFailure::Other:
        break;
    }
    return QLatin1StringView("the download failed.");
}

// One row of the status table: a code and its reason phrase.
struct Reason
{
    int iCode;
    const char* pText;
};

// The reasons HTTP gives its status codes (RFC 9110, and 428, 429, 431, 511 of RFC 6585).
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
};

// A linear search of the table. An unknown code gives an empty view, so StatusText shows the code
// alone: 404 gives "404 Not Found", 299 gives "299".
QLatin1StringView reasonPhrase(int iStatusCode)
{
    for (const Reason& reason : kReasons) {
        if (reason.iCode == iStatusCode)
            return QLatin1StringView(reason.pText);
    }
    return {};
}

} // namespace

QString StatusText(int iStatusCode)
{
    const QLatin1StringView sReason = reasonPhrase(iStatusCode);
    return sReason.isEmpty() ? QString::number(iStatusCode) : QString::number(iStatusCode) + u' ' + sReason;
}

Report Describe(const QString& sURL, const modHttp::DownloadResult& result)
{
    // No address is a plugin not finished yet, whatever the fetch made of it.
    if (sURL.trimmed().isEmpty())
        return {false, couldNotDownload(QLatin1StringView(
                           "no URL was given. Enter the URL of the web page in the wizard, then click Retry."))};
    // Any sign of failure ends the report here, with no page shown. Example: bTimedOut with
    // failure None becomes NoAnswer, giving "Could not download the page: the server did not
    // answer in time."
    if (result.bTimedOut || result.bFailed || result.failure != FetchFailure::None) {
        // Without a reason, the flags still tell which of the two it was.
        const FetchFailure failure = result.failure != FetchFailure::None ? result.failure
                                     : result.bTimedOut                   ? FetchFailure::NoAnswer
                                                                          : FetchFailure::Other;
        return {false, couldNotDownload(failureText(failure))};
    }
    // A page without a status (none came from the HTTP layer) counts as the page asked for.
    const bool bSuccess = result.iStatusCode == 0 || (result.iStatusCode >= 200 && result.iStatusCode < 300);
    const QString sAnswered = QStringLiteral("The server answered ") + StatusText(result.iStatusCode);
    // A non-2xx status still shows what came, because an error page's body can be what the author
    // wants to see. Example: 404 with a body gives "The server answered 404 Not Found; below is
    // what it sent."
    if (!bSuccess)
        return {true, result.sPage.isEmpty() ? sAnswered + QStringLiteral(" and sent nothing.")
                                             : sAnswered + QStringLiteral("; below is what it sent.")};
    // A success with an empty body: status 204 gives "The server answered 204 No Content but sent
    // an empty page.", and status 0 gives the shorter text, since it has no status to name.
    if (result.sPage.isEmpty())
        return {true, result.iStatusCode != 0 ? sAnswered + QStringLiteral(" but sent an empty page.")
                                              : QStringLiteral("The server sent an empty page.")};
    // A success with a page: the page is shown, and the empty message means there is nothing to
    // say above it.
    return {true, QString()};
}

} // namespace PageDownloadReport
