// Passing a profile on, over a signed-in client against the double: the share sheet, the friend
// selector and the contact card (plain and strict crypto, read back by a second client), the QR
// card and the account link, the copy action, and the pictures of the sheets and pages.
#include "tests/profile/profile_sharing_fixture.h"
#include "tests/support/test_class_runner.h"

// Drives a profile page's ways of passing a person on and checks what the user sees, what reaches
// the test double and what lands on the clipboard. Slots with a signed-in client open the page
// through openLoaded(), start an action by a tap or a direct call, then let settle() or finish()
// run the asynchronous part before they compare. Requests and stored messages are read back from
// the double, so a profile, contact or setting has to be put there before the step that loads it.
// Three slots test pure rules from data tables and run without a client.
Q_DECLARE_METATYPE(QList<zuvaro::app::ContactItem>)
Q_DECLARE_METATYPE(QList<zuvaro::app::ChatItem>)

class ProfileSharingTest : public QObject, public ProfileSharingFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    // Runs before each data row as well as each plain test. The language is set again here because
    // screenshots() changes it and the other tests compare English texts.
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        // The tables of pure rules need no signed-in client.
        const char* name = QTest::currentTestFunction();
        // The choice goes by the slot's name, so renaming one of these three slots means changing
        // its string here too. A new slot gets the full client unless it is added to the list.
        if (!(qstrcmp(name, "friendCandidatesById") == 0 || qstrcmp(name, "accountLinkForm") == 0 ||
              qstrcmp(name, "shareActionInks") == 0))
            setUp();
    }
    // Also runs after the three slots that skipped setUp(), so tearDown() has to cope with a
    // fixture that was never set up.
    void cleanup() { tearDown(); }

    // ---- the share sheet ----

    void shareSheetFromTheMenu() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        page->_showMoreOptions();
        QVERIFY(page->openSheet());
        // indexOf() gives -1 when the label is missing; the check that follows stops the test
        // before that could be tapped as an item.
        const int share = int(page->openSheet()->labels().indexOf(u"Share Contact"_s));
        QVERIFY(share >= 0);
        page->openSheet()->tapItem(share);
        QTRY_VERIFY(page->shareSheet());
        QStringList labels;
        QList<QRgb> colours;
        for (ProfileShareAction* action : page->shareSheet()->actions()) {
            labels.append(action->label());
            colours.append(action->color().rgba());
        }
        // The order counts as well as the texts: shareActionsCloseTheSheetFirst() picks the
        // actions by their position in this list.
        QCOMPARE(labels, (QStringList{u"Share"_s, u"QR Card"_s, u"Copy Link"_s, u"Send"_s}));
        QCOMPARE(colours.at(0), AppColors::primaryFor(page).rgba());
        QCOMPARE(colours.at(2), QRgb(0xFF111827));
        QCOMPARE(page->shareSheet()->findChild<QLabel*>(u"shareCaption"_s)->text(), u"Profile Card"_s);
        QCOMPARE(page->shareSheet()->findChild<QLabel*>(u"previewUsername"_s)->text(), u"@bo"_s);
        // The cancel line closes it.
        page->shareSheet()->cancelRow()->tap();
        QVERIFY(!page->shareSheet());
        // The sheets go with the screen.
        page->_shareContact();
        page->_showProfileQrCard();
        // The page is about to be deleted and can't be asked for its card afterwards. A QPointer
        // turns null by itself when the widget dies, which makes the end of the card visible from
        // outside.
        const QPointer<QWidget> qrCard = page->qrCard();
        QVERIFY(qrCard);
        delete page;
        // Polled, not checked once, so the sheets may go through a deferred delete and needn't
        // vanish inside the page's destructor. The share sheet is searched for in the window,
        // since the page that knew it is gone.
        QTRY_VERIFY(!qrCard);
        QTRY_VERIFY(m_window->findChildren<ProfileShareSheet*>().isEmpty());
    }

    // "action" is the position in the sheet's action list and "opens" names the branch the test
    // follows afterwards. Share and Send lead to the same selector.
    void shareActionsCloseTheSheetFirst_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Share") << 0 << u"selector"_s;
        QTest::newRow("QR Card") << 1 << u"qr"_s;
        QTest::newRow("Copy Link") << 2 << u"copy"_s;
        QTest::newRow("Send") << 3 << u"selector"_s;
    }
    void shareActionsCloseTheSheetFirst() {
        QFETCH(int, action);
        QFETCH(QString, opens);
        // Emptied first, so that a text left by an earlier row can't pass for the copied one.
        QGuiApplication::clipboard()->clear();
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        page->_shareContact();
        QVERIFY(page->shareSheet());
        page->shareSheet()->actions().at(action)->tap();
        // Checked straight after the tap with no event loop in between: the sheet must be closed
        // before the action's own, possibly asynchronous, work shows a result.
        QVERIFY(!page->shareSheet());
        if (opens == u"qr") {
            QVERIFY(page->qrCard());
            return;
        }
        if (opens == u"copy") {
            // The double's settings have no link base: the QR payload is copied.
            QVERIFY(settle([&] { return !barText(page).isEmpty(); }));
            QCOMPARE(QGuiApplication::clipboard()->text(), u"tandelo://user/"_s + kBoId);
            QCOMPARE(barText(page), u"QR code content copied"_s);
            return;
        }
        // The contacts are refreshed first, then the selector opens.
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        QVERIFY(!requests(u"/contact/list"_s, "GET").isEmpty());
    }

    // "light" is whether a bright icon is expected. Teal has an HSL lightness of about 0.29 (150 /
    // 2 / 255) and must stay below the test's 0.6 even on the dark theme, so only the near-black
    // ink, at about 0.11, is swapped.
    void shareActionInks_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("near black, light theme") << false << QRgb(0xFF111827) << false;
        QTest::newRow("near black, dark theme") << true << QRgb(0xFF111827) << true;
        QTest::newRow("teal, dark theme") << true << QRgb(0xFF009688) << false;
    }
    void shareActionInks() {
        // The icon is drawn in the action's colour, except a near-black one on the dark theme,
        // where it would not show.
        QFETCH(bool, dark);
        QFETCH(QRgb, color);
        QFETCH(bool, light);
        const testing::ClientAppearance appearance(dark);
        ProfileShareAction action(SubpageIcon::link, u"Copy Link"_s, QColor::fromRgba(color), dark, {});
        // The swap concerns the drawing alone: color() still reports the colour passed in, also in
        // the row where the icon comes out light.
        QCOMPARE(action.color().rgba(), color);
        const QImage tile = action.findChild<QLabel*>(u"actionTile"_s)->pixmap().toImage();
        // Starts at 0 and rises only through nearly opaque pixels, so soft edges and translucent
        // fills don't count. One solid pixel lighter than 0.6 is enough to call the icon light.
        qreal brightest = 0;
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                const QColor pixel = tile.pixelColor(x, y);
                if (pixel.alphaF() > 0.9)
                    brightest = std::max(brightest, qreal(pixel.lightnessF()));
            }
        }
        QCOMPARE(brightest > 0.6, light);
    }

    // ---- the friend selector ----

    void friendCandidatesById_data() {
        // A QList column needs its type known to the meta-type system, hence the declarations at
        // the top. "ids" and "names" run in parallel: entry n of both describes the same
        // candidate.
        QTest::addColumn<QList<ContactItem>>("contacts");
        QTest::addColumn<QList<ChatItem>>("chats");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("names");
        // A missing uuid (nullopt) and an empty one are different inputs, so the helper takes an
        // optional and the rows use both.
        const auto contact = [](QString id, std::optional<QString> uuid, QString name) {
            ContactItem item;
            item.id = std::move(id);
            item.uuid = std::move(uuid);
            item.name = std::move(name);
            return item;
        };
        // The chat's own id (c9, g1 and so on) differs from the user ids on purpose: none of the
        // rows expects it, so a candidate built from the chat id would show up.
        const auto chat = [](QString id, ChatItemType type, std::optional<QString> userId,
                             std::optional<QString> uuid, QString name, bool pinned = false) {
            ChatItem item;
            item.id = std::move(id);
            item.type = type;
            item.targetUserId = std::move(userId);
            item.targetUserUuid = std::move(uuid);
            item.name = std::move(name);
            item.isPinned = pinned;
            return item;
        };
        // Equal names don't merge people; u1 and u2 both stay.
        QTest::newRow("two contacts of one name")
            << QList<ContactItem>{contact(u"1"_s, u"u1"_s, u"Sam"_s), contact(u"2"_s, u"u2"_s, u"Sam"_s)}
            << QList<ChatItem>{} << QStringList{u"u1"_s, u"u2"_s} << QStringList{u"Sam"_s, u"Sam"_s};
        // The chat's uuid is empty, so the two can only be matched by the numeric id 1. One entry
        // remains, with the contact's name "Sam" and not the chat's "Sam S.".
        QTest::newRow("a contact and their private chat")
            << QList<ContactItem>{contact(u"1"_s, u"u1"_s, u"Sam"_s)}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u"1"_s, u""_s, u"Sam S."_s)}
            << QStringList{u"u1"_s} << QStringList{u"Sam"_s};
        // The contact has no uuid and is listed under 1. The chat knows the same person as both 1
        // and u1: it must neither add a second entry under u1 nor replace the id already listed.
        QTest::newRow("a chat by uuid after its contact")
            << QList<ContactItem>{contact(u"1"_s, std::nullopt, u"Sam"_s)}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u"1"_s, u"u1"_s, u"Sam"_s)}
            << QStringList{u"1"_s} << QStringList{u"Sam"_s};
        // Ids are trimmed before use: the uuid of two blanks counts as none, and " 77 " becomes
        // 77.
        QTest::newRow("blank target uuid lists the numeric id")
            << QList<ContactItem>{}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u" 77 "_s, u"  "_s, u"Lee"_s)}
            << QStringList{u"77"_s} << QStringList{u"Lee"_s};
        // The group is dropped for its type although it carries user ids, and the contact and the
        // chat "Ghost" are dropped for having no usable id. "Pinned" comes last in the input but
        // first in the result.
        QTest::newRow("groups, id-less rows skipped; pinned chats first")
            << QList<ContactItem>{contact(u" "_s, u""_s, u"Nobody"_s)}
            << QList<ChatItem>{chat(u"g1"_s, ChatItemType::group, u"5"_s, u"u5"_s, u"Team"_s),
                               chat(u"c1"_s, ChatItemType::private_, std::nullopt, std::nullopt, u"Ghost"_s),
                               chat(u"c2"_s, ChatItemType::private_, u"8"_s, u"u8"_s, u"Regular"_s),
                               chat(u"c3"_s, ChatItemType::private_, u"9"_s, u"u9"_s, u"Pinned"_s, true)}
            << QStringList{u"u9"_s, u"u8"_s} << QStringList{u"Pinned"_s, u"Regular"_s};
    }
    void friendCandidatesById() {
        QFETCH(QList<ContactItem>, contacts);
        QFETCH(QList<ChatItem>, chats);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, names);
        ChatListState state;
        // The input is split by isPinned and keeps its order within both lists, so the
        // pinned-first result has to come from friendCandidates() and not from the table.
        for (const ChatItem& chat : chats)
            (chat.isPinned ? state.pinnedChats : state.regularChats).append(chat);
        QStringList gotIds;
        QStringList gotNames;
        for (const FriendItem& item : friendCandidates(contacts, state)) {
            gotIds.append(item.id);
            gotNames.append(item.name);
        }
        // Lists are compared in order, so this also proves the sorting and that there are no
        // duplicates.
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotNames, names);
    }

    void friendSelectorEmptyThenRefreshed() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        // The coroutine is started without waiting for its end, because the selector opens while
        // it runs; settle() then processes events until the sheet is there.
        fireAndForget(page->_sendContactCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        // The same pointer is used after the refresh, so the open sheet has to update itself in
        // place and not be replaced by a new one.
        FriendSelectorSheet* selector = page->friendSelector();
        QVERIFY(selector->candidates().isEmpty());
        QVERIFY(selector->emptyView()->isVisibleTo(selector));
        QCOMPARE(selector->findChild<QLabel*>(u"selectorEmptyText"_s)->text(),
                 u"No friends available. Add friends or refresh."_s);
        // These contacts reach the double only after the selector has opened empty, so the two
        // rows can only come from the refresh. The second shares the name "Cy" and has no
        // username, and must still get a row of its own.
        addContact(kAnn, QString::number(kCy), kCyUuid, u"Cy"_s, u"cy"_s);
        addContact(kAnn, u"42009"_s, u"d9"_s, u"Cy"_s);
        m_env->clock.advance(2s);
        QTest::mouseClick(selector->refreshButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return selector->rows().size() == 2; }));
        QVERIFY(!selector->emptyView()->isVisibleTo(selector));
        // The candidate is known by the uuid, not by the numeric id that was added with it.
        QCOMPARE(selector->candidates().at(0).id, kCyUuid);
        QCOMPARE(selector->rows().at(0)->findChild<QLabel*>(u"friendUsername"_s)->text(), u"@cy"_s);
        QCOMPARE(selector->candidates().at(1).id, u"d9"_s);
        // The close icon closes it.
        QTest::mouseClick(selector->closeButton(), Qt::LeftButton);
        QVERIFY(!page->friendSelector());
    }

    // ---- the contact card ----

    void contactCardKeys_data() {
        // "profile" is what the double holds for the person and "contact" the exact object
        // expected in the message. The user id and nickname are expected in both rows; the other
        // keys appear only when they have a value.
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonObject>("contact");
        // The username is sent trimmed: " bo " arrives as "bo".
        QTest::newRow("username, bio, emoji and colour")
            << QJsonObject{{u"username"_s, u" bo "_s},
                           {u"bio"_s, u"Sails"_s},
                           {u"emoji_avatar"_s, u"⛵"_s},
                           {u"nickname_color"_s, u"bg:1"_s}}
            << QJsonObject{{u"user_id"_s, kBoId},       {u"nickname"_s, u"Bo Nick"_s},
                           {u"username"_s, u"bo"_s},    {u"bio"_s, u"Sails"_s},
                           {u"emoji_avatar"_s, u"⛵"_s}, {u"nickname_color"_s, u"bg:1"_s}};
        // An empty or blank value drops the whole key; it isn't sent as an empty string.
        QTest::newRow("empty username, blank bio, no emoji")
            << QJsonObject{{u"username"_s, u""_s}, {u"bio"_s, u"   "_s}}
            << QJsonObject{{u"user_id"_s, kBoId}, {u"nickname"_s, u"Bo Nick"_s}};
    }
    void contactCardKeys() {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonObject, contact);
        // The profile and the contact must be on the double before the page opens, as the card is
        // made from what the client has loaded.
        updateBo(profile);
        addContact(kAnn, QString::number(kCy), kCyUuid, u"Cy"_s, u"cy"_s);
        loadContacts();
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        fireAndForget(page->_sendContactCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        FriendSelectorSheet* selector = page->friendSelector();
        QCOMPARE(selector->rows().size(), 1);
        // Forgets the traffic of signing in and opening the page, so the counts below belong to
        // the tap alone.
        service().clearRequests();
        selector->rows().first()->tap();
        QVERIFY(!page->friendSelector());
        // bar() is tested for null first because no bar may be up yet. Waiting for the friend's
        // name, and not for just any bar, ties the wait to the result of this send.
        QVERIFY(settle([&] { return bar(page) && bar(page)->text().contains(u"Cy"_s); }, 20s));
        // A friend without a chat: the chat is created first.
        QCOMPARE(requests(u"/chat/create"_s, "POST").size(), 1);
        const QList<testing::RecordedRequest> sends = requests(u"/message/send"_s, "POST");
        QCOMPARE(sends.size(), 1);
        const QJsonObject body = sends.first().jsonObject();
        QCOMPARE(body.value(u"type"_s).toInt(), 10);
        // Whole objects are compared, so an extra key, or an empty value where the key should be
        // missing, fails as well.
        QCOMPARE(body.value(u"content"_s).toObject().value(u"contact"_s).toObject(), contact);
        const std::optional<qint64> chatId = testing::chatIdOf(service().store(), body.value(u"chat_id"_s));
        QVERIFY(chatId);
        // The friend chat's list holds the card at once, and the chat list was reloaded after it.
        const QList<MessageItem> rows =
            container().read(messageListProvider(QString::number(*chatId))).state().messages;
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [&](const MessageItem& row) {
            return row.type == MessageItemType::contact && row.contactUserId == kBoId;
        }));
        // A copy of the complete list in the order of arrival. The search for the chat list starts
        // at the send, so a reload caused by creating the chat earlier doesn't count. Without a
        // send the range is empty and any_of() gives false.
        const QList<testing::RecordedRequest> all = service().requests();
        const auto sendAt = std::find_if(all.cbegin(), all.cend(), [](const testing::RecordedRequest& r) {
            return r.path == u"/api/v1/message/send"_s;
        });
        QVERIFY(std::any_of(sendAt, all.cend(), [](const testing::RecordedRequest& r) {
            return r.path == u"/api/v1/chat/list"_s;
        }));
        QCOMPARE(bar(page)->text(), u"Bo Nick's card sent to Cy"_s);
        QCOMPARE(bar(page)->background().rgba(), QRgb(0xFF4FAE4E));
        QCOMPARE(bar(page)->mark(), PlainSnackBar::Mark::check);
        QCOMPARE(bar(page)->behavior(), PlainSnackBar::Behavior::floating);
    }

    // The rows stop the sending at three successive points: before any request, at the creation of
    // the chat, and at the message itself.
    void contactCardFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty friend id")
            << u"friend id"_s << u"Profile card is incomplete and cannot be sent."_s;
        // The double refuses with "not now", yet the bar shows the client's own text. In the next
        // row the server's message is shown as it came.
        QTest::newRow("refused create") << u"create"_s << u"Failed to create chat"_s;
        QTest::newRow("refused send") << u"send"_s << u"You cannot send cards here"_s;
    }
    void contactCardFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        if (failure == u"create")
            testing::refuseChatCreate(service(), u"not now"_s);
        if (failure == u"send")
            service().scriptCode(u"/api/v1/message/send"_s, 403, u"You cannot send cards here"_s);
        // The id consists of blanks, not of an empty string, so it has to be trimmed before it is
        // judged missing.
        const QString friendId = failure == u"friend id" ? u"  "_s : kCyUuid;
        QVERIFY(finish(page->sendContactCardTo(friendId, u"Cy"_s, std::nullopt)));
        QCOMPARE(barText(page), shown);
        QCOMPARE(bar(page)->background().rgba(), PlainSnackBar::failureBackground().rgba());
        QCOMPARE(bar(page)->behavior(), PlainSnackBar::Behavior::floating);
        // A blank id must be noticed before a chat is created, or a failed card would leave an
        // empty chat behind.
        if (failure == u"friend id")
            QCOMPARE(requests(u"/chat/create"_s).size(), 0);
        // When the send itself is refused its request does go out; in the other two rows it must
        // never be made.
        if (failure != u"send")
            QCOMPARE(requests(u"/message/send"_s).size(), 0);
    }

    // Follows one card through strict mode: encrypted in the request, encrypted in the store, and
    // readable again only through the friend's own client.
    void strictCryptoCardReachesTheFriend() {
        // The mode is set and served before the second client signs in and the page opens, so that
        // both sides work under it.
        testing::setMessageCryptoMode(service(), u"strict"_s);
        serveSettings({});
        // The friend's own installation, signed in to the same double (its device key published).
        std::unique_ptr<ProviderContainer> cy =
            testing::clientContainer(service(), m_env->dir.filePath(u"cy.ini"_s));
        // Overridden before the sign-in, so nothing can have built the real factory by then. The
        // lambda captures the fixture and uses m_rtc, so this container must not outlive it.
        cy->overrideProvider(rtcFactoryProvider, [this](ProviderContainer&) {
            return std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(*m_rtc));
        });
        // Has to precede the send: the card can only be encrypted for a device whose key is
        // already published.
        QVERIFY(testing::signInClient(*m_env, *cy, kCy, u"cy"_s));
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        service().clearRequests();
        QVERIFY(finish(page->sendContactCardTo(kCyUuid, u"Cy"_s, std::nullopt)));
        QCOMPARE(barText(page), u"Bo Nick's card sent to Cy"_s);
        const QList<testing::RecordedRequest> sends = requests(u"/message/send"_s, "POST");
        QCOMPARE(sends.size(), 1);
        const QJsonObject body = sends.first().jsonObject();
        QVERIFY(!body.contains(u"content"_s));
        QVERIFY(body.value(u"e2ee"_s).isObject());
        // Searches the whole serialized body, so the name is found under whatever key it might
        // have slipped through. The same test is made on the stored message below.
        QVERIFY(!QJsonDocument(body).toJson().contains("Bo Nick"));
        const std::optional<qint64> stored = testing::chatIdOf(service().store(), body.value(u"chat_id"_s));
        QVERIFY(stored);
        const QString chatId = QString::number(*stored);
        const QList<QJsonObject> kept = service().store().messages(*stored);
        QVERIFY(!kept.isEmpty());
        QVERIFY(!QJsonDocument(kept.constLast()).toJson().contains("Bo Nick"));
        // The friend reads the card back.
        auto read = std::make_shared<std::optional<api::ApiResponse<QList<Message>>>>();
        // The lambda captures nothing and takes the chat id and the result holder by value.
        // Coroutine parameters are copied into the coroutine's frame, so they stay valid across
        // the co_await even if a failed check ends the test early. The empty optional means the
        // answer hasn't arrived.
        auto fetch =
            [](ProviderContainer& c, QString chat,
               std::shared_ptr<std::optional<api::ApiResponse<QList<Message>>>> out) -> QCoro::Task<void> {
            *out = co_await c.read(chatServiceProvider).getMessages(chat, 30);
        };
        m_env->clock.advance(1s);
        QVERIFY(finish(fetch(*cy, chatId, read)));
        QVERIFY(read->has_value());
        // A response without data becomes an empty list, so a failed fetch ends in the next check
        // and not in reading a missing value.
        const QList<Message> messages = (*read)->data().value_or(QList<Message>());
        QVERIFY(!messages.isEmpty());
        const Message& card = messages.first();
        QVERIFY(card.content.contact.has_value());
        QCOMPARE(card.content.contact->userId, kBoId);
        QCOMPARE(card.content.contact->nickname, u"Bo Nick"_s);
        // The expected value is wrapped in an optional because QCOMPARE wants the same type on
        // both sides.
        QCOMPARE(card.content.contact->username, std::optional<QString>(u"bo"_s));
        page->deleteLater();
        // The second client is dropped here, while the fixture objects it was built on still
        // exist; cleanup() runs only after the slot returns.
        cy.reset();
    }

    // ---- the QR card and the account link ----

    void qrCardCode() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        QToolButton* qr = page->detailsCard()->qrButton();
        QTest::mouseClick(qr, Qt::LeftButton);
        QVERIFY(page->qrCard());
        ProfileQrCodeView* code = page->qrCard()->codeView();
        QCOMPARE(code->size(), QSize(232, 232));
        QCOMPARE(code->payload(), u"tandelo://user/"_s + kBoId);
        QVERIFY(code->hasCode());
        // Decoding the rendered picture proves that the code drawn can be scanned, which the
        // payload string alone doesn't show.
        const QImage picture = code->render(2.0);
        QCOMPARE(testing::decodeQr(picture), u"tandelo://user/"_s + kBoId);
        // Modules in the primary colour on white.
        QSet<QRgb> inks;
        // Every third pixel in both directions, a ninth of the picture, is enough here: both
        // colours only have to occur once, but exactly, without blending.
        for (int y = 0; y < picture.height(); y += 3) {
            for (int x = 0; x < picture.width(); x += 3)
                inks.insert(picture.pixel(x, y));
        }
        QVERIFY(inks.contains(AppColors::primaryFor(page).rgba()));
        QVERIFY(inks.contains(QColor(Qt::white).rgba()));
        QCOMPARE(page->qrCard()->findChild<QLabel*>(u"qrUsername"_s)->text(), u"@bo"_s);
        // "Share Card" closes the card and opens the selector.
        QTest::mouseClick(page->qrCard()->shareButton(), Qt::LeftButton);
        QVERIFY(!page->qrCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
    }

    // "base" is a JSON value so that a row can tell an empty setting from a missing one. Both fall
    // back to the QR payload, and the text shown says which of the two was copied.
    void accountLinkCopied_data() {
        QTest::addColumn<QJsonValue>("base");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no base") << QJsonValue(u""_s) << u"tandelo://user/42002"_s
                                 << u"QR code content copied"_s;
        QTest::newRow("base absent") << QJsonValue(QJsonValue::Undefined) << u"tandelo://user/42002"_s
                                     << u"QR code content copied"_s;
        QTest::newRow("trailing slashes")
            << QJsonValue(u" https://h// "_s) << u"https://h/user/42002?name=Bo+Nick"_s
            << u"Account link copied"_s;
    }
    void accountLinkCopied() {
        QFETCH(QJsonValue, base);
        QFETCH(QString, copied);
        QFETCH(QString, shown);
        // The double's current document is changed in one key and put back, so the remaining
        // settings stay as they were. This comes before the page opens, since the link is built
        // from the loaded settings.
        QJsonObject document = testing::settingsDocument(service());
        if (base.isUndefined())
            document.remove(u"register_base_url"_s);
        else
            document.insert(u"register_base_url"_s, base);
        testing::setSettingsDocument(service(), document);
        serveSettings({});
        QGuiApplication::clipboard()->clear();
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        // From the QR card's "Copy Link".
        page->_showProfileQrCard();
        QTest::mouseClick(page->qrCard()->copyButton(), Qt::LeftButton);
        QVERIFY(!page->qrCard());
        QVERIFY(settle([&] { return !barText(page).isEmpty(); }));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(barText(page), shown);
        QCOMPARE(bar(page)->background().rgba(), QRgb(0xFF4FAE4E));
    }

    // An empty "link" is the expected answer when no link can be built; the other rows show how
    // the parts are encoded.
    void accountLinkForm_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("link");
        QTest::newRow("no base") << u"  "_s << u"7"_s << u"A"_s << u""_s << u""_s;
        // In the path a slash becomes %2F, so an id can't add a path segment, and a blank becomes
        // %20. With no name and no avatar the question mark is left out too.
        QTest::newRow("slashes and blanks in the id")
            << u"https://h/"_s << u"a/b c"_s << u""_s << u""_s << u"https://h/user/a%2Fb%20c"_s;
        // In the query a blank is written as +, unlike in the path. The avatar of one blank counts
        // as missing.
        QTest::newRow("a name with a blank")
            << u"https://h"_s << u"7"_s << u"A B"_s << u" "_s << u"https://h/user/7?name=A+B"_s;
        QTest::newRow("the avatar pair") << u"https://h"_s << u"7"_s << u"A"_s << u"https://c/x y.png"_s
                                         << u"https://h/user/7?name=A&avatar=https%3A%2F%2Fc%2Fx+y.png"_s;
    }
    void accountLinkForm() {
        QFETCH(QString, base);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QString, link);
        QCOMPARE(buildProfileShareLink(base, id, name, avatar), link);
        const ProfileShareTarget target{buildProfileShareLink(base, id, name, avatar),
                                        u"tandelo://user/"_s + id};
        // primaryText() prefers the account link and falls back to the QR payload. That is why the
        // target in the "no base" row is still available, while a default one, with both fields
        // empty, isn't.
        QCOMPARE(target.primaryText(), link.isEmpty() ? u"tandelo://user/"_s + id : link);
        QVERIFY(target.isAvailable());
        QVERIFY(!ProfileShareTarget{}.isAvailable());
    }

    // If the target were built without waiting for the reload, the base would still be unknown and
    // the account link would come out empty.
    void shareTargetWaitsForTheSettingsLoad() {
        QJsonObject document = testing::settingsDocument(service());
        document.insert(u"register_base_url"_s, u"https://h"_s);
        testing::setSettingsDocument(service(), document);
        serveSettings({});
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        // A fresh settings state: the target waits for its load.
        container().invalidate(systemSettingsProvider);
        auto target = std::make_shared<std::optional<ProfileShareTarget>>();
        // The page and the holder are parameters, not captures, for the same reason as in
        // strictCryptoCardReachesTheFriend(): the coroutine's frame keeps its own copies.
        auto build = [](UserProfilePage* p,
                        std::shared_ptr<std::optional<ProfileShareTarget>> out) -> QCoro::Task<void> {
            *out = co_await p->_buildProfileShareTarget();
        };
        QVERIFY(finish(build(page, target)));
        QVERIFY(target->has_value());
        QCOMPARE((*target)->accountLink, u"https://h/user/42002?name=Bo+Nick"_s);
        QCOMPARE((*target)->qrPayload, u"tandelo://user/42002"_s);
    }

    void usernameCopy() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        QVERIFY(page->detailsCard()->showsUsername());
        // The click lands 4 pixels from the left edge of the row that contains the username block,
        // so the whole row has to react and not only the text.
        QWidget* row = page->detailsCard()->usernameBlock()->parentWidget();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@bo"_s);
        QCOMPARE(barText(page), u"Copied"_s);
        QCOMPARE(bar(page)->duration(), 1000ms);
    }

    // ---- pictures ----

    void screenshots_data() { testing::addScreenshotRows(); }
    // Runs once per language and theme row, whose tag ends the file name. Only the saving is
    // checked; how the pictures look is left to the eye.
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const testing::ClientAppearance appearance(dark);
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"profile"_s);
        // A failed QVERIFY in here leaves only the lambda: the failure is recorded, but the
        // remaining pictures are still taken. Deferred deletes are sent by hand because
        // processEvents() alone doesn't carry them out, and a closed sheet could otherwise still
        // be in the picture.
        const auto shoot = [&](const QString& name) {
            // Sheets closed before are gone, as they are a frame later on screen.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            m_env->clock.advance(400ms);
            QCoreApplication::processEvents();
            QVERIFY(!testing::saveScreenshot(*m_window, folder, name + u'_' + tag).isEmpty());
        };
        updateBo({{u"emoji_avatar"_s, u"⛵"_s}, {u"nickname_color"_s, u"bg:1"_s}});
        addContact(kAnn, QString::number(kCy), kCyUuid, u"Cy"_s, u"cy"_s);
        addContact(kAnn, u"42009"_s, u"d9"_s, u"Dana Lee"_s, u"dana"_s);
        loadContacts();
        // Owned by the slot, so the page is destroyed on return, before cleanup() takes the
        // fixture down.
        std::unique_ptr<UserProfilePage> page(openLoaded());
        QVERIFY(page);

        page->_shareContact();
        QVERIFY(page->shareSheet());
        shoot(u"profile_share_sheet"_s);
        page->shareSheet()->cancelRow()->tap();

        fireAndForget(page->_sendContactCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        shoot(u"profile_friend_selector"_s);
        QTest::mouseClick(page->friendSelector()->closeButton(), Qt::LeftButton);

        page->_showProfileQrCard();
        QVERIFY(page->qrCard());
        shoot(u"profile_qr_card"_s);
        page->qrCard()->cancelRow()->tap();

        // The pages below cover the profile, as the router view shows them.
        page->hide();
        {
            // A stack object with the window as its parent: the end of the block destroys it and
            // takes it out of the window, so it can't cover the next page.
            ReportPage report(container(), kBoId, u"user"_s, u"Bo Nick"_s, {}, m_window.get());
            report.resize(m_window->size());
            report.show();
            report.selectReason(u"harassment"_s);
            report.detailsField()->setPlainText(u"Keeps sending messages at night."_s);
            shoot(u"profile_report_page"_s);
        }
        {
            // Chosen for the edge cases of a row: an ampersand, which Qt can take for a shortcut
            // mark, then a count of one for the singular, and a blank name with no members.
            QList<QJsonObject> groups{
                QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Sail & Row"_s}, {u"member_count"_s, 12}},
                QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Weekend crew"_s}, {u"member_count"_s, 1}},
                QJsonObject{{u"id"_s, 3}, {u"name"_s, u" "_s}, {u"member_count"_s, 0}},
            };
            CommonGroupsPage common(container(), groups, u"Bo Nick"_s, {}, m_window.get());
            common.resize(m_window->size());
            common.show();
            shoot(u"profile_common_groups"_s);
        }
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included after it for
// the meta-object code to be compiled.
ZUVARO_TEST_MAIN(ProfileSharingTest)
#include "tst_profile_sharing.moc"
