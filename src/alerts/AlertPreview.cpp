#include "AlertPreview.h"

#include "PopupContent.h"
#include "QuestionDialog.h"
#include "clsPlugin.h"
#include "modKestro.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

AlertPreview::AlertPreview(bool bSticky, QObject* parent) : QObject(parent), m_bSticky(bSticky)
{
    PluginHost::SetMainWindow(this);
    // Every window counts, not only the ones a run gives back: a popup turned sticky by a right click
    // is a new window of its own.
    qApp->installEventFilter(this);
}

AlertPreview::~AlertPreview()
{
    if (PluginHost::MainWindow() == this)
        PluginHost::SetMainWindow(nullptr);
}

int AlertPreview::Start(const QStringList& files)
{
    // A run yields to the event loop while it fetches; the session is not over meanwhile.
    ++m_iPendingRuns;
    for (const QString& sFile : files) {
        auto plugin = std::make_unique<clsPlugin>();
        if (!plugin->LoadPluginFromFile(sFile)) {
            std::fprintf(stderr, "kestro: %s: not a plugin\n", qUtf8Printable(sFile));
            continue;
        }
        plugin->ArmourPlainFile();
        m_plugins.push_back(std::move(plugin));
    }
    for (const std::unique_ptr<clsPlugin>& plugin : m_plugins)
        runPlugin(*plugin);
    --m_iPendingRuns;
    QTimer::singleShot(0, this, &AlertPreview::checkFinished);
    return static_cast<int>(m_plugins.size());
}

void AlertPreview::Update(bool /*bForcedUpdate*/, qint16 iPluginID)
{
    // Asked from inside the dialog's Ok: run once the dialog has finished its work.
    ++m_iPendingRuns;
    QTimer::singleShot(0, this, [this, iPluginID] {
        for (const std::unique_ptr<clsPlugin>& plugin : m_plugins) {
            if (plugin->iPluginID == iPluginID)
                runPlugin(*plugin);
        }
        --m_iPendingRuns; // only now: the run yielded to the event loop while it fetched
        checkFinished();
    });
}

void AlertPreview::runPlugin(clsPlugin& plugin)
{
    UpdateResult result = plugin.Update(true, m_bSticky);
    if (result.pQuestionDialog) {
        result.pQuestionDialog->Initialize();
        result.pQuestionDialog->Show();
        result.pQuestionDialog->ZOrder();
        return;
    }
    if (!result.popup) {
        std::fprintf(stdout, "%s: No update\n", qUtf8Printable(plugin.GetTitle()));
        return;
    }
    PopupContent* pPopup = result.popup.release(); // the window owns itself from here on
    pPopup->DoNotCountAsDisplayedAlert = true;     // a preview is not an alert the user was shown
    pPopup->animate();
}

bool AlertPreview::eventFilter(QObject* watched, QEvent* event)
{
    // A window hidden, closed or gone may have been the last one.
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::DeferredDelete:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            QTimer::singleShot(0, this, &AlertPreview::checkFinished);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AlertPreview::checkFinished()
{
    if (m_bFinished || m_iPendingRuns > 0 || !modKestro::QueuedPopups().isEmpty() || modKestro::WaitingSummary())
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* pWindow) { return pWindow->isVisible(); }))
        return;
    m_bFinished = true;
    emit finished();
}
