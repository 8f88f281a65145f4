/*
 * Tests reading a picture from the clipboard and shrinking picked image files before use. The
 * clipboard tests run readImageFromClipboard() against a scripted pasteboard channel and check
 * both the bytes returned and the order of channel calls. The compression tests write real files
 * into one temporary folder, pass them to ImageCompressUtil and inspect the returned path, the
 * output folder and the captured diagnostics. Both calls are coroutines, so each test blocks on
 * them with QCoro::waitFor. initTestCase() has to run first, because it redirects the standard
 * paths and empties the output folder.
 */
#include "app/shared/views/clipboard_image.h"
#include "app/shared/views/image_compress_util.h"
#include "engine/method_codec.h"
#include "framework/diagnostics.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace zuvaro;
using namespace zuvaro::app;
using engine::MethodCall;
using engine::MethodResult;
using views_test::ChannelDouble;

namespace {

// Returns the path so that fixtures can be built in one expression, or an empty string if the file
// cannot be opened. The file is closed, and so flushed, when it goes out of scope.
QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// A pasteboard with this image data (null for none) and these copied files.
ChannelDouble::Answer pasteboard(QCborValue image, QStringList files) {
    // Captured by value, because the answer is called long after pasteboard() has returned and its
    // parameters are gone.
    return [image, files](const MethodCall& call) {
        if (call.method == u"image")
            return MethodResult::success(image);
        if (call.method == u"files")
            return MethodResult::success(QCborArray::fromStringList(files));
        return MethodResult::notImplemented();
    };
}

// Random pixels hardly compress, which keeps the encoded files large. The fixed seed gives the
// same picture on every run, so file sizes do not drift between runs.
QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// A PNG of noise padded with trailing bytes to exactly `size` bytes (readers stop at IEND).
QByteArray pngOfSize(qint64 size) {
    // The size must be larger than the encoded noise. 400 x 400 pixels at 3 bytes each is about
    // 480,000 bytes, well below the sizes near 1 MiB used here. The padding fills the exact
    // difference, so a test can hit a threshold to the byte while the picture still decodes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise(400, 400, 7).save(&buffer, "PNG");
    Q_ASSERT(png.size() < size);
    png.append(QByteArray(size - png.size(), '\0'));
    return png;
}

}  // namespace

class ImagesTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and deleted with the object, so each fixture needs a file name of its
    // own.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        // Must come before outputFolder() is used below: that folder is deleted with everything in
        // it, and test mode keeps standard paths away from the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QDir(ImageCompressUtil::outputFolder()).removeRecursively();
    }

    void clipboardPrefersImageData_data() {
        QTest::addColumn<QCborValue>("image");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("expected");
        // The channel methods expected, in call order. Files are asked for only when the image
        // data is null or empty.
        QTest::addColumn<QStringList>("asked");
        const QString photo = writeBytes(m_dir.filePath(QStringLiteral("photo.PNG")), "photo bytes");
        const QString text = writeBytes(m_dir.filePath(QStringLiteral("notes.txt")), "text bytes");
        const QString second = writeBytes(m_dir.filePath(QStringLiteral("second.webp")), "second bytes");
        const QString empty = writeBytes(m_dir.filePath(QStringLiteral("empty.jpg")), QByteArray());
        // Never written, so the path points at nothing.
        const QString gone = m_dir.filePath(QStringLiteral("gone.jpeg"));
        const QStringList both = {QStringLiteral("image"), QStringLiteral("files")};
        QTest::newRow("image data wins over files")
            << QCborValue(QByteArray("pixel data")) << QStringList{photo} << QByteArray("pixel data")
            << QStringList{QStringLiteral("image")};
        QTest::newRow("capital extension read, text file skipped")
            << QCborValue(nullptr) << QStringList{text, photo} << QByteArray("photo bytes") << both;
        QTest::newRow("missing file skipped")
            << QCborValue(nullptr) << QStringList{gone, second} << QByteArray("second bytes") << both;
        QTest::newRow("empty image data falls through")
            << QCborValue(QByteArray()) << QStringList{photo} << QByteArray("photo bytes") << both;
        QTest::newRow("only an empty image file")
            << QCborValue(nullptr) << QStringList{empty} << QByteArray() << both;
        QTest::newRow("nothing copied") << QCborValue(nullptr) << QStringList{} << QByteArray() << both;
        // Only the path is set here; the test body creates the folder. Its name ends in an image
        // extension, so the extension alone would let it through.
        QTest::newRow("a folder named like a picture")
            << QCborValue(nullptr) << QStringList{m_dir.path() + QStringLiteral("/.png")} << QByteArray()
            << both;
    }
    void clipboardPrefersImageData() {
        QFETCH(QCborValue, image);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, asked);
        // Runs for every row, which is harmless because mkpath succeeds when the folder already
        // exists.
        QDir().mkpath(m_dir.path() + QStringLiteral("/.png"));
        ChannelDouble board(QStringLiteral("pasteboard"), pasteboard(image, files));
        const std::optional<QByteArray> bytes = QCoro::waitFor(readImageFromClipboard());
        QCOMPARE(bytes.value_or(QByteArray()), expected);
        // value_or() above makes a missing result look like empty bytes, so this line checks that
        // "no picture" is reported as an empty optional, not as an empty array.
        QCOMPARE(bytes.has_value(), !expected.isEmpty());
        QCOMPARE(board.methods(), asked);
    }

    void clipboardFailureGivesNothingSilently() {
        // Outlives the inner block, so it covers both the failing channel and the absent one.
        DiagnosticCapture capture;
        {
            ChannelDouble board(QStringLiteral("pasteboard"), [](const MethodCall&) {
                return MethodResult::error(QStringLiteral("boom"));
            });
            QVERIFY(!QCoro::waitFor(readImageFromClipboard()));
        }
        // No plug-in at all.
        QVERIFY(!QCoro::waitFor(readImageFromClipboard()));
        QVERIFY(capture.lines().isEmpty());
    }

    void formatSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("kilobytes") << qint64(1536) << QStringLiteral("1.5 KB");
        // The unit is chosen from the byte count before rounding: 1048575 / 1024 is 1023.999,
        // which stays in KB and prints as 1024.0.
        QTest::newRow("just under a megabyte") << qint64(1048575) << QStringLiteral("1024.0 KB");
        QTest::newRow("megabyte") << qint64(1048576) << QStringLiteral("1.0 MB");
        // 104858 is just over a tenth of 1048576, so the sum is 3.1 MB after rounding.
        QTest::newRow("megabytes") << qint64(3 * 1048576 + 104858) << QStringLiteral("3.1 MB");
    }
    void formatSize() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ImageCompressUtil::formatSize(bytes), text);
    }

    // Files of 1 MiB and more are compressed; smaller ones are not.
    void compressionThreshold_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("one byte under") << qint64(1048575) << false;
        QTest::newRow("exactly 1 MiB") << qint64(1048576) << true;
    }
    void compressionThreshold() {
        QFETCH(qint64, size);
        QFETCH(bool, compressed);
        const QString source =
            writeBytes(m_dir.filePath(QStringLiteral("picked_%1.png").arg(size)), pngOfSize(size));
        // writeBytes() does not report a short write, so the size is confirmed before the
        // threshold is judged by it.
        QCOMPARE(QFileInfo(source).size(), size);
        DiagnosticCapture capture;
        const QString result = QCoro::waitFor(ImageCompressUtil::compressImage(source));
        if (!compressed) {
            QCOMPARE(result, source);
            // Compares the whole list, so any extra diagnostic line would fail too.
            QCOMPARE(capture.lines(),
                     QStringList{QStringLiteral("[ImageCompress] Skip: file size 1024.0 KB < threshold")});
            return;
        }
        QVERIFY(result != source);
        QVERIFY(capture.contains(u"[ImageCompress] Compressing: 1.0 MB"));
        QVERIFY(capture.contains(u"[ImageCompress] Done: 1.0 MB -> "));
        // A JPEG in the app's private folder, kept after the call, readable by this user only.
        QCOMPARE(QFileInfo(result).absolutePath(),
                 QFileInfo(ImageCompressUtil::outputFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(result).fileName().startsWith(u"compressed_"));
        QVERIFY(result.endsWith(u".jpg"));
        QVERIFY(QFileInfo(result).size() < size);
        QCOMPARE(QImageReader(result).format(), QByteArray("jpeg"));
        QCOMPARE(QImage(result).size(), QSize(400, 400));
        // The mask leaves just the read bits of group and others, so the result must be empty
        // whatever the owner's bits are.
        QCOMPARE(QFile::permissions(ImageCompressUtil::outputFolder()) &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // A second compression of the same file gets a file of its own.
        const QString again = QCoro::waitFor(ImageCompressUtil::compressImage(source));
        QVERIFY(again != result);
        QVERIFY(QFile::exists(result));
    }

    void largeImagesAreScaledDown() {
        QImageWriter writer(m_dir.filePath(QStringLiteral("huge.bmp")), "bmp");
        // At 3 bytes or more per pixel this BMP exceeds 8 MB, far over the threshold. The width
        // goes from 2400 to 1920, a factor of 0.8, and 1200 x 0.8 gives 960, so the proportions
        // are kept.
        QVERIFY(writer.write(noise(2400, 1200, 3)));
        const QString result = QCoro::waitFor(ImageCompressUtil::compressImage(writer.fileName()));
        QVERIFY(result != writer.fileName());
        QCOMPARE(QImage(result).size(), QSize(1920, 960));
    }

    void largerCopyIsDeleted() {
        // A low-quality JPEG of noise: re-encoding it at a higher quality only makes it bigger.
        const QString source = m_dir.filePath(QStringLiteral("grainy.jpg"));
        QImageWriter writer(source, "jpeg");
        writer.setQuality(45);
        // 1900 pixels a side is below the 1920 that largeImagesAreScaledDown() ends up with, so
        // scaling does not shrink the copy and hide the effect of the quality.
        QVERIFY(writer.write(noise(1900, 1900, 11)));
        // Guards the setup: a smaller file would be returned by the threshold check and the
        // re-encoding would never be reached.
        QVERIFY(QFileInfo(source).size() >= ImageCompressUtil::kThresholdBytes);
        // Earlier tests leave their results in this folder, so the count is compared before and
        // after instead of expecting none.
        const int before = QDir(ImageCompressUtil::outputFolder()).entryList(QDir::Files).size();
        DiagnosticCapture capture;
        QCOMPARE(QCoro::waitFor(ImageCompressUtil::compressImage(source)), source);
        QVERIFY(capture.contains(u"[ImageCompress] Compressed larger, using original"));
        QCOMPARE(QDir(ImageCompressUtil::outputFolder()).entryList(QDir::Files).size(), before);
    }

    void unreadableImageKeepsTheOriginal() {
        // Exactly the threshold size, which already counts as large enough, so the failure comes
        // from decoding and not from the size check.
        const QString source = writeBytes(m_dir.filePath(QStringLiteral("junk.png")),
                                          QByteArray(ImageCompressUtil::kThresholdBytes, 'x'));
        DiagnosticCapture capture;
        QCOMPARE(QCoro::waitFor(ImageCompressUtil::compressImage(source)), source);
        QVERIFY(capture.contains(u"[ImageCompress] Failed, using original"));
    }

    void missingFileIsReturnedSilently() {
        DiagnosticCapture capture;
        const QString path = m_dir.filePath(QStringLiteral("nothing.png"));
        QCOMPARE(QCoro::waitFor(ImageCompressUtil::compressImage(path)), path);
        // Not even the skip line for small files may appear.
        QVERIFY(capture.lines().isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after the
// class definition.
ZUVARO_TEST_MAIN(ImagesTest)
#include "tst_images.moc"
