/*
 * Shows a modal dialog with the live camera picture and turns the accepted frame into a JPEG file.
 * takePhoto is one coroutine: it opens the dialog, then looks up and opens a camera, then waits
 * for the dialog to end, and last has a worker scale and write the frame. The live picture reaches
 * the final step through one shared image that the frame handler fills. Dialog, recorder and
 * capture object can each disappear during a wait, so guarded pointers are tested after the camera
 * steps. Any failure ends as an empty result.
 */
#include "app/shared/utils/camera_capture.h"

#include "app/core/i18n/pick_text.h"
#include "app/shared/views/camera_recorder.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The live picture of the open camera, fitted into the view.
class Viewfinder : public QWidget {
public:
    explicit Viewfinder(QWidget* parent) : QWidget(parent) {
        setObjectName(u"camera_capture_viewfinder"_s);
        setMinimumSize(480, 360);
    }

    // Several frames that come before the next paint cost one repaint: update() only schedules it,
    // and the newest frame replaces the one before.
    void setFrame(const QImage& frame) {
        m_frame = frame;
        update();
    }
    // The message is painted only while there is no frame.
    void setMessage(const QString& message) {
        m_message = message;
        // Read out by screen readers in place of the picture.
        setAccessibleName(message);
        update();
    }

protected:
    // Fits the whole frame without cropping and centres it, leaving black bars: a 1920x1080 frame
    // in a 480x360 view becomes 480x270, drawn at (0, 45).
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_frame.isNull()) {
            const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                               fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_frame);
        } else if (!m_message.isEmpty()) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        }
    }

private:
    QImage m_frame;
    QString m_message;
};

// `frame` scaled to the bound and written as a new JPEG in `folder`. Any thread.
std::optional<CapturedPhoto> writeCameraJpeg(const QImage& frame, const CameraCapture::Options& options,
                                             const QString& folder) {
    if (frame.isNull())
        return std::nullopt;
    QImage photo = frame;
    // An invalid size means no bound. A frame that fits is left alone, so nothing is enlarged;
    // 4000x3000 in a 1920x1920 bound becomes 1920x1440.
    if (options.maxSize.isValid() &&
        (photo.width() > options.maxSize.width() || photo.height() > options.maxSize.height()))
        photo = photo.scaled(options.maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // Set on each call and before the photo is created, so a folder that already existed with
    // wider permissions is narrowed too. The execute bit is what lets the owner enter the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The X's are replaced to give a name not yet in use, and the .jpg ending stays.
    QTemporaryFile file(folder + u"/photo_XXXXXX.jpg"_s);
    // The file has to outlive this function, so removal on a failed encode is done by hand below.
    file.setAutoRemove(false);
    if (!file.open())
        return std::nullopt;
    if (!photo.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", options.quality)) {
        file.remove();
        return std::nullopt;
    }
    file.close();
    CapturedPhoto captured;
    // Only path and name are filled in; bytes stays empty for a photo that has a file.
    captured.path = QFileInfo(file.fileName()).absoluteFilePath();
    captured.name = QFileInfo(captured.path).fileName();
    return captured;
}

}  // namespace

const Provider<CameraCapture> cameraCaptureProvider(u"cameraCaptureProvider"_s,
                                                    [](ProviderContainer& container) {
                                                        return std::make_unique<CameraCapture>(container);
                                                    });

// Only the reference is kept, so the container must outlive this object. The recorder is read from
// it at each call, not here.
CameraCapture::CameraCapture(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container) {}

CameraCapture::~CameraCapture() = default;

// ImagePicker::capturePhoto compares a photo's folder with this one to decide whether it may
// delete the file, so both must keep using the same function.
QString CameraCapture::outputFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/camera"_s;
}

// Runs on the calling thread, unlike takePhoto, which hands the same work to a worker.
std::optional<CapturedPhoto> CameraCapture::writePhoto(const QImage& frame, const Options& options) {
    return writeCameraJpeg(frame, options, outputFolder());
}

// Asks for the list of cameras without opening one, so a true answer does not promise that
// takePhoto can open it.
QCoro::Task<bool> CameraCapture::hasCamera() {
    QPointer<CameraRecorder> recorder(&m_container.read(cameraRecorderProvider));
    const QList<CameraDescription> cameras = co_await recorder->availableCameras();
    co_return !cameras.isEmpty();
}

// The options are copied into the coroutine and `parent` is used only before the first wait, so
// neither has to stay alive for the caller's sake afterwards.
QCoro::Task<std::optional<CapturedPhoto>> CameraCapture::takePhoto(Options options, QWidget* parent) {
    const QPointer<CameraCapture> self(this);
    QPointer<CameraRecorder> recorder(&m_container.read(cameraRecorderProvider));
    // With a parent, its window owns the dialog and may delete it during a wait; the guarded
    // pointer then reads null.
    QPointer<QDialog> dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(u"camera_capture_dialog"_s);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog.data());
    auto* viewfinder = new Viewfinder(dialog.data());
    column->addWidget(viewfinder, 1);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("\u2715"), dialog.data());
    cancel->setObjectName(u"camera_capture_cancel"_s);
    auto* shutter = new QPushButton(QString(), dialog.data());
    shutter->setObjectName(u"camera_capture_shutter"_s);
    shutter->setFixedSize(64, 64);
    // Stays off until a frame that is not null has been shown, so an accepted dialog has a picture
    // to write.
    shutter->setEnabled(false);
    shutter->setStyleSheet(
        u"QPushButton { background: white; border: 4px solid #BDBDBD; border-radius: 32px; }"_s);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(shutter);
    buttons->addStretch(1);
    // Balances the cancel button on the left, so that the shutter sits in the middle of the row.
    buttons->addSpacing(cancel->sizeHint().width());
    column->addLayout(buttons);
    // Shared between the frame handler and this coroutine: the handler writes each new frame into
    // it, and the code after the wait reads it.
    auto frame = std::make_shared<QImage>();
    QObject::connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    QObject::connect(shutter, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    dialog->resize(640, 560);
    // open() returns at once, so the dialog is already visible while the camera is looked up and
    // started.
    dialog->open();

    // The camera choice is the recorder's: a back camera first, else the first one.
    std::unique_ptr<CameraController> controller;
    if (recorder) {
        const QList<CameraDescription> cameras = co_await recorder->availableCameras();
        if (!self || !dialog || !recorder)
            co_return std::nullopt;
        std::optional<CameraDescription> chosen;
        for (const CameraDescription& camera : cameras) {
            if (camera.lens == CameraLensDirection::back) {
                chosen = camera;
                break;
            }
        }
        if (!chosen && !cameras.isEmpty())
            chosen = cameras.first();
        if (chosen) {
            controller = recorder->createController(*chosen, false);
            const std::optional<CameraError> error = co_await controller->initialize();
            // The wait may have outlived the dialog or this object. The controller is disposed
            // before leaving, as on the other paths that end with one.
            if (!self || !dialog) {
                controller->dispose();
                co_return std::nullopt;
            }
            // Dropping the controller sends a failed open down the same branch as a missing
            // camera: the message appears and the shutter stays off.
            if (error) {
                debugPrint(u"[Camera] open failed: "_s + error->text());
                controller->dispose();
                controller.reset();
            }
        }
    }
    if (controller) {
        CameraController* live = controller.get();
        const auto show = [viewfinder, live, shutter, frame] {
            *frame = live->previewFrame();
            viewfinder->setFrame(*frame);
            shutter->setEnabled(!frame->isNull());
        };
        // The viewfinder is the context object, so the connection ends with it and the handler
        // does not reach widgets of a deleted dialog.
        QObject::connect(live, &CameraController::frameChanged, viewfinder, show);
        // A frame that came while the camera opened shows at once, not only with the next one.
        show();
    } else {
        viewfinder->setMessage(
            pickText(u"No camera is available"_s, u"没有可用的相机"_s, u"沒有可用的相機"_s));
    }
    // A named awaiter: g++ 12 mishandles an inline temporary one. The dialog is deleted here,
    // after the wait: the signal's resumption is queued, and a dialog deleted on close first
    // took it with it, so the capture never ended.
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    // Done whether the photo was accepted or cancelled, and before the encoding starts.
    if (controller)
        controller->dispose();
    // Escape and closing the window count as a rejection, just like the cancel button.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    // Scaling and encoding a camera frame takes tens of milliseconds: a worker does it, so the
    // window keeps drawing meanwhile. The worker reads its own reference to the frame; the folder
    // is named here, on the UI thread.
    const QImage shot = *frame;
    const QString folder = outputFolder();
    // run() copies its arguments, so the worker holds nothing that belongs to this object. Nothing
    // of the object is used after the wait either, which is why `self` is not tested again.
    QFuture<std::optional<CapturedPhoto>> written = QtConcurrent::run(writeCameraJpeg, shot, options, folder);
    std::optional<CapturedPhoto> photo = co_await written;
    co_return photo;
}

}  // namespace zuvaro::app

#include "moc_camera_capture.cpp"
