#pragma once

// The about box: the product's name, version and legal notice, its logo and a link to its web site.
// A fixed dialog, centred on the screen and not modal, that deletes itself when closed. The link (its
// text and its icon alike) runs the action given to it, the main window's GoHomePage. "&Close"
// closes it, as Esc does. When it becomes active the focus goes to a text box outside the visible
// area, so that no visible control shows the focus.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class frmAbout;
}

class QLineEdit;

class frmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)

public:
    static inline const QString sCaptionPrefix = QStringLiteral("About ");
    static inline const QString sVersionPrefix = QStringLiteral("Version ");
    static inline const QString sLinkPrefix = QStringLiteral("Go to the ");
    static inline const QString sLinkSuffix = QStringLiteral(" web site");

    explicit frmAbout(std::function<void()> goHome, QWidget* parent = nullptr);
    ~frmAbout() override;

    // Shows the about box, centred on the screen, or brings the one already open to the front. The
    // action runs when the link is clicked.
    static frmAbout* ShowAbout(std::function<void()> goHome, QWidget* parent = nullptr);
    // The about box open now, or null.
    static frmAbout* OpenInstance();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void HideFocus();
    // Draws the logo and the link icon for the screen's pixel ratio, when it changed.
    void DrawPictures();
    void CentreOnScreen();

    std::unique_ptr<Ui::frmAbout> ui;
    std::function<void()> m_goHome;
    QLineEdit* m_txtFocus = nullptr;
    qreal m_picturesDpr = 0;
};
