#pragma once

// The controls the wizard's windows are built of, made with their object names (tests and the
// windows' own code find them by name). Labels show their text as plain text: it may come from a
// plugin or a page.

#include <QCheckBox>
#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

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

} // namespace WizardControls
