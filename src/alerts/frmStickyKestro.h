#pragma once

// The sticky alert popup: an ordinary window with a title bar, centred on the screen the first time
// it is shown, that stays until the user closes it. It shows the logo, an optional underlined extra
// line, the grid of rows and, in its status bar, the time of the last update. A click on the
// content opens the go URL and closes the window; Esc and the close box close it without opening
// anything. While it is open, a later alert of the same plugin is moved into it with
// TransferDataFrom and shown again with animate.
//
// The window grows to what its content needs and never shrinks until a transfer replaces the
// content. A minimized (or maximized) window keeps its size through later layouts.
//
// Ownership: until animate() the popup belongs to whoever made it. animate() hands it to itself:
// from then on it deletes itself when it closes, and the caller drops its pointer.

#include "PopupContent.h"
#include "StickyPopupLayout.h"

#include <QWidget>

class IAlertTally;
class PopupGrid;
class QLabel;
class QPushButton;
class QStatusBar;

class frmStickyKestro final : public QWidget, public PopupContent
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmStickyKestro)

public:
    // A shown popup is counted in the tally, when there is one.
    explicit frmStickyKestro(IAlertTally* pTally = nullptr, QWidget* parent = nullptr);
    ~frmStickyKestro() override;

    bool IsSticky() const override { return true; }
    // Shows the window: animate(0, false).
    void animate() override;
    // Lays the window out (centring it the first time), shows it, flashes it once and counts the
    // alert as displayed unless bDoNotCountAsDisplayedAlert or the member DoNotCountAsDisplayedAlert
    // is true. A minimized window stays minimized. iTimeMultiplier has no effect.
    void animate(int iTimeMultiplier, bool bDoNotCountAsDisplayedAlert = false);
    // Opens the go URL in the browser and closes the window.
    void goURL() override;

    // Takes over the rows and the logo picture of another sticky popup of the same plugin. The rows
    // are numbered 0, 1, 2, ... in their order; the last update becomes now; the size is measured
    // afresh at the next layout, so the window may shrink. The title, go URL, extra text and the
    // members of this window stay as they are.
    void TransferDataFrom(const frmStickyKestro& frmNewData);

    // The size the layouts since the last transfer needed, in twips.
    const StickySize& SizeSoFar() const { return m_size; }
    // The last layout, in twips.
    const StickyGeometry& Geometry() const { return m_geometry; }

protected:
    void ContentChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StickyMeasure Measure() const;
    void LayOut();
    // Keeps the status bar docked at the bottom of the inside of the window.
    void PlaceStatusBar();

    QLabel* m_picLogo = nullptr;
    QLabel* m_lblExtraText = nullptr;
    PopupGrid* m_flxGrid = nullptr;
    QStatusBar* m_statBar = nullptr;
    QLabel* m_statPanel = nullptr; // the status bar's first panel
    QPushButton* m_cmdCancel = nullptr;

    IAlertTally* m_pTally = nullptr;
    StickySize m_size;
    StickyGeometry m_geometry;
    bool m_bCentred = false;
    bool m_bRowsDirty = true; // the grid does not show the rows yet
};
