#pragma once

// A widget that shows one of the program's pictures stretched over its whole area, behind whatever
// it holds: the band at the top of the main window and the wizard's windows, the shortcut panel.

#include "MainWindowPictures.h"

#include <QPixmap>
#include <QWidget>

class PictureBand : public QWidget
{
public:
    explicit PictureBand(MainWindowPictures::Picture which, QWidget* pParent = nullptr);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    MainWindowPictures::Picture m_which;
    // Drawn afresh only when the widget's size or the screen's pixel ratio has changed.
    QPixmap m_picture;
};
