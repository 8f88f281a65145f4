// Location, contact card, call record and sticker rows over the service double and a
// static-map host of its own.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/router/router.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"

#include <QCborMap>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using views_test::ChannelDouble;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::CallRecordFacts::Icon)

class MessageCardsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RowsWorld> m_world;
    std::unique_ptr<FakeService> m_mapHost;
    std::unique_ptr<QWidget> m_window;

    MessageBubble* show(MessageBubble::Options options, bool dark = false) {
        const int width = 420;
        m_window = std::make_unique<QWidget>();
        if (dark)
            m_window->setProperty(AppTheme::kBrightnessProperty, u"dark"_s);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MessageBubble* bubble = makeBubble(m_world->container(), std::move(options));
        layout->addWidget(bubble);
        layout->addStretch();
        m_window->resize(width, 600);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return bubble;
    }

    static MessageItem place(std::optional<double> latitude, std::optional<double> longitude) {
        MessageItem item = messageFixture(u"Shared place"_s, false, MessageItemType::location);
        item.latitude = latitude;
        item.longitude = longitude;
        return item;
    }

private Q_SLOTS:
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        QVERIFY(m_world->start());
        m_mapHost = std::make_unique<FakeService>();
        QVERIFY(m_mapHost->start());
        registerStaticMapRoute(*m_mapHost);
        map_urls::setStaticMapHost(m_mapHost->baseUrl().toString());
        map_urls::setWebMapHost(u"https://map.example"_s);
    }

    void cleanup() {
        m_window.reset();
        m_world.reset();
        m_mapHost.reset();
        map_urls::setStaticMapHost({});
        map_urls::setWebMapHost({});
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    // ---- location ----

    void mapHostRule_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("usable");
        QTest::newRow("https") << u"https://maps.example/"_s << true;
        QTest::newRow("http to loopback") << u"http://127.0.0.1:9000"_s << true;
        QTest::newRow("http elsewhere") << u"http://maps.example"_s << false;
        QTest::newRow("another scheme") << u"ftp://maps.example"_s << false;
    }
    void mapHostRule() {
        QFETCH(QString, host);
        QFETCH(bool, usable);
        map_urls::setStaticMapHost(host);
        map_urls::setWebMapHost(host);
        QCOMPARE(map_urls::staticMapUrl(1, 2).has_value(), usable);
        QCOMPARE(map_urls::webMapUrl(1, 2).has_value(), usable);
        if (usable) {
            QVERIFY(map_urls::webMapUrl(1.5, -2)->endsWith(u"/?q=1.500000,-2.000000"));
            QVERIFY(!map_urls::webMapUrl(1.5, -2)->contains(u"//?"));
        }
    }

    // The map asks for the coordinates with six decimals; a tap opens the web map.
    void locationWithCoordinates() {
        ChannelDouble launcher(u"url_launcher"_s,
                               [](const MethodCall&) { return MethodResult::success(true); });
        MessageItem item = place(31.2304, 121.4737);
        item.content.clear();
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        const LocationFacts facts = locationFacts(*bubble->content());
        QVERIFY(facts.isLocation);
        QCOMPARE(facts.title, u"Location"_s);
        QCOMPARE(facts.detailLines, QStringList{u"31.230400, 121.473700"_s});
        QVERIFY(facts.map);
        QTRY_COMPARE(facts.map->status(), CachedNetworkImage::Status::loaded);
        const QList<RecordedRequest> requests = m_mapHost->requestsTo(u"/staticmap.php"_s, "GET");
        QCOMPARE(requests.size(), 1);
        const QUrlQuery& query = requests.first().query;
        QCOMPARE(query.queryItemValue(u"center"_s), u"31.230400,121.473700"_s);
        QCOMPARE(query.queryItemValue(u"markers"_s), u"31.230400,121.473700,red-pushpin"_s);
        QCOMPARE(query.queryItemValue(u"zoom"_s), u"15"_s);
        QCOMPARE(query.queryItemValue(u"size"_s), u"800x360"_s);
        QCOMPARE(query.queryItemValue(u"maptype"_s), u"mapnik"_s);
        QVERIFY(m_world->env.service.requests().isEmpty() ||
                m_world->env.service.requestsTo(u"/staticmap.php"_s).isEmpty());

        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QTRY_COMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.first().method, u"launch"_s);
        QCOMPARE(launcher.calls.first().arguments.toMap().value(u"url"_s).toString(),
                 u"https://map.example/?q=31.230400,121.473700"_s);
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
    }

    void locationAddressAndFailures() {
        MessageItem withAddress = place(31.2304, 121.4737);
        withAddress.locationTitle = u"  People's Square "_s;
        withAddress.locationAddress = u" 120 Renmin Avenue, Huangpu "_s;
        MessageBubble* bubble = show(bubbleOptions(withAddress));
        LocationFacts facts = locationFacts(*bubble->content());
        QCOMPARE(facts.title, u"People's Square"_s);
        QCOMPARE(facts.detailLines, QStringList{u"120 Renmin Avenue, Huangpu"_s});
        QTRY_COMPARE(facts.map->status(), CachedNetworkImage::Status::loaded);

        // Without coordinates: no map, no action; the tap is the row's.
        m_mapHost->clearRequests();
        MessageBubble::Options options = bubbleOptions(place(std::nullopt, 121.0));
        options.tappable = true;
        bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        facts = locationFacts(*bubble->content());
        QVERIFY(!facts.hasMapPreview);
        QVERIFY(!facts.map);
        QCOMPARE(facts.title, u"Shared place"_s);
        QVERIFY(facts.detailLines.isEmpty());
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(taps.size(), 1);
        QVERIFY(m_mapHost->requestsTo(u"/staticmap.php"_s).isEmpty());

        // A failing map shows the coordinates in its place.
        Script script;
        script.path = u"/staticmap.php"_s;
        script.reply = FakeReply::failure(503, u"down"_s, 503);
        script.times = Script::kPersistent;
        m_mapHost->addScript(script);
        bubble = show(bubbleOptions(place(1, 2)));
        facts = locationFacts(*bubble->content());
        QVERIFY(facts.map);
        QTRY_COMPARE(facts.map->status(), CachedNetworkImage::Status::failed);
        QImage shot(facts.map->size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        facts.map->render(&shot);
        QVERIFY(!shot.isNull());
    }

    // ---- contact card ----

    void contactCardOpensTheProfile() {
        MessageItem item = messageFixture(u"[Contact]"_s, false, MessageItemType::contact);
        item.contactUserId = u"u-42"_s;
        item.contactName = u"Alice Wong"_s;
        item.contactUsername = u"alice"_s;
        item.contactAvatar = u"/uploads/avatars/alice.png"_s;
        item.contactEmojiAvatar = u"🌟"_s;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        const ContactCardFacts facts = contactCardFacts(*bubble->content());
        QVERIFY(facts.isContact);
        QCOMPARE(facts.usernameLine, u"@alice"_s);
        QVERIFY(facts.avatar && facts.coloredName && facts.emojiStatus);
        QVERIFY(bubble->contentRect().width() <= 260);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(m_world->router().topName(), u"userProfile"_s);
        const router::Router::Entry& top = m_world->router().stack().last();
        std::unique_ptr<QWidget> page(top.page.view(top.state));
        auto* profile = qobject_cast<UserProfilePage*>(page.get());
        QVERIFY(profile);
        QCOMPARE(profile->userId(), u"u-42"_s);
        QCOMPARE(profile->name(), std::optional<QString>(u"Alice Wong"_s));
        QCOMPARE(profile->avatar(), item.contactAvatar);
        QCOMPARE(profile->chatId(), std::nullopt);
        QVERIFY(!profile->embedded());
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
    }

    void contactCardWithoutNameOrId_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << AppLanguage::en << u"User"_s;
        QTest::newRow("zh_CN") << AppLanguage::zhCN << u"用户"_s;
        QTest::newRow("zh_TW") << AppLanguage::zhTW << u"用戶"_s;
    }
    void contactCardWithoutNameOrId() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, name);
        AppLocalizations::setCurrentLanguage(language);
        MessageBubble::Options options =
            bubbleOptions(messageFixture(u"[Contact]"_s, false, MessageItemType::contact));
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        const ContactCardFacts facts = contactCardFacts(*bubble->content());
        QCOMPARE(facts.name, name);
        QCOMPARE(facts.usernameLine, QString());
        QVERIFY(!facts.emojiStatus);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(m_world->router().stack().size(), 1);
        QCOMPARE(taps.size(), 1);  // no profile to open: the row's tap
    }

    // ---- call records ----

    void callRecords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<CallRecordFacts::Icon>("icon");
        QTest::addColumn<QColor>("mark");
        QTest::addColumn<QString>("detail");
        const QColor red(0xE5, 0x39, 0x35);
        const QColor light(0x6B, 0x72, 0x80);
        const QColor dark(0xD1, 0xD5, 0xDB);
        using Icon = CallRecordFacts::Icon;
        QTest::newRow("voice completed")
            << u"Voice call"_s << true << false << Icon::phone << light << u"01:05"_s;
        QTest::newRow("video completed, dark")
            << u"Video call"_s << false << true << Icon::camera << dark << u"01:05"_s;
        QTest::newRow("voice missed")
            << u"Missed voice call"_s << false << false << Icon::missedPhone << red << QString();
        QTest::newRow("video missed incoming")
            << u"Missed video call"_s << false << false << Icon::crossedCamera << red << QString();
        QTest::newRow("voice declined")
            << u"Voice call declined"_s << false << false << Icon::missedPhone << red << QString();
        QTest::newRow("video declined")
            << u"Video call declined"_s << true << false << Icon::crossedCamera << red << QString();
        QTest::newRow("voice cancelled")
            << u"Voice call cancelled"_s << true << false << Icon::missedPhone << red << QString();
        QTest::newRow("video cancelled")
            << u"Video call cancelled"_s << true << true << Icon::crossedCamera << red << QString();
        QTest::newRow("voice busy") << u"Voice call busy"_s << true << false << Icon::missedPhone << red
                                    << QString();
        QTest::newRow("video busy") << u"Video call busy"_s << true << false << Icon::crossedCamera << red
                                    << QString();
    }
    void callRecords() {
        QFETCH(QString, text);
        QFETCH(bool, outgoing);
        QFETCH(bool, dark);
        QFETCH(CallRecordFacts::Icon, icon);
        QFETCH(QColor, mark);
        QFETCH(QString, detail);
        MessageItem item = messageFixture(text, outgoing, MessageItemType::call);
        item.mediaDuration = 65;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        if (dark) {
            options.incomingColor = QColor(0x21, 0x21, 0x21);
            options.outgoingColor = QColor(0x2B, 0x52, 0x78);
        }
        MessageBubble* bubble = show(options, dark);
        const CallRecordFacts facts = callRecordFacts(*bubble->content());
        QVERIFY(facts.isCall);
        QCOMPARE(facts.icon, icon);
        QCOMPARE(facts.markColor, mark);
        QCOMPARE(facts.circleColor, dark ? QColor(0x2C, 0x2F, 0x33) : QColor(0xF3, 0xF4, 0xF6));
        if (!detail.isEmpty())
            QCOMPARE(facts.detail, detail);
        const bool failed = mark == QColor(0xE5, 0x39, 0x35);
        if (failed && !facts.detail.isEmpty())
            QCOMPARE(facts.detailColor, mark);
        QVERIFY(bubble->contentRect().width() <= 260);
        // A call record has no action of its own: the tap is the row's (the conversation redials).
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(taps.size(), 1);
    }

    // ---- stickers ----

    void stickerIsAFittedSquare() {
        seedFakeMediaPicture(m_world->env.service, u"uploads/stickers/space/rocket.png"_s, 64, 32);
        MessageItem item = messageFixture(u"[Sticker]"_s, true, MessageItemType::sticker);
        item.mediaUrl = u"/uploads/stickers/space/rocket.png"_s;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QCOMPARE(bubble->contentView(), MessageContentView::sticker);
        QCOMPARE(bubble->contentRect().width(), 150.0);
        QVERIFY(bubble->contentRect().height() > 154);
        QVERIFY(bubble->contentRect().right() >= bubble->width() - MessageBubble::kOuterSpacing - 0.5);
        const QList<MediaPictureView*> pictures = bubble->findChildren<MediaPictureView*>();
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.first()->kind(), MediaPictureView::Kind::sticker);
        QCOMPARE(pictures.first()->geometry().size(), QSize(150, 150));
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(taps.size(), 1);
    }
};

QTEST_MAIN(MessageCardsTest)
#include "tst_message_cards.moc"
