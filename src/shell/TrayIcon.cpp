/*
 * Puts the program's icon in the notification area and drives its tray menu: the product pages, a
 * per-plugin Open URL and Run list, the alert history, and the entries that open the main window
 * and exit. BuildMenu fixes the menu's layout once, ResetMenu refits the plugin lists to the
 * update cycle's active plugins, and AddToHistory and AddNotificationToHistory keep history entry
 * k and popup slot k for the same alert by shifting both down one place per alert. The tracking
 * flag is read from and written to the settings, and the menu tick follows it through the
 * settings' changed signal. The history's style and size are taken once, when the settings first
 * load.
 */
#include "TrayIcon.h"

#include "AlertWindows.h"
#include "PopupContent.h"
#include "ProductInfo.h"
#include "Settings.h"
#include "UpdateCycle.h"
#include "clsPlugin.h"
#include "modHttp.h"
#include "modKestro.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <algorithm>

// The tray's pictures are compiled into this library; a static library has to register them.
static void InitTrayIcons()
{
    // Set after the first registration, so later icon loads skip it.
    static bool bDone = false;
    if (bDone)
        return;
    Q_INIT_RESOURCE(TrayIcons);
    bDone = true;
}

namespace {

QIcon LoadIcon(const QString& sPath)
{
    // Registers the resources on first use, so the static icon getters work even before any
    // TrayIcon exists.
    InitTrayIcons();
    return QIcon(sPath);
}

// A plugin title as a menu caption: "&" shows as itself instead of marking a shortcut.
QString MenuCaption(const QString& sTitle)
{
    // For example "R&D" becomes "R&&D", which the menu shows as "R&D".
    QString sCaption = sTitle;
    return sCaption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A plugin identifier kept in an entry's tag.
qint16 TagPluginID(const QAction* pEntry)
{
    // The tag holds the plugin ID as a decimal string, as written by ResetMenu; a tag that is not
    // a number reads as 0, the same ID that "Run All Plugins Now" passes to Update.
    return pEntry->data().toString().toShort();
}

} // namespace

TrayIcon::TrayIcon(UpdateCycle& cycle, TrayCommands commands, Settings& settings, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_commands(std::move(commands)), m_settings(settings),
      m_appIcon(ApplicationIcon()), m_hereIcon(HereIcon()), m_awayIcon(AwayIcon())
{
    // Starts with the application picture; the icon is a child of this object but is deleted
    // explicitly in the destructor.
    m_tray = new QSystemTrayIcon(m_appIcon, this);
    // The menu must exist before it is handed to the icon as its context menu.
    BuildMenu();
    m_tray->setContextMenu(m_mnuTray.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(&m_settings, &Settings::loaded, this, [this] {
        // The history keeps the style and size it starts with until the program ends.
        SetHistoryLimits(m_settings.HistoryStyleInEffect(), m_settings.HistorySizeInEffect());
        // The loaded settings may hold a tracking flag other than the one the tick was built with.
        m_mnuTrayHistoryTrack->setChecked(IsHistoryTracked());
    });
    connect(&m_settings, &Settings::changed, this, [this](Setting key) {
        // Only the tracking flag concerns the menu; other settings are ignored here.
        if (key == Setting::HistoryEnabled)
            m_mnuTrayHistoryTrack->setChecked(IsHistoryTracked());
    });
}

TrayIcon::~TrayIcon()
{
    // The icon goes before its menu.
    delete m_tray;
    // m_mnuTray is a member and is destroyed only after this body, so the context menu outlives
    // the icon that points to it.
    m_tray = nullptr;
}

QIcon TrayIcon::ApplicationIcon()
{
    return LoadIcon(QStringLiteral(":/tray/Kestro.svg"));
}

QIcon TrayIcon::HereIcon()
{
    return LoadIcon(QStringLiteral(":/tray/Here.svg"));
}

QIcon TrayIcon::AwayIcon()
{
    return LoadIcon(QStringLiteral(":/tray/Away.svg"));
}

void TrayIcon::BuildMenu()
{
    // Owned by the unique_ptr rather than by a parent, because QMenu is a widget and this object
    // is not.
    m_mnuTray = std::make_unique<QMenu>();
    QMenu* pMenu = m_mnuTray.get();
    pMenu->setObjectName(QStringLiteral("mnuTray"));

    const auto addAction = [](QMenu* pTo, const char* pName, const QString& sCaption) {
        QAction* pAction = pTo->addAction(sCaption);
        pAction->setObjectName(QLatin1StringView(pName));
        return pAction;
    };
    const auto addSeparator = [](QMenu* pTo, const char* pName) {
        QAction* pAction = pTo->addSeparator();
        pAction->setObjectName(QLatin1StringView(pName));
        return pAction;
    };
    const auto addMenu = [](QMenu* pTo, const char* pName, const QString& sCaption) {
        QMenu* pSub = pTo->addMenu(sCaption);
        pSub->setObjectName(QLatin1StringView(pName));
        // Both the submenu and the action that shows it in the parent menu carry the name, so a
        // lookup by name finds either.
        pSub->menuAction()->setObjectName(QLatin1StringView(pName));
        return pSub;
    };

    m_mnuTrayHome = addAction(pMenu, "mnuTrayHome", QStringLiteral("&Home"));
    connect(m_mnuTrayHome, &QAction::triggered, this, [this] { Call(m_commands.GoHomePage); });
    m_mnuTrayFindMorePlugins = addAction(pMenu, "mnuTrayFindMorePlugins", QStringLiteral("&Find More Plugins"));
    connect(m_mnuTrayFindMorePlugins, &QAction::triggered, this, [this] { Call(m_commands.GoFindMorePlugins); });
    addSeparator(pMenu, "mnuTraySeparator");

    m_mnuTrayOpenURL = addMenu(pMenu, "mnuTrayOpenURL", QStringLiteral("&Open URL"));
    // Hidden until ResetMenu finds at least one active plugin.
    m_mnuTrayOpenURL->menuAction()->setVisible(false);
    // A placeholder entry at index 0 of the Open URL list; ResetMenu gives it a plugin's caption
    // and tag later.
    AddPluginEntry(m_mnuTrayOpenURL, m_openURLEntries, nullptr, "mnuTrayOpenURLURL", QStringLiteral("URL"));

    m_mnuTrayUpdate = addMenu(pMenu, "mnuTrayUpdate", QStringLiteral("&Run"));
    m_mnuTrayUpdateUpdateAllNow =
        addAction(m_mnuTrayUpdate, "mnuTrayUpdateUpdateAllNow", QStringLiteral("Run All Plugins &Now"));
    m_mnuTrayUpdateUpdateAllNow->setEnabled(false);
    // Plugin ID 0 here stands for every plugin, as opposed to the ID an entry's tag passes.
    connect(m_mnuTrayUpdateUpdateAllNow, &QAction::triggered, this, [this] { m_cycle.Update(true, 0); });
    m_mnuTrayUpdateSeparator = addSeparator(m_mnuTrayUpdate, "mnuTrayUpdateSeparator");
    m_mnuTrayUpdateSeparator->setVisible(false);
    // The Run list's placeholder at index 0 stays hidden until a plugin fills it.
    AddPluginEntry(m_mnuTrayUpdate, m_updateEntries, nullptr, "mnuTrayUpdatePlugin", QStringLiteral("Plugin"))
        ->setVisible(false);

    m_mnuTrayHistory = addMenu(pMenu, "mnuTrayHistory", QStringLiteral("&History"));
    // History entries are inserted above this separator, so Clear and Track stay at the bottom.
    m_mnuTrayHistorySeparator = addSeparator(m_mnuTrayHistory, "mnuTrayHistorySeparator");
    m_mnuTrayHistorySeparator->setVisible(false);
    m_mnuTrayHistoryClear = addAction(m_mnuTrayHistory, "mnuTrayHistoryClear", QStringLiteral("&Clear History"));
    // Enabled by the first entry AddToHistory adds, disabled again by ClearHistory.
    m_mnuTrayHistoryClear->setEnabled(false);
    connect(m_mnuTrayHistoryClear, &QAction::triggered, this, &TrayIcon::ClearHistory);
    m_mnuTrayHistoryTrack = addAction(m_mnuTrayHistory, "mnuTrayHistoryTrack", QStringLiteral("&Track History"));
    m_mnuTrayHistoryTrack->setCheckable(true);
    m_mnuTrayHistoryTrack->setChecked(IsHistoryTracked());
    // The tick follows the flag, not the click: SetHistoryTrack sets it.
    connect(m_mnuTrayHistoryTrack, &QAction::triggered, this, [this] { SetHistoryTrack(!IsHistoryTracked()); });
    addSeparator(pMenu, "mnuTraySeparator2");

    m_mnuTrayOpen = addAction(pMenu, "mnuTrayOpen", QStringLiteral("&Open"));
    // The default action is the one the menu shows in bold.
    pMenu->setDefaultAction(m_mnuTrayOpen);
    connect(m_mnuTrayOpen, &QAction::triggered, this, [this] { Call(m_commands.ShowForm); });
    m_mnuTrayExit = addAction(pMenu, "mnuTrayExit", QStringLiteral("E&xit"));
    connect(m_mnuTrayExit, &QAction::triggered, this, [this] { Call(m_commands.ExitProgram); });
}

QAction* TrayIcon::AddPluginEntry(QMenu* pMenu, QList<QAction*>& entries, QAction* pBefore, const char* pName,
                                  const QString& sCaption)
{
    auto* pEntry = new QAction(sCaption, pMenu);
    pEntry->setObjectName(QLatin1StringView(pName));
    // With a null pBefore the entry goes to the end of the menu.
    pMenu->insertAction(pBefore, pEntry);
    entries.append(pEntry);
    // The list passed in decides the handler: entries of the Open URL list open a URL, all others
    // run their plugin.
    if (&entries == &m_openURLEntries)
        connect(pEntry, &QAction::triggered, this, [this, pEntry] { OpenURLEntryChosen(pEntry); });
    else
        connect(pEntry, &QAction::triggered, this, [this, pEntry] { UpdateEntryChosen(pEntry); });
    return pEntry;
}

void TrayIcon::Call(const std::function<void()>& command) const
{
    // An unset std::function would throw if called, so it is skipped.
    if (command)
        command();
}

void TrayIcon::OpenURLEntryChosen(const QAction* pEntry)
{
    if (m_commands.OpenGoURL)
        m_commands.OpenGoURL(TagPluginID(pEntry));
}

void TrayIcon::UpdateEntryChosen(const QAction* pEntry)
{
    m_cycle.Update(true, TagPluginID(pEntry));
}

bool TrayIcon::ShellTrayAdd()
{
    m_picture = Picture::Application;
    m_sToolTip = ProductInfo::sProductName;
    m_tray->setIcon(m_appIcon);
    m_tray->setToolTip(m_sToolTip);
    m_tray->show();
    // The icon is set up and shown either way; the result only reports whether a notification area
    // exists now.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::RemoveTrayIcon()
{
    m_tray->hide();
}

void TrayIcon::SetTrayToolTip(const QString& sNewText)
{
    // The tip keeps at most kMaxToolTip characters: a 100-character text keeps its first 64.
    m_sToolTip = sNewText.left(kMaxToolTip);
    // The application picture gives way to Here with the first status text. An Away picture stays:
    // a run started by hand while the user is away says so in the tip without showing Here.
    if (m_picture == Picture::Application) {
        m_picture = Picture::Here;
        m_tray->setIcon(m_hereIcon);
    }
    m_tray->setToolTip(m_sToolTip);
}

void TrayIcon::SetIcon(bool bHere)
{
    // Records the picture so that SetTrayToolTip knows not to replace Away with Here.
    m_picture = bHere ? Picture::Here : Picture::Away;
    m_tray->setIcon(bHere ? m_hereIcon : m_awayIcon);
}

QString TrayIcon::TrayToolTip() const
{
    return m_sToolTip;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        Call(m_commands.ShowForm);
}

void TrayIcon::SetHistoryLimits(qint16 iStyle, qint16 iSize)
{
    // Only the first call counts, so the history keeps the style and size it started with even
    // when the settings load again.
    if (m_bLimitsSet)
        return;
    m_bLimitsSet = true;
    m_iHistoryStyle = iStyle;
    // A negative size is treated as 0, which keeps no entries and no slots.
    m_iHistorySize = std::max<qint16>(iSize, 0);
    // One popup slot per history entry, all empty at first.
    m_slots.resize(size_t(m_iHistorySize));
}

void TrayIcon::ResetMenu()
{
    // The captions are reset on each call, after the product name may have changed.
    m_mnuTrayOpen->setText(QStringLiteral("Open ") + ProductInfo::sProductName);
    m_mnuTrayHome->setText(ProductInfo::sProductName + QStringLiteral(" Home"));

    const ActivePluginList& plugins = m_cycle.ActivePlugins();
    const qsizetype iCount = plugins.Count();
    if (iCount == 0) {
        // Index 0 stays as it is; hiding the submenu hides it anyway.
        for (qsizetype i = 1; i < m_openURLEntries.size(); ++i)
            m_openURLEntries.at(i)->setVisible(false);
        m_mnuTrayOpenURL->menuAction()->setVisible(false);
        for (QAction* pEntry : std::as_const(m_updateEntries))
            pEntry->setVisible(false);
        m_mnuTrayUpdateUpdateAllNow->setEnabled(false);
        m_mnuTrayUpdateSeparator->setVisible(false);
        return;
    }
    m_mnuTrayOpenURL->menuAction()->setVisible(true);
    m_mnuTrayUpdateUpdateAllNow->setEnabled(true);
    m_mnuTrayUpdateSeparator->setVisible(true);

    // The lists only grow: entries are created as needed and never deleted, only hidden when fewer
    // plugins are active.
    for (qsizetype i = 0; i < iCount; ++i) {
        if (i >= m_openURLEntries.size())
            AddPluginEntry(m_mnuTrayOpenURL, m_openURLEntries, nullptr, "mnuTrayOpenURLURL", {});
        if (i >= m_updateEntries.size())
            AddPluginEntry(m_mnuTrayUpdate, m_updateEntries, nullptr, "mnuTrayUpdatePlugin", {});
        const std::shared_ptr<clsPlugin> plugin = plugins.At(i);
        const QString sCaption = MenuCaption(plugin->GetTitle());
        const QString sTag = QString::number(plugin->iPluginID);
        // Entry i of both lists stands for plugin i, with the same caption and the same ID tag.
        for (QAction* pEntry : {m_openURLEntries.at(i), m_updateEntries.at(i)}) {
            pEntry->setText(sCaption);
            pEntry->setData(sTag);
            pEntry->setVisible(true);
        }
    }
    // For example, with three entries and one active plugin, entries 1 and 2 are hidden and kept
    // for later.
    for (qsizetype i = iCount; i < m_openURLEntries.size(); ++i)
        m_openURLEntries.at(i)->setVisible(false);
    for (qsizetype i = iCount; i < m_updateEntries.size(); ++i)
        m_updateEntries.at(i)->setVisible(false);
}

void TrayIcon::SetHistoryTrack(bool bHistoryTrack)
{
    m_settings.SetFlag(Setting::HistoryEnabled, bHistoryTrack);
    // Sets the tick explicitly so it matches the flag, whatever the click did to the checkable
    // action.
    m_mnuTrayHistoryTrack->setChecked(bHistoryTrack);
}

bool TrayIcon::IsHistoryTracked() const
{
    return m_settings.Flag(Setting::HistoryEnabled);
}

void TrayIcon::AddToHistory(const QString& sText, const QString& sURL)
{
    // Nothing is recorded while tracking is off or when the size is 0.
    if (!IsHistoryTracked() || m_iHistorySize <= 0)
        return;
    // On the first call the entries are created, up to the history size, hidden and without text.
    while (m_historyEntries.size() < m_iHistorySize) {
        const qsizetype k = m_historyEntries.size();
        auto* pEntry = new QAction(m_mnuTrayHistory);
        pEntry->setObjectName(QStringLiteral("mnuTrayHistoryItem"));
        pEntry->setVisible(false);
        m_mnuTrayHistory->insertAction(m_mnuTrayHistorySeparator, pEntry);
        m_historyEntries.append(pEntry);
        // Each entry captures its fixed position k, so choosing it always means the k-th newest
        // alert, whatever text it now holds.
        connect(pEntry, &QAction::triggered, this, [this, k] { ChooseHistoryEntry(k); });
    }
    // Shifts from the bottom up so every entry copies its neighbour above before that neighbour is
    // overwritten; the oldest text falls off. An entry becomes visible only if the one above had
    // text: with size 3 and a second alert, entry 1 appears and entry 2 stays hidden.
    for (qsizetype k = m_historyEntries.size() - 1; k >= 1; --k) {
        QAction* pEntry = m_historyEntries.at(k);
        const QAction* pAbove = m_historyEntries.at(k - 1);
        pEntry->setText(pAbove->text());
        pEntry->setData(pAbove->data());
        pEntry->setVisible(!pAbove->text().isEmpty());
    }
    m_mnuTrayHistorySeparator->setVisible(true);
    QAction* pNewest = m_historyEntries.constFirst();
    // The alert's title is page text: "&" shows as itself.
    pNewest->setText(MenuCaption(sText));
    // The tag holds the URL that ChooseHistoryEntry opens or checks.
    pNewest->setData(sURL);
    pNewest->setVisible(true);
    m_mnuTrayHistoryClear->setEnabled(true);
}

void TrayIcon::AddNotificationToHistory(const PopupContent& popup)
{
    // Popup copies are kept only in history style 1, while tracking, and when the size is above 0.
    if (m_iHistoryStyle != 1 || !IsHistoryTracked() || m_slots.empty())
        return;
    // The oldest copy goes; the others move down one slot.
    m_slots.back().reset();
    // Moves each slot down one place after the oldest is released; with one slot the loop body
    // does not run.
    for (size_t k = m_slots.size() - 1; k >= 1; --k)
        m_slots[k] = std::move(m_slots[k - 1]);
    // The copy keeps the popup's kind, sticky or not.
    m_slots[0] = modKestro::CopyPopup(popup, popup.IsSticky());
}

void TrayIcon::ChooseHistoryEntry(qsizetype k)
{
    if (k < 0 || k >= m_historyEntries.size())
        return;
    const QString sURL = m_historyEntries.at(k)->data().toString();
    // An entry without a URL does nothing, in every history style.
    if (sURL.isEmpty())
        return;
    if (m_iHistoryStyle != 1) {
        modHttp::OpenInBrowser(sURL);
        return;
    }
    const PopupContent* pKept = HistorySlot(k);
    // The slot can be empty, for example after ClearHistory.
    if (!pKept)
        return;
    // A fresh copy is shown, so the kept slot stays available for later replays.
    std::unique_ptr<PopupContent> replay = modKestro::CopyPopup(*pKept, pKept->IsSticky());
    if (!replay)
        return;
    replay->animate();
    // A shown window owns itself from now on.
    AlertWindows().Adopt(std::move(replay));
}

void TrayIcon::ShowHistoryMenu()
{
    m_mnuTrayHistory->popup(QCursor::pos());
}

void TrayIcon::ClearHistory()
{
    // Entries are emptied but kept; because their text is empty, AddToHistory keeps them hidden as
    // they shift down.
    for (QAction* pEntry : std::as_const(m_historyEntries)) {
        pEntry->setText({});
        pEntry->setData(QString());
        pEntry->setVisible(false);
    }
    for (std::unique_ptr<PopupContent>& slot : m_slots)
        slot.reset();
    m_mnuTrayHistoryClear->setEnabled(false);
    m_mnuTrayHistorySeparator->setVisible(false);
}

const PopupContent* TrayIcon::HistorySlot(qsizetype k) const
{
    // Checks for a negative k before the cast to size_t, which would turn it into a huge index.
    if (k < 0 || size_t(k) >= m_slots.size())
        return nullptr;
    return m_slots[size_t(k)].get();
}
