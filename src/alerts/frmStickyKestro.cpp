#include "frmStickyKestro.h"

#include "AlertStyle.h"
#include "PluginHost.h"
#include "PopupGrid.h"
#include "modConfiguration.h"
#include "modHttp.h"
#include "modKestro.h"
#include "modXPTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace {

using AlertStyle::ToPixels;

// How long the caption and the taskbar button flash when the window is shown: one flash.
constexpr int kFlashMilliseconds = 500;

// The design size, frame included, until the first layout gives the real one.
constexpr int kDesignWidth = 6495;
constexpr int kDesignHeight = 3600;

const QLatin1StringView kUpdatePrefix{"Update: "};

void SetColour(QWidget* pWidget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = pWidget->palette();
    palette.setColor(role, colour);
    pWidget->setPalette(palette);
}

void SetGeometryTwips(QWidget* pWidget, int lLeft, int lTop, int lWidth, int lHeight)
{
    pWidget->setGeometry(ToPixels(lLeft), ToPixels(lTop), std::max(0, ToPixels(lWidth)),
                         std::max(0, ToPixels(lHeight)));
}

// The caption is shown as it is: "[*]" would otherwise be taken for the modified-document mark.
QString CaptionText(const QString& sTitle)
{
    QString sCaption = sTitle;
    return sCaption.replace(QLatin1StringView("[*]"), QLatin1StringView("[*][*]"));
}

} // namespace

frmStickyKestro::frmStickyKestro(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setFont(AlertStyle::WindowFont());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, Qt::white);

    m_picLogo = new QLabel(this);
    m_picLogo->setObjectName(QStringLiteral("picLogo"));
    m_picLogo->hide();

    m_lblExtraText = new QLabel(this);
    m_lblExtraText->setObjectName(QStringLiteral("lblExtraText"));
    m_lblExtraText->setTextFormat(Qt::PlainText);
    m_lblExtraText->setWordWrap(false);
    m_lblExtraText->setFont(AlertStyle::ExtraTextFont(font().bold()));
    SetColour(m_lblExtraText, QPalette::WindowText, AlertStyle::kExtraTextColour);
    m_lblExtraText->hide();

    m_flxGrid = new PopupGrid(this);
    m_flxGrid->setObjectName(QStringLiteral("flxGrid"));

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
    m_lblExtraText->setText(GetExtraText());
    const QImage& logo = Logo();
    m_picLogo->setPixmap(logo.isNull() ? QPixmap() : QPixmap::fromImage(logo));
    // Rows are put into the grid when the window is laid out: a run adds them one by one.
    m_bRowsDirty = true;
}

StickyMeasure frmStickyKestro::Measure() const
{
    StickyMeasure measure;
    const QFont windowFont = font();
    measure.lCaptionWidth = AlertStyle::TextWidth(windowFont, GetTitle());
    measure.lStatusTextWidth = AlertStyle::TextWidth(windowFont, m_statPanel->text());

    const QImage& logo = Logo();
    if (logo.isNull()) {
        measure.lLogoWidth = StickyLayout::kNoLogoWidth;
        measure.lLogoHeight = StickyLayout::kNoLogoHeight;
    } else {
        measure.lLogoWidth = AlertStyle::ToTwips(logo.width());
        measure.lLogoHeight = AlertStyle::ToTwips(logo.height());
    }

    measure.bExtraText = !GetExtraText().isEmpty();
    if (measure.bExtraText)
        measure.lExtraTextWidth = AlertStyle::TextWidth(m_lblExtraText->font(), GetExtraText());

    // Both columns are measured in the window font.
    const QList<PopupItem>& items = Items();
    measure.rows.reserve(items.size());
    for (const PopupItem& item : items)
        measure.rows.append(
            {AlertStyle::TextWidth(windowFont, item.sLabel), AlertStyle::TextWidth(windowFont, item.sValue)});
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

    // The logo box takes the size of its picture; without one there is nothing to show.
    const QImage& logo = Logo();
    m_picLogo->setGeometry(ToPixels(kLogoLeft), ToPixels(kLogoTop), logo.width(), logo.height());
    m_picLogo->setVisible(!logo.isNull());

    m_lblExtraText->setVisible(g.bExtraTextVisible);
    if (g.bExtraTextVisible)
        SetGeometryTwips(m_lblExtraText, kExtraTextLeft, g.lExtraTextTop, g.lExtraTextWidth, kExtraTextHeight);

    m_flxGrid->SetColumnWidths(g.lLabelColumnWidth, g.lValueColumnWidth);
    SetGeometryTwips(m_flxGrid, kGridLeft, g.lGridTop, g.lGridWidth, g.lGridHeight);

    m_cmdCancel->move(ToPixels(g.lCancelLeft), ToPixels(g.lCancelTop));

    if (g.bSetSize)
        setFixedSize(std::max(1, ToPixels(g.lClientWidth)), std::max(1, ToPixels(g.lClientHeight)));
    if (g.bCentre) {
        move(ToPixels(g.lWindowLeft), ToPixels(g.lWindowTop));
        m_bCentred = true;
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

    if (!bDoNotCountAsDisplayedAlert && !DoNotCountAsDisplayedAlert)
        modConfiguration::UpdateAlertsDisplayed(false);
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
    const QImage logo = frmNewData.Logo();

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
