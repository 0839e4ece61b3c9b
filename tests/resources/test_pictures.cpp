// Checks that a program linking kelvarin_resources sees every picture at its size, painted,
// and a chime the sound layer can play.
#include "kelvarin_resources.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QtEndian>
#include <QtTest>

namespace {

// One expected picture. A single edge length is enough because picture() requires each image to be
// square.
struct PictureRow {
    QString path;
    int size;
};

// The table behind both picture_data() and picturesAreAllDifferent(): 8 toolbar, 4 rule list, 2
// application and 15 emoji pictures, 29 rows in all. A picture added to the resources is not
// tested until it has a row here.
QList<PictureRow> expectedPictures() {
    QList<PictureRow> rows;
    // Not a plain range: no row is expected for number 1.
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8})
        rows.append({QStringLiteral(":/toolbar/%1.png").arg(i), 32});
    for (const char* name : {"add", "change", "delete", "deleteall"})
        rows.append({QStringLiteral(":/rulelist/%1.png").arg(QLatin1String(name)), 32});
    rows.append({QStringLiteral(":/app/icon.png"), 64});
    rows.append({QStringLiteral(":/app/purgelet.png"), 73});
    for (int i = 0; i <= 14; ++i)
        rows.append({QStringLiteral(":/emoji/%1.png").arg(i), 240});
    return rows;
}

// Share of pixels whose colour is far (in any channel) from `reference`, inside `area`.
double shareDifferentFrom(const QImage& image, const QRect& area, QRgb reference) {
    // Counts a pixel once one channel differs by more than 60: against a reference of 200, a value
    // of 140 still matches and 139 does not. The area must be non-empty and lie inside the image,
    // since the pixel reads and the final division rely on it.
    int different = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. A
    // top of 40 with height 110 visits rows 40 to 149.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAbs(qRed(c) - qRed(reference)) > 60 || qAbs(qGreen(c) - qGreen(reference)) > 60 ||
                qAbs(qBlue(c) - qBlue(reference)) > 60)
                ++different;
        }
    }
    return double(different) / (area.width() * area.height());
}

// The parts of a RIFF/WAVE file that decide whether it plays as a short PCM chime.
struct WaveInfo {
    bool riffWave = false;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArray samples;
};

// Walks the chunks and keeps what it finds. A bad header returns the defaults, but riffWave can be
// true while the other fields are still zero, so callers must check each one.
WaveInfo parseWave(const QByteArray& bytes) {
    WaveInfo info;
    // The length test comes first so that the reads below it stay in bounds. The stored RIFF size
    // leaves out the first 8 bytes: a 44-byte file must say 36.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE" ||
        qFromLittleEndian<quint32>(bytes.constData() + 4) != quint32(bytes.size() - 8))
        return info;
    info.riffWave = true;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char* body = bytes.constData() + at + 8;
        // A chunk claiming more bytes than remain ends the walk before its body is read; fields
        // from earlier chunks are kept.
        if (at + 8 + qsizetype(length) > bytes.size())
            break;
        // The last field read is two bytes at offset 14, so a shorter body would be overrun.
        if (id == "fmt " && length >= 16) {
            info.format = qFromLittleEndian<quint16>(body);
            info.channels = qFromLittleEndian<quint16>(body + 2);
            info.rate = qFromLittleEndian<quint32>(body + 4);
            info.bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            info.samples = QByteArray(body, length);
        }
        // Chunks are padded to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return info;
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    // Must stay the first slot. Qt Test runs slots in declaration order, and the next one calls
    // initResources(), which would hide a failure to register by linking alone.
    void linkingAloneRegistersTheFiles();
    void initResourcesCanBeCalledRepeatedly();
    void picture_data();
    void picture();
    void picturesAreAllDifferent();
    void stickersShowAGlyphOnTheirCard();
    void chimeIsAShortPlayablePcmWave();
};

void TestResources::linkingAloneRegistersTheFiles() {
    // No initResources() call has happened yet in this process.
    QVERIFY(QFile::exists(QStringLiteral(":/toolbar/0.png")));
    QVERIFY(QFile::exists(QStringLiteral(":/emoji/14.png")));
    QVERIFY(QFile::exists(QStringLiteral(":/sound/dingdong.wav")));
}

void TestResources::initResourcesCanBeCalledRepeatedly() {
    kelvarin::initResources();
    kelvarin::initResources();
    QVERIFY(QFile::exists(QStringLiteral(":/app/icon.png")));
    QVERIFY(!QImage(QStringLiteral(":/app/icon.png")).isNull());
}

void TestResources::picture_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    for (const PictureRow& row : expectedPictures())
        QTest::newRow(qPrintable(row.path)) << row.path << row.size;
}

void TestResources::picture() {
    QFETCH(QString, path);
    QFETCH(int, size);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage image(path);
    QVERIFY2(!image.isNull(), "does not decode as an image");
    // Also guards the loops below, which use the expected size as their bounds: a mismatch returns
    // from the test here.
    QCOMPARE(image.size(), QSize(size, size));
    // Asked of the image as decoded, because the ARGB32 copy has an alpha channel whatever the
    // file held.
    QVERIFY(image.hasAlphaChannel());

    // Painted: a good part of the square is opaque, and not in one flat colour.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb c = argb.pixel(x, y);
            if (qAlpha(c) > 200) {
                ++opaque;
                colours.insert(c);
            }
        }
    }
    // Integer division: a 32-pixel picture needs more than 1024 / 6 = 170 opaque pixels, a
    // 240-pixel one more than 9600.
    QVERIFY2(opaque > size * size / 6, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
    QVERIFY2(colours.size() >= 2, "a single flat colour");
    // Corners of an icon stay clear (transparent or the soft edge of a rounded shape).
    QVERIFY(qAlpha(argb.pixel(0, 0)) < 128);
}

void TestResources::picturesAreAllDifferent() {
    QSet<QByteArray> seen;
    for (const PictureRow& row : expectedPictures()) {
        // One common format makes the digest depend on the pixels rather than on how each file
        // stores them. ARGB32 rows are whole 4-byte pixels, so no padding bytes enter the hash.
        const QImage image = QImage(row.path).convertToFormat(QImage::Format_ARGB32);
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1);
        QVERIFY2(!seen.contains(digest), qPrintable(row.path + " repeats another picture"));
        seen.insert(digest);
    }
}

void TestResources::stickersShowAGlyphOnTheirCard() {
    // An emoji font that failed to render would leave the card empty or show a thin box.
    for (int i = 0; i <= 14; ++i) {
        const QImage sticker =
            QImage(QStringLiteral(":/emoji/%1.png").arg(i)).convertToFormat(QImage::Format_ARGB32);
        // The card colour is sampled from each sticker, so cards may differ in colour. The point
        // lies left of both measured areas and must stay clear of glyph and caption.
        const QRgb card = sticker.pixel(30, 120);
        const double glyphShare = shareDifferentFrom(sticker, QRect(60, 40, 120, 110), card);
        const double captionShare = shareDifferentFrom(sticker, QRect(40, 170, 160, 45), card);
        QVERIFY2(glyphShare > 0.2,
                 qPrintable(QStringLiteral("emoji %1: glyph covers %2").arg(i).arg(glyphShare)));
        QVERIFY2(
            captionShare > 0.05,
            qPrintable(QStringLiteral("emoji %1: caption covers %2").arg(i).arg(captionShare)));
    }
}

void TestResources::chimeIsAShortPlayablePcmWave() {
    QFile file(QStringLiteral(":/sound/dingdong.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.size() < 40 * 1024, qPrintable(QString::number(bytes.size())));

    const WaveInfo wave = parseWave(bytes);
    QVERIFY(wave.riffWave);
    QCOMPARE(wave.format, quint16(1)); // PCM
    QCOMPARE(wave.channels, quint16(1));
    QCOMPARE(wave.rate, quint32(22050));
    QCOMPARE(wave.bits, quint16(16));
    // Two bytes per sample holds because mono and 16 bits were checked just above.
    const qsizetype count = wave.samples.size() / 2;
    // Also keeps the index count - 1 below from going negative.
    QVERIFY(count > 0);
    // 22050 * 6 / 10 = 13230 samples, which is 0.6 seconds at the rate checked above.
    QVERIFY2(count <= 22050 * 6 / 10, qPrintable(QStringLiteral("%1 samples").arg(count)));

    // Audible, not clipped, and ending in silence so it does not click.
    int peak = 0;
    // Widening to int before qAbs turns -32768 into 32768, which then fails the upper limit on the
    // peak.
    for (qsizetype i = 0; i < count; ++i)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(wave.samples.constData() + 2 * i))));
    // Accepts peaks from 6554 to 32766; a sample at full scale counts as clipped.
    QVERIFY2(peak > 32767 / 5 && peak < 32767, qPrintable(QString::number(peak)));
    const int last = qFromLittleEndian<qint16>(wave.samples.constData() + 2 * (count - 1));
    QVERIFY(qAbs(last) < 300);
}

QTEST_MAIN(TestResources)
#include "test_pictures.moc"
