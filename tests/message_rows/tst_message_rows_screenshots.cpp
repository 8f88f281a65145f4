/*
 * Renders chat bubbles, media viewers, file bubbles and chat list rows from made-up messages and
 * saves them as pictures, once for each language and theme row. Both tests set the language, start
 * a RowsWorld, fill plain widgets with the items under test, wait until the window is exposed and
 * fail if saving a picture returns an empty result. The media test also prepares its fake servers
 * before a page can ask them for anything, and moves the world's clock so that loads reach a known
 * state. The language and the static map host are static settings that outlive a test, so they are
 * put back at the end.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/shared/utils/media_downloader.h"
#include "app/shared/views/zoomable_gallery.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

// A conversation column and a chat list in both themes and two languages, written as pictures.
class MessageRowsScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with shots() by name and runs shots() once for each row added here, so
    // the two names have to change together.
    void shots_data() { testing::addScreenshotRows(); }
    void mediaShots_data();
    void mediaShots();

    void shots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        RowsWorld world;
        QVERIFY(world.start());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString folder = testing::screenshotFolder(u"message_rows"_s);
        // Kept as a named local so that it lives until the test returns and covers both windows,
        // not just the first.
        const testing::ClientAppearance appearance(dark);

        QWidget conversation;
        conversation.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&conversation);
        column->setSpacing(0);
        // Adds one bubble to the column. The first and last flags place it in a run of messages,
        // and incoming replaces the theme's colour for received bubbles when it holds a value;
        // left out, the bubble is dark blue-grey or white according to the theme.
        const auto add = [&](MessageItem item, bool first, bool last,
                             std::optional<QColor> incoming = std::nullopt) {
            MessageBubble::Options options = bubbleOptions(item);
            options.showSenderName = true;
            options.isGroup = true;
            options.outgoingColor = dark ? QColor(0x2B, 0x52, 0x78) : QColor(0xDC, 0xF8, 0xC6);
            options.incomingColor = incoming.value_or(dark ? QColor(0x1F, 0x2A, 0x36) : QColor(Qt::white));
            options.isFirstInGroup = first;
            options.isLastInGroup = last;
            options.retryable = true;
            options.replyTappable = true;
            column->addWidget(makeBubble(world.container(), std::move(options)));
        };
        MessageItem first = messageFixture(u"Morning! Plans for www.x.com launch, @bob_1?"_s);
        // The first three messages form one run: this one has only the first flag, the next has
        // neither and the third has only the last flag, so each position in a group is drawn once.
        add(first, true, false);
        MessageItem middle = messageFixture(u"I ❤️ this 😂"_s);
        // The repeated thumbs-up is separated by a heart, so equal reactions do not arrive next to
        // each other. All three come from the same user, u1.
        for (const QString& emoji : {u"👍"_s, u"❤️"_s, u"👍"_s})
            middle.reactions.append(MessageReaction{emoji, u"u1"_s, u"Ann"_s, middle.createdAt});
        add(middle, false, false);
        MessageItem last = messageFixture(u"😂"_s);
        add(last, false, true);
        MessageItem reply = messageFixture(u"Sounds good, see you there."_s, true);
        reply.replyTo = MessageItem::ReplyInfo{u"m1"_s, u"Bob"_s, u"Morning! Plans for the launch?"_s};
        reply.status = MessageStatus::read;
        reply.isEdited = true;
        add(reply, true, false);
        MessageItem failed = messageFixture(u"This one did not go through"_s, true);
        failed.status = MessageStatus::failed;
        add(failed, false, true);
        MessageItem locked = messageFixture(u"secret"_s);
        locked.burnAfterRead = true;
        locked.burnLocked = true;
        locked.burnAfterSeconds = 30;
        // Both flags are true, which makes this bubble a group of its own.
        add(locked, true, true);
        // The bubble colour is the user's: a white one on the dark theme too, from a sender whose
        // palette colour is purple.
        MessageItem lockedOnWhite = locked;
        // Looks for an id whose palette colour is the purple by trying u0, u1, u2 and so on. The i
        // == 0 test lets the body run once before any colour is compared, so the id copied from
        // the locked message is always replaced. The loop ends only when some id maps to exactly
        // this colour, so a palette without it would keep the test here forever.
        for (int i = 0;
             i == 0 || bubble_rules::senderColor(lockedOnWhite.senderId) != QColor(0x9C, 0x27, 0xB0); ++i)
            lockedOnWhite.senderId = u"u%1"_s.arg(i);
        lockedOnWhite.senderName = u"Mona"_s;
        add(lockedOnWhite, true, true, QColor(Qt::white));
        MessageItem counting = messageFixture(u"Read me quickly"_s, true);
        counting.burnAfterRead = true;
        // Unlike the locked bubbles above, this one leaves burnLocked alone and carries a running
        // countdown, combined with a message that is still being sent.
        counting.burnCountdownSeconds = 7;
        counting.status = MessageStatus::sending;
        add(counting, true, true);
        add(messageFixture(u"__builtin_sticker__:assets/stickers/duck/duck_03.json"_s), true, true);
        add(messageFixture(u"[photo]"_s, false, MessageItemType::image), true, true);
        // Takes up the height the bubbles leave over, so they keep their own heights instead of
        // being spread over the 1450 pixels.
        column->addStretch();
        conversation.resize(480, 1450);
        conversation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&conversation));
        QVERIFY(!testing::saveScreenshot(conversation, folder, u"conversation_"_s + tag).isEmpty());

        QWidget list;
        auto* rows = new QVBoxLayout(&list);
        rows->setSpacing(0);
        rows->setContentsMargins(0, 0, 0, 0);
        QList<ChatItem> chats;
        // Titles count from 1 while indexes count from 0: chats[3] below is the row titled "Chat
        // 4" in the picture.
        for (int i = 0; i < 12; ++i)
            chats << chatFixture(u"c"_s + QString::number(i), u"Chat "_s + QString::number(i + 1));
        chats[0].isPinned = true;
        chats[1].unreadCount = 3;
        chats[1].isOnline = true;
        chats[2].type = ChatItemType::group;
        // The spaces around the name are deliberate input, so the picture shows how the row treats
        // a sender name that is not trimmed.
        chats[2].lastMessageSender = u" Lina "_s;
        chats[2].hasMention = true;
        chats[3].type = ChatItemType::channel;
        chats[3].unreadCount = 15000;
        chats[3].isMuted = true;
        chats[4].draft = u"half a thought"_s;
        chats[5].lastMessage = u"😂"_s;
        chats[6].lastMessageType = MessageContentType::photo;
        // An absolute local path, in contrast to the /uploads/ paths that the media test gives its
        // messages.
        chats[6].lastMessageMediaUrl = u"/home/someone/else.png"_s;
        chats[7].lastMessageType = MessageContentType::call;
        chats[7].lastMessage = u"Missed voice call"_s;
        // Both optionals are emptied, giving a chat that has no last message at all rather than an
        // empty text.
        chats[8].lastMessage.reset();
        chats[8].lastMessageType.reset();
        chats[9].type = ChatItemType::group;
        chats[9].hasPendingJoinRequests = true;
        chats[9].pendingJoinRequestCount = 150;
        chats[10].isVipActive = true;
        chats[10].vipLevel = 2;
        chats[10].emojiAvatar = u"🔥"_s;
        chats[11].lastMessage = u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s;
        // The index picks the special cases: row 11 is the last one, row 1 is also the chat marked
        // online, and row 4 gets a typing text although it has a draft, so the two compete for the
        // same row. The widgets are children of the list and are deleted with it.
        for (int i = 0; i < chats.size(); ++i) {
            rows->addWidget(new ChatListItem(
                chats[i], [] {}, [](SwipeAction) {}, i == 11, i == 1, chats[i].hasPendingJoinRequests,
                i == 4 ? std::optional<QString>(pickText(u"Typing..."_s, u"正在输入..."_s, u"正在輸入..."_s))
                       : std::nullopt,
                &list));
        }
        // Spacing and margins are zero, so twelve rows of kHeight fill the window exactly. A
        // change to the number of chats has to be made here and in the i == 11 test as well.
        list.resize(380, 12 * ChatListItem::kHeight);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(!testing::saveScreenshot(list, folder, u"chat_list_"_s + tag).isEmpty());
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

void MessageRowsScreenshotsTest::mediaShots_data() {
    testing::addScreenshotRows();
}

// Pictures, albums, the viewers, places, cards, call records, a sticker and file bubbles.
void MessageRowsScreenshotsTest::mediaShots() {
    using namespace std::chrono_literals;
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    RowsWorld world;
    QVERIFY(world.start());
    // A server of its own for maps, separate from the world's service, so that it can be made to
    // fail later without touching the pictures and files.
    testing::FakeService mapHost;
    QVERIFY(mapHost.start());
    testing::registerStaticMapRoute(mapHost);
    map_urls::setStaticMapHost(mapHost.baseUrl().toString());
    // The rows reuse the same file names, so the folder is emptied first to keep an earlier row's
    // downloads out of this one.
    QDir(MediaDownloader::downloadFolder()).removeRecursively();
    testing::FakeService& service = world.env.service;
    testing::seedFakeMediaPicture(service, u"uploads/images/s/land.png"_s, 400, 300, 0x4A90D9);
    testing::seedFakeMediaPicture(service, u"uploads/images/s/port.png"_s, 300, 1200, 0xE67E22);
    testing::seedFakeMediaPicture(service, u"uploads/images/s/tiny.png"_s, 50, 40, 0x27AE60);
    // Seven pictures are enough for the largest album. Each step adds 0x15 to every colour
    // channel, so a0 is 0x203040, a1 is 0x354555 and a6 is 0x9EAEBE; no channel overflows into its
    // neighbour, and the tiles can be told apart.
    for (int i = 0; i < 7; ++i)
        testing::seedFakeMediaPicture(service, u"uploads/images/s/a%1.png"_s.arg(i), 200, 200,
                                      0x203040 + i * 0x151515);
    const QByteArray gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAAAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==");
    testing::seedFakeMediaDownload(service, u"uploads/images/s/anim.gif"_s, gif, "image/gif");
    testing::failFakeMedia(service, u"uploads/images/s/broken.png"_s, 404);
    // Holds back the answer for slow.png every time it is requested, which keeps its bubble in the
    // loading state for the picture. The path here includes /media/, which the seeding helpers are
    // not given.
    testing::Script hold;
    hold.path = u"/media/uploads/images/s/slow.png"_s;
    hold.holdAnswer = true;
    hold.times = testing::Script::kPersistent;
    service.addScript(hold);
    testing::seedFakeMediaDownload(service, u"uploads/files/done.pdf"_s, "pdf", "application/pdf");
    // The 5000 bytes go out as five chunks of 1000, one every 100 ms, so two chunks make the 40 %
    // that the file picture waits for.
    testing::FakeMediaShape slow;
    slow.chunkBytes = 1000;
    slow.chunkIntervalMs = 100;
    testing::seedFakeMediaDownload(service, u"uploads/files/slow.zip"_s, QByteArray(5000, 'z'),
                                   "application/zip", slow);

    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString folder = testing::screenshotFolder(u"message_rows"_s);
    const testing::ClientAppearance appearance(dark);
    QList<MessageBubble*> bubbles;
    const auto column = [&](QWidget& page) {
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setSpacing(0);
        return layout;
    };
    // Also records the bubble in the shared list that settle() walks. The list keeps growing from
    // page to page, so the page widgets have to stay alive until the end of the test; moving one
    // into an inner scope would leave dangling pointers here.
    const auto add = [&](QVBoxLayout* layout, MessageItem item, QList<MessageItem> album = {}) {
        MessageBubble::Options options = bubbleOptions(item);
        options.outgoingColor = dark ? QColor(0x2B, 0x52, 0x78) : QColor(0xDC, 0xF8, 0xC6);
        options.incomingColor = dark ? QColor(0x1F, 0x2A, 0x36) : QColor(Qt::white);
        options.albumItems = std::move(album);
        MessageBubble* bubble = makeBubble(world.container(), std::move(options));
        layout->addWidget(bubble);
        bubbles.append(bubble);
        return bubble;
    };
    // Width and height are what the message claims, independent of the seeded file, and may be
    // missing.
    const auto picture = [](const QString& id, const QString& name, std::optional<qint64> w,
                            std::optional<qint64> h, bool mine = false) {
        MessageItem item = messageFixture(u"[Photo] "_s + id, mine, MessageItemType::image);
        item.id = id;
        item.mediaUrl = u"/uploads/images/s/"_s + name;
        item.mediaWidth = w;
        item.mediaHeight = h;
        item.status = MessageStatus::read;
        return item;
    };
    // Waits until no image in any bubble added so far is still loading, checking in 50 ms steps
    // for up to 3 s. An image that failed counts as settled. The held slow.png is left out because
    // it would never leave the loading state and would use up the whole wait.
    const auto settle = [&]() {
        world.env.advanceUntil(
            [&] {
                for (MessageBubble* bubble : std::as_const(bubbles)) {
                    for (auto* image : bubble->findChildren<CachedNetworkImage*>()) {
                        if (image->status() == CachedNetworkImage::Status::loading &&
                            !image->url().contains(u"slow.png"))
                            return false;
                    }
                }
                return true;
            },
            3s, 50ms);
        world.env.clock.advance(300ms);  // the fades end
    };

    // Pictures.
    QWidget pictures;
    QVBoxLayout* layout = column(pictures);
    // The message claims 4000 by 3000 while the seeded file is 400 by 300: ten times the size, but
    // the same 4:3 shape.
    add(layout, picture(u"p1"_s, u"land.png"_s, 4000, 3000, true));
    add(layout, picture(u"p2"_s, u"port.png"_s, 300, 1200));
    add(layout, picture(u"p3"_s, u"tiny.png"_s, 50, 40, true));
    add(layout, picture(u"p4"_s, u"anim.gif"_s, 120, 120));
    add(layout, picture(u"p5"_s, u"slow.png"_s, 300, 200));
    // The server answers 404 for this one, and the message gives no size, so the layout has no
    // dimensions from either source.
    add(layout, picture(u"p6"_s, u"broken.png"_s, std::nullopt, std::nullopt, true));
    layout->addStretch();
    pictures.resize(480, 1500);
    pictures.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pictures));
    settle();
    QVERIFY(!testing::saveScreenshot(pictures, folder, u"pictures_"_s + tag).isEmpty());

    // Albums of 2, 3 and 7.
    QWidget albums;
    layout = column(albums);
    for (const int count : {2, 3, 7}) {
        // Items are prepended, so the highest number comes first: for three pictures the order is
        // a3-2, a3-1, a3-0, and the bubble's own item is a3-2. Only the album of three is
        // outgoing.
        QList<MessageItem> album;
        for (int i = 0; i < count; ++i)
            album.prepend(picture(u"a%1-%2"_s.arg(count).arg(i), u"a%1.png"_s.arg(i), 200, 200, count == 3));
        add(layout, album.first(), album);
    }
    layout->addStretch();
    albums.resize(480, 800);
    albums.show();
    QVERIFY(QTest::qWaitForWindowExposed(&albums));
    settle();
    QVERIFY(!testing::saveScreenshot(albums, folder, u"albums_"_s + tag).isEmpty());

    // The gallery with its counter and controls, and the local viewer with its title.
    const QString media = service.mediaBaseUrl().toString();
    // The viewer gets complete addresses with the service's base in front, whereas the messages
    // above carry only the path.
    QList<PreviewImageItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(PreviewImageItem{media + u"/uploads/images/s/a%1.png"_s.arg(i), false});
    QWidget galleryWindow;
    galleryWindow.setStyleSheet(u"background: #404040;"_s);
    // The address passed first and the start index 1 name the same item, and the wait below looks
    // at that page.
    auto* gallery = new ImagePreviewPage(items.at(1).url, false, items, 1, &galleryWindow);
    galleryWindow.resize(480, 720);
    // No layout manages the viewer, so it is given the window's size by hand.
    gallery->resize(480, 720);
    galleryWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&galleryWindow));
    QTRY_COMPARE(gallery->gallery()->pageState(1), ZoomableGallery::PageState::loaded);
    QVERIFY(!testing::saveScreenshot(galleryWindow, folder, u"gallery_"_s + tag).isEmpty());
    // Declared before the window that shows the picture, so the folder is removed only after the
    // viewer has been destroyed.
    QTemporaryDir local;
    const QString localPicture = local.filePath(u"holiday.png"_s);
    {
        // The inner scope closes the file, which flushes it to disk before the viewer opens it.
        QFile file(localPicture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testing::fakePicturePng(320, 240, 0x8E44AD));
    }
    QWidget localWindow;
    // The title is deliberately longer than and different from the file's name on disk, so the
    // picture shows which of the two is used and how a long one fits.
    auto* localViewer =
        new LocalImagePreviewPage(localPicture, u"holiday photo from the long weekend.png"_s, &localWindow);
    localWindow.resize(480, 720);
    localViewer->resize(480, 720);
    localWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&localWindow));
    QTRY_COMPARE(localViewer->gallery()->pageState(0), ZoomableGallery::PageState::loaded);
    QVERIFY(!testing::saveScreenshot(localWindow, folder, u"local_viewer_"_s + tag).isEmpty());

    // Places, a contact card, call records and a sticker.
    QWidget cards;
    layout = column(cards);
    MessageItem withMap = messageFixture(u"[Location]"_s, false, MessageItemType::location);
    withMap.latitude = 31.2304;
    withMap.longitude = 121.4737;
    withMap.locationTitle = u"People's Square"_s;
    withMap.locationAddress = u"120 Renmin Avenue, Huangpu, Shanghai"_s;
    add(layout, withMap);
    // Only prepared here; it is added once the map server has been told to fail. Its coordinates
    // differ from those of the first place, so its map is a different request from the one already
    // answered.
    MessageItem failedMap = messageFixture(u"Harbour"_s, true, MessageItemType::location);
    failedMap.latitude = 22.3;
    failedMap.longitude = 114.17;
    failedMap.id = u"fm"_s;
    MessageItem noCoordinates = messageFixture(u"Somewhere nice"_s, false, MessageItemType::location);
    noCoordinates.locationAddress = u"No coordinates were shared"_s;
    add(layout, noCoordinates);
    MessageItem contact = messageFixture(u"[Contact]"_s, false, MessageItemType::contact);
    contact.contactUserId = u"u-42"_s;
    contact.contactName = u"Alice Wong"_s;
    contact.contactUsername = u"alice"_s;
    contact.contactNicknameColor = u"#2196F3"_s;
    add(layout, contact);
    MessageItem completed = messageFixture(u"Video call"_s, true, MessageItemType::call);
    completed.mediaDuration = 125;
    completed.status = MessageStatus::read;
    add(layout, completed);
    add(layout, messageFixture(u"Missed voice call"_s, false, MessageItemType::call));
    MessageItem sticker = messageFixture(u"[Sticker]"_s, true, MessageItemType::sticker);
    // The sticker comes as a typed message with the asset path as its media address, while shots()
    // sends the same one as text behind a prefix.
    sticker.mediaUrl = u"assets/stickers/duck/duck_03.json"_s;
    add(layout, sticker);
    layout->addStretch();
    cards.resize(480, 1300);
    cards.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cards));
    settle();
    QVERIFY(!testing::saveScreenshot(cards, folder, u"cards_"_s + tag).isEmpty());
    // The failed map, on a host that answers 503.
    testing::Script down;
    // Added only after the cards page has been saved, because a persistent failure set up earlier
    // would have hit the first map too.
    down.path = u"/staticmap.php"_s;
    down.reply = testing::FakeReply::failure(503, u"down"_s, 503);
    down.times = testing::Script::kPersistent;
    mapHost.addScript(down);
    QWidget failedCard;
    layout = column(failedCard);
    add(layout, failedMap);
    layout->addStretch();
    failedCard.resize(480, 360);
    failedCard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&failedCard));
    settle();
    QVERIFY(!testing::saveScreenshot(failedCard, folder, u"location_failed_map_"_s + tag).isEmpty());

    // File bubbles: idle, downloading at 40 %, downloaded, and the options sheet.
    QWidget files;
    layout = column(files);
    const auto file = [](const QString& id, const QString& name, const QString& url, qint64 size, bool mine) {
        MessageItem item = messageFixture(u"[File]"_s, mine, MessageItemType::file);
        item.id = id;
        item.fileName = name;
        item.mediaUrl = url;
        item.mediaSize = size;
        item.status = MessageStatus::delivered;
        return item;
    };
    // Never tapped, so it stays idle, and nothing is seeded for its address.
    add(layout, file(u"f-idle"_s, u"Quarterly report 2024 final version.pdf"_s, u"/uploads/files/x.pdf"_s,
                     2'400'000, false));
    MessageBubble* downloading =
        add(layout, file(u"f-slow"_s, u"photos.zip"_s, u"/uploads/files/slow.zip"_s, 5000, true));
    MessageBubble* done =
        add(layout, file(u"f-done"_s, u"notes.pdf"_s, u"/uploads/files/done.pdf"_s, 3, false));
    layout->addStretch();
    files.resize(480, 520);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    // Aims at the middle of the content rather than of the widget, since the content need not fill
    // the whole row.
    const auto tapOn = [](MessageBubble* bubble) {
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
    };
    // The quick file is finished before the slow one starts, so the picture catches one downloaded
    // and one still in progress.
    tapOn(done);
    QTRY_COMPARE(fileBubbleFacts(*done->content()).state, FileDownloadState::State::downloaded);
    tapOn(downloading);
    // The 50 ms step is half the interval between chunks, so the wait can stop at 2000 of 5000
    // bytes, before a third chunk raises the progress to 60 %.
    world.env.advanceUntil([&] { return fileBubbleFacts(*downloading->content()).progress >= 0.4; }, 3s,
                           50ms);
    QVERIFY(!testing::saveScreenshot(files, folder, u"files_"_s + tag).isEmpty());
    // Answers every call on this channel with false, and has to be in place before the second tap
    // on the finished file, which is expected to bring up the options sheet.
    views_test::ChannelDouble launcher(
        u"url_launcher"_s, [](const engine::MethodCall&) { return engine::MethodResult::success(false); });
    tapOn(done);
    QTRY_VERIFY(files.findChild<QWidget*>(u"file_options_sheet"_s));
    world.env.clock.advance(500ms);
    QVERIFY(!testing::saveScreenshot(files, folder, u"file_options_"_s + tag).isEmpty());
    // The map server is a local of this test, so the static setting must not go on pointing at it.
    map_urls::setStaticMapHost({});
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

ZUVARO_TEST_MAIN(MessageRowsScreenshotsTest)
#include "tst_message_rows_screenshots.moc"
