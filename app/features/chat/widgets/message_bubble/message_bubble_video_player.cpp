/*
 * Plays a chat video full screen and can copy it into the photo album. Opening pushes a routed
 * page whose constructor starts the load; after that the player's change signal feeds cached
 * members, which painting and hit tests read. The load is a coroutine that a retry can restart, so
 * after each wait it checks that the page and its player are still the current ones. Saving runs
 * in a separate coroutine that reports a number through a shared completion, which lets it outlive
 * the page. Pointer input is sorted on release in a fixed order: slider, swipe, failure area,
 * centre disc, then the controls toggle.
 */
#include "app/core/router/app_router.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/network_work.h"
#include "framework/router/router.h"
#include "framework/shared_flag.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace video_texts {

// As in the other texts here, the strings are passed as English, Simplified Chinese and
// Traditional Chinese, so a new text must keep that order. The result is not stored: the page asks
// for it again at each paint that shows it.
QString loadFailed() {
    return bubble_rules::localizedUiText(u"Load failed. Tap to retry."_s, u"加载失败，点击重试"_s,
                                         u"載入失敗，點擊重試"_s);
}

QString loadingVideo() {
    return bubble_rules::localizedUiText(u"Loading video..."_s, u"正在加载视频..."_s, u"正在載入影片..."_s);
}

QString permissionRequired() {
    return bubble_rules::localizedUiText(u"Photo library permission is required to save videos"_s,
                                         u"需要相册权限才能保存视频"_s, u"需要相簿權限才能儲存影片"_s);
}

QString savedToAlbum() {
    return bubble_rules::localizedUiText(u"Video saved to album"_s, u"视频已保存到相册"_s,
                                         u"影片已儲存到相簿"_s);
}

QString saveFailed() {
    return bubble_rules::localizedUiText(u"Save failed. Restart the app and try again."_s,
                                         u"保存失败，请重启应用后重试"_s,
                                         u"儲存失敗，請重新啟動應用後再試"_s);
}

}  // namespace video_texts

namespace {

// A function-local static is built on first use, so no start-up order matters. It stays empty
// until a test sets it, and an empty factory makes the page fall back to the media module.
VideoPlaybackFactory& testingVideoFactory() {
    static VideoPlaybackFactory factory;
    return factory;
}

// The router state is ignored because the builder already captures everything the player page
// needs.
router::Page videoSeeThroughPage(std::function<QWidget*()> builder) {
    router::Page page;
    page.kind = router::PageKind::fade;
    page.opaque = false;
    page.view = [builder = std::move(builder)](const router::RouterState&) { return builder(); };
    return page;
}

// A white icon button of the top bar.
class VideoBarButton : public QAbstractButton {
public:
    enum class Icon { back, download, saved, spinner };
    VideoBarButton(Icon icon, QString label, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // The size is fixed here because layoutChildren reads the save button's width to place it
        // at the right edge.
        setFixedSize(44, 44);
    }
    // A call without a turn puts the ring back to its start angle. While a save runs, the page's
    // spinner animation calls this on each tick with its current value.
    void setIcon(Icon icon, qreal turn = 0) {
        m_icon = icon;
        m_turn = turn;
        update();
    }
    Icon icon() const { return m_icon; }

protected:
    // Each icon is drawn with offsets from the button's centre, so the 44 pixel box is mainly tap
    // area around a much smaller picture.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        switch (m_icon) {
            case Icon::back:
                painter.drawLine(QPointF(c.x() + 8, c.y()), QPointF(c.x() - 8, c.y()));
                painter.drawPolyline(
                    QList<QPointF>{{c.x() - 1, c.y() - 7}, {c.x() - 8, c.y()}, {c.x() - 1, c.y() + 7}});
                break;
            case Icon::download:
                painter.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 4));
                painter.drawPolyline(
                    QList<QPointF>{{c.x() - 6, c.y() - 2}, {c.x(), c.y() + 4}, {c.x() + 6, c.y() - 2}});
                painter.drawLine(QPointF(c.x() - 9, c.y() + 9), QPointF(c.x() + 9, c.y() + 9));
                break;
            case Icon::saved:
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0x4C, 0xAF, 0x50));
                painter.drawEllipse(c, 11, 11);
                painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(
                    QList<QPointF>{{c.x() - 5, c.y()}, {c.x() - 1.5, c.y() + 4}, {c.x() + 5.5, c.y() - 4}});
                break;
            case Icon::spinner:
                media_rules::paintRing(painter, QRectF(c - QPointF(10, 10), QSizeF(20, 20)), Qt::white, 2,
                                       std::nullopt, Qt::transparent, m_turn);
                break;
        }
    }

private:
    Icon m_icon;
    qreal m_turn = 0;
};

// Downloads `url` into a private temporary file: only a 2xx answer with a body that is not a
// page of text or HTML counts. The file is the caller's to remove.
QCoro::Task<std::unique_ptr<QTemporaryFile>> downloadVideoForAlbum(QString url) {
    // Each early return hands back an empty pointer, which the caller treats as a failed save.
    // QTemporaryFile deletes its file when destroyed, so a rejected download leaves nothing in the
    // folder.
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        co_return std::unique_ptr<QTemporaryFile>();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/video_saves"_s;
    if (!QDir().mkpath(folder))
        co_return std::unique_ptr<QTemporaryFile>();
    // Opening replaces the XXXXXX part with a unique text, so two saves running at once do not
    // write into the same file. The suffix stays .mp4 whatever the address ends with.
    auto file = std::make_unique<QTemporaryFile>(folder + u"/video_XXXXXX.mp4"_s);
    if (!file->open())
        co_return std::unique_ptr<QTemporaryFile>();
    // A plain GET without credentials.
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    // Redirects are followed, but one from https to http is refused and then shows up as a reply
    // error below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is declared after the file and the network manager, so it is destroyed before
    // them. The readyRead handler holds bare pointers to the reply and the file and relies on this
    // order.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    countNetworkReply(reply.get());
    // The body goes to disk as it arrives, so a long video is not held in memory as a whole. An
    // error page is written too; the checks after the wait throw it away.
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(),
                     [raw = reply.get(), target = file.get()] { target->write(raw->readAll()); });
    // Waiting for finished on a reply that has already finished would never resume, hence the test
    // first.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Picks up whatever arrived after the last readyRead.
    file->write(reply->readAll());
    // Without an HTTP answer the attribute is missing and toInt gives 0, which the range check
    // rejects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    // The album saver opens the file by name, so buffered bytes must reach the disk before the
    // file is handed on.
    file->flush();
    // A 200 answer can still be a login or error page, which is why the type is tested as well.
    // The html test also catches application/xhtml+xml, which does not start with text/. A reply
    // without a content type passes.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 || file->size() == 0 ||
        type.startsWith(u"text/") || type.contains(u"html"))
        co_return std::unique_ptr<QTemporaryFile>();
    co_return file;
}

// The save itself, independent of the page: closing the page lets it finish (album write and
// clean-up), only without a bar.
QCoro::Task<void> runVideoSave(QPointer<VideoPlayerPage> page, QString videoPath, bool isLocal,
                               std::function<void(int outcome)> done) {
    // These numbers are read by the switch in saveVideo, which handles 0 and 1 by value and takes
    // anything else as a failure. Change both together.
    enum { refused = 0, saved = 1, failed = 2 };
    // Permission is settled before any download, so a refusal costs no traffic. The request is
    // made only when permission is not already held.
    bool allowed = co_await PhotoAlbumSaver::hasPermission();
    if (!allowed)
        allowed = co_await PhotoAlbumSaver::requestPermission();
    if (!allowed) {
        done(refused);
        co_return;
    }
    // Declared outside the branch so that the temporary file still exists while the album saver
    // copies it.
    std::unique_ptr<QTemporaryFile> download;
    QString file;
    if (isLocal) {
        // The video's own file is saved and never deleted.
        file = videoPath;
    } else {
        download = co_await downloadVideoForAlbum(videoPath);
        if (download)
            file = download->fileName();
    }
    std::optional<QString> copy;
    // An empty name means the download failed. The isFile test also stops a local video that has
    // since been removed, or a path that is a folder.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        // The millisecond time keeps the names of successive saves apart.
        const QString name = u"video_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".mp4"_s;
        copy = co_await PhotoAlbumSaver::saveVideo(file, name);
    }
    // The download goes whatever happened.
    download.reset();
    // A returned path alone is not enough: the save counts only if a file is really there. Every
    // way through this coroutine must call done once, or saveVideo would wait forever with its
    // button disabled.
    done(copy && QFileInfo(*copy).isFile() ? saved : failed);
    Q_UNUSED(page);
}

}  // namespace

void openVideoPlayer(ProviderContainer& container, const QString& videoPath, bool isLocal,
                     const QString& thumbnailUrl) {
    router::Router& router = container.read(appRouterProvider);
    QPointer<router::Router> guard(&router);
    // The route's key is known only after the push, while the close handler is created by the
    // builder. The shared string lets the handler read the key when it runs, after the lines below
    // have filled it in.
    auto key = std::make_shared<QString>();
    router.pushPage(u"videoPlayer"_s,
                    videoSeeThroughPage([videoPath, isLocal, thumbnailUrl, guard, key]() -> QWidget* {
                        auto* page = new VideoPlayerPage(videoPath, isLocal, thumbnailUrl);
                        // Pops only while this player is the top route. A second close request,
                        // say Escape right after a swipe, or one sent while another route lies
                        // above, therefore does not remove a different page.
                        QObject::connect(page, &VideoPlayerPage::closeRequested, page, [guard, key] {
                            if (!guard || guard->stack().isEmpty() || guard->stack().last().key != *key)
                                return;
                            guard->pop();
                        });
                        return page;
                    }));
    if (!router.stack().isEmpty())
        *key = router.stack().last().key;
}

// ---- the page ----

VideoPlayerPage::VideoPlayerPage(QString videoPath, bool isLocal, QString thumbnailUrl,
                                 VideoPlaybackFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_videoPath(std::move(videoPath))
    , m_isLocal(isLocal)
    , m_thumbnailUrl(std::move(thumbnailUrl))
    , m_factory(factory ? std::move(factory) : testingVideoFactory()) {
    setObjectName(u"message_video_player_page"_s);
    // This tells Qt that the page paints every pixel itself, so the black fill at the start of
    // paintEvent must stay; without it old pixels could show around the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key events go to the focused widget, so the page must be able to take focus for Escape and
    // Back to work.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);

    // The cover: this device's own still from its file, else the picture pipeline.
    if (const std::optional<video_rules::ThumbnailSource> cover =
            video_rules::thumbnailSource(m_thumbnailUrl)) {
        if (cover->isLocal) {
            // The still is read at once, inside the constructor. If it cannot be read the image
            // stays null and paintEvent shows the loading placeholder instead.
            QImageReader reader(cover->location);
            m_localCover = reader.read();
        } else if (cover->location.startsWith(u"http")) {
            CachedImageOptions options;
            options.fit = BoxFit::contain;
            options.placeholder = {};
            options.error = {};
            m_cover = new CachedNetworkImage(cover->location, options, this);
            // The cover fills the whole page, so without this it would take the presses meant for
            // the slider, the disc and the swipe.
            m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(m_cover, &CachedNetworkImage::loaded, this, qOverload<>(&QWidget::update));
        }
    }

    m_shade = new ClockAnimation(std::chrono::milliseconds(200), QEasingCurve::Linear, this);
    // Matches the initial m_showControls, so the first paint has the full shade with no fade.
    m_shade->setValue(1);
    connect(m_shade, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_spinner = new ClockAnimation(std::chrono::milliseconds(1000), QEasingCurve::Linear, this);
    connect(m_spinner, &ClockAnimation::valueChanged, this, [this] {
        update();
        // The same animation turns the page's rings and the save button's ring, but the button is
        // touched only during a save, so its other icons are left alone.
        if (m_isSaving)
            static_cast<VideoBarButton*>(m_save)->setIcon(VideoBarButton::Icon::spinner, m_spinner->value());
    });

    auto* back = new VideoBarButton(VideoBarButton::Icon::back,
                                    bubble_rules::localizedUiText(u"Back"_s, u"返回"_s, u"返回"_s), this);
    back->setObjectName(u"video_player_back"_s);
    connect(back, &QAbstractButton::clicked, this, &VideoPlayerPage::closeRequested);
    m_back = back;
    auto* save = new VideoBarButton(VideoBarButton::Icon::download,
                                    bubble_rules::localizedUiText(u"Save"_s, u"保存"_s, u"儲存"_s), this);
    save->setObjectName(u"video_player_save"_s);
    // The click handler cannot wait for a coroutine, so the task is left to run by itself.
    connect(save, &QAbstractButton::clicked, this, [this] { fireAndForget(saveVideo()); });
    m_save = save;

    // Comes after both buttons exist, because a tick of the spinner may reach m_save.
    updateSpinner();
    // A QCoro task runs at once up to its first real wait, so the player is normally created
    // before the constructor returns. Everything initializeVideo touches must be set up above this
    // line.
    fireAndForget(initializeVideo());
}

VideoPlayerPage::~VideoPlayerPage() {
    releaseController();
}

// A page copies the factory when it is built, so a change here affects only pages made later; an
// open page retries with the one it already has.
void VideoPlayerPage::setPlaybackFactoryForTesting(VideoPlaybackFactory factory) {
    testingVideoFactory() = std::move(factory);
}

// The member is cleared and the signals are cut before dispose, so nothing the player emits while
// shutting down reaches the page. Deletion is deferred because a caller may still be inside one of
// the player's own calls. Calling this with no player is harmless.
void VideoPlayerPage::releaseController() {
    if (VideoPlayback* player = m_controller) {
        m_controller = nullptr;
        disconnect(player, nullptr, this, nullptr);
        player->dispose();
        player->deleteLater();
    }
    m_hasController = false;
}

// Runs for the first load and for each retry. It resets the playback state and drops the old
// player before making a new one, so a retry starts as a fresh page does; the save state is left
// as it is.
QCoro::Task<void> VideoPlayerPage::initializeVideo() {
    const QPointer<VideoPlayerPage> self(this);
    m_isInitialized = false;
    m_isPlaying = false;
    m_isBuffering = false;
    m_hasError = false;
    m_isDraggingSlider = false;
    m_positionMs = 0;
    m_durationMs = 0;
    releaseController();
    // A plain path has no scheme, and QUrl would read a # or ? in a file name as the start of a
    // fragment or query. fromLocalFile keeps them as part of the path.
    const QUrl source = m_isLocal ? QUrl::fromLocalFile(m_videoPath) : QUrl(m_videoPath);
    std::unique_ptr<VideoPlayback> made = m_factory ? m_factory(source) : createMediaModulePlayback(source);
    // With no player there is nothing to wait for and no change signal will come, so the failure
    // is set right here.
    if (!made) {
        m_hasError = true;
        updateSpinner();
        co_return;
    }
    VideoPlayback* player = made.release();
    // Ownership passes from the unique pointer to the Qt parent; m_controller only observes.
    player->setParent(this);
    m_controller = player;
    m_hasController = true;
    connect(player, &VideoPlayback::changed, this, [this, player] { onPlayerChanged(player); });
    updateSpinner();
    update();

    // The load, with its limit on the app's clock: whichever comes first decides.
    auto settled = std::make_shared<SharedFlag>(false);
    ClockTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kInitLimit), player,
                           [self, player, settled] {
                               if (*settled)
                                   return;
                               *settled = true;
                               qWarning().noquote() << u"视频初始化失败: "_s + u"timed out"_s;
                               if (self && self->m_controller == player) {
                                   self->m_hasError = true;
                                   self->updateSpinner();
                                   self->update();
                               }
                           });
    const QPointer<VideoPlayback> guard(player);
    const std::optional<QString> failure = co_await player->initialize();
    // The page is tested first, since reading m_controller through a deleted page would be
    // invalid. The guard is needed besides the pointer comparison because a new player could be
    // given the address of a deleted one.
    if (!self || !guard || self->m_controller != player || *settled)
        co_return;
    *settled = true;
    if (failure) {
        qWarning().noquote() << u"视频初始化失败: "_s + *failure;
        m_hasError = true;
        updateSpinner();
        update();
        co_return;
    }
    m_isInitialized = true;
    m_durationMs = double(player->duration().count());
    updateSpinner();
    update();
    player->seekTo(VideoPlayback::Duration(0));
    // The same checks follow this wait: in those 100 ms the page can close or the player can be
    // replaced, and play must not reach a player that has been released.
    const bool waited = co_await delay(kAutoPlayDelay, player);
    if (!waited || !self || !guard || self->m_controller != player)
        co_return;
    player->play();
}

// Copies the player's state into the members that painting uses. During a drag the position is
// left alone, otherwise playback would pull the thumb away from the finger.
void VideoPlayerPage::onPlayerChanged(VideoPlayback* player) {
    if (m_controller != player)
        return;
    m_isPlaying = player->isPlaying();
    m_isBuffering = player->isBuffering();
    if (!m_isDraggingSlider)
        m_positionMs = double(player->position().count());
    m_durationMs = double(player->duration().count());
    updateSpinner();
    update();
}

// Must be called after a change to the error, loading, buffering or saving flags. An animation
// already running is not restarted, so its turn does not jump: if buffering begins during a save,
// the ring goes on and stops only when both have ended.
void VideoPlayerPage::updateSpinner() {
    const bool spinning = (!m_hasError && (!m_isInitialized || m_isBuffering)) || m_isSaving;
    if (spinning && !m_spinner->isRunning())
        m_spinner->repeat();
    else if (!spinning && m_spinner->isRunning())
        m_spinner->stop();
}

// The value 1 for an unknown length keeps the divisions in paintEvent and the scaling in valueAt
// away from zero.
double VideoPlayerPage::sliderMax() const {
    return m_durationMs > 0 ? m_durationMs : 1;
}

// The position can run past the length or arrive before it is known. With 5200 of 5000 ms this
// gives 5000; with no length it gives 0, so the thumb stays at the left.
double VideoPlayerPage::sliderValue() const {
    return std::clamp(m_positionMs, 0.0, qMax(0.0, m_durationMs));
}

// Asks the player itself rather than the cached m_isPlaying, which changes only when the player
// reports back.
void VideoPlayerPage::togglePlayPause() {
    if (!m_controller)
        return;
    if (m_controller->isPlaying())
        m_controller->pause();
    else
        m_controller->play();
}

// The buttons, disc and slider switch at once; only the shade fades, over 200 ms.
void VideoPlayerPage::toggleControls() {
    m_showControls = !m_showControls;
    m_shade->animateTo(m_showControls ? 1 : 0);
    layoutChildren();
    update();
}

// Does nothing unless a failure is showing. The failed player, including one that ran into the
// time limit, is released by initializeVideo.
void VideoPlayerPage::retry() {
    if (!m_hasError)
        return;
    m_hasError = false;
    fireAndForget(initializeVideo());
}

// A drag changes only the shown position; the player is asked to seek once, when the drag ends.
void VideoPlayerPage::startSliderDrag(double value) {
    m_isDraggingSlider = true;
    m_positionMs = std::clamp(value, 0.0, sliderMax());
    update();
}

void VideoPlayerPage::updateSliderDrag(double value) {
    if (!m_isDraggingSlider)
        return;
    m_positionMs = std::clamp(value, 0.0, sliderMax());
    update();
}

void VideoPlayerPage::endSliderDrag() {
    if (!m_isDraggingSlider)
        return;
    // Cleared before the seek, so that position reports caused by the seek are taken over again.
    // The position is cut to whole milliseconds: 1234.9 seeks to 1234.
    m_isDraggingSlider = false;
    if (m_controller)
        m_controller->seekTo(VideoPlayback::Duration(qint64(std::trunc(m_positionMs))));
    update();
}

QCoro::Task<void> VideoPlayerPage::saveVideo() {
    // The saving flag is set before the first wait, so a second click during a save returns here.
    // After a success m_isSaved stays set for the life of the page, and further clicks save
    // nothing more.
    if (m_isSaving || m_isSaved)
        co_return;
    m_isSaving = true;
    static_cast<VideoBarButton*>(m_save)->setIcon(VideoBarButton::Icon::spinner);
    m_save->setEnabled(false);
    updateSpinner();
    const QPointer<VideoPlayerPage> self(this);
    auto finished = std::make_shared<Completion>();
    // Starts as the failed value. Both shared objects belong to the callback as well, so a save
    // that ends after the page is gone still has somewhere to write.
    auto outcome = std::make_shared<int>(2);
    // Runs on its own: a page that closes meanwhile does not stop it.
    fireAndForget(runVideoSave(self, m_videoPath, m_isLocal, [finished, outcome](int result) {
        *outcome = result;
        finished->complete();
    }));
    Completion::Awaiter done = finished->wait();
    co_await done;
    // The page may have been deleted during the wait, so no member may be used before this test.
    if (!self)
        co_return;
    // Cleared before the icon changes below, since the next spinner tick would otherwise draw the
    // ring over the new icon.
    m_isSaving = false;
    m_save->setEnabled(true);
    updateSpinner();
    const auto bar = [this](const QString& text, QColor background, PlainSnackBar::Mark mark) {
        PlainSnackBar::show(this, text,
                            {.background = background,
                             .duration = std::chrono::milliseconds(2000),
                             .cornerRadius = 10,
                             .mark = mark});
    };
    // Refusal and failure bring back the download icon and leave m_isSaved false, so the user can
    // try again.
    switch (*outcome) {
        case 0:
            static_cast<VideoBarButton*>(m_save)->setIcon(VideoBarButton::Icon::download);
            bar(video_texts::permissionRequired(), QColor(0xFF, 0x98, 0x00), PlainSnackBar::Mark::error);
            break;
        case 1:
            m_isSaved = true;
            static_cast<VideoBarButton*>(m_save)->setIcon(VideoBarButton::Icon::saved);
            bar(video_texts::savedToAlbum(), QColor(0, 0, 0, 222), PlainSnackBar::Mark::check);
            break;
        default:
            static_cast<VideoBarButton*>(m_save)->setIcon(VideoBarButton::Icon::download);
            bar(video_texts::saveFailed(), PlainSnackBar::failureBackground(), PlainSnackBar::Mark::error);
            break;
    }
}

// Used for both drawing and hit testing, so the disc and its tap area move together.
QRectF VideoPlayerPage::centreDiscRect() const {
    const QPointF c = QRectF(rect()).center();
    return QRectF(c - QPointF(32, 32), QSizeF(64, 64));
}

// Measured from the bottom edge: on a page 800 high the band runs from 732 to 752, and the times
// are drawn just below it. The width stops at 0 on a page narrower than its margins.
QRectF VideoPlayerPage::sliderRect() const {
    return QRectF(16, height() - 24 - 24 - 20, qMax(0, width() - 32), 20);
}

QRectF VideoPlayerPage::failureRect() const {
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - 120, c.y() - 40, 240, 80);
}

// The 6 pixel inset is the thumb's radius and must match the track in paintEvent. On a page 400
// wide the track runs from 22 to 378, so x = 200 gives (200 - 22) / 356 = 0.5, which is 30000 ms
// of a 60000 ms video. Points beyond the ends give 0 or the full length.
double VideoPlayerPage::valueAt(qreal x) const {
    const QRectF track = sliderRect().adjusted(6, 0, -6, 0);
    if (track.width() <= 0)
        return 0;
    return std::clamp((x - track.left()) / track.width(), 0.0, 1.0) * sliderMax();
}

// The top bar follows only m_showControls, not the load state, so going back and saving are
// possible while the video loads or after it fails.
void VideoPlayerPage::layoutChildren() {
    m_back->move(8, 8);
    m_save->move(width() - m_save->width() - 8, 8);
    m_back->setVisible(m_showControls);
    m_save->setVisible(m_showControls);
    if (m_cover)
        m_cover->setGeometry(rect());
}

void VideoPlayerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The page only asks to be closed; whoever opened it does the removal. Other keys go on to the
// base class.
void VideoPlayerPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        Q_EMIT closeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoPlayerPage::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position();
    m_lastMoveAt = m_pressAt;
    m_pressMs = Clock::current().elapsedMs();
    m_lastMoveMs = m_pressMs;
    m_swipeSpeed = 0;
    // The band is widened by 8 pixels above and below, from 20 to 36 high, to make the thin track
    // easier to hit. It counts only while the slider is painted. The press itself already moves
    // the thumb there.
    m_pressOnSlider =
        m_showControls && m_isInitialized && sliderRect().adjusted(0, -8, 0, 8).contains(m_pressAt);
    if (m_pressOnSlider)
        startSliderDrag(valueAt(m_pressAt.x()));
    event->accept();
}

void VideoPlayerPage::mouseMoveEvent(QMouseEvent* event) {
    const qint64 now = Clock::current().elapsedMs();
    // Speed comes from the latest step only, in pixels per second with right as positive: 8 pixels
    // in 16 ms is 500. A step within the same millisecond keeps the earlier speed, which avoids
    // dividing by zero.
    if (now > m_lastMoveMs)
        m_swipeSpeed = (event->position().x() - m_lastMoveAt.x()) * 1000.0 / double(now - m_lastMoveMs);
    m_lastMoveAt = event->position();
    m_lastMoveMs = now;
    if (m_pressOnSlider)
        updateSliderDrag(valueAt(event->position().x()));
    event->accept();
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // A drag that began on the slider ends here wherever the pointer is let go, so it cannot also
    // count as a swipe or a tap.
    if (m_pressOnSlider) {
        m_pressOnSlider = false;
        updateSliderDrag(valueAt(at.x()));
        endSliderDrag();
        return;
    }
    const QPointF moved = at - m_pressAt;
    // More than 24 pixels sideways, and more sideways than up or down, is a swipe. A slow one or
    // one to the left ends here too, without flipping the controls. Anything else is handled as a
    // tap at the release point.
    if (std::abs(moved.x()) > 24 && std::abs(moved.x()) > std::abs(moved.y())) {
        // A horizontal swipe: only a quick one to the right closes.
        if (m_swipeSpeed > kCloseSwipeSpeed)
            Q_EMIT closeRequested();
        return;
    }
    if (m_hasError && failureRect().contains(at)) {
        retry();
        return;
    }
    // The disc reacts only while it is painted; otherwise a tap in the middle falls through and
    // shows the controls.
    if (m_showControls && m_isInitialized && centreDiscRect().contains(at)) {
        togglePlayPause();
        return;
    }
    toggleControls();
}

void VideoPlayerPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = rect();
    painter.fillRect(page, Qt::black);

    // 1. The picture at its own shape, else the cover.
    const QImage frame = m_controller && m_isInitialized ? m_controller->frame() : QImage();
    if (m_isInitialized) {
        const QSizeF shape = frame.isNull() ? QSizeF(1, 1) : QSizeF(frame.size());
        const QSizeF fitted = shape.scaled(page.size(), Qt::KeepAspectRatio);
        const QRectF box(page.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        if (!frame.isNull())
            painter.drawImage(box, frame);
    } else if (!m_localCover.isNull()) {
        const QSizeF fitted = QSizeF(m_localCover.size()).scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(page.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                          m_localCover);
    } else if (!m_cover || m_cover->status() != CachedNetworkImage::Status::loaded) {
        // The placeholder.
        const QPointF c = page.center() - QPointF(0, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 26));
        painter.drawEllipse(c, 36, 36);
        media_rules::paintRing(painter, QRectF(c - QPointF(16, 16), QSizeF(32, 32)), Qt::white, 2,
                               std::nullopt, Qt::transparent, m_spinner->value());
        painter.setFont(bubble_rules::fontOf(this, 14));
        painter.setPen(QColor(255, 255, 255, 153));
        painter.drawText(QRectF(0, c.y() + 48, page.width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                         video_texts::loadingVideo());
    }

    // 2. The failure view, else the spinner while loading or buffering.
    if (m_hasError) {
        const QRectF area = failureRect();
        const QPointF icon(area.center().x(), area.top() + 20);
        painter.setPen(QPen(Qt::white, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(icon, 18, 18);
        painter.drawLine(QPointF(icon.x(), icon.y() - 9), QPointF(icon.x(), icon.y() + 3));
        painter.drawPoint(QPointF(icon.x(), icon.y() + 9));
        painter.setFont(bubble_rules::fontOf(this, 13));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(area.left(), area.top() + 46, area.width(), 24), Qt::AlignCenter,
                         video_texts::loadFailed());
    } else if (!m_isInitialized || m_isBuffering) {
        media_rules::paintRing(painter, QRectF(page.center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white, 2,
                               std::nullopt, Qt::transparent, m_spinner->value());
    }

    // 3. The shade, with the controls.
    const qreal shade = m_shade->value();
    // Dark at the top and bottom edges and clear between 20% and 80% of the height, so white
    // controls stay readable on bright pictures. Halfway through the fade the edge alphas are 64
    // and 89.
    if (shade > 0) {
        QLinearGradient gradient(page.topLeft(), page.bottomLeft());
        gradient.setColorAt(0, QColor(0, 0, 0, int(128 * shade)));
        gradient.setColorAt(0.2, QColor(0, 0, 0, 0));
        gradient.setColorAt(0.8, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, int(179 * shade)));
        painter.fillRect(page, gradient);
    }
    if (!m_showControls || !m_isInitialized)
        return;

    // 5. The centre disc.
    const QRectF disc = centreDiscRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(disc);
    painter.setBrush(Qt::white);
    const QPointF c = disc.center();
    if (m_isPlaying) {
        painter.drawRoundedRect(QRectF(c.x() - 11, c.y() - 13, 7, 26), 2, 2);
        painter.drawRoundedRect(QRectF(c.x() + 4, c.y() - 13, 7, 26), 2, 2);
    } else {
        painter.drawPolygon(QPolygonF{{c.x() - 9, c.y() - 15}, {c.x() + 15, c.y()}, {c.x() - 9, c.y() + 15}});
    }

    // 6. The slider and the two times.
    const QRectF slider = sliderRect();
    // The track leaves 6 pixels at each side so the thumb stays inside the slider at both ends. At
    // 15000 of 60000 ms on a 356 pixel track starting at 22, the thumb is at 22 + 89 = 111.
    const QRectF track(slider.left() + 6, slider.center().y() - 1.5, qMax<qreal>(0, slider.width() - 12), 3);
    const qreal fraction = sliderMax() > 0 ? sliderValue() / sliderMax() : 0;
    const qreal thumbX = track.left() + track.width() * fraction;
    painter.setBrush(QColor(255, 255, 255, 77));
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), thumbX - track.left(), track.height()), 1.5,
                            1.5);
    painter.drawEllipse(QPointF(thumbX, track.center().y()), 6, 6);
    QFont font = bubble_rules::fontOf(this, 12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The times share one row, aligned to opposite ends. The left one uses m_positionMs, so it
    // follows the finger during a drag before any seek happens.
    const QRectF times(slider.left() + 6, slider.bottom() + 2, qMax<qreal>(0, slider.width() - 12), 20);
    painter.drawText(times, Qt::AlignLeft | Qt::AlignVCenter,
                     video_rules::formatPageDuration(qint64(m_positionMs)));
    painter.drawText(times, Qt::AlignRight | Qt::AlignVCenter,
                     video_rules::formatPageDuration(qint64(m_durationMs)));
}

}  // namespace zuvaro::app
