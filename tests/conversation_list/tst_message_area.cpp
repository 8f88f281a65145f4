// The message area of the conversation page over the service double: the seeded chats' rows
// (albums, dividers, notices, keys), rows kept by key when the list changes, the empty view per
// chat type only after the first load, the load error with Retry, and the page's overlays.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_page_overlays.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/pages/selection_action_bar.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "tests/conversation_list/chat_type_metatype.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Both the held answer and the persistent 500 are scripted on this path, so those tests act on the
// message load of the chat being opened.
const QString kListPath = u"/api/v1/message/list"_s;

// Ids travel as decimal strings. Every id other than kAlice gets Bob's names, so a third member
// needs its own branch here.
QJsonObject member(qint64 userId, int role) {
    return QJsonObject{{u"user_id"_s, QString::number(userId)},
                       {u"username"_s, userId == ConversationHarness::kAlice ? u"alice"_s : u"bob"_s},
                       {u"nickname"_s, userId == ConversationHarness::kAlice ? u"Alice"_s : u"Bob"_s},
                       {u"role"_s, role},
                       {u"is_online"_s, true}};
}

// A chat of Alice and Bob without any message.
QString addEmptyChat(ConversationHarness& world, ChatType type) {
    // Group is 2 and channel is 3 on the wire; everything else falls through to 1, the private
    // chat.
    const int wireType = type == ChatType::group ? 2 : type == ChatType::channel ? 3 : 1;
    QJsonObject chat{
        {u"type"_s, wireType},
        {u"created_at"_s, u"2023-12-01T00:00:00Z"_s},
        {u"members"_s, QJsonArray{member(ConversationHarness::kAlice, type == ChatType::private_ ? 1 : 3),
                                  member(ConversationHarness::kBob, 1)}}};
    // A private chat is stored without a name; the tests pass the page title to openEmbedded
    // themselves.
    if (type != ChatType::private_)
        chat.insert(u"name"_s, type == ChatType::group ? u"New group"_s : u"New channel"_s);
    // The service numbers its chats, while the harness takes chat ids as strings, hence the
    // conversion.
    return QString::number(world.service().addChat(chat));
}

// The row's built widget, after bringing the row into view.
QWidget* rowWidget(ConversationHarness& world, LazyListView& list, int index) {
    // The list builds only rows in view, so the row is scrolled to the middle and the event loop
    // runs before its widget is asked for. Each call may scroll the previous row away: use a
    // result before the next call, or hold it in a QPointer as rowsKeptByKey does.
    list.scrollToIndex(index, 0.5);
    world.processEvents();
    return list.builtWidget(index);
}

// One row can hold both a date divider and a system notice, so the texts are filtered by kind. A
// null row gives an empty list, which makes the caller's comparison fail instead of crashing.
QStringList noticeTexts(QWidget* row, ChatNoticePill::Kind kind) {
    QStringList texts;
    if (!row)
        return texts;
    for (ChatNoticePill* pill : row->findChildren<ChatNoticePill*>()) {
        if (pill->kind() == kind)
            texts.append(pill->text());
    }
    return texts;
}

// Visibility is judged relative to the page, so it does not depend on the page's own ancestors
// being shown. A widget that does not exist counts as not visible; where absence itself matters,
// findChild is used directly.
bool visible(const QWidget* page, const QString& objectName) {
    const QWidget* widget = page->findChild<QWidget*>(objectName);
    return widget && widget->isVisibleTo(page);
}

}  // namespace

// Qt Test runs init and cleanup around every test function and every data row, so each gets its
// own harness and no chat, script or clock step carries over to the next.
class ConversationMessageAreaTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ConversationHarness> m_world;

    // An empty list passes. Otherwise at least one row must be built and never more than exist, so
    // a short list that is wholly in view, such as the group's three rows, passes with all of them
    // built.
    bool listIsLazy(LazyListView& list) {
        // Rows are built for what is in view, and only for that.
        return list.rowCount() == 0 || (list.builtCount() > 0 && list.builtCount() <= list.rowCount());
    }

private Q_SLOTS:
    // Runs once, before the first harness is made. The macro has to expand to a string literal,
    // since QStringLiteral accepts nothing else.
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }

    void init() {
        // The language is set through a static call and not on the harness, so it is put back to
        // English each time: emptyGroupScreenshots switches it, and the other tests compare
        // English texts.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<ConversationHarness>();
        // A failed check in init makes Qt Test skip the test function, so the tests can rely on a
        // started harness.
        QVERIFY(m_world->start());
    }

    // Runs even when a failed check has returned early from the test. References taken from the
    // harness, such as the page state, end here.
    void cleanup() { m_world.reset(); }

    void privateChatRows() {
        ConversationHarness& world = *m_world;
        ChatDetailPage* page = world.openEmbedded(world.privateChatId(), u"Bob"_s, ChatType::private_);
        QVERIFY(page);
        QVERIFY(world.waitOpened());
        ChatDetailPageState& state = world.state();
        QTRY_VERIFY(!state.messageArea()->displayItems().isEmpty());
        // A copy: the area may build its rows again meanwhile (the list marks messages read).
        const QList<MessageDisplayItem> rows = state.messageArea()->displayItems();
        const int messages = int(world.messageList(world.privateChatId()).messages().size());
        // For example, 10 messages would give 8 rows. The sum also shows that dividers are no rows
        // of their own: they sit inside the row of a message.
        QCOMPARE(int(rows.size()), messages - 2);  // the album's three images are one row

        // The album: one row for the newest image, keyed by group id and count.
        int albumIndex = -1;
        // The seeded chat has a single album, which the row count above relies on too, so it does
        // not matter that the loop would keep the last match.
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].isAlbum())
                albumIndex = i;
        }
        QVERIFY(albumIndex >= 0);
        const MessageDisplayItem& album = rows[albumIndex];
        QCOMPARE(album.message().id, world.messageId(u"p_album_3"_s));
        QCOMPARE(qsizetype(album.albumMessages().size()), qsizetype(3));
        // A group id of abc with three images gives the key album_abc_3. As the count is part of
        // the key, an album that gains an image becomes a different row to the list. The group id
        // is optional and is dereferenced only because isAlbum() held for this item.
        QCOMPARE(MessageListArea::rowKeyOf(album), u"album_"_s + *album.message().mediaGroupId + u"_3"_s);
        // A jump to any of its images lands on the album row.
        QCOMPARE(state.messageArea()->displayIndexOfMessage(world.messageId(u"p_album_1"_s)), albumIndex);
        QCOMPARE(state.messageArea()->displayIndexOfMessage(world.messageId(u"p_album_3"_s)), albumIndex);
        // An unknown id gives -1, not a nearby row, so callers have to check before they scroll.
        QCOMPARE(state.messageArea()->displayIndexOfMessage(u"nope"_s), -1);

        LazyListView* list = state.messageArea()->list();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), int(rows.size()));
        // List rows and display items share one numbering. This is what allows an index from
        // displayIndexOfMessage to be passed to rowWidget below.
        QCOMPARE(list->indexOfKey(MessageListArea::rowKeyOf(album)), albumIndex);
        QVERIFY(visible(page, u"chat_message_list"_s));
        // Stricter than visible(): with messages present the empty view must not exist at all, not
        // even hidden.
        QVERIFY(!page->findChild<QWidget*>(u"chat_empty_view"_s));
        QVERIFY(listIsLazy(*list));

        // The oldest row has a divider; the clock stands at 2024-01-01 00:00 UTC and the seeded
        // days are 2023-12-30 and 2023-12-31.
        QWidget* oldest = rowWidget(world, *list, int(rows.size()) - 1);
        // Index 0 is the newest message, so the last index is the oldest. December 30 lies two
        // days before the clock's date, too far back for "Yesterday", and is written as a full
        // date.
        QCOMPARE(noticeTexts(oldest, ChatNoticePill::Kind::dateDivider), QStringList{u"2023/12/30"_s});
        const int systemIndex =
            state.messageArea()->displayIndexOfMessage(world.messageId(u"p_day2_system"_s));
        // This message opens the second day, so its row carries a divider as well as its own
        // notice.
        QWidget* system = rowWidget(world, *list, systemIndex);
        QCOMPARE(noticeTexts(system, ChatNoticePill::Kind::dateDivider), QStringList{u"Yesterday"_s});
        const QStringList systemText = noticeTexts(system, ChatNoticePill::Kind::systemNotice);
        QCOMPARE(systemText.size(), 1);
        // The wording is left open; the check is that the notice is not raw JSON, which would
        // start with a brace.
        QVERIFY(!systemText.first().isEmpty() && !systemText.first().startsWith(u'{'));
        // Bob revoked his own message in a private chat.
        QWidget* revoked = rowWidget(
            world, *list, state.messageArea()->displayIndexOfMessage(world.messageId(u"p_revoked"_s)));
        QCOMPARE(noticeTexts(revoked, ChatNoticePill::Kind::systemNotice),
                 QStringList{u"The other user revoked a message"_s});
        // The notice replaces the bubble. A null row would already have failed the comparison
        // above, so the dereference is reached only with a built row.
        QVERIFY(!revoked->findChild<MessageBubble*>());
        // A plain message is the message view, without the sender header in a private chat.
        QWidget* last = rowWidget(world, *list, 0);
        QVERIFY(last);
        auto* bubble = last->findChild<MessageBubble*>();
        QVERIFY(bubble);
        QCOMPARE(bubble->item().id, world.messageId(u"p_last"_s));
        QVERIFY(!bubble->showsAvatarColumn());
        // The album row hands the bubble all three images.
        QWidget* albumRow = rowWidget(world, *list, albumIndex);
        auto* albumBubble = albumRow->findChild<MessageBubble*>();
        QVERIFY(albumBubble);
        QCOMPARE(albumBubble->item().id, album.message().id);
    }

    // A row keeps its widget as long as its key and revision stay the same, even while its index
    // moves. The test compares both the revision and the widget's identity across an arrival.
    void rowsKeptByKey() {
        ConversationHarness& world = *m_world;
        QVERIFY(world.openEmbedded(world.groupChatId(), u"Weekend hikers"_s, ChatType::group));
        QVERIFY(world.waitOpened());
        LazyListView* list = world.state().messageArea()->list();
        QTRY_COMPARE(list->rowCount(), 3);
        QVERIFY(listIsLazy(*list));
        // A first arrival marks the incoming messages read (their rows change with them).
        QVERIFY(!world.sendAs(ConversationHarness::kCarol, world.groupChatId(), u"Morning!"_s).isEmpty());
        QTRY_COMPARE(list->rowCount(), 4);
        world.processEvents();
        // A single message's row is keyed by the plain message id, unlike the album's composed
        // key.
        const QString oldestKey = world.messageId(u"g_1"_s);
        // The QPointer turns null if the list destroys the widget. A raw pointer could match by
        // chance a new widget allocated at the same address.
        QPointer<QWidget> oldest = rowWidget(world, *list, list->indexOfKey(oldestKey));
        QVERIFY(oldest);
        // The index is looked up by key each time because new rows enter at 0: the oldest row is
        // at 3 of four rows now and at 4 of five after the next message.
        const quint64 oldestRevision = list->row(list->indexOfKey(oldestKey)).revision;

        // Bob writes: one new row at the newest end; the oldest row's inputs did not change.
        QVERIFY(
            !world.sendAs(ConversationHarness::kBob, world.groupChatId(), u"Anyone driving?"_s).isEmpty());
        QTRY_COMPARE(list->rowCount(), 5);
        QCOMPARE(list->row(list->indexOfKey(oldestKey)).revision, oldestRevision);
        QCOMPARE(rowWidget(world, *list, list->indexOfKey(oldestKey)), oldest.data());
        // Group rows show the sender.
        QWidget* newest = rowWidget(world, *list, 0);
        auto* bubble = newest ? newest->findChild<MessageBubble*>() : nullptr;
        QVERIFY(bubble);
        QCOMPARE(bubble->item().content, u"Anyone driving?"_s);
        QVERIFY(bubble->showsAvatarColumn());
    }

    // The title is the same for all three types; only the second line differs, so that is what the
    // rows carry.
    void emptyViewAfterFirstLoadOnly_data() {
        QTest::addColumn<ChatType>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("group") << ChatType::group << u"Send the first message to start the group chat"_s;
        QTest::newRow("channel") << ChatType::channel << u"Channel content will appear here"_s;
        QTest::newRow("private") << ChatType::private_ << u"Send a message to start chatting"_s;
    }

    void emptyViewAfterFirstLoadOnly() {
        QFETCH(ChatType, type);
        QFETCH(QString, line);
        ConversationHarness& world = *m_world;
        const QString chatId = addEmptyChat(world, type);
        // The hold must be scripted before the page opens, as opening it sends the load.
        world.service().scriptHoldAnswer(kListPath);
        ChatDetailPage* page = world.openEmbedded(chatId, u"New"_s, type);
        QVERIFY(page);
        // Waits until the request has reached the service. Without this the checks below could
        // pass simply because the load had not started.
        QVERIFY(world.settle([&] { return world.service().heldAnswerCount() > 0; }));
        world.processEvents();
        // Still loading: neither the empty view nor an error.
        QVERIFY(!world.messageList(chatId).initialLoadDone());
        QVERIFY(!visible(page, u"chat_empty_view"_s));
        QVERIFY(!visible(page, u"chat_load_error"_s));

        world.service().releaseHeldAnswers();
        QVERIFY(world.waitOpened());
        QTRY_VERIFY(visible(page, u"chat_empty_view"_s));
        QCOMPARE(page->findChild<QLabel*>(u"chat_empty_title"_s)->text(), u"No messages yet"_s);
        QCOMPARE(page->findChild<QLabel*>(u"chat_empty_line"_s)->text(), line);
        auto* chick = page->findChild<LottieView*>(u"chat_empty_animation"_s);
        QVERIFY(chick && chick->composition() && chick->repeats() && chick->isPlaying());
    }

    void loadErrorThenRetry() {
        ConversationHarness& world = *m_world;
        const QString chatId = addEmptyChat(world, ChatType::group);
        // The status stays in force for every request on the path until removeScript is called
        // with the returned handle, so a repeated load cannot succeed early.
        const int failing = world.service().scriptHttpStatus(kListPath, 500, testing::Script::kPersistent);
        ChatDetailPage* page = world.openEmbedded(chatId, u"New"_s, ChatType::group);
        QVERIFY(page);
        // Opening counts as finished even when the message load fails; the failure is read from
        // the notifier and then from the view.
        QVERIFY(world.waitOpened());
        QTRY_VERIFY(world.messageList(chatId).initialLoadFailed());
        QTRY_VERIFY(visible(page, u"chat_load_error"_s));
        QVERIFY(!visible(page, u"chat_empty_view"_s));
        QCOMPARE(page->findChild<QLabel*>(u"chat_load_error_text"_s)->text(), u"Failed to load messages"_s);

        // The service is back and Bob has written meanwhile: Retry loads again.
        world.service().removeScript(failing);
        // The message also gives Retry something to show: an empty but successful load would lead
        // to the empty view instead of the list.
        QVERIFY(!world.sendAs(ConversationHarness::kBob, chatId, u"hello?"_s).isEmpty());
        world.advance(400ms);  // past the window in which equal GETs are shared
        auto* retry = page->findChild<QPushButton*>(u"chat_load_error_retry"_s);
        QVERIFY(retry);
        retry->click();
        QVERIFY(world.settle([&] { return !world.messageList(chatId).messages().isEmpty(); }));
        QTRY_VERIFY(visible(page, u"chat_message_list"_s));
        QVERIFY(!visible(page, u"chat_load_error"_s));
    }

    void overlaysRemoveThemselves() {
        ConversationHarness& world = *m_world;
        QVERIFY(world.openEmbedded(world.groupChatId(), u"Weekend hikers"_s, ChatType::group));
        QVERIFY(world.waitOpened());
        ChatPageOverlays& overlays = *world.state().overlays();
        overlays.showTopToast(u"Forwarded"_s);
        overlays.playDeleteAnimation();
        // Both overlays start at the same moment of the harness clock, so the steps below measure
        // each one's lifetime from here.
        QCOMPARE(overlays.entries().size(), qsizetype(2));
        for (QWidget* entry : overlays.entries())
            QCOMPARE(entry->parentWidget(), &world.window());
        world.advance(600ms);  // the burst ends
        QCOMPARE(overlays.entries().size(), qsizetype(1));
        // The delete animation ends first, so the entry left after 600 ms has to be the toast.
        QVERIFY(qobject_cast<TopToastWidget*>(overlays.entries().first()));
        world.advance(1700ms);  // 2.3 s: the toast is gone too
        // The entries drop out of the list at once, while the widgets may need further turns of
        // the event loop to go, hence the QTRY checks that follow.
        QCOMPARE(overlays.entries().size(), qsizetype(0));
        // Each took itself off the window.
        QTRY_VERIFY(!world.window().findChild<TopToastWidget*>());
        QTRY_VERIFY(!world.window().findChild<MessageDeleteAnimation*>());

        // A toast still shown when the page closes goes with it, and nothing runs later.
        overlays.showTopToast(u"Forwarded"_s);
        // 1000 ms is well inside the toast's 2.3 s, so it is still up when the page closes. The
        // overlays belong to the page state, so the reference is not used after closePage.
        world.advance(1000ms);
        world.closePage();
        world.processEvents();
        // Goes past the moment at which the toast would have ended by itself, so a timer that
        // outlived the page would fire here.
        world.advance(3000ms);
        QTRY_VERIFY(!world.window().findChild<TopToastWidget*>());
    }

    // The bar is driven directly through setSelection with values computed as the page does,
    // without entering selection mode. That separates the bar's button and text rules from the way
    // messages get selected.
    void selectionBarFollowsTheSelection() {
        ConversationHarness& world = *m_world;
        ChatDetailPage* page = world.openEmbedded(world.privateChatId(), u"Bob"_s, ChatType::private_);
        QVERIFY(world.waitOpened());
        ChatDetailPageState& state = world.state();
        QTRY_VERIFY(!state.messageArea()->displayItems().isEmpty());
        // Outside selection mode the composer is the bottom bar.
        QVERIFY(!visible(page, u"chat_selection_bar"_s));
        QVERIFY(visible(page, u"chat_composer"_s));
        SelectionActionBar* bar = state.selectionBar();
        QVERIFY(bar);
        QCOMPARE(bar->count(), 0);
        auto* forward = bar->findChild<QToolButton*>(u"chat_selection_forward"_s);
        auto* remove = bar->findChild<QToolButton*>(u"chat_selection_delete"_s);
        auto* count = bar->findChild<QLabel*>(u"chat_selection_count"_s);
        QVERIFY(forward && remove && count);
        QVERIFY(!forward->isEnabled());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(count->text(), u"0 messages selected"_s);

        // What the page gives the bar for a selection of the chat's messages.
        const QList<MessageItem>& messages = world.messageList(world.privateChatId()).messages();
        QStringList selected{world.messageId(u"p_last"_s)};
        // The arguments are the count, whether forwarding is allowed and whether deleting is
        // allowed. Deleting needs only a non-empty selection, while forwarding depends on the
        // messages chosen.
        bar->setSelection(int(selected.size()), ChatDetailPageState::selectionCanForward(messages, selected),
                          !selected.isEmpty());
        QVERIFY(forward->isEnabled());
        QVERIFY(remove->isEnabled());
        QCOMPARE(count->text(), u"1 message selected"_s);

        // A burn-after-reading message among the selection cannot be forwarded.
        selected.append(world.messageId(u"p_burn"_s));
        bar->setSelection(int(selected.size()), ChatDetailPageState::selectionCanForward(messages, selected),
                          !selected.isEmpty());
        QVERIFY(!forward->isEnabled());
        QVERIFY(remove->isEnabled());
        QCOMPARE(count->text(), u"2 messages selected"_s);
        // An empty selection cannot be forwarded, which agrees with the disabled button at count
        // 0.
        QVERIFY(!ChatDetailPageState::selectionCanForward(messages, {}));
    }

    void floatingSnackBar() {
        ConversationHarness& world = *m_world;
        ChatDetailPage* page = world.openEmbedded(world.groupChatId(), u"Weekend hikers"_s, ChatType::group);
        QVERIFY(world.waitOpened());
        // The true flag selects the failure background and 1000 is the duration in milliseconds;
        // the later call leaves both at their defaults.
        world.state().overlays()->showFloatingSnackBar(u"Failed to edit message"_s, true, 1000);
        // The bar is found below the page, unlike the toast and the delete animation, whose parent
        // is the window.
        QPointer<FloatingSnackBar> bar = page->findChild<FloatingSnackBar*>();
        QVERIFY(bar && bar->isVisible() &&
                bar->background() == zuvaro::app::PlainSnackBar::failureBackground());
        // A new bar takes the place of the one shown.
        world.state().overlays()->showFloatingSnackBar(u"Copied"_s);
        world.processEvents();
        // The replaced bar is destroyed, not just hidden, which the QPointer shows by turning
        // null.
        QVERIFY(!bar);
        bar = page->findChild<FloatingSnackBar*>();
        QVERIFY(bar && bar->background() != zuvaro::app::PlainSnackBar::failureBackground());
        // The default duration is 2000 ms: still shown after 1999, gone one later. The first bar's
        // 1000 ms also run out within this step and must not take the new bar down.
        world.advance(1999ms);
        QVERIFY(bar && bar->isVisible());
        world.advance(1ms);
        world.processEvents();
        QTRY_VERIFY(!bar);
    }

    void emptyGroupScreenshots_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en_light") << AppLanguage::en << false;
        QTest::newRow("en_dark") << AppLanguage::en << true;
        QTest::newRow("zh_CN_light") << AppLanguage::zhCN << false;
        QTest::newRow("zh_CN_dark") << AppLanguage::zhCN << true;
    }

    void emptyGroupScreenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        ConversationHarness& world = *m_world;
        // Language and brightness are set before the page opens, so it is built with them from the
        // start.
        world.setLanguage(language);
        world.setBrightness(dark ? Brightness::dark : Brightness::light);
        const QString chatId = addEmptyChat(world, ChatType::group);
        ChatDetailPage* page = world.openEmbedded(chatId, u"New group"_s, ChatType::group);
        QVERIFY(world.waitOpened());
        QTRY_VERIFY(visible(page, u"chat_empty_view"_s));
        const QString expected = language == AppLanguage::en ? u"No messages yet"_s : u"暂无消息"_s;
        QCOMPARE(page->findChild<QLabel*>(u"chat_empty_title"_s)->text(), expected);
        world.advance(500ms);
        // The row's tag becomes part of the name, for example empty_group_en_dark, so tags must
        // stay unique or pictures would overwrite each other. The picture is only written, not
        // compared; an empty path means that saving failed.
        const QString path =
            world.saveScreenshot(u"empty_group_"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(!path.isEmpty(), "the screenshot was not written");
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included after
// it; without that its meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(ConversationMessageAreaTest)
#include "tst_message_area.moc"
