// The media module (modules/media.so beside the program): the one part of the program that
// links Qt Multimedia.

#include "modules/media/media_module.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace zuvaro::modules {

namespace {

class QtSoundPlayer : public SoundPlayer {
public:
    explicit QtSoundPlayer(std::function<void()> ended) {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [ended](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                                 ended();
                         });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [ended](QMediaPlayer::Error error, const QString&) {
                             if (error != QMediaPlayer::NoError)
                                 ended();
                         });
    }

    void play(const QUrl& source) override {
        m_player.stop();
        m_player.setSource(source);
        m_player.play();
    }

    void stop() override { m_player.stop(); }

private:
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

// Plays the video without sound into a sink until the first frame at or after the position
// shows, then stops. Ends exactly once.
class FrameGrab : public QObject {
public:
    FrameGrab(const QString& path, std::chrono::milliseconds position, MediaModule::FrameDone done)
        : m_player(new QMediaPlayer(this))
        , m_sink(new QVideoSink(this))
        , m_position(position)
        , m_done(std::move(done)) {
        m_player->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &FrameGrab::onFrame);
        connect(
            m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { finish(std::nullopt, u"error: "_s + text); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &FrameGrab::onStatus);
        m_player->setSource(QUrl::fromLocalFile(path));
    }

private:
    void onStatus(QMediaPlayer::MediaStatus status) {
        switch (status) {
            case QMediaPlayer::LoadedMedia:
                if (!m_player->hasVideo()) {
                    finish(std::nullopt, u"no video stream"_s);
                    return;
                }
                if (m_position.count() > 0)
                    m_player->setPosition(m_position.count());
                m_player->play();
                break;
            case QMediaPlayer::InvalidMedia:
                finish(std::nullopt, u"invalid media"_s);
                break;
            case QMediaPlayer::EndOfMedia:
                finish(std::nullopt, u"ended without a frame"_s);
                break;
            default:
                break;
        }
    }

    void onFrame(const QVideoFrame& frame) {
        if (!frame.isValid())
            return;
        // A frame before the wanted position (shown while seeking) is not the one.
        const qint64 wantedUs = m_position.count() * 1000;
        if (wantedUs > 0 && frame.startTime() >= 0 && frame.startTime() + 50'000 < wantedUs)
            return;
        QImage image = frame.toImage();
        if (image.isNull())
            return;
        finish(std::move(image), QString());
    }

    // Told from the event loop, never inside the player's own signal: the caller may destroy
    // this object in its answer.
    void finish(std::optional<QImage> image, const QString& failure) {
        if (!m_done)
            return;
        MediaModule::FrameDone done = std::exchange(m_done, {});
        m_player->stop();
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image = std::move(image), failure] { done(image, failure); },
            Qt::QueuedConnection);
    }

    QMediaPlayer* m_player;
    QVideoSink* m_sink;
    std::chrono::milliseconds m_position;
    MediaModule::FrameDone m_done;
};

}  // namespace

class MediaPlugin : public QObject, public MediaModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZUVARO_MEDIA_MODULE_IID)
    Q_INTERFACES(zuvaro::modules::MediaModule)

public:
    std::unique_ptr<SoundPlayer> createSoundPlayer(std::function<void()> ended) override {
        return std::make_unique<QtSoundPlayer>(std::move(ended));
    }

    std::unique_ptr<QObject> grabVideoFrame(const QString& file, std::chrono::milliseconds position,
                                            FrameDone done) override {
        return std::make_unique<FrameGrab>(file, position, std::move(done));
    }
};

}  // namespace zuvaro::modules

#include "media_module.moc"
