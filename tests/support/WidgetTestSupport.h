#pragma once

// Helpers for the tests of windows: finding controls by object name, the windows on screen, and
// where a dialog stands. Header only: the test programs of windows link Qt Widgets, the support
// library does not.

#include <QAction>
#include <QApplication>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace TestSupport {

// Acts on the modal window of type Window once it shows, from inside its own event loop, and closes
// it if the action left it open (a failed check), so that no test waits for ever. The flag tells
// whether it acted. A watch that should end unused (a window that must not show) is given a scope:
// it ends with that object.
template <typename Window>
inline std::shared_ptr<bool> WhenShown(std::function<void(Window*)> act, QObject* pScope = nullptr)
{
    auto done = std::make_shared<bool>(false);
    auto* pTimer = new QTimer(pScope);
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, done, act = std::move(act)] {
        auto* pWindow = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!pWindow || !pWindow->isVisible())
            return;
        pTimer->deleteLater();
        pTimer->stop();
        *done = true;
        QPointer<Window> pGuard(pWindow);
        act(pWindow);
        if (pGuard && pGuard->isVisible())
            pGuard->close();
    });
    pTimer->start();
    return done;
}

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

// A mouse event sent straight to a widget (a view's viewport): press, release, double click or move.
inline void SendMouse(QWidget* pViewport, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                         ? Qt::MouseButtons(Qt::NoButton)
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, pViewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(pViewport, &event);
}

// Runs the action for every pop-up menu that opens while it lives: it is handed the menu on screen and must
// close it (or leave it to be closed).
class MenuWatcher
{
public:
    explicit MenuWatcher(std::function<void(QMenu*)> onMenu) : m_onMenu(std::move(onMenu))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!pMenu || !pMenu->isVisible())
                return;
            shown.append(pMenu->objectName());
            m_onMenu(pMenu);
            if (QApplication::activePopupWidget() == pMenu)
                pMenu->close();
        });
        m_timer.start();
    }

    QStringList shown;

private:
    std::function<void(QMenu*)> m_onMenu;
    QTimer m_timer;
};

// Chooses the entry as the user does: highlighted, then Return.
inline void Choose(QMenu* pMenu, const char* pEntry)
{
    QAction* pAction = pMenu->findChild<QAction*>(QLatin1StringView(pEntry));
    QVERIFY2(pAction, pEntry);
    pMenu->setActiveAction(pAction);
    QTest::keyClick(pMenu, Qt::Key_Return);
}

} // namespace TestSupport
