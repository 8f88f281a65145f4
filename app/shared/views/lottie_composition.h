#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zuvaro::app {

// A decoded vector animation (the JSON animation format), rendered frame by frame with rlottie.
// Not shared between threads; each view keeps its own.
class LottieComposition {
public:
    ~LottieComposition();
    LottieComposition(const LottieComposition&) = delete;
    LottieComposition& operator=(const LottieComposition&) = delete;

    // Null with `error` set when the bytes are not an animation. Image layers that name a file
    // outside the animation are dropped: only pictures embedded as data are drawn.
    static std::unique_ptr<LottieComposition> fromJson(const QByteArray& json, QString* error = nullptr);

    int totalFrames() const { return m_totalFrames; }
    double frameRate() const { return m_frameRate; }
    std::chrono::milliseconds duration() const;
    // The animation's own canvas size.
    QSize size() const { return m_size; }

    // Frame `frame` (clamped to the animation) drawn into an image of `size`, stretched to it.
    QImage render(int frame, QSize size) const;

private:
    struct Private;
    explicit LottieComposition(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
    int m_totalFrames = 0;
    double m_frameRate = 0.0;
    QSize m_size;
};

// The contents of a gzip stream (the ".tgs" container); nullopt with `error` set for data that
// is not gzip, is cut short, or inflates past `maxSize` bytes.
std::optional<QByteArray> gunzip(const QByteArray& data, QString* error = nullptr,
                                 qsizetype maxSize = 64 * 1024 * 1024);

}  // namespace zuvaro::app
