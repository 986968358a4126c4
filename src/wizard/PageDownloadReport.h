#pragma once

// What the alert window tells the author about the page it downloaded: whether the text that came
// goes into the page box, and what to say above it (nothing for a page that came whole). Without
// widgets, so every outcome of a download is checked in a table.

#include "modHttp.h"

#include <QString>

namespace PageDownloadReport {

struct Report
{
    // The text that came is the page box's text (an error status's body included); else the box
    // stays empty.
    bool bShowPage = false;
    // Said above the page box, with a way to download again; empty when the page came as asked.
    QString sMessage;

    bool operator==(const Report&) const = default;
};

// Shown while the page is on its way.
inline const QString sDownloading = QStringLiteral("Downloading the page...");
// Said when the author cancelled the questions the request needs.
inline const QString sQuestionsCancelled =
    QStringLiteral("The page was not downloaded because the questions were cancelled.");

// The report on the download of sURL (the address asked for) that gave this result.
Report Describe(const QString& sURL, const modHttp::DownloadResult& result);

// The status as a server's status line gives it: the code and, for the codes HTTP defines, its
// reason ("404 Not Found"); the code alone for others.
QString StatusText(int iStatusCode);

} // namespace PageDownloadReport
