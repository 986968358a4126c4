#pragma once

// What the plugin engine asks of the program around it: the windows it fills (popups and question
// dialogs), the main window's callbacks, and the time. The desktop program installs its windows
// and its main window at start; without them the engine uses headless forms and no main window,
// which is how kestro-check and the tests run it.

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

} // namespace PluginHost
