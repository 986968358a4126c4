#include "frmAbout.h"

#include "MainWindowPictures.h"
#include "ProductInfo.h"
#include "WindowPlacement.h"
#include "modXPTheme.h"
#include "ui_frmAbout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<frmAbout>& OpenAbout()
{
    static QPointer<frmAbout> s_pAbout;
    return s_pAbout;
}

constexpr QSize kLogoSize(64, 64);
constexpr QSize kLinkIconSize(16, 16);

} // namespace

frmAbout::frmAbout(std::function<void()> goHome, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::frmAbout>()),
      m_goHome(std::move(goHome))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    setWindowTitle(sCaptionPrefix + ProductInfo::sProductName);
    ui->lblTitle->setText(ProductInfo::sProductName);
    ui->lblVersion->setText(sVersionPrefix + ProductInfo::VersionText());
    ui->lblCopyright->setText(ProductInfo::sLegalNotice);
    ui->lblLink->setText(sLinkPrefix + ProductInfo::sProductName + sLinkSuffix);
    QPalette linkPalette = ui->lblLink->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    ui->lblLink->setPalette(linkPalette);

    DrawPictures();
    ui->picLink->installEventFilter(this);
    ui->lblLink->installEventFilter(this);

    // The box that takes the focus, out of sight to the top left; it is outside the layout.
    m_txtFocus = new QLineEdit(this);
    m_txtFocus->setObjectName(QStringLiteral("txtFocus"));
    m_txtFocus->setReadOnly(true);
    m_txtFocus->resize(20, 20);
    m_txtFocus->move(-m_txtFocus->width() - 10, -m_txtFocus->height() - 10);

    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // However it ends (Close, Esc, the title bar), the box goes, and the next ShowAbout makes a new one.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    modXPTheme::ApplyVisualTheme(this);
}

frmAbout::~frmAbout() = default;

frmAbout* frmAbout::ShowAbout(std::function<void()> goHome, QWidget* parent)
{
    QPointer<frmAbout>& pAbout = OpenAbout();
    const bool bOpening = !pAbout;
    if (bOpening)
        pAbout = new frmAbout(std::move(goHome), parent);
    pAbout->show();
    if (bOpening)
        pAbout->CentreOnScreen();
    pAbout->raise();
    pAbout->activateWindow();
    return pAbout;
}

frmAbout* frmAbout::OpenInstance()
{
    return OpenAbout();
}

void frmAbout::CentreOnScreen()
{
    WindowPlacement::centreOnScreen(this, parentWidget());
}

bool frmAbout::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if ((pWatched == ui->picLink || pWatched == ui->lblLink) && pEvent->type() == QEvent::MouseButtonRelease) {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        auto* pLabel = static_cast<QWidget*>(pWatched);
        if (pMouse->button() == Qt::LeftButton && pLabel->rect().contains(pMouse->position().toPoint())) {
            // Run once the click is over, so that an action that lets events run (or closes the box)
            // never comes back into the label's event; the click counts even if the box goes first.
            if (m_goHome)
                QMetaObject::invokeMethod(QCoreApplication::instance(), m_goHome, Qt::QueuedConnection);
            return true;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void frmAbout::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::ActivationChange && isActiveWindow())
        HideFocus();
}

void frmAbout::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    DrawPictures();
    HideFocus();
}

void frmAbout::DrawPictures()
{
    // Drawn for the screen the box is on; a label shows a pixmap at its logical size.
    const qreal dpr = devicePixelRatioF();
    if (qFuzzyCompare(dpr, m_picturesDpr))
        return;
    m_picturesDpr = dpr;
    ui->picLogo->setPixmap(MainWindowPictures::Pixmap(MainWindowPictures::Picture::Logo, kLogoSize, dpr));
    ui->picLink->setPixmap(MainWindowPictures::Pixmap(MainWindowPictures::Picture::WebLink, kLinkIconSize, dpr));
}

void frmAbout::HideFocus()
{
    m_txtFocus->setFocus(Qt::OtherFocusReason);
}
