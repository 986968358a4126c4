#pragma once

// The alert windows as the plugin engine asks for them: animated and sticky popups and question
// dialogs. Install() makes them the engine's forms and keeps the popup manager's work area in step
// with the screens. The popups they make count themselves in the tally they are given.

#include "PluginHost.h"

class IAlertTally;

#include <functional>

class AlertForms final : public IFormFactory
{
public:
    std::unique_ptr<PopupContent> CreatePopup(bool bSticky) override;
    IQuestionDialog* CreateQuestionDialog() override;

    // Makes these the engine's forms, reads the work area, and refreshes it whenever a screen is
    // added, removed or changes its geometry. A click on the summary of the waiting popups calls
    // showHistory (empty: nothing to show). The popups shown are counted in pTally (none: nowhere).
    // Needs the QApplication.
    static void Install(std::function<void()> showHistory = {}, IAlertTally* pTally = nullptr);

private:
    IAlertTally* m_pTally = nullptr;
};
