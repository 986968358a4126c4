/*
 * Paints one MainWindowPictures picture stretched over the whole widget, keeping the rendered
 * pixmap between paints.
 */
#include "PictureBand.h"

#include <QPainter>

PictureBand::PictureBand(MainWindowPictures::Picture which, QWidget* pParent) : QWidget(pParent), m_which(which) {}

void PictureBand::paintEvent(QPaintEvent*)
{
    const qreal dRatio = devicePixelRatioF();
    // A resize or a move to a screen with another ratio forces a new render at the current size.
    if (m_picture.isNull() || m_picture.deviceIndependentSize().toSize() != size() ||
        m_picture.devicePixelRatio() != dRatio)
        m_picture = MainWindowPictures::Pixmap(m_which, size(), dRatio);
    QPainter(this).drawPixmap(0, 0, m_picture);
}
