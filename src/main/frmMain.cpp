/*
 * Builds the main window by hand: a header of clickable labels over a picture band, the plugin
 * tree, a panel of shortcut buttons, the menu bar, two pop-up menus and a hidden Cancel bound to
 * Esc. Load runs start-up in a fixed order and stops whenever a message's wait let the window go
 * or an exit begin. Geometry is kept in twips and converted with the screen's twips per pixel.
 * Closing only hides the window unless the program is exiting; then the rectangle and settings are
 * saved. Settings come in through TakeSettings and go out through HandInSettings, and status and
 * style choices are passed to the update cycle.
 */
#include "frmMain.h"

#include "LibraryController.h"
#include "MainWindowLayout.h"
#include "MainWindowPictures.h"
#include "PictureBand.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "PluginTree.h"
#include "PopupContent.h"
#include "ProductInfo.h"
#include "ProgramState.h"
#include "UpdateCycle.h"
#include "WelcomePopup.h"
#include "clsPlugin.h"
#include "frmAbout.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modUtilities.h"
#include "modXPTheme.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int twipsPerPixel()
{
    return modKestro::TwipsPerPixel();
}

int toPixels(int lTwips)
{
    // Integer division rounds pixels down; e.g. at 15 twips per pixel, 1000 twips becomes 66
    // pixels.
    return lTwips / twipsPerPixel();
}

int toTwips(int iPixels)
{
    return iPixels * twipsPerPixel();
}

QRect toTwips(const QRect& pixels)
{
    return {toTwips(pixels.x()), toTwips(pixels.y()), toTwips(pixels.width()), toTwips(pixels.height())};
}

// The header's background: a band that reads well behind dark text.
class HeaderPicture final : public PictureBand
{
public:
    explicit HeaderPicture(QWidget* pParent) : PictureBand(MainWindowPictures::Picture::Header, pParent) {}

    std::function<void(QPoint)> clicked;

protected:
    // Only a release inside the band counts as a click, so a press dragged out of it is dropped;
    // the point is in the band's own coordinates.
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()) && clicked)
            clicked(pEvent->position().toPoint());
    }
};

QLabel* plainLabel(const QString& sText, const QString& sName, QWidget* pParent)
{
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setObjectName(sName);
    pLabel->setTextFormat(Qt::PlainText);
    return pLabel;
}

QAction* addEntry(QMenu* pMenu, const QString& sText, const QString& sName)
{
    QAction* pAction = pMenu->addAction(sText);
    pAction->setObjectName(sName);
    return pAction;
}

} // namespace

frmMain::frmMain(UpdateCycle& cycle, PluginLibrary& library, LibraryController& controller, UserSettings& settings,
                 MainWindowCommands commands, QWidget* parent)
    : QMainWindow(parent), m_cycle(cycle), m_library(library), m_settings(settings), m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("frmMain"));
    // Closing this window does not quit the application; closeEvent turns a close into a hide
    // unless an exit is under way.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(MainWindowLayout::kMinWidthPixels, MainWindowLayout::kMinHeightPixels);
    // The design size is in twips, so the size the window starts at depends on the screen's twips
    // per pixel.
    resize(toPixels(MainWindowLayout::kDesignWidthTwips), toPixels(MainWindowLayout::kDesignHeightTwips));

    auto* pCentral = new QWidget(this);
    pCentral->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(pCentral);
    BuildHeader(pCentral);
    m_tvwPlugins = new PluginTree(controller, pCentral);
    // Commands chosen in the tree go straight to the library controller; the window does not
    // handle them.
    connect(m_tvwPlugins, &PluginTree::commandChosen, &controller, &LibraryController::Carry);
    BuildPanel(pCentral);
    BuildMenus();

    // The window's cancel button answers Esc and hides the window; it sits out of sight.
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), pCentral);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // NoFocus keeps the hidden button out of the tab order and stops it from taking the focus from
    // visible controls.
    m_cmdCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmMain::HideForm);
    auto* pEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc clicks the button, so Esc and Cancel both end in HideForm.
    connect(pEscape, &QShortcut::activated, m_cmdCancel, &QPushButton::click);

    statusBar()->setObjectName(QStringLiteral("statBar"));

    connect(&m_settings, &UserSettings::loaded, this, &frmMain::TakeSettings);
    connect(&m_settings, &UserSettings::aboutToSave, this, &frmMain::HandInSettings);
    // A style change made outside this window reaches the cycle here; the other settings are read
    // only when the settings load.
    connect(&m_settings, &UserSettings::changed, this, [this](Setting key) {
        if (key == Setting::KestroStyle)
            m_cycle.SetMyUpdateStyle(qint16(m_settings.Value(Setting::KestroStyle)));
    });
}

frmMain::~frmMain() = default;

void frmMain::BuildHeader(QWidget* pCentral)
{
    auto* pHeader = new HeaderPicture(pCentral);
    pHeader->setObjectName(QStringLiteral("picHeader"));
    // The click point only chooses the menu; PopUp replaces it with the point under that menu's
    // value label.
    pHeader->clicked = [this](QPoint pos) { PopUp(HeaderMenuAt(pos), pos); };
    m_header = pHeader;

    m_lblMyStatus = plainLabel(QStringLiteral("My Status:"), QStringLiteral("lblMyStatus"), pHeader);
    m_imgMyStatus = plainLabel(QString(), QStringLiteral("imgMyStatus"), pHeader);
    m_lblOutMyStatus = plainLabel(QString(), QStringLiteral("lblOutMyStatus"), pHeader);
    m_lblOutMyStatusDescription = plainLabel(QString(), QStringLiteral("lblOutMyStatusDescription"), pHeader);
    m_lblMyUpdates = plainLabel(QStringLiteral("My Alerts:"), QStringLiteral("lblMyUpdates"), pHeader);
    m_imgMyUpdates = plainLabel(QString(), QStringLiteral("imgMyUpdates"), pHeader);
    // One arrow, drawn for the header's pixel ratio when the header is built, serves both rows.
    const QPixmap arrow =
        MainWindowPictures::Pixmap(MainWindowPictures::Picture::StatusArrow, {}, pHeader->devicePixelRatioF());
    m_imgMyStatus->setPixmap(arrow);
    m_imgMyUpdates->setPixmap(arrow);
    m_lblOutMyUpdates = plainLabel(QString(), QStringLiteral("lblOutMyUpdates"), pHeader);

    QFont bold = m_lblOutMyStatus->font();
    bold.setBold(true);
    m_lblOutMyStatus->setFont(bold);
    m_lblOutMyUpdates->setFont(bold);
    QPalette grey = m_lblOutMyStatusDescription->palette();
    grey.setColor(QPalette::WindowText, QColor(0x55, 0x5f, 0x6b));
    m_lblOutMyStatusDescription->setPalette(grey);

    auto* pGrid = new QGridLayout(pHeader);
    pGrid->setContentsMargins(10, 6, 10, 6);
    pGrid->setHorizontalSpacing(4);
    pGrid->setVerticalSpacing(2);
    pGrid->addWidget(m_lblMyStatus, 0, 0);
    pGrid->addWidget(m_imgMyStatus, 0, 1);
    pGrid->addWidget(m_lblOutMyStatus, 0, 2);
    pGrid->addWidget(m_lblOutMyStatusDescription, 1, 2);
    pGrid->addWidget(m_lblMyUpdates, 2, 0);
    pGrid->addWidget(m_imgMyUpdates, 2, 1);
    pGrid->addWidget(m_lblOutMyUpdates, 2, 2);
    pGrid->setColumnStretch(2, 1);

    // This window filters every label, so a left release on any of them opens the status or alerts
    // menu; the pointing cursor shows that they can be clicked.
    for (QLabel* pLabel : {m_lblMyStatus, m_imgMyStatus, m_lblOutMyStatus, m_lblOutMyStatusDescription, m_lblMyUpdates,
                           m_imgMyUpdates, m_lblOutMyUpdates}) {
        pLabel->setCursor(Qt::PointingHandCursor);
        pLabel->installEventFilter(this);
    }
}

void frmMain::BuildPanel(QWidget* pCentral)
{
    // The shortcut panel's background, stretched over the panel.
    auto* pPanel = new PictureBand(MainWindowPictures::Picture::ControlsBackground, pCentral);
    pPanel->setObjectName(QStringLiteral("picControls"));
    m_picControls = pPanel;

    struct Shortcut
    {
        QString sText;
        QString sName;
        MainWindowPictures::Picture icon;
        std::function<void()> run;
    };
    // Each entry pairs a text, an object name and an icon with its action; the loop below builds
    // one flat, link-like button per entry.
    const Shortcut shortcuts[] = {
        {QStringLiteral("Run all plugins now"), QStringLiteral("lblRunAllPlugins"),
         MainWindowPictures::Picture::RunAllPlugins, [this] { m_cycle.Update(true, 0); }},
        {QStringLiteral("Find more plugins"), QStringLiteral("lblFindMorePlugins"),
         MainWindowPictures::Picture::FindMorePlugins, [this] { GoFindMorePlugins(); }},
        {QStringLiteral("Create or modify a plugin"), QStringLiteral("lblCreatePlugin"),
         MainWindowPictures::Picture::CreatePlugin, [this] { CreateNewPlugin(); }},
    };
    auto* pColumn = new QVBoxLayout(pPanel);
    pColumn->setContentsMargins(12, 8, 12, 8);
    pColumn->setSpacing(4);
    for (const Shortcut& shortcut : shortcuts) {
        auto* pLink = new QPushButton(shortcut.sText, pPanel);
        pLink->setObjectName(shortcut.sName);
        pLink->setFlat(true);
        pLink->setIcon(MainWindowPictures::Icon(shortcut.icon));
        pLink->setIconSize(QSize(16, 16));
        pLink->setCursor(Qt::PointingHandCursor);
        pLink->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: bold; text-align: left;"
                                            " border: none; padding: 1px 2px; }"
                                            "QPushButton:hover { text-decoration: underline; }"));
        // The window is the context of the connection, so the actions stop firing once the window
        // is deleted.
        connect(pLink, &QPushButton::clicked, this, shortcut.run);
        pColumn->addWidget(pLink, 0, Qt::AlignLeft);
    }
    pColumn->addStretch(1);
}

void frmMain::BuildMenus()
{
    QMenu* pFile = menuBar()->addMenu(QStringLiteral("&File"));
    pFile->setObjectName(QStringLiteral("mnuFile"));
    connect(addEntry(pFile, QStringLiteral("&Import Plugin"), QStringLiteral("mnuFileImport")), &QAction::triggered,
            this, [this] { m_library.ImportPlugin(); });
    pFile->addSeparator();
    m_mnuFileHome = addEntry(pFile, QStringLiteral("&Home"), QStringLiteral("mnuFileHome"));
    connect(m_mnuFileHome, &QAction::triggered, this, &frmMain::GoHomePage);
    connect(addEntry(pFile, QStringLiteral("&Find More Plugins"), QStringLiteral("mnuFileFindMorePlugins")),
            &QAction::triggered, this, &frmMain::GoFindMorePlugins);
    pFile->addSeparator();
    connect(addEntry(pFile, QStringLiteral("&Close"), QStringLiteral("mnuFileClose")), &QAction::triggered, this,
            &frmMain::HideForm);

    QMenu* pTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    pTools->setObjectName(QStringLiteral("mnuTools"));
    connect(addEntry(pTools, QStringLiteral("&Options..."), QStringLiteral("mnuToolsOptions")), &QAction::triggered,
            this, [this] {
                if (m_commands.ShowOptions)
                    m_commands.ShowOptions();
            });
    pTools->addSeparator();
    connect(addEntry(pTools, QStringLiteral("&Create New Plugin"), QStringLiteral("mnuToolsCreateNewPlugin")),
            &QAction::triggered, this, &frmMain::CreateNewPlugin);

    QMenu* pHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    pHelp->setObjectName(QStringLiteral("mnuHelp"));
    connect(addEntry(pHelp, QStringLiteral("&Help Topics"), QStringLiteral("mnuHelpTopics")), &QAction::triggered, this,
            &frmMain::GoHelpPage);
    pHelp->addSeparator();
    // From the menu the statistics popup always appears, unlike at start-up.
    connect(addEntry(pHelp, QStringLiteral("&Statistics"), QStringLiteral("mnuHelpStatistics")), &QAction::triggered,
            this, [this] { WelcomeToKestro(true); });
    connect(addEntry(pHelp, QStringLiteral("Send Us Your &Comments!"), QStringLiteral("mnuHelpComments")),
            &QAction::triggered, this, &frmMain::GoFeedback);
    pHelp->addSeparator();
    m_mnuHelpAbout = addEntry(pHelp, QStringLiteral("&About"), QStringLiteral("mnuHelpAbout"));
    connect(m_mnuHelpAbout, &QAction::triggered, this, [this] { ShowAbout(); });
    m_mnuHelpHome = addEntry(pHelp, QStringLiteral("&Home"), QStringLiteral("mnuHelpHome"));
    connect(m_mnuHelpHome, &QAction::triggered, this, &frmMain::GoHomePage);

    // The header's pop-up menus, not on the menu bar.
    m_mnuStatus = new QMenu(QStringLiteral("&Status"), this);
    m_mnuStatus->setObjectName(QStringLiteral("mnuStatus"));
    // The action group makes Here and Away exclusive, so ticking one clears the other.
    auto* pStatusGroup = new QActionGroup(m_mnuStatus);
    m_mnuStatusHere = addEntry(m_mnuStatus, QStringLiteral("Here"), QStringLiteral("mnuStatusHere"));
    m_mnuStatusAway = addEntry(m_mnuStatus, QStringLiteral("Away"), QStringLiteral("mnuStatusAway"));
    for (QAction* pAction : {m_mnuStatusHere, m_mnuStatusAway}) {
        pAction->setCheckable(true);
        pStatusGroup->addAction(pAction);
    }
    connect(m_mnuStatusHere, &QAction::triggered, this, [this] { m_cycle.SetMyStatus(true); });
    connect(m_mnuStatusAway, &QAction::triggered, this, [this] { m_cycle.SetMyStatus(false); });

    m_mnuUpdates = new QMenu(QStringLiteral("&Updates"), this);
    m_mnuUpdates->setObjectName(QStringLiteral("mnuUpdates"));
    auto* pStyleGroup = new QActionGroup(m_mnuUpdates);
    // ExclusiveOptional allows no style to be ticked, which is what ShowMyUpdateStyle gives for a
    // style outside 0 to 2.
    pStyleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const QString styles[] = {QStringLiteral("Animated"), QStringLiteral("Sticky"), QStringLiteral("Mixed")};
    for (qint16 iStyle = 0; iStyle < 3; ++iStyle) {
        QAction* pAction = addEntry(m_mnuUpdates, styles[iStyle], QStringLiteral("mnuUpdates") + styles[iStyle]);
        pAction->setCheckable(true);
        pStyleGroup->addAction(pAction);
        // The index captured is the style's position in the list above: 0, 1 or 2.
        connect(pAction, &QAction::triggered, this, [this, iStyle] {
            m_settings.SetValue(Setting::KestroStyle, iStyle);
            m_cycle.SetMyUpdateStyle(iStyle);
        });
        // The actions are kept by index, so ShowMyUpdateStyle can tick the one the cycle reports.
        m_mnuUpdatesStyle[iStyle] = pAction;
    }
}

void frmMain::Load(ITrayMenu* pTrayMenu)
{
    modXPTheme::ApplyVisualTheme(this);
    // An exit asked for before loading closes the window at once; bExiting makes closeEvent accept
    // the close instead of hiding.
    if (ProgramState::IsExiting()) {
        bExiting = true;
        close();
        return;
    }
    SetMenuCaptions();
    modKestro::RefreshWorkAreaRight();
    modKestro::RefreshWorkAreaBottom();
    m_tvwPlugins->InitialiseTree();
    InitialiseStatusBar();
    // The window starts with the user Here; a stored status is applied later by TakeSettings.
    m_cycle.SetMyStatus(m_cycle.GetMyStatus());
    m_cycle.SetMyStatus(true);
    // Parks the Cancel button and records the left edge that ShowForm restores.
    Position();
    // A folder or a plugin that cannot be read is named in a message, a wait in which the program may
    // be ended; the start-up then stops.
    const QPointer<frmMain> self(this);
    m_library.CreateDirectoryStructure();
    // An early return leaves m_bLoaded false, so neither HandInSettings nor closeEvent stores the
    // state of a window that never finished loading.
    if (!self || ProgramState::IsExiting())
        return;
    m_library.LoadAllPlugins();
    if (!self || ProgramState::IsExiting())
        return;
    setWindowTitle(ProductInfo::sProductName);
    if (pTrayMenu)
        pTrayMenu->ResetMenu();
    m_settings.Load();
    // Settings that cannot be stored are told in a message, another wait.
    if (!self || ProgramState::IsExiting())
        return;
    PlaceFromSettings();
    // Nothing is chosen in the tree until the user clicks.
    m_tvwPlugins->setCurrentItem(nullptr);
    m_tvwPlugins->clearSelection();
    // From here on, HandInSettings and closeEvent write the window's state back to the settings.
    m_bLoaded = true;
    WelcomeToKestro(false);
}

void frmMain::SetMenuCaptions()
{
    m_mnuFileHome->setText(ProductInfo::sProductName + QStringLiteral(" &Home"));
    m_mnuHelpHome->setText(ProductInfo::sProductName + QStringLiteral(" &Home"));
    m_mnuHelpAbout->setText(QStringLiteral("About ") + ProductInfo::sProductName);
}

void frmMain::InitialiseStatusBar()
{
    m_statusText = plainLabel(QString(), QStringLiteral("statBarPanel"), statusBar());
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->setSizeGripEnabled(true);
    // The filter watches the status bar's resizes, which change the height left for the tree and
    // the panel.
    statusBar()->installEventFilter(this);
}

void frmMain::Position()
{
    // Moved back by its own width and height, the button lies wholly outside the central widget.
    m_cmdCancel->move(-m_cmdCancel->width(), -m_cmdCancel->height());
    lHiddenLeft = x();
}

void frmMain::TakeSettings()
{
    m_cycle.SetMyStatus(m_settings.Flag(Setting::Status));
    // Each branch opens or stays closed as the user left it.
    m_tvwPlugins->SetNodeExpanded(PluginTree::kActiveBranch, m_settings.Flag(Setting::ExpandedActive));
    m_tvwPlugins->SetNodeExpanded(PluginTree::kNotActiveBranch, m_settings.Flag(Setting::ExpandedNotActive));
    m_cycle.SetMyUpdateStyle(qint16(m_settings.Value(Setting::KestroStyle)));
}

void frmMain::HandInSettings()
{
    // Before its start-up the window holds none of the user's settings.
    if (!m_bLoaded)
        return;
    // While the idle monitor holds the user Away, the stored status stays as the user left it.
    if (!m_cycle.bSetAsAwayByIdleMonitor)
        m_settings.SetFlag(Setting::Status, m_cycle.GetMyStatus());
    m_settings.SetValue(Setting::KestroStyle, m_cycle.GetMyUpdateStyle());
    m_settings.SetFlag(Setting::ExpandedActive, m_tvwPlugins->IsNodeExpanded(PluginTree::kActiveBranch));
    m_settings.SetFlag(Setting::ExpandedNotActive, m_tvwPlugins->IsNodeExpanded(PluginTree::kNotActiveBranch));
}

void frmMain::PlaceFromSettings()
{
    // Stored values are in twips; a width or height of 0 or less counts as no saved rectangle, and
    // the primary screen is used.
    const QRect saved(m_settings.Value(Setting::WindowX), m_settings.Value(Setting::WindowY),
                      m_settings.Value(Setting::WindowW), m_settings.Value(Setting::WindowH));
    // The screen the saved rectangle lies on, or the primary one when it lies on none (a screen
    // that has gone, a rectangle off every screen).
    QScreen* pScreen = nullptr;
    if (saved.width() > 0 && saved.height() > 0) {
        // E.g. at 15 twips per pixel, a saved rectangle of 1500, 1500, 6000, 4500 is 100, 100,
        // 400, 300 in pixels, with its centre at (299, 249).
        const QRect pixels(toPixels(saved.x()), toPixels(saved.y()), toPixels(saved.width()), toPixels(saved.height()));
        pScreen = QGuiApplication::screenAt(pixels.center());
    }
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    // PlaceWindow works in twips on the saved rectangle and the screen's available area; its
    // result is converted back to pixels.
    const QRect place = MainWindowLayout::PlaceWindow(saved, toTwips(pScreen->availableGeometry()));
    resize(toPixels(place.width()), toPixels(place.height()));
    move(toPixels(place.x()), toPixels(place.y()));
    // The recorded left is refreshed, so a later ShowForm reopens the window where the settings
    // put it.
    lHiddenLeft = x();
}

void frmMain::StoreRectangle()
{
    // In the normal state the live position and size are stored; otherwise the normal geometry
    // that the window will return to is stored.
    const bool bNormal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    const QRect normal = bNormal ? QRect(pos(), size()) : normalGeometry();
    // The top is the frame's, as move() takes it; the normal geometry gives the top inside the frame.
    const int iFrameTop = geometry().y() - frameGeometry().y();
    // A maximised or minimised window stores the last left it had in the normal state, which
    // moveEvent and HideForm keep in lHiddenLeft.
    m_settings.SetValue(Setting::WindowX, toTwips(bNormal ? x() : lHiddenLeft));
    // E.g. a frame top at 100 and a client top at 130 give 30, so a normal top of 130 is stored as
    // 100.
    m_settings.SetValue(Setting::WindowY, toTwips(bNormal ? y() : normal.y() - iFrameTop));
    m_settings.SetValue(Setting::WindowW, toTwips(normal.width()));
    m_settings.SetValue(Setting::WindowH, toTwips(normal.height()));
}

void frmMain::closeEvent(QCloseEvent* pEvent)
{
    // Unless an exit is under way, closing becomes hiding, so the title bar's close only puts the
    // window away.
    if (!bExiting && !ProgramState::IsExiting()) {
        pEvent->ignore();
        HideForm();
        return;
    }
    bExiting = true;
    // A window closed before its start-up holds none of the user's settings: the store keeps its own.
    if (m_bLoaded) {
        StoreRectangle();
        m_settings.Save();
    }
    // Each active plugin is marked as exiting before the close is accepted.
    for (const std::shared_ptr<clsPlugin>& plugin : m_cycle.ActivePlugins().Plugins())
        plugin->bExiting = true;
    pEvent->accept();
}

void frmMain::ShowForm()
{
    if (ProgramState::IsExiting())
        return;
    // A minimised window is restored in place; a hidden window in the normal state first goes back
    // to its recorded left; a maximised one keeps its place.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    else if (!isVisible() && !(windowState() & Qt::WindowMaximized))
        move(lHiddenLeft, y());
    show();
    raise();
    activateWindow();
    // The frame is known once the window manager has framed the window.
    QTimer::singleShot(0, this, &frmMain::KeepOnScreen);
}

void frmMain::KeepOnScreen()
{
    // Only a visible window in the normal state is moved.
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    QScreen* pScreen = screen();
    const QRect frame = frameGeometry();
    if (!pScreen || pScreen->availableGeometry().contains(frame))
        return;
    const QRect place = MainWindowLayout::PlaceWindow(toTwips(frame), toTwips(pScreen->availableGeometry()));
    // PlaceWindow works on the frame, but resize takes the client size, so the frame's extra size
    // is taken off; e.g. an 820 by 640 frame around an 800 by 600 client gives 20 by 40.
    const QSize margins = frame.size() - size();
    resize(toPixels(place.width()) - margins.width(), toPixels(place.height()) - margins.height());
    move(toPixels(place.x()), toPixels(place.y()));
}

void frmMain::moveEvent(QMoveEvent* pEvent)
{
    QMainWindow::moveEvent(pEvent);
    // The left a maximised or minimised window goes back to.
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        lHiddenLeft = x();
}

void frmMain::HideForm()
{
    // The window goes; a plain hide stands for the animation towards the notification area and the
    // parking off screen, and ShowForm brings it back at its place.
    if (bMinimiseOnClose) {
        // With bMinimiseOnClose set, the window is minimised instead and lHiddenLeft stays as it
        // was.
        showMinimized();
        return;
    }
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        lHiddenLeft = x();
    hide();
}

void frmMain::Resize()
{
    QWidget* pCentral = centralWidget();
    const int lHeaderHeight = MainWindowLayout::kHeaderHeightTwips;
    // The header spans the central widget at a fixed height in twips; Arrange places the tree and
    // the panel from the frame width and the central height.
    m_header->setGeometry(0, 0, pCentral->width(), toPixels(lHeaderHeight));
    // A panel width of 0 means the window has not been arranged yet, so the design width is the
    // first guess; Arrange's result is kept for the next call.
    if (m_lPanelWidth == 0)
        m_lPanelWidth = MainWindowLayout::kDesignWidthTwips;
    const MainWindowLayout::Arrangement arrangement =
        MainWindowLayout::Arrange(toTwips(frameGeometry().width()), toTwips(pCentral->height()), m_lPanelWidth);
    m_lPanelWidth = arrangement.lPanelWidth;
    // When Arrange leaves no room for the tree it is hidden; otherwise it sits at the fixed left
    // and top.
    if (arrangement.bTreeVisible) {
        m_tvwPlugins->setGeometry(toPixels(MainWindowLayout::kTreeLeftTwips), toPixels(MainWindowLayout::kTreeTopTwips),
                                  toPixels(arrangement.lTreeWidth), toPixels(arrangement.lTreeHeight));
        m_tvwPlugins->show();
    } else {
        m_tvwPlugins->hide();
    }
    m_picControls->setGeometry(0, toPixels(arrangement.lPanelTop), toPixels(arrangement.lPanelWidth),
                               toPixels(MainWindowLayout::kPanelHeightTwips));
}

void frmMain::resizeEvent(QResizeEvent* pEvent)
{
    QMainWindow::resizeEvent(pEvent);
    // The layout is redone on every resize, on every state change and when the status bar resizes.
    Resize();
}

void frmMain::changeEvent(QEvent* pEvent)
{
    QMainWindow::changeEvent(pEvent);
    // Maximising, minimising or restoring also lays the window out again.
    if (pEvent->type() == QEvent::WindowStateChange)
        Resize();
}

bool frmMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == statusBar()) {
        if (pEvent->type() == QEvent::Resize)
            Resize();
        // The status bar's events are never consumed; only its resizes matter here.
        return false;
    }
    // Only a left-button release opens a menu; presses and other buttons pass through to the
    // label.
    if (pEvent->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(pEvent)->button() != Qt::LeftButton)
        return false;
    if (pWatched == m_lblMyStatus || pWatched == m_imgMyStatus || pWatched == m_lblOutMyStatus ||
        pWatched == m_lblOutMyStatusDescription) {
        PopUp(m_mnuStatus, StatusMenuPosition());
        return true;
    }
    if (pWatched == m_lblMyUpdates || pWatched == m_imgMyUpdates || pWatched == m_lblOutMyUpdates) {
        PopUp(m_mnuUpdates, UpdatesMenuPosition());
        return true;
    }
    return false;
}

QPoint frmMain::StatusMenuPosition() const
{
    return m_lblOutMyStatus->mapToGlobal(QPoint(0, m_lblOutMyStatus->height()));
}

QPoint frmMain::UpdatesMenuPosition() const
{
    return m_lblOutMyUpdates->mapToGlobal(QPoint(0, m_lblOutMyUpdates->height()));
}

QMenu* frmMain::HeaderMenuAt(QPoint pos) const
{
    // E.g. with a header 60 pixels high, a click at y 31 opens the alerts menu and a click at y 30
    // the status menu.
    return pos.y() > m_header->height() / 2 ? m_mnuUpdates : m_mnuStatus;
}

void frmMain::PopUp(QMenu* pMenu, QPoint globalPos)
{
    // The two header menus always drop down under their value label; any other menu opens at the
    // point given.
    if (pMenu == m_mnuStatus)
        globalPos = StatusMenuPosition();
    else if (pMenu == m_mnuUpdates)
        globalPos = UpdatesMenuPosition();
    pMenu->popup(globalPos);
}

void frmMain::SetStatusBarText(const QString& sText)
{
    // Text set before InitialiseStatusBar has run is dropped.
    if (m_statusText)
        m_statusText->setText(sText);
}

void frmMain::ShowMyStatus(bool bHere, const QString& sStatus, const QString& sDescription)
{
    // The menu ticks follow the status given here, whatever changed it.
    m_mnuStatusHere->setChecked(bHere);
    m_mnuStatusAway->setChecked(!bHere);
    m_lblOutMyStatus->setText(sStatus);
    m_lblOutMyStatusDescription->setText(sDescription);
}

void frmMain::ShowMyUpdateStyle(qint16 iStyle, const QString& sLabel)
{
    // Only the action equal to iStyle is ticked; e.g. style 1 ticks Sticky and clears Animated and
    // Mixed.
    for (qint16 i = 0; i < 3; ++i)
        m_mnuUpdatesStyle[i]->setChecked(i == iStyle);
    m_lblOutMyUpdates->setText(sLabel);
}

void frmMain::CreateNewPlugin()
{
    // When a command is given, it replaces the message.
    if (m_commands.CreateNewPlugin) {
        m_commands.CreateNewPlugin();
        return;
    }
    modUtilities::ShowInfoMessage(
        QStringLiteral("The plugin wizard is coming in a later version of Kestro. Until then, plugins can be "
                       "written by hand and checked with kestro-check."));
}

void frmMain::OpenSitePage(QLatin1StringView sPath)
{
    // Each page is the site address plus its path, with the version parameter added before the
    // browser opens it.
    modHttp::OpenInBrowser(modHttp::AddVersionParameter(QLatin1StringView(KESTRO_WEBSITE) + sPath));
}

void frmMain::GoHomePage()
{
    OpenSitePage(QLatin1StringView("/"));
}

void frmMain::GoHelpPage()
{
    OpenSitePage(QLatin1StringView("/help/"));
}

void frmMain::GoFeedback()
{
    OpenSitePage(QLatin1StringView("/contact/feedback/"));
}

void frmMain::GoFindMorePlugins()
{
    OpenSitePage(QLatin1StringView("/plugins/"));
}

void frmMain::WelcomeToKestro(bool bFromMenu)
{
    if (ProgramState::IsExiting())
        return;
    // A missing popup ends the call; a popup that ShouldShow refuses is deleted by the unique_ptr
    // on return.
    std::unique_ptr<PopupContent> popup = PluginHost::FormFactory().CreatePopup(false);
    if (!popup || !FillWelcomePopup(*popup, bFromMenu, int(m_cycle.ActivePlugins().Count()),
                                    m_settings.AlertsDisplayed(), QDateTime::currentDateTime()))
        return;
    PopupContent* pPopup = popup.get();
    // A shown popup owns itself.
    if (dynamic_cast<QObject*>(pPopup))
        (void)popup.release();
    pPopup->animate();
}

void frmMain::ShowAbout()
{
    // The about box can outlive the window, so its link action holds a guarded pointer and does
    // nothing once the window is gone.
    const QPointer<frmMain> self(this);
    frmAbout::ShowAbout([self] {
        if (self)
            self->GoHomePage();
    });
}
