#pragma once

// The alert windows on screen as the update cycle needs them: finding the open sticky popup of a
// plugin, moving a new sticky popup's content into it, and letting an animated window own itself.

#include "CycleInterfaces.h"

class AlertWindows final : public IAlertWindows
{
public:
    // Among the program's visible top-level windows, the first sticky popup of the plugin.
    PopupContent* FindStickyWindow(qint16 iPluginID) override;
    // Both must be sticky popup windows; anything else is left as it is.
    void TransferDataFrom(PopupContent& openWindow, const PopupContent& newWindow) override;
    // A window deletes itself when it closes, so it is let go; a popup without a window (the
    // engine's headless one) is only deleted.
    void Adopt(std::unique_ptr<PopupContent> popup) override;
};
