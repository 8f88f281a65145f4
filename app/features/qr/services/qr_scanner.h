#pragma once

#include "framework/state/provider.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuvaro::app {

class CameraController;
class CameraRecorder;

// The kinds of failure a QR scanner reports, one text of the scanner screen each.
enum class QrScannerErrorKind {
    controllerAlreadyInitialized,  // a start while it runs
    controllerDisposed,            // used after disposal
    genericError,                  // the camera failed
    permissionDenied,              // the platform refused the camera
    unsupported,                   // no camera on this device
    controllerUninitialized,       // a start before the camera is ready
};

struct QrScannerError {
    QrScannerErrorKind kind = QrScannerErrorKind::genericError;
    QString detail;  // the platform's own text; may be empty

    friend bool operator==(const QrScannerError&, const QrScannerError&) = default;
};

// The QR codes in a picture, in the order zxing-cpp reads them; QR codes only.
QStringList decodeQrCodes(const QImage& picture);

// A camera QR scanner: a live view, start, stop, the torch, the codes it sees and the codes of
// a picture file. The same text is reported once until a different one has been seen. UI thread
// only; after dispose() every operation fails with controllerDisposed.
class QrScanner : public QObject {
    Q_OBJECT

public:
    explicit QrScanner(QObject* parent = nullptr) : QObject(parent) {}
    ~QrScanner() override;

    // Opens the camera and scans; a failure is reported through failed() and error().
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Flips the torch; throws a QrScannerException when it cannot.
    virtual QCoro::Task<void> toggleTorch() = 0;
    // The codes of the picture file; throws a QrScannerException when the file cannot be read.
    virtual QCoro::Task<QStringList> analyzeImage(QString path) = 0;
    // The camera opened at least once (the lifecycle acts only then).
    virtual bool isInitialized() const = 0;
    virtual bool isRunning() const = 0;
    virtual void dispose() = 0;
    // The latest camera picture; null before the first.
    virtual QImage frame() const = 0;

    const std::optional<QrScannerError>& error() const { return m_error; }

Q_SIGNALS:
    // One capture: the raw values of the codes seen in one picture.
    void detected(const QStringList& rawValues);
    void failed(const zuvaro::app::QrScannerError& error);
    void frameChanged();
    void runningChanged(bool running);

protected:
    void reportError(QrScannerError error);
    void clearError() { m_error.reset(); }
    // Applies the scanner's own rule to a capture: nothing when it repeats the last text seen.
    void reportCapture(const QStringList& values);

private:
    std::optional<QrScannerError> m_error;
    QString m_lastSeen;
};

struct QrScannerException : std::exception {
    explicit QrScannerException(QrScannerError error) : error(std::move(error)) {}
    const char* what() const noexcept override { return "qr scanner error"; }
    QrScannerError error;
};

// The scanner over the system's cameras (back camera first), with zxing-cpp on a worker
// thread; a picture that arrives while one is decoded is dropped.
class CameraQrScanner : public QrScanner {
    Q_OBJECT

public:
    explicit CameraQrScanner(CameraRecorder* cameras, QObject* parent = nullptr);
    ~CameraQrScanner() override;

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> toggleTorch() override;
    QCoro::Task<QStringList> analyzeImage(QString path) override;
    bool isInitialized() const override { return m_initialized; }
    bool isRunning() const override { return m_running; }
    void dispose() override;
    QImage frame() const override;

    // Pictures decoded and dropped, for the tests.
    int decodedFrames() const { return m_decoded; }
    int droppedFrames() const { return m_dropped; }

private:
    void onFrame();
    QCoro::Task<void> decodeFrame(QImage frame);
    void setRunning(bool running);

    QPointer<CameraRecorder> m_cameras;
    std::unique_ptr<CameraController> m_controller;
    bool m_starting = false;
    bool m_running = false;
    bool m_initialized = false;
    bool m_disposed = false;
    bool m_decoding = false;
    bool m_torch = false;
    int m_decoded = 0;
    int m_dropped = 0;
};

// Makes the scanner of each scanner screen: the camera one in the app, a fake in tests.
struct QrScannerFactory {
    std::function<std::unique_ptr<QrScanner>()> create;
};

extern const Provider<QrScannerFactory> qrScannerFactoryProvider;

}  // namespace zuvaro::app
