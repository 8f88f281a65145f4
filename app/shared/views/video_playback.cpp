/*
 * Adapts the media module's player to the VideoPlayback interface. initialize() loads the module,
 * creates the player and waits on a completion until the player leaves its loading state; the
 * player's change callback completes it and also emits changed(). dispose() drops the player and
 * wakes a waiting initialize(). Without a player, before initialize() or after dispose(), the
 * getters return zero, false or a null image and the controls do nothing.
 */
#include "app/shared/views/video_playback.h"

#include "engine/module_loader.h"
#include "framework/completion.h"
#include "modules/media/media_module.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

VideoPlayback::~VideoPlayback() = default;

namespace {

class MediaModulePlayback final : public VideoPlayback {
public:
    explicit MediaModulePlayback(QUrl source) : m_source(std::move(source)) {}
    // An initialisation still waiting stays suspended: it is never resumed into a destroyed
    // object.
    ~MediaModulePlayback() override { m_player.reset(); }

    QCoro::Task<std::optional<QString>> initialize() override {
        if (m_disposed) {
            co_return u"disposed"_s;
        }
        QString moduleError;
        auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &moduleError));
        if (!media) {
            co_return u"The media module cannot be loaded: "_s + moduleError;
        }
        // The coroutine owns the completion and the member only observes it, so once initialize()
        // has ended, lock() gives null and later changes complete nothing.
        auto loaded = std::make_shared<Completion>();
        m_loaded = loaded;
        m_player = media->createVideoPlayer(m_source, [this] { onChanged(); });
        // The player may already be ready or failed here, in which case there is nothing to wait
        // for.
        if (m_player->status() == modules::VideoPlayer::Status::loading) {
            Completion::Awaiter done = loaded->wait();
            co_await done;
        }
        // dispose() may have run during the wait, so the player has to be tested again before its
        // status is read.
        if (!m_player) {
            co_return u"disposed"_s;
        }
        if (m_player->status() == modules::VideoPlayer::Status::failed) {
            co_return m_player->failure();
        }
        co_return std::nullopt;
    }

    Duration position() const override { return Duration(m_player ? m_player->positionMs() : 0); }
    Duration duration() const override { return Duration(m_player ? m_player->durationMs() : 0); }
    bool isPlaying() const override { return m_player && m_player->isPlaying(); }
    bool isBuffering() const override { return m_player && m_player->isBuffering(); }
    void play() override {
        if (m_player) {
            m_player->play();
        }
    }
    void pause() override {
        if (m_player) {
            m_player->pause();
        }
    }
    void seekTo(Duration position) override {
        if (m_player) {
            m_player->seek(position.count());
        }
    }
    QImage frame() const override { return m_player ? m_player->frame() : QImage(); }
    void dispose() override {
        m_disposed = true;
        // The player goes before the completion is signalled, so that the resumed initialize()
        // finds it null and reports "disposed".
        m_player.reset();
        if (const std::shared_ptr<Completion> loaded = m_loaded.lock()) {
            loaded->complete();
        }
    }

private:
    void onChanged() {
        // m_player is still null if the callback runs while the player is being created; the
        // status check in initialize() covers that case.
        if (m_player && m_player->status() != modules::VideoPlayer::Status::loading) {
            if (const std::shared_ptr<Completion> loaded = m_loaded.lock()) {
                loaded->complete();
            }
        }
        Q_EMIT changed();
    }

    QUrl m_source;
    std::unique_ptr<modules::VideoPlayer> m_player;
    std::weak_ptr<Completion> m_loaded;
    bool m_disposed = false;
};

}  // namespace

std::unique_ptr<VideoPlayback> createMediaModulePlayback(const QUrl& source) {
    return std::make_unique<MediaModulePlayback>(source);
}

}  // namespace zuvaro::app

#include "moc_video_playback.cpp"
