#include "MainWindowPictures.h"

#include "TestSupport.h"

#include <QFile>
#include <QtTest>

using MainWindowPictures::Picture;

Q_DECLARE_METATYPE(MainWindowPictures::Picture)

namespace {

// How many pixels of the image are not fully transparent.
int OpaquePixels(const QImage& image)
{
    int iOpaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            iOpaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return iOpaque;
}

// The mean lightness (0 to 255) of the image's opaque pixels.
int MeanLightness(const QImage& image)
{
    qint64 lSum = 0;
    qint64 lCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() == 255) {
                lSum += colour.lightness();
                ++lCount;
            }
        }
    }
    return lCount ? int(lSum / lCount) : -1;
}

} // namespace

class tst_MainWindowPictures final : public QObject
{
    Q_OBJECT

private slots:
    void rendersAtEveryScale_data();
    void rendersAtEveryScale();
    void backgroundsStretchAndCarryText();
    void logo();
    void iconsDifferFromEachOther();
};

void tst_MainWindowPictures::rendersAtEveryScale_data()
{
    QTest::addColumn<Picture>("which");
    QTest::addColumn<QSize>("logicalSize");

    for (const Picture which : MainWindowPictures::kAllPictures) {
        const QString sFile = MainWindowPictures::ResourcePath(which);
        QTest::addRow("%s, design size", qPrintable(sFile)) << which << QSize();
        QTest::addRow("%s, 40x24", qPrintable(sFile)) << which << QSize(40, 24);
    }
}

void tst_MainWindowPictures::rendersAtEveryScale()
{
    QFETCH(Picture, which);
    QFETCH(QSize, logicalSize);

    QVERIFY(MainWindowPictures::ResourcePath(which).startsWith(QStringLiteral(":/main/")));
    QVERIFY(QFile::exists(MainWindowPictures::ResourcePath(which)));
    const QSize expected = logicalSize.isEmpty() ? MainWindowPictures::DesignSize(which) : logicalSize;
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        const QImage image = MainWindowPictures::Image(which, logicalSize, dpr);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), expected * dpr);
        QCOMPARE(image.devicePixelRatio(), dpr);
        QCOMPARE(image.deviceIndependentSize().toSize(), expected);
        // Something is drawn: at least an eighth of the area for the small pictures.
        QVERIFY(OpaquePixels(image) > image.width() * image.height() / 8);

        const QPixmap pixmap = MainWindowPictures::Pixmap(which, logicalSize, dpr);
        QCOMPARE(pixmap.size(), expected * dpr);
        QCOMPARE(pixmap.devicePixelRatio(), dpr);
    }
    // Drawn afresh at 2x, not blown up from 1x: the larger image is not the smaller one scaled.
    const QImage at1 = MainWindowPictures::Image(which, logicalSize, 1.0);
    const QImage at2 = MainWindowPictures::Image(which, logicalSize, 2.0);
    QVERIFY(at2 != at1.scaled(at2.size()));

    const QIcon icon = MainWindowPictures::Icon(which);
    QVERIFY(!icon.isNull());
    const QPixmap fromIcon = icon.pixmap(QSize(16, 16), 2.0);
    QVERIFY(!fromIcon.isNull());
    const QSize designSize = MainWindowPictures::DesignSize(which);
    if (designSize.width() == designSize.height())
        QCOMPARE(fromIcon.size(), QSize(32, 32));
}

void tst_MainWindowPictures::backgroundsStretchAndCarryText()
{
    // The header carries dark text, the shortcut panel white text; both fill the whole area they
    // are stretched over.
    const QImage header = MainWindowPictures::Image(Picture::Header, QSize(600, 60), 2.0);
    QCOMPARE(OpaquePixels(header), header.width() * header.height());
    QVERIFY2(MeanLightness(header) > 200, qPrintable(QString::number(MeanLightness(header))));

    const QImage panel = MainWindowPictures::Image(Picture::ControlsBackground, QSize(900, 40), 1.0);
    QCOMPARE(OpaquePixels(panel), panel.width() * panel.height());
    QVERIFY2(MeanLightness(panel) < 90, qPrintable(QString::number(MeanLightness(panel))));
}

void tst_MainWindowPictures::logo()
{
    // The logo for the popups: square, at ratio 1, its pixel size as asked.
    for (const int iSize : {16, MainWindowPictures::kPopupLogoSize, 64, 128}) {
        const QImage logo = MainWindowPictures::Logo(iSize);
        QCOMPARE(logo.size(), QSize(iSize, iSize));
        QCOMPARE(logo.devicePixelRatio(), 1.0);
        QVERIFY(OpaquePixels(logo) > iSize * iSize / 3);
        // The corners stay clear: the mark stands on whatever is behind it.
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(logo.pixel(iSize - 1, 0)), 0);
    }
    QCOMPARE(MainWindowPictures::Logo().size(),
             QSize(MainWindowPictures::kPopupLogoSize, MainWindowPictures::kPopupLogoSize));
    // A size of nothing still gives a picture rather than a null image.
    QCOMPARE(MainWindowPictures::Logo(0).size(), QSize(1, 1));
}

void tst_MainWindowPictures::iconsDifferFromEachOther()
{
    QList<QImage> seen;
    for (const Picture which : {Picture::RunAllPlugins, Picture::FindMorePlugins, Picture::CreatePlugin,
                                Picture::WebLink, Picture::StatusArrow}) {
        const QImage image = MainWindowPictures::Image(which, QSize(16, 16), 1.0);
        QVERIFY(!seen.contains(image));
        seen.append(image);
    }
}

KESTRO_GUI_TEST_MAIN(tst_MainWindowPictures)
#include "tst_MainWindowPictures.moc"
