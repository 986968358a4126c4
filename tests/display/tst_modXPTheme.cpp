/*
 * Checks, under two application styles, whether the theme is reported active and how
 * ApplyVisualTheme treats the push buttons of a window. With the classic Windows style no theme is
 * active, and both buttons are made flat and given kButtonColour as their button colour; with
 * Fusion they are left raised. The test also requires that a window without buttons, and a null
 * window, be accepted.
 */
#include "modXPTheme.h"

#include "TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

class tst_modXPTheme : public QObject
{
    Q_OBJECT

private slots:
    void buttonsFollowTheTheme_data();
    void buttonsFollowTheTheme();
};

void tst_modXPTheme::buttonsFollowTheTheme_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("themed");
    QTest::newRow("classic windows style: no theme") << "Windows" << false;
    QTest::newRow("fusion: a theme") << "Fusion" << true;
}

void tst_modXPTheme::buttonsFollowTheTheme()
{
    QFETCH(QString, style);
    QFETCH(bool, themed);
    // The style is set for the whole application, so each row sets its own before
    // IsVisualThemeActive is read.
    QApplication::setStyle(QStyleFactory::create(style));
    QCOMPARE(modXPTheme::IsVisualThemeActive(), themed);

    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    auto* pOk = new QPushButton(QStringLiteral("&Ok"));
    auto* pCancel = new QPushButton(QStringLiteral("&Cancel"));
    pLayout->addWidget(pOk);
    pLayout->addWidget(pCancel);
    modXPTheme::ApplyVisualTheme(&window);
    // The buttons sit in a layout as children of the window, so ApplyVisualTheme has to find them
    // among the window's children.
    for (QPushButton* pButton : {pOk, pCancel}) {
        QCOMPARE(pButton->isFlat(), !themed);
        if (!themed)
            QCOMPARE(pButton->palette().color(QPalette::Button), modXPTheme::kButtonColour);
    }
    // A window without buttons is left alone.
    QWidget empty;
    // These two calls pass if they simply return, the second with no window at all.
    modXPTheme::ApplyVisualTheme(&empty);
    modXPTheme::ApplyVisualTheme(nullptr);
}

KESTRO_WIDGETS_TEST_MAIN(tst_modXPTheme)
#include "tst_modXPTheme.moc"
