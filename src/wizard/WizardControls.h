#pragma once

// The controls the wizard's windows are built of, made with their object names (tests and the
// windows' own code find them by name). Labels show their text as plain text: it may come from a
// plugin or a page.

#include "PictureBand.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QVBoxLayout>

namespace WizardControls {

inline QLabel* PlainLabel(const QString& sText, QWidget* pParent, const char* pName = nullptr)
{
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setTextFormat(Qt::PlainText);
    if (pName)
        pLabel->setObjectName(QLatin1StringView(pName));
    return pLabel;
}

// A label of several lines.
inline QLabel* WrappedLabel(const QString& sText, QWidget* pParent, const char* pName = nullptr)
{
    QLabel* pLabel = PlainLabel(sText, pParent, pName);
    pLabel->setWordWrap(true);
    return pLabel;
}

// The room the window's style keeps between two controls. A layout nested in one that keeps none
// (the window's own, which sets the header band flush against the steps) would otherwise take none
// either, and its buttons would touch.
inline int ControlSpacing(const QWidget* pWindow)
{
    const QStyle* pStyle = pWindow->style();
    const int iSpacing = pStyle->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, pWindow);
    return iSpacing >= 0 ? iSpacing
                         : pStyle->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal,
                                                 nullptr, pWindow);
}

// Lays the window out as a band with the header picture across the top (handed back in ppBand, its
// contents for the caller to lay out) above the layout for the steps and the buttons, with the usual
// margins and spacing, which is returned.
inline QVBoxLayout* BandAndBody(QWidget* pWindow, QWidget** ppBand)
{
    auto* pWindowLayout = new QVBoxLayout(pWindow);
    pWindowLayout->setContentsMargins(0, 0, 0, 0);
    pWindowLayout->setSpacing(0);
    auto* pBand = new PictureBand(MainWindowPictures::Picture::Header, pWindow);
    pBand->setObjectName(QStringLiteral("picHeader"));
    pWindowLayout->addWidget(pBand);
    auto* pBody = new QVBoxLayout;
    pBody->setContentsMargins(11, 11, 11, 11);
    pBody->setSpacing(ControlSpacing(pWindow));
    pWindowLayout->addLayout(pBody, 1);
    *ppBand = pBand;
    return pBody;
}

inline QLineEdit* LineEdit(const char* pName, QWidget* pParent, const QString& sText = {})
{
    auto* pEdit = new QLineEdit(sText, pParent);
    pEdit->setObjectName(QLatin1StringView(pName));
    return pEdit;
}

inline QCheckBox* CheckBox(const char* pName, const QString& sText, QWidget* pParent)
{
    auto* pCheck = new QCheckBox(sText, pParent);
    pCheck->setObjectName(QLatin1StringView(pName));
    return pCheck;
}

// A button that Enter does not press unless it has the focus.
inline QPushButton* Button(const char* pName, const QString& sText, QWidget* pParent)
{
    auto* pButton = new QPushButton(sText, pParent);
    pButton->setObjectName(QLatin1StringView(pName));
    pButton->setAutoDefault(false);
    return pButton;
}

// The keys of a window with Ok and Cancel buttons and no close box: Enter presses the button that
// has the focus, anywhere else it is Ok; Escape closes the window (Cancel). False for other keys.
template <typename Ok>
bool HandleOkCancelKeys(QWidget* pWindow, const QKeyEvent* pEvent, Ok ok)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* pButton = qobject_cast<QPushButton*>(pWindow->focusWidget()); pButton && pButton->isEnabled())
            pButton->click();
        else
            ok();
        return true;
    case Qt::Key_Escape:
        pWindow->close();
        return true;
    default:
        return false;
    }
}

} // namespace WizardControls
