#pragma once

// What the plugin engine asks of the program around it: the windows it fills (popups and question
// dialogs), the main window's callbacks, and the time. The desktop program installs its windows
// and its main window at start; without them the engine uses headless forms and no main window,
// which is how kestro-check and the tests run it.

#ifndef KESTRO_PAGE_SOURCE
#define KESTRO_PAGE_SOURCE 0
#endif

#include "modHttp.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class IQuestionDialog;
class PopupContent;

class IFormFactory
{
public:
    virtual ~IFormFactory() = default;
    // A new, hidden popup: a sticky one when bSticky is true, else an animated one.
    virtual std::unique_ptr<PopupContent> CreatePopup(bool bSticky) = 0;
    // A new, hidden question dialog. It deletes itself when its Destroy is called.
    virtual IQuestionDialog* CreateQuestionDialog() = 0;
};

class IMainWindowHost
{
public:
    virtual ~IMainWindowHost() = default;
    virtual void Updating(const QString& sTitle, qint16 iPluginID) = 0;
    virtual void FinishedUpdating(qint16 iPluginID) = 0;
    // Runs the plugin (0: every plugin) through the update cycle.
    virtual void Update(bool bForcedUpdate, qint16 iPluginID) = 0;
    virtual void UpdateActiveBranchTitles() = 0;
    // A run stored what it saw in its plugin file (bSaved), or could not (sError says why; the file
    // is as it was).
    virtual void PluginFileSaved(const QString& sFile, bool bSaved, const QString& sError) = 0;
};

namespace PluginHost {

void SetFormFactory(IFormFactory* pFactory); // nullptr: the headless forms
IFormFactory& FormFactory();

void SetMainWindow(IMainWindowHost* pMainWindow);
IMainWindowHost* MainWindow(); // nullptr when there is none

// The local time the engine runs on; tests move it instead of sleeping.
using Clock = std::function<QDateTime()>;
void SetClock(Clock clock); // empty: the system clock
QDateTime Now();

#if KESTRO_PAGE_SOURCE
// Pages and pictures from a function instead of the network, for the fuzz target that runs whole
// plugins. Only builds made with KESTRO_PAGE_SOURCE (the fuzz preset) have this seam; elsewhere a run
// always fetches through modHttp, so the program cannot use it by accident. Empty: the network.
using PageSource = std::function<modHttp::DownloadResult(const QString& sURL, const QString& sPostBody)>;
using PictureSource = std::function<modHttp::DownloadBytesResult(const QString& sURL)>;
void SetPageSource(PageSource pageSource, PictureSource pictureSource);
#endif

// A page (or a picture's bytes) for a plugin run: through the page source in builds that have one
// and set it, else through modHttp. sShownURL is the address as log lines may show it.
modHttp::DownloadResult FetchPage(const QString& sURL, const QString& sPostBody,
                                  const modHttp::Credentials& credentials, const QString& sShownURL);
modHttp::DownloadBytesResult FetchPicture(const QString& sURL);
// Whether pages may be fetched ahead of the runs (not while a page source stands in for the network).
bool CanFetchAhead();

} // namespace PluginHost
