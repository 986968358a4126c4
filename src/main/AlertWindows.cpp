/*
 * Implements the alert-window part of the cycle by searching the application's top-level widgets
 * and casting popups to the sticky popup type.
 */
#include "AlertWindows.h"

#include "frmStickyKestro.h"

#include <QApplication>
#include <QWidget>

PopupContent* AlertWindows::FindStickyWindow(qint16 iPluginID)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* pWindow : windows) {
        auto* pSticky = qobject_cast<frmStickyKestro*>(pWindow);
        if (pSticky && pSticky->isVisible() && pSticky->iPluginID == iPluginID)
            return pSticky;
    }
    return nullptr;
}

void AlertWindows::TransferDataFrom(PopupContent& openWindow, const PopupContent& newWindow)
{
    auto* pOpen = dynamic_cast<frmStickyKestro*>(&openWindow);
    const auto* pNew = dynamic_cast<const frmStickyKestro*>(&newWindow);
    if (pOpen && pNew)
        pOpen->TransferDataFrom(*pNew);
}

void AlertWindows::Adopt(std::unique_ptr<PopupContent> popup)
{
    // Only a popup that is a QWidget is released; any other popup is deleted when the unique_ptr
    // goes out of scope at the end of this call.
    if (dynamic_cast<QWidget*>(popup.get()))
        (void)popup.release();
}
