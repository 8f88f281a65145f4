/*
 * Checks how a row of the chat list turns a ChatItem into badges, a time, a preview, a thumbnail
 * and a context menu. Tests take a chat from chatFixture(), change a few fields and pass it to
 * row(), then ask the widget what it shows. Rows that are only asked for their state are never
 * shown; tests about painting or clicks put them in a host window and wait until it is exposed. A
 * new world is made before each test, and its clock is moved by hand, so a time text can age
 * without real waiting. The language is shared by the whole process and is therefore set back
 * around each test.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

// Lets the form be used as a column type in the data tables below.
Q_DECLARE_METATYPE(zuvaro::app::ChatListPreview::Form)

namespace {

// With a parent the row belongs to it; without one the caller must hold the row in a unique_ptr.
// `pending` can only add the pending state: it is joined by "or" with the chat's own flag, so
// passing false does not hide a request the chat already carries.
ChatListItem* row(const ChatItem& chat, QWidget* parent = nullptr,
                  std::optional<QString> typing = std::nullopt, bool pending = false,
                  std::function<void(SwipeAction)> onAction = {}) {
    return new ChatListItem(
        chat, [] {}, std::move(onAction), false, false, pending || chat.hasPendingJoinRequests,
        std::move(typing), parent);
}

}  // namespace

class ChatListItemTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RowsWorld> m_world;

private Q_SLOTS:
    void init() {
        // Set before the world and rows exist, since a test that failed halfway may have left
        // another language behind.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        QVERIFY(m_world->start());
    }
    void cleanup() {
        m_world.reset();
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    void unreadBadge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // 999 is the last count written out in full. From 1000 on the count is given in thousands
        // with one decimal, so 1000 reads 1.0K and 15000 reads 15.0K, with the zero kept.
        QTest::newRow("999") << 999 << u"999"_s;
        QTest::newRow("1000") << 1000 << u"1.0K"_s;
        QTest::newRow("15000") << 15000 << u"15.0K"_s;
    }
    void unreadBadge() {
        QFETCH(int, count);
        QFETCH(QString, text);
        ChatItem chat = chatFixture(u"c1"_s, u"Ann"_s);
        chat.unreadCount = count;
        std::unique_ptr<ChatListItem> item(row(chat));
        QVERIFY(item->showsUnreadBadge());
        QCOMPARE(item->unreadBadgeText(), text);
        QCOMPARE(item->unreadBadgeColor(), QColor(0xFF, 0x3B, 0x30));
        chat.isMuted = true;
        // A row gets its chat when it is built, so the muted state needs a second row. Muting
        // changes the badge's colour and nothing else is asked of it here.
        std::unique_ptr<ChatListItem> muted(row(chat));
        // Compared through rgba(), which has eight bits per channel, so finer rounding of the 0.22
        // opacity inside QColor does not matter.
        QCOMPARE(muted->unreadBadgeColor().rgba(), AppColors::withOpacity(Qt::black, 0.22).rgba());
    }

    // The marks follow the chat alone: a typing text replaces the preview, not the marks.
    void pinMentionAndUnreadMarks_data() {
        QTest::addColumn<QString>("typing");
        QTest::newRow("no one typing") << QString();
        QTest::newRow("someone typing") << u"Ann is typing..."_s;
    }
    void pinMentionAndUnreadMarks() {
        QFETCH(QString, typing);
        // An empty column stands for nobody typing, which the row is given as nullopt and not as
        // an empty text.
        const std::optional<QString> typingText =
            typing.isEmpty() ? std::nullopt : std::optional<QString>(typing);
        ChatItem chat = chatFixture(u"c1"_s, u"Ann"_s);
        // The chat stays pinned through the whole test. The pin mark shows only while there is
        // neither an unread count nor a mention: with 3 unread the badge takes its place, and with
        // 0 unread and a mention the mention badge alone is left.
        chat.isPinned = true;
        std::unique_ptr<ChatListItem> pinned(row(chat, nullptr, typingText));
        QVERIFY(pinned->showsPinMark() && !pinned->showsUnreadBadge() && !pinned->showsMentionBadge());
        chat.unreadCount = 3;
        std::unique_ptr<ChatListItem> unread(row(chat, nullptr, typingText));
        QVERIFY(!unread->showsPinMark() && unread->showsUnreadBadge());
        chat.hasMention = true;
        std::unique_ptr<ChatListItem> both(row(chat, nullptr, typingText));
        QVERIFY(!both->showsPinMark() && both->showsMentionBadge() && both->showsUnreadBadge());
        chat.unreadCount = 0;
        std::unique_ptr<ChatListItem> mentioned(row(chat, nullptr, typingText));
        QVERIFY(!mentioned->showsPinMark() && mentioned->showsMentionBadge() &&
                !mentioned->showsUnreadBadge());
        // Typing starting and stopping on a built row changes the preview only.
        chat.unreadCount = 2;
        std::unique_ptr<ChatListItem> live(row(chat));
        live->setTypingText(u"Ann is typing..."_s);
        QCOMPARE(live->preview().form, ChatListPreview::Form::typing);
        // hasMention is still set from above, so both badges are expected beside the typing text.
        QVERIFY(live->showsUnreadBadge() && live->showsMentionBadge());
        QCOMPARE(live->unreadBadgeText(), u"2"_s);
    }

    // The time text is laid out again whenever the clock moves it on: "刚刚" then "1分钟前"
    // whole, never the old text's width.
    void timeFollowsTheClock_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("simplified") << AppLanguage::zhCN << u"刚刚"_s << u"1分钟前"_s;
        QTest::newRow("english") << AppLanguage::en << u"Just now"_s << u"1m ago"_s;
    }
    void timeFollowsTheClock() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, before);
        QFETCH(QString, after);
        AppLocalizations::setCurrentLanguage(language);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        ChatItem chat = chatFixture(u"c1"_s, u"A rather long chat name that fills the line"_s);
        // Dated from the world's clock and not the system's: the message is 30 seconds old when
        // the row is first drawn, which counts as just now.
        chat.lastMessageTime = m_world->env.clock.now() - std::chrono::seconds(30);
        ChatListItem* item = row(chat, &host);
        layout->addWidget(item);
        host.resize(360, 78);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(item->shownTime(), before);
        // Taken after the window is exposed, so the later comparison shows a repaint caused by the
        // clock and not by the first showing.
        const int paints = item->paintCount();
        const QString folder = testing::screenshotFolder(u"message_rows"_s);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!testing::saveScreenshot(host, folder, u"chat_row_time_before_"_s + tag).isEmpty());

        // 30 + 31 = 61 seconds, just past the first full minute.
        m_world->env.clock.advance(std::chrono::seconds(31));
        QCOMPARE(item->shownTime(), after);
        // The text is right as soon as the clock moves, but painting comes through the event loop,
        // so it is polled for.
        QTRY_VERIFY(item->paintCount() > paints);
        // Rebuilds the font the time is measured with, 13 px at medium weight. If the row kept the
        // width laid out for the first text, the longer second one would not fit and the width
        // check would fail.
        QFont font = item->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        QVERIFY(item->timeRect().width() >= QFontMetricsF(font).horizontalAdvance(after));
        // The long chat name fills the line, so it has to give way when the time grows wider.
        QVERIFY(item->nameView()->geometry().right() < item->timeRect().left());
        QVERIFY(!testing::saveScreenshot(host, folder, u"chat_row_time_after_"_s + tag).isEmpty());

        // Each minute of the first hour, then the clock time.
        m_world->env.clock.advance(std::chrono::minutes(1));
        // mid(1) drops the leading digit of the one-minute text, so "1m ago" becomes "2m ago". The
        // message is now 121 seconds old.
        QCOMPARE(item->shownTime(), u"2"_s + after.mid(1));
        // At 1 hour, 2 minutes and 1 second the text is no longer relative; a colon is enough to
        // tell a clock time, whatever the format of the language.
        m_world->env.clock.advance(std::chrono::hours(1));
        QVERIFY(item->shownTime().contains(u':'));
    }

    // The preview rules in their order: typing, draft, labels, sender prefix, emoji frames.
    void preview_data() {
        QTest::addColumn<ChatItem>("chat");
        QTest::addColumn<QString>("typing");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<ChatListPreview::Form>("form");
        QTest::addColumn<QString>("text");
        using F = ChatListPreview::Form;
        ChatItem group = chatFixture(u"g1"_s, u"Team"_s, ChatItemType::group);
        // The blanks on both sides must be gone in the prefix "Lina: ".
        group.lastMessageSender = u"  Lina  "_s;
        QTest::newRow("group sender trimmed")
            << group << QString() << AppLanguage::en << F::text << u"Lina: See you at nine"_s;
        // A copy of the group with its sender still set, so only the chat's type can be what
        // removes the prefix.
        ChatItem channel = group;
        channel.type = ChatItemType::channel;
        QTest::newRow("channel shows no sender")
            << channel << QString() << AppLanguage::en << F::text << u"See you at nine"_s;
        // Carries a sender, a photo with an address and pending requests all at once, so the draft
        // has to win over each of them. The next row adds a typing text to this same chat.
        ChatItem drafted = group;
        drafted.draft = u"half a thought"_s;
        drafted.lastMessageType = MessageContentType::photo;
        drafted.lastMessageMediaUrl = u"/uploads/image/p.png"_s;
        drafted.hasPendingJoinRequests = true;
        QTest::newRow("draft beats prefix, chip and thumbnail")
            << drafted << QString() << AppLanguage::en << F::draft << u"Draft: half a thought"_s;
        QTest::newRow("typing beats draft")
            << drafted << u"Lina is typing..."_s << AppLanguage::en << F::typing << u"Lina is typing..."_s;
        ChatItem sticker = chatFixture(u"c2"_s, u"Ann"_s);
        sticker.lastMessage = u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s;
        QTest::newRow("built-in sticker code")
            << sticker << QString() << AppLanguage::en << F::text << u"[Sticker]"_s;
        QTest::newRow("built-in sticker code, simplified")
            << sticker << QString() << AppLanguage::zhCN << F::text << u"[贴纸]"_s;
        ChatItem empty = chatFixture(u"c3"_s, u"New"_s);
        // Both the text and its type are cleared; chatFixture() sets them, and with either left
        // the chat would not stand for an empty one.
        empty.lastMessage.reset();
        empty.lastMessageType.reset();
        QTest::newRow("no message") << empty << QString() << AppLanguage::en << F::firstMessage
                                    << u"Send the first message"_s;
        ChatItem photo = chatFixture(u"c4"_s, u"Ann"_s);
        // The text "See you at nine" is still there, so the row shows that the label of the type
        // replaces it.
        photo.lastMessageType = MessageContentType::photo;
        QTest::newRow("photo label") << photo << QString() << AppLanguage::en << F::text << u"[Photo]"_s;
        ChatItem joy = chatFixture(u"c5"_s, u"Ann"_s);
        // A lone emoji has a form of its own; as soon as letters stand beside it the preview
        // becomes rich text.
        joy.lastMessage = u"😂"_s;
        QTest::newRow("one built-in emoji") << joy << QString() << AppLanguage::en << F::shortEmoji << u"😂"_s;
        joy.lastMessage = u"ok😂"_s;
        QTest::newRow("letters and an emoji") << joy << QString() << AppLanguage::en << F::rich << u"ok😂"_s;
    }
    void preview() {
        QFETCH(ChatItem, chat);
        QFETCH(QString, typing);
        QFETCH(AppLanguage, language);
        QFETCH(ChatListPreview::Form, form);
        QFETCH(QString, text);
        // Set before the row is built, because labels such as "[贴纸]" are translated.
        AppLocalizations::setCurrentLanguage(language);
        std::unique_ptr<ChatListItem> item(
            row(chat, nullptr, typing.isEmpty() ? std::nullopt : std::optional<QString>(typing)));
        QCOMPARE(item->preview().form, form);
        QCOMPARE(item->preview().plainText(), text);
        // Typing and draft take the whole line. The chat in those rows has a photo address and a
        // pending request, so a thumbnail or chip would appear here if the rule did not hold.
        if (form == ChatListPreview::Form::draft || form == ChatListPreview::Form::typing) {
            QCOMPARE(item->thumbnail(), ChatListItem::Thumbnail::none);
            QVERIFY(!item->preview().pendingChip);
        }
        // The emoji is drawn at 20 when it stands alone and at 18 beside letters; in "ok😂" it is
        // the last piece.
        if (form == ChatListPreview::Form::shortEmoji)
            QCOMPARE(item->preview().pieces.first().size, 20.0);
        if (form == ChatListPreview::Form::rich)
            QCOMPARE(item->preview().pieces.last().size, 18.0);
    }

    void pendingChip() {
        ChatItem chat = chatFixture(u"g1"_s, u"Team"_s, ChatItemType::group);
        // Counts above 99 are capped, so 150 reads 99+. With a count of 0 but the pending flag
        // still passed, the chip stays and carries no number.
        chat.pendingJoinRequestCount = 150;
        std::unique_ptr<ChatListItem> many(row(chat, nullptr, std::nullopt, true));
        QCOMPARE(many->preview().pendingChip, std::optional<QString>(u"Pending 99+"_s));
        chat.pendingJoinRequestCount = 0;
        std::unique_ptr<ChatListItem> none(row(chat, nullptr, std::nullopt, true));
        QCOMPARE(none->preview().pendingChip, std::optional<QString>(u"Pending"_s));
    }

    void contextMenuFollowsTheChat() {
        ChatItem chat = chatFixture(u"c1"_s, u"Ann"_s);
        chat.isPinned = true;
        chat.isMuted = true;
        chat.unreadCount = 4;
        QList<SwipeAction> reported;
        auto* host = new QWidget;
        // The row is a child of this window, so both are deleted on every way out, including the
        // early return of a failed check. `reported` is declared before it and so outlives the
        // callback that writes to it.
        std::unique_ptr<QWidget> owner(host);
        ChatListItem* item =
            row(chat, host, std::nullopt, false, [&reported](SwipeAction a) { reported << a; });
        host->resize(360, 78);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QTest::mouseClick(item, Qt::RightButton, {}, QPoint(100, 30));
        QMenu* menu = item->contextMenu();
        QVERIFY(menu);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? u"--"_s : action->text());
        // Each entry names what it would do next: a chat with 4 unread, pinned and muted, offers
        // the opposite of all three. The separator is written as "--" so its place is checked too.
        QCOMPARE(entries, (QStringList{u"Mark as read"_s, u"Unpin"_s, u"Unmute"_s, u"--"_s, u"Delete"_s}));
        // Triggered from top to bottom, so the list of reported actions must have the order of the
        // menu.
        for (QAction* action : menu->actions()) {
            QVERIFY(action->isEnabled());
            if (!action->isSeparator())
                action->trigger();
        }
        QCOMPARE(reported, (QList<SwipeAction>{SwipeAction::read, SwipeAction::pin, SwipeAction::mute,
                                               SwipeAction::delete_}));
        menu->close();
        chat.isPinned = false;
        chat.isMuted = false;
        chat.unreadCount = 0;
        // This row is added to a window already on screen and is never shown itself, so its menu
        // is opened by a direct call and not by a click.
        ChatListItem* plain = row(chat, host);
        QStringList plainEntries;
        for (QAction* action : plain->showContextMenu(QPoint(10, 10))->actions())
            plainEntries << (action->isSeparator() ? u"--"_s : action->text());
        QCOMPARE(plainEntries, (QStringList{u"Mark as unread"_s, u"Pin"_s, u"Mute"_s, u"--"_s, u"Delete"_s}));
        plain->contextMenu()->close();
    }

    // "Delete" deletes without asking: its label is red like its icon; the others keep the text
    // colour.
    void deleteEntryIsRed() {
        // Holds the light appearance for the length of the test, so the red is judged against
        // known menu colours.
        const testing::ClientAppearance appearance(false);
        QWidget host;
        ChatListItem* item = row(chatFixture(u"c1"_s, u"Ann"_s), &host);
        host.resize(360, 78);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QMenu* menu = item->showContextMenu(host.mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QImage shot = menu->grab().toImage();
        QVERIFY(
            !testing::saveScreenshot(*menu, testing::screenshotFolder(u"message_rows"_s), u"chat_row_menu"_s)
                 .isEmpty());
        // Counts the red pixels in the label of one entry. The geometry is in logical pixels while
        // the grab is in device pixels, so the edges are multiplied by the ratio: at a ratio of 2
        // a label that starts at 48 is read from 96.
        const auto redLabelPixels = [&](QAction* action) {
            // Right of the 20 px icon and its padding: the label alone.
            const QRect box = menu->actionGeometry(action).adjusted(48, 0, 0, 0);
            int red = 0;
            const qreal ratio = shot.devicePixelRatio();
            for (int y = qRound(box.top() * ratio); y < qRound(box.bottom() * ratio); ++y) {
                for (int x = qRound(box.left() * ratio); x < qRound(box.right() * ratio); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // The comparison adds 1 or 0. The limits are wide enough to take in pixels at
                    // the edge of a letter that are blended with the background.
                    red += c.red() > 170 && c.green() < 120 && c.blue() < 120;
                }
            }
            return red;
        };
        QAction* remove = menu->actions().last();
        QCOMPARE(remove->text(), u"Delete"_s);
        // A small lower limit instead of an exact number, since the count depends on the font and
        // its smoothing.
        QVERIFY(redLabelPixels(remove) > 10);
        // The first entry must have no red at all, which also shows that the method does not count
        // ordinary text.
        QCOMPARE(redLabelPixels(menu->actions().first()), 0);
        QCOMPARE(remove->font().bold(), menu->actions().first()->font().bold());
        menu->close();
    }

    // Only a regular file inside the app's own folders is opened as a local preview.
    void localThumbnails() {
        // The world has switched QStandardPaths to test mode, so this is not the user's real data
        // folder.
        const QString own =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/sent"_s;
        QVERIFY(QDir().mkpath(own));
        const QString picture = own + u"/p.png"_s;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        // A named pipe inside the app's own folder: the place is right but it is no regular file.
        // Opening one for reading blocks until somebody writes, so a row that did not look at the
        // kind of file could hang here.
        const QString fifo = own + u"/pipe.png"_s;
        // mkfifo() fails if the name exists, as it would after a run that stopped before the
        // removal at the end.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The same picture as the accepted one, so only its place can make the row refuse it.
        const QString outside = m_world->env.dir.filePath(u"elsewhere.png"_s);
        QVERIFY(image.save(outside));

        // Returns the kind of thumbnail by value, because the row is destroyed before the
        // comparison.
        const auto thumbnailOf = [](const QString& path) {
            ChatItem chat = chatFixture(u"c1"_s, u"Ann"_s);
            chat.lastMessageType = MessageContentType::photo;
            chat.lastMessageMediaUrl = path;
            std::unique_ptr<ChatListItem> item(row(chat));
            return item->thumbnail();
        };
        QCOMPARE(thumbnailOf(picture), ChatListItem::Thumbnail::localFile);
        QCOMPARE(thumbnailOf(fifo), ChatListItem::Thumbnail::fallback);
        QCOMPARE(thumbnailOf(outside), ChatListItem::Thumbnail::fallback);
        QCOMPARE(thumbnailOf(u"C:\\Users\\x\\gone.png"_s), ChatListItem::Thumbnail::fallback);
        QFile::remove(fifo);
    }

    void networkThumbnailAndItsFailure() {
        testing::seedFakeMediaPicture(m_world->env.service, u"uploads/image/thumb.png"_s, 96, 96, 0x22AA44);
        testing::seedFakeMediaPicture(m_world->env.service, u"uploads/image/broken.png"_s);
        // The picture exists but is answered with status 500, so the failure is one of the server
        // and not a missing address.
        testing::failFakeMedia(m_world->env.service, u"uploads/image/broken.png"_s, 500);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        ChatItem chat = chatFixture(u"c1"_s, u"Ann"_s);
        chat.lastMessageType = MessageContentType::photo;
        chat.lastMessageMediaUrl = u"/uploads/image/thumb.png"_s;
        ChatListItem* good = row(chat, &host);
        chat.lastMessageMediaUrl = u"/uploads/image/broken.png"_s;
        ChatListItem* bad = row(chat, &host);
        layout->addWidget(good);
        layout->addWidget(bad);
        host.resize(360, 200);
        host.show();
        // The kind of thumbnail is known from the address alone, before anything has arrived.
        QCOMPARE(good->thumbnail(), ChatListItem::Thumbnail::network);
        auto* goodImage = qobject_cast<CachedNetworkImage*>(good->thumbnailView());
        auto* badImage = qobject_cast<CachedNetworkImage*>(bad->thumbnailView());
        // The casts give null if the row made another sort of view, so this comes before either is
        // used.
        QVERIFY(goodImage && badImage);
        QCOMPARE(goodImage->options().decodeSize, std::optional<QSize>(QSize(96, 96)));
        // Loading runs through the event loop, so both end states are waited for.
        QTRY_COMPARE(goodImage->status(), CachedNetworkImage::Status::loaded);
        QTRY_COMPARE(badImage->status(), CachedNetworkImage::Status::failed);
    }

    // A typing change repaints its own row only.
    void typingRepaintsOneRow() {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setSpacing(0);
        QList<ChatListItem*> rows;
        for (int i = 0; i < 50; ++i) {
            rows << row(chatFixture(u"c"_s + QString::number(i), u"Chat "_s + QString::number(i)), &host);
            layout->addWidget(rows.last());
        }
        // 50 × 78 = 3900 px, room for the rows to be laid out at their height.
        host.resize(360, 50 * 78);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The last row having been painted and the queue being drained means the first round of
        // painting is over; counts taken sooner could still grow by themselves.
        QTRY_VERIFY(rows.last()->paintCount() > 0);
        QCoreApplication::processEvents();
        QList<int> before;
        for (ChatListItem* item : rows)
            before << item->paintCount();
        rows[7]->setTypingText(u"Typing..."_s);
        rows[7]->setTypingText(u"Typing..."_s);  // the same text again changes nothing
        QTRY_VERIFY(rows[7]->paintCount() > before[7]);
        // Drained once more, so that a needless repaint of another row would have happened before
        // the counts are compared.
        QCoreApplication::processEvents();
        for (int i = 0; i < rows.size(); ++i) {
            if (i != 7)
                QCOMPARE(rows[i]->paintCount(), before[i]);
        }
        QCOMPARE(rows[7]->preview().form, ChatListPreview::Form::typing);
    }
};

ZUVARO_TEST_MAIN(ChatListItemTest)
#include "tst_chat_list_item.moc"
