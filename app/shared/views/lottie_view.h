#pragma once

#include "app/shared/views/box_fit.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class LottieComposition;

// Plays a vector animation in a box on the app's clock, at the animation's own frame rate.
// Frames are rendered at the size they are shown (device pixels), only when the frame number
// changes; nothing ticks while the view is hidden or stopped.
class LottieView : public QWidget {
    Q_OBJECT

public:
    explicit LottieView(QWidget* parent = nullptr);
    ~LottieView() override;

    // Takes the animation and shows its first frame; playback is started with play().
    void setComposition(std::unique_ptr<LottieComposition> composition);
    const LottieComposition* composition() const { return m_composition.get(); }

    void setFit(BoxFit fit);
    BoxFit fit() const { return m_fit; }
    // Loop (true) or stop on the last frame.
    void setRepeat(bool repeat) { m_repeat = repeat; }
    bool repeats() const { return m_repeat; }
    // The box the view asks for; a missing side follows the animation's aspect ratio.
    void setBoxSize(std::optional<qreal> width, std::optional<qreal> height);

    // Plays from the frame it stands on; a finished one-shot animation starts again.
    void play();
    // Holds the frame on screen.
    void stop();
    bool isPlaying() const { return m_playing; }
    int currentFrame() const { return m_frame; }

    // The current frame as drawn into the view's box (device pixels), for tests and benchmarks.
    QImage renderedFrame();

    QSize sizeHint() const override;

Q_SIGNALS:
    void frameChanged(int frame);
    void playingChanged(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void startTicking();
    void setFrame(int frame);
    QRectF targetRect() const;
    const QImage& frameImage();

    std::unique_ptr<LottieComposition> m_composition;
    ClockTimer* m_timer;
    BoxFit m_fit = BoxFit::contain;
    bool m_repeat = true;
    bool m_playing = false;
    std::optional<qreal> m_boxWidth;
    std::optional<qreal> m_boxHeight;
    int m_frame = 0;
    // Where the running stretch of playback began: clock time and frame.
    qint64 m_startMs = 0;
    int m_startFrame = 0;
    QImage m_image;
    int m_imageFrame = -1;
};

}  // namespace zuvaro::app
