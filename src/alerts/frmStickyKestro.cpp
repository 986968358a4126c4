#include "frmStickyKestro.h"

#include "AlertStyle.h"
#include "AlertTally.h"
#include "PluginHost.h"
#include "PopupGrid.h"
#include "PopupParts.h"
#include "WindowPlacement.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modXPTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace {

using AlertStyle::ToPixels;
using PopupParts::SetColour;
using PopupParts::SetGeometryTwips;

// How long the caption and the taskbar button flash when the window is shown: one flash.
constexpr int kFlashMilliseconds = 500;

// The design size, frame included, until the first layout gives the real one.
constexpr int kDesignWidth = 6495;
constexpr int kDesignHeight = 3600;

const QLatin1StringView kUpdatePrefix{"Update: "};

// The caption is shown as it is: "[*]" would otherwise be taken for the modified-document mark.
QString CaptionText(const QString& sTitle)
{
    QString sCaption = sTitle;
    return sCaption.replace(QLatin1StringView("[*]"), QLatin1StringView("[*][*]"));
}

} // namespace

frmStickyKestro::frmStickyKestro(IAlertTally* pTally, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_pTally(pTally)
{
    setFont(AlertStyle::WindowFont());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, Qt::white);

    PopupParts::AddContentParts(this, m_picLogo, m_lblExtraText, m_flxGrid);

    m_statBar = new QStatusBar(this);
    m_statBar->setObjectName(QStringLiteral("statBar"));
    m_statBar->setSizeGripEnabled(false);

    // The cancel button is never seen: the layout puts it outside the window. Esc presses it.
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    // A click on the content opens the go URL: the grid tells through its signal, the logo and the
    // extra line through this window's filter, the background through mouseReleaseEvent.
    connect(m_flxGrid, &PopupGrid::released, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            goURL();
    });
    m_picLogo->installEventFilter(this);
    m_lblExtraText->installEventFilter(this);

    modXPTheme::ApplyVisualTheme(this);

    // The status bar's first panel: the time of the last update, as plain text.
    m_statPanel = new QLabel(kUpdatePrefix, m_statBar);
    m_statPanel->setObjectName(QStringLiteral("statPanel"));
    m_statPanel->setTextFormat(Qt::PlainText);
    m_statBar->addWidget(m_statPanel, 1);

    setFixedSize(ToPixels(kDesignWidth - StickyLayout::kBorder),
                 ToPixels(kDesignHeight - StickyLayout::kBorder - StickyLayout::kTitleBar));
    m_cmdCancel->move(width(), height());
    PlaceStatusBar();
}

frmStickyKestro::~frmStickyKestro() = default;

void frmStickyKestro::ContentChanged()
{
    setWindowTitle(CaptionText(GetTitle()));
    PopupParts::ShowContent(*this, m_picLogo, m_lblExtraText);
    // Rows are put into the grid when the window is laid out: a run adds them one by one.
    m_bRowsDirty = true;
}

StickyMeasure frmStickyKestro::Measure() const
{
    StickyMeasure measure;
    const QFont windowFont = font();
    measure.lCaptionWidth = AlertStyle::TextWidth(windowFont, GetTitle());
    measure.lStatusTextWidth = AlertStyle::TextWidth(windowFont, m_statPanel->text());
    PopupParts::MeasureContent(measure, *this, windowFont, m_lblExtraText->font(), StickyLayout::kNoLogoWidth,
                               StickyLayout::kNoLogoHeight);
    measure.lRowHeight = m_flxGrid->RowHeightTwips();

    measure.lScreenWidth = AlertStyle::ScreenWidth();
    measure.lScreenHeight = AlertStyle::ScreenHeight();
    measure.lWorkAreaRight = modKestro::GetWorkAreaRight();
    measure.bMinimized = isMinimized();
    measure.bMaximized = isMaximized();
    measure.bCentred = m_bCentred;
    return measure;
}

void frmStickyKestro::LayOut()
{
    using namespace StickyLayout;
    if (m_bRowsDirty) {
        m_flxGrid->SetRows(Items());
        m_bRowsDirty = false;
    }
    m_geometry = layoutSticky(m_size, Measure());
    const StickyGeometry& g = m_geometry;

    PopupParts::PlaceLogo(m_picLogo, Logo(), kLogoLeft, kLogoTop);

    m_lblExtraText->setVisible(g.bExtraTextVisible);
    if (g.bExtraTextVisible)
        SetGeometryTwips(m_lblExtraText, kExtraTextLeft, g.lExtraTextTop, g.lExtraTextWidth, kExtraTextHeight);

    m_flxGrid->SetColumnWidths(g.lLabelColumnWidth, g.lValueColumnWidth);
    SetGeometryTwips(m_flxGrid, kGridLeft, g.lGridTop, g.lGridWidth, g.lGridHeight);

    m_cmdCancel->move(ToPixels(g.lCancelLeft), ToPixels(g.lCancelTop));

    if (g.bSetSize)
        setFixedSize(std::max(1, ToPixels(g.lClientWidth)), std::max(1, ToPixels(g.lClientHeight)));
    if (g.bCentre) {
        WindowPlacement::placeWindow(this, QPoint(ToPixels(g.lWindowLeft), ToPixels(g.lWindowTop)));
        m_bCentred = true;
    } else if (g.bSetSize) {
        // Grown by new content where it stands: it still ends inside the screen.
        WindowPlacement::keepOnScreen(this);
    }
    PlaceStatusBar();
}

void frmStickyKestro::PlaceStatusBar()
{
    const int iHeight = ToPixels(StickyLayout::kStatusBarHeight);
    m_statBar->setGeometry(0, height() - iHeight, width(), iHeight);
}

void frmStickyKestro::animate()
{
    animate(0, false);
}

void frmStickyKestro::animate(int iTimeMultiplier, bool bDoNotCountAsDisplayedAlert)
{
    Q_UNUSED(iTimeMultiplier)
    // From here on the window owns itself.
    setAttribute(Qt::WA_DeleteOnClose);

    m_statPanel->setText(kUpdatePrefix + GetLastUpdate());
    LayOut();
    // Showing a minimized window leaves it minimized.
    show();
    QApplication::alert(this, kFlashMilliseconds);

    if (!bDoNotCountAsDisplayedAlert && !DoNotCountAsDisplayedAlert && m_pTally)
        m_pTally->CountAlertShown();
}

void frmStickyKestro::goURL()
{
    modHttp::OpenInBrowser(GetGoURL());
    close();
}

void frmStickyKestro::TransferDataFrom(const frmStickyKestro& frmNewData)
{
    // Copied first: the new data may be this window itself.
    const QList<PopupItem> items = frmNewData.Items();
    const LogoPicture logo = frmNewData.Logo();

    RemoveAllItems();
    SetLogoPicture(logo);
    SetLastUpdate(QLocale::system().toString(PluginHost::Now(), QLocale::ShortFormat));
    // The rows keep their order and are numbered afresh; each label loses the ":" that AddItem put
    // after the name and gets it back from AddItem.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& sLabel = items.at(i).sLabel;
        AddItem(sLabel.isEmpty() ? sLabel : sLabel.chopped(1), items.at(i).sValue, static_cast<qint16>(i));
    }
    m_size = StickySize{};
}

bool frmStickyKestro::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_picLogo || watched == m_lblExtraText)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            goURL();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmStickyKestro::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes back here.
    event->accept();
}

void frmStickyKestro::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the background: releases that reach the window from the status bar are not clicks on
    // the content.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        goURL();
    event->accept();
}

void frmStickyKestro::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cmdCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmStickyKestro::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceStatusBar();
}
