// Pictures of the profiles' media list, viewers and message search for review, in English and
// simplified Chinese, light and dark: the media grid, the file, link and voice lists, the photo
// viewer in the middle of a drag, the video page with its controls, and the search results of
// the group and user copies.
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/profile_media_viewers.h"
#include "app/features/profile/common/search_messages_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/completion.h"
#include "tests/profile_media/profile_media_world.h"
#include "tests/support/audio_platform.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace profile_media_test;

namespace {

// A player that opens at once with a still picture and a length.
class StillPlayer final : public VideoPlayback {
public:
    // Finishes without suspending and returns no value, which the video page's isInitialized()
    // wait in pictures() relies on to come true.
    QCoro::Task<std::optional<QString>> initialize() override { co_return std::nullopt; }
    // Position and length are constants, so the controls are pictured at 20000 of 65000, just
    // under a third of the way, and since seekTo() does nothing every run shows the same point.
    Duration position() const override { return Duration(20000); }
    Duration duration() const override { return Duration(65000); }
    bool isPlaying() const override { return m_playing; }
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void seekTo(Duration) override {}
    // Draws the same 640 by 360 picture on every call, whatever the position, so the saved page
    // does not depend on when a frame is asked for.
    QImage frame() const override {
        QImage image(640, 360, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 360);
        sky.setColorAt(0, QColor(0x2b, 0x5f, 0x8a));
        sky.setColorAt(1, QColor(0xe0, 0x9a, 0x5a));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(0xf4, 0xd0, 0x3f));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(420, 220), 60, 60);
        return image;
    }
    void dispose() override {}

private:
    bool m_playing = false;
};

// Returns a PNG made in memory: a diagonal gradient from the colour to a darker shade with a
// lighter disc on it. At the default 240 by 240 the disc is centred at (168, 72) with a radius of
// 28.8.
QByteArray pictureBytes(const QColor& colour, int width = 240, int height = 240) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, colour);
    fill.setColorAt(1, colour.darker(160));
    painter.fillRect(image.rect(), fill);
    painter.setBrush(colour.lighter(150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.7, height * 0.3), width * 0.12, width * 0.12);
    // Painting has to end before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Each data row builds a fresh MediaWorld, fills it through seed(), then opens, settles, saves and
// deletes one page after another. Nothing compares the pictures with earlier ones: a row fails
// when a page does not settle or a picture cannot be saved.
class ProfileMediaPicturesTest : public QObject {
    Q_OBJECT

private:
    QString m_folder;
    // Borrowed from the MediaWorld local to pictures(), so it is valid only while that row runs.
    // Every row has to set it before the first save().
    VirtualClock* m_clock = nullptr;

    // Only the loading status holds this back, so a picture that ended in any other state counts
    // as done. It is also true for a page with no pictures yet, which is why settlePictures() asks
    // listed() first.
    bool picturesLoaded(QWidget* page) {
        for (CachedNetworkImage* image : page->findChildren<CachedNetworkImage*>()) {
            if (image->status() == CachedNetworkImage::Status::loading)
                return false;
        }
        return true;
    }
    // The pictures are fetched and decoded on worker threads in real time, which the virtual
    // clock's steps outrun on a loaded machine (the 10 s limit ran out before they had come):
    // each round moves the clock a little, then waits for them on the wall clock.
    bool settlePictures(MediaWorld& world, QWidget* page, const std::function<bool()>& listed) {
        const auto done = [&] { return listed() && picturesLoaded(page); };
        // The rounds bound the wait: at 500 ms each, thirty of them allow up to 15 s of virtual
        // time. The wall clock wait is skipped as soon as the virtual one succeeds.
        for (int round = 0; round < 30; ++round) {
            if (world.settle(done, 500ms) || testing::waitUntil(done, 1000))
                return true;
        }
        return false;
    }
    // The row's tag goes into the file name, so the language and theme variants do not overwrite
    // each other. A QVERIFY in here returns from save() alone: the failure is recorded and
    // pictures() carries on with the next page.
    void save(QWidget& widget, const QString& name) {
        // Past the pictures' fade-in on the virtual clock.
        m_clock->advance(600ms);
        QCoreApplication::processEvents();
        QVERIFY(!testing::saveScreenshot(widget, m_folder,
                                         name + u'_' + QString::fromLatin1(QTest::currentDataTag()))
                     .isEmpty());
    }
    // The page is a child of the world's window and is sized by hand to cover it. The caller
    // deletes it before opening the next one, or it would still be there in the next picture. The
    // id is the group's for either copy, because seed() puts its messages in that chat.
    MediaListPage* list(MediaWorld& world, const QString& kind, ProfileCopy copy = ProfileCopy::group) {
        const MediaListCopy config = MediaListCopy::of(copy);
        auto* page = new MediaListPage(world.container(), config, QString::number(world.groupId()),
                                       config.titleOf(kind), kind, world.window());
        page->resize(world.window()->size());
        page->show();
        return page;
    }
    // Counts back from the virtual clock, not the real date, so the clock must already stand at
    // its final hour when messages are seeded.
    static QString ago(MediaWorld& world, int days) {
        return world.env->clock.now().toUtcDateTime().addDays(-days).toString(Qt::ISODate);
    }
    void seed(MediaWorld& world) {
        const qint64 chat = world.groupId();
        const QList<QColor> colours{QColor(0x3d, 0x8b, 0xd9), QColor(0xe0, 0x6c, 0x4f),
                                    QColor(0x4f, 0xae, 0x4e), QColor(0x9b, 0x59, 0xb6),
                                    QColor(0xf1, 0xc4, 0x0f), QColor(0x16, 0xa0, 0x85)};
        // Six coloured pictures, p0.png to p5.png. The second serves as the thumbnail of a video
        // message, so the grid shows both kinds. The video's own address has no file behind it, as
        // StillPlayer never reads one.
        for (int i = 0; i < colours.size(); ++i) {
            const QString name = u"p%1.png"_s.arg(i);
            testing::seedFakeMediaFile(world.service(), u"images"_s, name, pictureBytes(colours.at(i)));
            if (i == 1) {
                world.addMessage(
                    chat, 3,
                    QJsonObject{
                        {u"media"_s,
                         QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/videos/v.mp4"_s)},
                                     {u"thumbnail"_s, world.mediaAddress(u"/uploads/images/"_s + name)},
                                     {u"duration"_s, 95}}}});
            } else {
                world.addMessage(chat, 2,
                                 QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/images/"_s + name)}});
            }
        }
        // A picture message whose address is a local path instead of one on the world's media
        // server, so the grid is pictured with such an entry among the ordinary ones.
        world.addMessage(chat, 2, QJsonObject{{u"url"_s, u"file:///etc/passwd"_s}});
        // The three files cover different rows: an upper case extension with 1572864 bytes (1.5 ×
        // 1024 × 1024), a small one of 20480 bytes (20 × 1024), and one with neither name nor
        // size. The ages of 40 and 800 days spread them over different months and years.
        world.addMessage(
            chat, 5,
            QJsonObject{{u"file"_s, QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/files/a"_s)},
                                                {u"name"_s, u"Quarterly report.PDF"_s},
                                                {u"size"_s, 1572864}}}},
            ago(world, 40));
        world.addMessage(
            chat, 5,
            QJsonObject{{u"file"_s, QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/files/b"_s)},
                                                {u"name"_s, u"budget.xlsx"_s},
                                                {u"size"_s, 20480}}}});
        world.addMessage(
            chat, 5,
            QJsonObject{{u"file"_s, QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/files/c"_s)}}}},
            ago(world, 800), false);
        // One message with two links, the first followed directly by a comma. Its address also
        // contains the word that the search pictures look for.
        world.addMessage(chat, 1,
                         QJsonObject{{u"text"_s,
                                      u"Tide tables: https://tides.example/harbour?week=51, and the map "
                                      u"http://maps.example/h"_s}});
        world.addMessage(
            chat, 1,
            QJsonObject{{u"text"_s, u"https://weather.example/forecast/coast/long/path/that/wraps"_s}}, {},
            false);
        // Read as seconds, the two lengths are 1:05 and 1:15:00, one on each side of an hour.
        world.addMessage(
            chat, 4,
            QJsonObject{{u"voice"_s, QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/voice/a"_s)},
                                                 {u"duration"_s, 65}}}});
        world.addMessage(
            chat, 4,
            QJsonObject{{u"voice"_s, QJsonObject{{u"url"_s, world.mediaAddress(u"/uploads/voice/b"_s)},
                                                 {u"duration"_s, 4500}}}});
        // This text and the next give the group search its plain matches for "harbour", one from
        // today and one 30 days old.
        world.addMessage(chat, 1, QJsonObject{{u"text"_s, u"Meet at the harbour at nine"_s}});
        world.addMessage(chat, 1,
                         QJsonObject{{u"text"_s, u"The harbour master says the tide turns at 09:40"_s}},
                         ago(world, 30), false);
    }

private Q_SLOTS:
    void initTestCase() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
        m_folder = testing::screenshotFolder(u"profile_media"_s);
        // The factory is static and outlives each page, so it is set once for all rows and cleared
        // again in cleanupTestCase().
        profiles::VideoPlayerPage::setPlaybackFactoryForTesting(
            [](const QUrl&) { return std::unique_ptr<VideoPlayback>(std::make_unique<StillPlayer>()); });
    }
    void cleanupTestCase() { profiles::VideoPlayerPage::setPlaybackFactoryForTesting({}); }

    // The rows must supply the language and dark columns that pictures() fetches.
    void pictures_data() { testing::addScreenshotRows(); }
    void pictures() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        // Language and appearance are set before any page is built, so each page is created with
        // them in force.
        AppLocalizations::setCurrentLanguage(language);
        testing::ClientAppearance appearance(dark);
        AudioPlatform audio;
        MediaWorld world;
        QVERIFY(world.start());
        m_clock = &world.env->clock;
        // Midday, so that an hour ago is still today.
        m_clock->advance(12h);
        seed(world);

        MediaListPage* grid = list(world, u"media"_s);
        QVERIFY(settlePictures(world, grid, [&] { return !grid->isLoading(); }));
        save(*world.window(), u"media_grid"_s);
        delete grid;

        // The link list is taken from the user copy and the other two from the group copy, so both
        // copies appear among the lists.
        for (const QString& kind : {u"file"_s, u"link"_s, u"voice"_s}) {
            MediaListPage* page = list(world, kind, kind == u"link" ? ProfileCopy::user : ProfileCopy::group);
            QVERIFY(world.settle([&] { return !page->isLoading(); }));
            if (kind == u"voice") {
                // Starts the first voice message so that the list is saved with a row playing.
                // This needs a non-empty list, which the two seeded voice messages provide.
                page->playVoice(page->items().first());
                QTRY_VERIFY(page->isPlaying());
            }
            save(*world.window(), kind + u"_list"_s);
            delete page;
        }

        // The photo viewer over the grid, in the middle of a drag.
        MediaListPage* under = list(world, u"media"_s);
        QVERIFY(settlePictures(world, under, [&] { return !under->isLoading(); }));
        auto* viewer =
            new profiles::ImagePreviewPage(world.mediaAddress(u"/uploads/images/p0.png"_s), world.window());
        viewer->resize(world.window()->size());
        viewer->show();
        // Waiting for either outcome ends the wait at once when loading fails. The check after it
        // then lets only a loaded picture through.
        QVERIFY(world.settle([&] { return viewer->isLoaded() || viewer->isFailed(); }));
        QVERIFY(viewer->isLoaded());
        // The drag is updated but never ended, so the viewer stays displaced while the whole
        // window, grid included, is saved.
        viewer->verticalDragUpdate(120);
        save(*world.window(), u"image_viewer_drag"_s);
        delete viewer;
        delete under;

        auto* video = new profiles::VideoPlayerPage(world.mediaAddress(u"/uploads/videos/v.mp4"_s),
                                                    language == AppLanguage::zhCN, {}, world.window());
        video->resize(world.window()->size());
        video->show();
        // Polls in real time, unlike the settle() waits, which run on the world's virtual clock.
        QTRY_VERIFY(video->isInitialized());
        save(*video, u"video_player"_s);
        delete video;

        for (const ProfileCopy copy : {ProfileCopy::group, ProfileCopy::user}) {
            const QString id =
                copy == ProfileCopy::user ? QString::number(kBo) : QString::number(world.groupId());
            auto* search =
                new SearchMessagesPage(world.container(), SearchMessagesCopy::of(copy), id,
                                       copy == ProfileCopy::user ? u"Bo"_s : u"Harbour"_s, world.window());
            search->resize(world.window()->size());
            search->show();
            if (copy == ProfileCopy::user) {
                // The private chat has to be known before messages can be written to it, so the
                // page's own lookup is awaited first.
                QVERIFY(world.settle([&] { return search->privateChatId().has_value(); }));
                qint64 chat = 0;
                for (const QJsonObject& record : world.service().store().chats()) {
                    // Picks the chat of type 1 from the store. With several, the last one would
                    // win.
                    if (record.value(u"type"_s).toInteger() == 1)
                        chat = record.value(u"id"_s).toInteger();
                }
                // One match in lower case and one with a capital, the second 500 days old and so
                // from an earlier year.
                world.addMessage(chat, 1, QJsonObject{{u"text"_s, u"See you at the harbour"_s}});
                world.addMessage(chat, 1, QJsonObject{{u"text"_s, u"Harbour lights at dusk"_s}},
                                 ago(world, 500));
            }
            search->field()->setText(u"harbour"_s);
            world.env->clock.advance(300ms);
            // Asking for results as well as an idle page means that a search without matches fails
            // here instead of being saved as an empty page.
            QVERIFY(world.settle([&] { return !search->isLoading() && !search->results().isEmpty(); }));
            // The results are already listed, so only their pictures are left to wait for.
            QVERIFY(settlePictures(world, search, [] { return true; }));
            save(*world.window(), copy == ProfileCopy::user ? u"search_user"_s : u"search_group"_s);
            delete search;
        }
    }
};

ZUVARO_TEST_MAIN(ProfileMediaPicturesTest)
#include "tst_profile_media_pictures.moc"
