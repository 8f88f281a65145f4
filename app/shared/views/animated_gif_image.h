#pragma once

#include "app/shared/views/sticker_view_options.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QBuffer;
class QImageReader;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// Plays a GIF (or any multi-frame picture the image codecs read) frame by frame with the
// timing stored in the file: each frame for its own duration, 100 ms when that is zero or
// less. Frames are decoded one at a time; only the one on screen is kept. Every load raises a
// generation so that a slow download of an old source never replaces a newer one's frames.
class AnimatedGifImage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFallbackFrameDelayMs = 100;
    // The largest canvas read, in pixels: the decoder copies the whole canvas for every frame,
    // so a larger one (a header may ask for 65535 x 65535) is refused before its first frame.
    static constexpr qint64 kMaxCanvasPixels = 2048 * 2048;

    // Uses the source, box, fit, repeat flag and error builder of `options`.
    explicit AnimatedGifImage(StickerViewOptions options, QWidget* parent = nullptr);
    ~AnimatedGifImage() override;

    // The path of `source` (without query or fragment) ends in ".gif", ignoring case.
    static bool isGifSource(QStringView source);

    // Each reloads from the first frame.
    void setSource(const QString& source);
    void setRepeat(bool repeat);
    const QString& source() const { return m_options.source; }

    const QImage& currentFrame() const { return m_current; }
    int framesShown() const { return m_framesShown; }
    int frameCount() const { return m_frameCount; }
    const QString& error() const { return m_error; }
    bool isFrameTimerActive() const;
    // Where the frames are clipped to, in the view's coordinates (the view's rectangle when
    // empty).
    void setClip(std::function<QPainterPath(const QRectF& box)> clip);

    QSize sizeHint() const override;

Q_SIGNALS:
    void frameShown(int framesShown);
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLoad();
    QCoro::Task<void> load(int generation);
    void showNextFrame(int generation);
    bool openCodec();
    void releaseCodec();
    void showError(const QString& error);
    void clearErrorView();

    StickerViewOptions m_options;
    std::function<QPainterPath(const QRectF& box)> m_clip;
    QByteArray m_bytes;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_codec;
    int m_frameCount = 0;
    QImage m_current;
    ClockTimer* m_frameTimer;
    QString m_error;
    QPointer<QWidget> m_errorView;
    int m_generation = 0;
    int m_timerGeneration = 0;
    int m_framesShown = 0;
};

}  // namespace zuvaro::app
