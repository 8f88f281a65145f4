/*
 * Turns pictures into QR texts and runs a live camera scanner on top of that. start() picks a
 * camera, opens its controller and connects its frames to onFrame(), which hands one picture at a
 * time to decodeFrame(); the texts found on the worker thread come back through reportCapture()
 * and leave as detected(). Because stop() or dispose() can run while a coroutine waits, the
 * running, starting and disposed flags and the held controller are checked again after waits.
 * analyzeImage() uses the same decoder for a file but returns its texts directly, without the
 * repeat check.
 */
#include "app/features/qr/services/qr_scanner.h"

#include "app/shared/views/camera_recorder.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <ZXing/ReadBarcode.h>

#include <vector>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace {

// The picture's luminance, one byte a pixel, with zxing-cpp's own weights. Qt's conversion to
// Format_Grayscale8 goes through the colour space and takes several times as long on a camera
// frame as this loop.
std::vector<uchar> luminanceOf(const QImage& picture) {
    QImage rgb = picture;
    // These three formats store a pixel as one 32-bit QRgb, so their rows can be read directly;
    // other formats are converted first. Alpha is ignored.
    if (rgb.format() != QImage::Format_RGB32 && rgb.format() != QImage::Format_ARGB32 &&
        rgb.format() != QImage::Format_ARGB32_Premultiplied)
        rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    std::vector<uchar> luminance(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = luminance.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = source[x];
            // The weights add up to 1024, so the shift by 10 divides by their sum and 0x200 rounds
            // to nearest. White gives (255 * 1024 + 512) >> 10 = 255, which still fits a byte;
            // pure red gives 78542 >> 10 = 76.
            line[x] = uchar((306 * qRed(pixel) + 601 * qGreen(pixel) + 117 * qBlue(pixel) + 0x200) >> 10);
        }
    }
    return luminance;
}

}  // namespace

QStringList decodeQrCodes(const QImage& picture) {
    if (picture.isNull())
        return {};
    // Declared outside the branch because the view only points into this buffer, which has to live
    // until ReadBarcodes is done.
    std::vector<uchar> grey;
    // Right as it stands only for Grayscale8. QImage pads its rows to four bytes, so the stride is
    // passed: a 101 pixel wide row takes 104 bytes. The buffer from luminanceOf() has no padding,
    // hence the plain width there.
    ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(), ZXing::ImageFormat::Lum,
                          int(picture.bytesPerLine()));
    if (picture.format() != QImage::Format_Grayscale8) {
        grey = luminanceOf(picture);
        view = ZXing::ImageView(grey.data(), picture.width(), picture.height(), ZXing::ImageFormat::Lum,
                                picture.width());
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QStringList values;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            values.append(QString::fromStdWString(result.text()));
    }
    return values;
}

// ---- the shared rules -----------------------------------------------------------------------------

QrScanner::~QrScanner() = default;

// The error is stored before the signal, so a slot that reads error() sees the same one.
void QrScanner::reportError(QrScannerError error) {
    m_error = error;
    Q_EMIT failed(error);
}

// Only the first non-empty value is compared, but the whole list is sent. Captures A, A, B, A are
// reported as A, B, A.
void QrScanner::reportCapture(const QStringList& values) {
    QString first;
    for (const QString& value : values) {
        if (!value.isEmpty()) {
            first = value;
            break;
        }
    }
    if (first.isEmpty() || first == m_lastSeen)
        return;
    m_lastSeen = first;
    Q_EMIT detected(values);
}

// ---- the camera scanner ---------------------------------------------------------------------------

namespace {

// Wraps the future in a task, the form handed to whileAlive(). The future is taken by value so
// that it lives in the coroutine while it waits.
QCoro::Task<QStringList> awaitCodes(QFuture<QStringList> work) {
    QStringList values = co_await work;
    co_return values;
}

// Judges by words in the error's code and description, ignoring case; one match is enough.
bool isPermissionError(const CameraError& error) {
    const QString text = (error.code + u' ' + error.description).toLower();
    return text.contains(u"permission"_s) || text.contains(u"denied"_s) || text.contains(u"access"_s);
}

}  // namespace

CameraQrScanner::CameraQrScanner(CameraRecorder* cameras, QObject* parent)
    : QrScanner(parent), m_cameras(cameras) {}

CameraQrScanner::~CameraQrScanner() {
    dispose();
}

QImage CameraQrScanner::frame() const {
    return m_controller && m_running ? m_controller->previewFrame() : QImage();
}

void CameraQrScanner::setRunning(bool running) {
    if (m_running == running)
        return;
    // frame() depends on this flag, so frameChanged goes out as well and a view drops its last
    // picture when scanning ends.
    m_running = running;
    Q_EMIT runningChanged(running);
    Q_EMIT frameChanged();
}

QCoro::Task<void> CameraQrScanner::start() {
    if (m_disposed) {
        reportError({QrScannerErrorKind::controllerDisposed, u"The scanner was disposed."_s});
        co_return;
    }
    if (m_running) {
        reportError({QrScannerErrorKind::controllerAlreadyInitialized, u"The scanner is already running."_s});
        co_return;
    }
    if (m_starting) {
        reportError({QrScannerErrorKind::controllerUninitialized, u"The camera is still opening."_s});
        co_return;
    }
    // Set before the first wait, so a second start() in the meantime is refused. Each way out
    // below has to clear it, or no later start could open the camera.
    m_starting = true;
    clearError();
    if (!m_cameras) {
        m_starting = false;
        reportError({QrScannerErrorKind::unsupported, u"No camera is available."_s});
        co_return;
    }
    QCoro::Task<QList<CameraDescription>> listing = m_cameras->availableCameras();
    const QList<CameraDescription> cameras = co_await whileAlive(this, std::move(listing));
    if (m_disposed) {
        m_starting = false;
        co_return;
    }
    if (cameras.isEmpty()) {
        m_starting = false;
        reportError({QrScannerErrorKind::unsupported, u"No video input was found."_s});
        co_return;
    }
    // The first back camera wins; without one, the first in the list is used.
    CameraDescription chosen = cameras.constFirst();
    for (const CameraDescription& camera : cameras) {
        if (camera.lens == CameraLensDirection::back) {
            chosen = camera;
            break;
        }
    }
    m_controller = m_cameras->createController(chosen, false);
    if (!m_controller) {
        m_starting = false;
        reportError({QrScannerErrorKind::unsupported, u"The camera cannot be opened."_s});
        co_return;
    }
    CameraController* controller = m_controller.get();
    // Connected before initialize(), so signals sent during the opening are not missed. Until
    // m_running is set, onFrame() passes them on without decoding.
    connect(controller, &CameraController::frameChanged, this, &CameraQrScanner::onFrame);
    connect(controller, &CameraController::failed, this, [this](const CameraError& error) {
        setRunning(false);
        reportError({isPermissionError(error) ? QrScannerErrorKind::permissionDenied
                                              : QrScannerErrorKind::genericError,
                     error.text()});
    });
    QCoro::Task<std::optional<CameraError>> opening = controller->initialize();
    const std::optional<CameraError> failure = co_await whileAlive(this, std::move(opening));
    m_starting = false;
    // A stop() during the opening has reset m_controller, so the attempt ends here without
    // reporting an error.
    if (m_disposed || m_controller.get() != controller)
        co_return;
    if (failure) {
        m_controller->dispose();
        m_controller.reset();
        reportError({isPermissionError(*failure) ? QrScannerErrorKind::permissionDenied
                                                 : QrScannerErrorKind::genericError,
                     failure->text()});
        co_return;
    }
    m_initialized = true;
    m_torch = false;
    // Must come before onFrame(), which decodes nothing while not running. That call picks up a
    // picture that is already there instead of waiting for the next signal.
    setRunning(true);
    onFrame();
}

QCoro::Task<void> CameraQrScanner::stop() {
    if (m_disposed)
        co_return;
    setRunning(false);
    // The camera is let go, so that its light goes off while nothing is scanned.
    if (m_controller) {
        m_controller->dispose();
        m_controller.reset();
    }
    m_torch = false;
    co_return;
}

QCoro::Task<void> CameraQrScanner::toggleTorch() {
    if (m_disposed)
        throw QrScannerException({QrScannerErrorKind::controllerDisposed, u"The scanner was disposed."_s});
    if (!m_controller || !m_running)
        throw QrScannerException({QrScannerErrorKind::controllerUninitialized, u"The camera is not open."_s});
    QCoro::Task<std::optional<CameraError>> switching = m_controller->setTorch(!m_torch);
    const std::optional<CameraError> failure = co_await whileAlive(this, std::move(switching));
    if (failure)
        throw QrScannerException({QrScannerErrorKind::genericError, failure->text()});
    // Changed only after the controller reported success, so a failed switch leaves the remembered
    // state alone.
    m_torch = !m_torch;
}

namespace {

QStringList readQrCodesOfFile(const QString& path, bool* readable) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, as phone photos often have one.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    *readable = !picture.isNull();
    return decodeQrCodes(picture);
}

}  // namespace

QCoro::Task<QStringList> CameraQrScanner::analyzeImage(QString path) {
    if (m_disposed)
        throw QrScannerException({QrScannerErrorKind::controllerDisposed, u"The scanner was disposed."_s});
    // Tells an unreadable file from a picture without codes, since both give an empty list. It is
    // shared so that the worker can still write to it if the waiting coroutine is gone.
    auto readable = std::make_shared<bool>(false);
    QFuture<QStringList> work =
        QtConcurrent::run([path, readable] { return readQrCodesOfFile(path, readable.get()); });
    QCoro::Task<QStringList> waiting = awaitCodes(std::move(work));
    QStringList values = co_await whileAlive(this, std::move(waiting));
    if (!*readable)
        throw QrScannerException({QrScannerErrorKind::genericError, u"The picture cannot be read."_s});
    co_return values;
}

void CameraQrScanner::onFrame() {
    Q_EMIT frameChanged();
    if (!m_running || !m_controller)
        return;
    // The preview was already notified above, so it keeps its pace while decoding lags. If two
    // frames arrive during one decode, m_dropped grows by 2 and the next frame after it is
    // decoded.
    if (m_decoding) {
        ++m_dropped;
        return;
    }
    const QImage picture = m_controller->previewFrame();
    if (picture.isNull())
        return;
    // Set only after the null check, since decodeFrame() is what clears it.
    m_decoding = true;
    fireAndForget(decodeFrame(picture));
}

QCoro::Task<void> CameraQrScanner::decodeFrame(QImage picture) {
    QFuture<QStringList> work = QtConcurrent::run([picture] { return decodeQrCodes(picture); });
    QCoro::Task<QStringList> waiting = awaitCodes(std::move(work));
    const QStringList values = co_await whileAlive(this, std::move(waiting));
    m_decoding = false;
    ++m_decoded;
    // A result that arrives after stop() is discarded, though it still counts as decoded.
    if (m_running && !values.isEmpty())
        reportCapture(values);
}

// Final, unlike stop(), and sends no signals of its own. Repeated calls do nothing, so the
// destructor can call it again.
void CameraQrScanner::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_running = false;
    if (m_controller) {
        m_controller->dispose();
        m_controller.reset();
    }
}

const Provider<QrScannerFactory> qrScannerFactoryProvider(
    u"qrScannerFactoryProvider"_s, [](ProviderContainer& container) {
        auto factory = std::make_unique<QrScannerFactory>();
        // A weak pointer: if the recorder is gone when a scanner is made, the scanner gets null
        // and its start() reports unsupported.
        QPointer<CameraRecorder> cameras(&container.read(cameraRecorderProvider));
        factory->create = [cameras] { return std::make_unique<CameraQrScanner>(cameras.data()); };
        return factory;
    });

}  // namespace zuvaro::app

#include "moc_qr_scanner.cpp"
