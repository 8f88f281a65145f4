#pragma once

#include "app/core/router/page_route.h"
#include "app/shared/views/camera_recorder.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QAbstractButton;

namespace zuvaro {
class AppLifecycle;
class ClockTimer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ClockAnimation;

// A finished recording of the camera recorder: the file, its name and its bytes.
struct RecordedVideo {
    QString path;
    QString name;
    QByteArray bytes;

    friend bool operator==(const RecordedVideo&, const RecordedVideo&) = default;
};

// The time text of a recording: "mm:ss", the minutes taken modulo 60.
QString formatRecorderElapsed(std::chrono::seconds elapsed);

// The full-screen camera recorder of a chat: the live picture, one video with sound, the
// running time, a stop by itself at `maxDuration`; it closes with the recorded file, or without
// a result when cancelled. Losing the focus changes nothing; being minimised, hidden to the tray
// or locked finishes a running recording (the screen closes with it) or releases the camera,
// which opens again when the window returns.
class ChatVideoRecorderPage : public QWidget {
    Q_OBJECT

public:
    ChatVideoRecorderPage(std::chrono::seconds maxDuration, CameraRecorder* cameras, AppLifecycle* lifecycle,
                          PageCloser close = {}, QWidget* parent = nullptr);
    ~ChatVideoRecorderPage() override;

    std::chrono::seconds maxDuration() const { return m_maxDuration; }

    bool isInitializing() const { return m_initializing; }
    bool isRecording() const { return m_recording; }
    bool isStopping() const { return m_stopping; }
    bool torch() const { return m_torch; }
    std::chrono::seconds elapsed() const { return m_elapsed; }
    QString elapsedText() const { return formatRecorderElapsed(m_elapsed); }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const QList<CameraDescription>& cameras() const { return m_cameras; }
    CameraController* controller() const { return m_controller.get(); }
    bool isClosed() const { return m_closed; }
    // The text shown in place of the picture: the error, else the permission text when no
    // camera is open; empty while the ring turns or the picture shows.
    QString previewText() const;

    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* torchButton() const { return m_torchButton; }
    QAbstractButton* recordButton() const { return m_record; }
    QAbstractButton* doneButton() const { return m_done; }
    // The controls pill's width now (98 idle, 238 while recording or stopping, animated).
    qreal controlsWidth() const;

    QCoro::Task<void> startRecording();
    QCoro::Task<void> finishRecording();
    QCoro::Task<void> cancel();
    QCoro::Task<void> toggleTorch();

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct ControllerDeleter {
        void operator()(CameraController* controller) const;
    };
    using OwnedController = std::unique_ptr<CameraController, ControllerDeleter>;

    QCoro::Task<void> initialize();
    QCoro::Task<void> initializeCamera(CameraDescription camera);
    void onLifecycle(AppLifecycleState state);
    void onTick();
    void closeWith(std::optional<RecordedVideo> result);
    void setError(const QString& text);
    void refresh();
    void layoutChildren();

    std::chrono::seconds m_maxDuration;
    QPointer<CameraRecorder> m_cameraSource;
    PageCloser m_close;
    QList<CameraDescription> m_cameras;
    int m_cameraIndex = 0;
    OwnedController m_controller;
    bool m_initializing = true;
    bool m_recording = false;
    bool m_stopping = false;
    bool m_torch = false;
    bool m_closed = false;
    // The camera was released because the window went away; it opens again on its return.
    bool m_releasedByLifecycle = false;
    std::chrono::seconds m_elapsed{0};
    ClockTimer* m_ticker;
    std::optional<QString> m_errorText;
    ClockAnimation* m_pill;
    ClockAnimation* m_controls;
    ClockAnimation* m_ring;
    QAbstractButton* m_back;
    QAbstractButton* m_torchButton;
    QAbstractButton* m_record;
    QAbstractButton* m_done;
};

}  // namespace zuvaro::app
