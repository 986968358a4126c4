/*
 * Checks LogoPicture::FromBytes, which recognises a logo's format and size from its bytes alone,
 * against encoded and hand-made pictures in several formats and against bytes it must refuse.
 * Accepted pictures keep their bytes exactly as given and must agree with what LogoImage::ToImage
 * decodes; refused ones are null, with no size and no bytes. PngClaiming builds PNGs whose header
 * is valid but whose claimed size is chosen freely and which carry no pixels, to test size limits
 * and the gap between a sound header and decodable data. The last test sends a QImage through
 * LogoImage as PNG and back.
 */
#include "LogoPicture.h"

#include "EncodedPicture.h"
#include "LogoImage.h"
#include "TestSupport.h"
#include "modCrc.h"

#include <QImage>
#include <QtTest>

using TestSupport::EncodedPicture;

namespace {

// A 1 x 1 GIF (Qt reads GIF but does not write it).
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                            "010001000002024401003b");

// A PNG whose header claims the given size, its IHDR checksum right, and no pixel data at all.
QByteArray PngClaiming(quint32 lWidth, quint32 lHeight)
{
    // The CRC covers the chunk type and its data together, so both go into one buffer.
    QByteArray ihdr("IHDR");
    // Width then height, each as four bytes with the most significant first; 100000 becomes 00 01
    // 86 A0.
    for (const quint32 v : {lWidth, lHeight})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char((v >> shift) & 0xFF));
    ihdr.append(QByteArray::fromHex("0802000000")); // 8-bit RGB, no interlace
    QByteArray crc;
    // With a correct checksum, only the claimed size, and not a damaged header, can make the
    // picture fail.
    const quint32 lCrc = modCrc::CRC32(ihdr);
    for (int shift = 24; shift >= 0; shift -= 8)
        crc.append(char((lCrc >> shift) & 0xFF));
    // The file ends right after the header and a fixed closing chunk, so no chunk holds any
    // pixels.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray::fromHex("0000000d") + ihdr + crc +
           QByteArray::fromHex("0000000049454e44ae426082");
}

} // namespace

class tst_LogoPicture : public QObject
{
    Q_OBJECT

private slots:
    void picturesByTheirBytes_data();
    void picturesByTheirBytes();
    void notPictures_data();
    void notPictures();
    void imageOfAPicture();
};

void tst_LogoPicture::picturesByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << EncodedPicture("PNG", {24, 16}) << QByteArray("png") << QSize(24, 16);
    QTest::newRow("GIF") << kGif << QByteArray("gif") << QSize(1, 1);
    // The writer is named JPG, but FromBytes reports the format as jpeg.
    QTest::newRow("JPEG") << EncodedPicture("JPG", {16, 8}) << QByteArray("jpeg") << QSize(16, 8);
    QTest::newRow("BMP") << EncodedPicture("BMP", {5, 7}) << QByteArray("bmp") << QSize(5, 7);
    QTest::newRow("ICO") << EncodedPicture("ICO", {32, 32}) << QByteArray("ico") << QSize(32, 32);
    QTest::newRow("PPM") << EncodedPicture("PPM", {3, 2}) << QByteArray("ppm") << QSize(3, 2);
    // The comment line must be skipped to reach the width 2 and the height 1.
    QTest::newRow("plain PBM with a comment")
        << QByteArray("P1\n# logo\n2 1\n0 1\n") << QByteArray("pbm") << QSize(2, 1);
    QByteArray trailing = EncodedPicture("PNG", {4, 4});
    // Bytes after the end of the picture do not stop it from being recognised, and bytes() keeps
    // them.
    QTest::newRow("PNG with bytes after its end") << trailing + "junk" << QByteArray("png") << QSize(4, 4);
}

// The format and the size come from the bytes alone, and are what a decoder finds.
void tst_LogoPicture::picturesByTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    const LogoPicture picture = LogoPicture::FromBytes(bytes);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.format(), format);
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.bytes(), bytes);
    QCOMPARE(LogoImage::ToImage(picture).size(), size);
}

void tst_LogoPicture::notPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray png = EncodedPicture("PNG", {6, 6});
    const QByteArray jpeg = EncodedPicture("JPG", {6, 6});
    const QByteArray bmp = EncodedPicture("BMP", {6, 6});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an HTML page") << QByteArray("<html><body>Not found</body></html>");
    QTest::newRow("text") << QByteArray("this is not a picture");
    QTest::newRow("PNG signature alone") << png.first(8);
    QTest::newRow("PNG cut off") << png.first(png.size() - 20);
    QByteArray badCrc = png;
    // XOR with 0x55 always changes the byte, so the copy differs from a valid PNG in that one
    // place.
    badCrc[29] = char(badCrc[29] ^ 0x55);
    QTest::newRow("PNG header with a wrong checksum") << badCrc;
    // Sizes of zero, or of 100000 by 100000, are refused even though the checksum matches.
    QTest::newRow("PNG of 0 x 0") << PngClaiming(0, 0);
    QTest::newRow("PNG of 100000 x 100000 pixels") << PngClaiming(100000, 100000);
    QTest::newRow("GIF cut off") << kGif.chopped(1);
    QTest::newRow("JPEG without a frame") << QByteArray::fromHex("ffd8ffd9");
    QTest::newRow("JPEG cut off in its first segment") << jpeg.first(12);
    QTest::newRow("BMP cut off before its pixels") << bmp.first(40);
    QTest::newRow("ICO whose picture is outside the file") << QByteArray::fromHex("0000010001002020000001002000"
                                                                                  "0010000016000000");
    QTest::newRow("PPM without a size") << QByteArray("P6\n");
}

// Refused: no picture, nothing to keep, no CRC.
void tst_LogoPicture::notPictures()
{
    QFETCH(QByteArray, bytes);
    const LogoPicture picture = LogoPicture::FromBytes(bytes);
    QVERIFY(picture.isNull());
    QCOMPARE(picture.size(), QSize());
    QVERIFY(picture.bytes().isEmpty());
    QVERIFY(LogoImage::ToImage(picture).isNull());
}

// The windows' side: an image goes in as PNG bytes and comes out the same; a picture whose header
// is sound but whose data is broken passes the check and shows as no image.
void tst_LogoPicture::imageOfAPicture()
{
    QImage image(9, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const LogoPicture picture = LogoImage::FromImage(image);
    QCOMPARE(picture.format(), QByteArray("png"));
    QCOMPARE(picture.size(), QSize(9, 4));
    QCOMPARE(LogoImage::ToImage(picture), image);
    // An empty image makes no picture.
    QVERIFY(LogoImage::FromImage(QImage()).isNull());

    // Its header is sound, so FromBytes accepts it with its claimed size, but with no pixel data
    // ToImage gives a null image.
    const LogoPicture broken = LogoPicture::FromBytes(PngClaiming(5, 5));
    QCOMPARE(broken.size(), QSize(5, 5));
    QVERIFY(LogoImage::ToImage(broken).isNull());
}

KESTRO_TEST_MAIN(tst_LogoPicture)
#include "tst_LogoPicture.moc"
