#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QGraphicsOpacityEffect;

namespace zuvaro::app {

class ClockAnimation;
class VoiceRecordService;

// The level meter of the recording bar: five round-capped lines in the primary colour whose
// heights follow the amplitude, the middle ones most.
class WaveformPainter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 40;
    static constexpr qreal kStroke = 3;

    explicit WaveformPainter(QWidget* parent = nullptr);

    // Repaints only when the amplitude changed.
    void setAmplitude(double amplitude);
    double amplitude() const { return m_amplitude; }
    int repaintRequests() const { return m_repaintRequests; }

    // Line i of five in an area of `width` x `height` at `amplitude`: where it stands and how long.
    static qreal lineX(int i, qreal width);
    static qreal lineHeight(int i, qreal height, double amplitude);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_amplitude = 0.0;
    int m_repaintRequests = 0;
};

// The bar shown in place of the input area while a voice message is recorded: the cancel mark
// and its hint, the pulsing timer, the level meter and the send button. Dragging left past
// 80 px and letting go cancels; the send button sends. It follows the recorder's state itself.
class VoiceRecordOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCancelThreshold = -80.0;

    VoiceRecordOverlay(VoiceRecordService& recorder, std::function<void()> onSend,
                       std::function<void()> onCancel, QWidget* parent = nullptr);
    ~VoiceRecordOverlay() override;

    // ---- what the bar shows ----
    bool isCancelArmed() const { return m_cancelArmed; }
    qreal dragOffset() const { return m_dragOffset; }
    QString timerText() const;
    // The pulse, 0 to 1 and back over one second each.
    qreal pulse() const;
    // The timer chip's red opacity: 0.1 + 0.1 x the pulse.
    qreal chipOpacity() const { return 0.1 + 0.1 * pulse(); }
    qreal hintOpacity() const;
    // The cancel mark's diameter now (44 resting, 56 armed, 200 ms between).
    qreal cancelIndicatorSize() const;
    QString hintText() const { return _voiceRecordText(); }
    WaveformPainter* waveform() const { return m_waveform; }
    QAbstractButton* sendButton() const { return m_send; }

    // ---- the slide to cancel ----
    void dragUpdate(qreal dx);
    void dragEnd();

    // The mm:ss of `seconds`.
    static QString formatDuration(int seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The hint beside the cancel mark, in the interface language.
    static QString _voiceRecordText();
    void followRecorder();
    void setArmed(bool armed);

    QPointer<VoiceRecordService> m_recorder;
    std::function<void()> m_onSend;
    std::function<void()> m_onCancel;
    bool m_cancelArmed = false;
    qreal m_dragOffset = 0;
    bool m_dragging = false;
    qreal m_lastX = 0;
    int m_duration = 0;
    ClockAnimation* m_pulse;
    ClockAnimation* m_armAnimation;
    ClockAnimation* m_hintAnimation;
    QWidget* m_cancelMark = nullptr;
    QLabel* m_hint = nullptr;
    QGraphicsOpacityEffect* m_hintOpacity = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_timer = nullptr;
    WaveformPainter* m_waveform = nullptr;
    QAbstractButton* m_send = nullptr;
};

}  // namespace zuvaro::app
