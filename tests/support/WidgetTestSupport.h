#pragma once

// Helpers for the tests of windows: finding controls by object name, the windows on screen, and
// where a dialog stands. Header only: the test programs of windows link Qt Widgets, the support
// library does not.

#include <QApplication>
#include <QList>
#include <QPoint>
#include <QScreen>
#include <QWidget>

namespace TestSupport {

// The control of that object name and type; the test stops when there is none.
template <typename T>
T* Child(const QWidget* pParent, const char* pName)
{
    T* pChild = pParent->findChild<T*>(QLatin1StringView(pName));
    if (!pChild)
        qFatal("no child %s", pName);
    return pChild;
}

// The visible top-level windows of that type.
template <typename Window>
QList<Window*> ShownWindows()
{
    QList<Window*> windows;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pWindow = qobject_cast<Window*>(pWidget); pWindow && pWindow->isVisible())
            windows.append(pWindow);
    }
    return windows;
}

// How far the window's centre, frame included, is from the centre of its screen's available area.
inline QPoint OffCentre(const QWidget& window)
{
    return window.frameGeometry().center() - window.screen()->availableGeometry().center();
}

} // namespace TestSupport
