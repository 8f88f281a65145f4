// Location, contact card, call record and sticker rows over the service double and a
// static-map host of its own.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_cards.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_file.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/utils/media_downloader.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QCborMap>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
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

// Drives chat rows for places, contacts, calls, stickers and files with synthetic mouse clicks,
// then compares what each row shows, requests and opens. init() builds a fresh world and map host
// before each test function and data row, and cleanup() takes them down. show() keeps one row in
// m_window while addRow() collects several in m_rows; both make the bubble from the world's
// container, so the world has to be running first. HTTP goes to local service doubles, and
// ChannelDouble records the calls a row makes to platform channels. The metatype declarations let
// the enums travel through QTest data columns.
Q_DECLARE_METATYPE(zuvaro::app::CallRecordFacts::Icon)
Q_DECLARE_METATYPE(zuvaro::app::file_rules::FileIcon)
Q_DECLARE_METATYPE(zuvaro::app::file_rules::OpenWay)

namespace {

// An incoming file message. The size is only what the message claims and need not match the served
// body: the default 2048 shows as "2.0 KB" even where 3000 bytes are sent. Finished downloads are
// remembered by id, so rows that must not share a download need different ids.
MessageItem fileMessage(const QString& id, const QString& name, const QString& mediaUrl, qint64 size = 2048) {
    MessageItem item = messageFixture(u"[File]"_s, false, MessageItemType::file);
    item.id = id;
    item.fileName = name;
    item.mediaUrl = mediaUrl;
    item.mediaSize = size;
    return item;
}

// Creates the parent directories first, because init() removes the download folder and a test may
// write there before any download has run. Existing content is replaced.
QString writeFile(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(body);
    return path;
}

}  // namespace

// Qt Test runs the private slots as test functions; one with a companion ending in _data runs once
// for each row that companion adds.
class MessageCardsTest : public QObject {
    Q_OBJECT

private:
    // Has to outlive the rows, whose bubbles are made from its container. As the first member it
    // is also destroyed last.
    std::unique_ptr<RowsWorld> m_world;
    // Kept apart from the world's service so that a test can tell which of the two a map request
    // went to.
    std::unique_ptr<FakeService> m_mapHost;
    // Holds the single row of show(). The next show() destroys the old window together with its
    // bubble, so pointers and facts taken from the earlier row must be fetched again.
    std::unique_ptr<QWidget> m_window;
    // Windows made by addRow(). Clearing the list destroys their bubbles, which is how tests make
    // a row disappear.
    std::vector<std::unique_ptr<QWidget>> m_rows;

    FakeService& service() { return m_world->env.service; }
    QString folder() const { return MediaDownloader::downloadFolder(); }

    // One more row in a window of its own, kept until the test ends.
    MessageBubble* addRow(const MessageItem& item) {
        // The layout makes the bubble a child of the window, so the window alone owns it. Moving
        // the unique_ptr into m_rows does not move the widget, and the returned pointer stays
        // valid until m_rows is cleared.
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        MessageBubble* bubble = makeBubble(m_world->container(), bubbleOptions(item));
        layout->addWidget(bubble);
        window->resize(420, 200);
        window->show();
        m_rows.push_back(std::move(window));
        return bubble;
    }

    // Clicks the middle of the content, not of the row, which can be wider. The click is delivered
    // before the call returns, so an immediate state change can be compared without waiting.
    void tap(MessageBubble* bubble) {
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
    }

    // A snapshot taken by value: it does not follow later changes, so tests call this again after
    // each step and inside each waiting macro.
    FileBubbleFacts facts(MessageBubble* bubble) { return fileBubbleFacts(*bubble->content()); }

    // Shows one row alone in a window 420 wide, replacing the row of an earlier call. Tests that
    // need several rows at once use addRow().
    MessageBubble* show(MessageBubble::Options options, bool dark = false) {
        const int width = 420;
        m_window = std::make_unique<QWidget>();
        // Set before the bubble is made, so the row is built under the dark theme instead of being
        // switched to it later.
        if (dark)
            m_window->setProperty(AppTheme::kBrightnessProperty, u"dark"_s);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MessageBubble* bubble = makeBubble(m_world->container(), std::move(options));
        layout->addWidget(bubble);
        // Takes up the spare height of the 600 high window, so the row is not stretched.
        layout->addStretch();
        m_window->resize(width, 600);
        m_window->show();
        // A window that does not get exposed gives only a warning; the test goes on and its
        // comparisons decide.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return bubble;
    }

    // Either coordinate may be left out. The text "Shared place" is what the title falls back to
    // when no location title is set.
    static MessageItem place(std::optional<double> latitude, std::optional<double> longitude) {
        MessageItem item = messageFixture(u"Shared place"_s, false, MessageItemType::location);
        item.latitude = latitude;
        item.longitude = longitude;
        return item;
    }

private Q_SLOTS:
    // The map host is started before its address is handed to map_urls. If a QVERIFY fails here,
    // Qt Test does not run the test function itself.
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        QVERIFY(m_world->start());
        m_mapHost = std::make_unique<FakeService>();
        QVERIFY(m_mapHost->start());
        registerStaticMapRoute(*m_mapHost);
        map_urls::setStaticMapHost(m_mapHost->baseUrl().toString());
        // Serves as text to compare: the test that opens the web map catches the launch in a
        // ChannelDouble, so nothing is fetched from here.
        map_urls::setWebMapHost(u"https://map.example"_s);
        // Files left by an earlier test would change the names given to new downloads and break
        // the comparisons of the folder's whole content.
        QDir(MediaDownloader::downloadFolder()).removeRecursively();
    }

    // Runs after a failed test too. Rows and window go before the world they were built from. The
    // map hosts and the language are set through static calls and outlive the world, so they are
    // put back by hand; tests such as mapHostRule() rely on this and leave their changes behind.
    void cleanup() {
        m_rows.clear();
        m_window.reset();
        m_world.reset();
        m_mapHost.reset();
        map_urls::setStaticMapHost({});
        map_urls::setWebMapHost({});
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }

    // ---- location ----

    void mapHostRule_data() {
        // A host is usable over https anywhere, but over http only on loopback. The trailing slash
        // in the first row also feeds the double-slash check in mapHostRule().
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("usable");
        QTest::newRow("https") << u"https://maps.example/"_s << true;
        QTest::newRow("http to loopback") << u"http://127.0.0.1:9000"_s << true;
        QTest::newRow("http elsewhere") << u"http://maps.example"_s << false;
        QTest::newRow("another scheme") << u"ftp://maps.example"_s << false;
    }
    // Gives the same host to both settings, since the static map and the web map follow one rule.
    // A refused host shows as an empty optional, not as an empty address.
    void mapHostRule() {
        QFETCH(QString, host);
        QFETCH(bool, usable);
        map_urls::setStaticMapHost(host);
        map_urls::setWebMapHost(host);
        QCOMPARE(map_urls::staticMapUrl(1, 2).has_value(), usable);
        QCOMPARE(map_urls::webMapUrl(1, 2).has_value(), usable);
        if (usable) {
            // Coordinates are written with six decimals, so 1.5 and -2 become
            // "1.500000,-2.000000". A host that ends in a slash must not get a second one, and a
            // host without one must still give "/?q=".
            QVERIFY(map_urls::webMapUrl(1.5, -2)->endsWith(u"/?q=1.500000,-2.000000"));
            QVERIFY(!map_urls::webMapUrl(1.5, -2)->contains(u"//?"));
        }
    }

    // The map asks for the coordinates with six decimals; a tap opens the web map.
    void locationWithCoordinates() {
        // Answers true to every call and records it. It has to live until the tap has been
        // handled, so it is created before the row.
        ChannelDouble launcher(u"url_launcher"_s,
                               [](const MethodCall&) { return MethodResult::success(true); });
        MessageItem item = place(31.2304, 121.4737);
        // With neither a location title nor message text left, the title has to come from the
        // localized word "Location".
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
        // Exactly one request: building, showing and loading the row must not fetch the map twice.
        // The local list also keeps the query reference below valid.
        const QList<RecordedRequest> requests = m_mapHost->requestsTo(u"/staticmap.php"_s, "GET");
        QCOMPARE(requests.size(), 1);
        const QUrlQuery& query = requests.first().query;
        QCOMPARE(query.queryItemValue(u"center"_s), u"31.230400,121.473700"_s);
        QCOMPARE(query.queryItemValue(u"markers"_s), u"31.230400,121.473700,red-pushpin"_s);
        QCOMPARE(query.queryItemValue(u"zoom"_s), u"15"_s);
        QCOMPARE(query.queryItemValue(u"size"_s), u"800x360"_s);
        QCOMPARE(query.queryItemValue(u"maptype"_s), u"mapnik"_s);
        // The picture must come from the map host, so the service may have seen other requests but
        // none for the map path.
        QVERIFY(m_world->env.service.requests().isEmpty() ||
                m_world->env.service.requestsTo(u"/staticmap.php"_s).isEmpty());

        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        // One recorded call, and that one "launch", means the row opens the web map without asking
        // canLaunch first, unlike the file row in unopenableFileShowsTheOptions().
        QTRY_COMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.first().method, u"launch"_s);
        QCOMPARE(launcher.calls.first().arguments.toMap().value(u"url"_s).toString(),
                 u"https://map.example/?q=31.230400,121.473700"_s);
        // Moves the world's clock on before comparing with zero, so that a row tap held back by a
        // timer would have been counted by now.
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
    }

    void locationAddressAndFailures() {
        // The spaces around title and address are there to be trimmed. An address takes the place
        // of the coordinates in the detail line, while the map is still loaded from the
        // coordinates.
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
        // A longitude without a latitude counts as no coordinates at all, so the detail lines are
        // empty and the title falls back to the message text.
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
        // Says something only because the requests of the first row's map were cleared before this
        // row was built.
        QVERIFY(m_mapHost->requestsTo(u"/staticmap.php"_s).isEmpty());

        // A map host that may not be used: no preview, no opening.
        map_urls::setStaticMapHost(u"http://maps.example"_s);
        // Both hosts are plain http away from loopback, which mapHostRule() shows to be refused.
        // The coordinates are still known, so the detail line stays as "1.000000, 2.000000", but
        // the tap falls through to the row.
        map_urls::setWebMapHost(u"http://maps.example"_s);
        options = bubbleOptions(place(1, 2));
        options.tappable = true;
        bubble = show(options);
        QSignalSpy plainTaps(bubble, &MessageBubble::tapped);
        facts = locationFacts(*bubble->content());
        QVERIFY(!facts.hasMapPreview);
        QVERIFY(!facts.map);
        QCOMPARE(facts.detailLines, QStringList{u"1.000000, 2.000000"_s});
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(plainTaps.size(), 1);
        // Only the static map host is put back: the last row needs a map to request but is not
        // tapped. cleanup() clears the web map host.
        map_urls::setStaticMapHost(m_mapHost->baseUrl().toString());

        // A failing map shows the coordinates in its place.
        Script script;
        script.path = u"/staticmap.php"_s;
        script.reply = FakeReply::failure(503, u"down"_s, 503);
        // The script stays in force for repeated requests, so a second attempt would get the 503
        // as well and could not turn the failure into a loaded map.
        script.times = Script::kPersistent;
        m_mapHost->addScript(script);
        bubble = show(bubbleOptions(place(1, 2)));
        facts = locationFacts(*bubble->content());
        // The map widget is there even though its picture fails, in contrast to a refused host,
        // where there is no widget at all.
        QVERIFY(facts.map);
        QTRY_COMPARE(facts.map->status(), CachedNetworkImage::Status::failed);
        // Rendering runs the painting of the failed state. The pixels are not compared; a null
        // image would mean that the widget had no size.
        QImage shot(facts.map->size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        facts.map->render(&shot);
        QVERIFY(!shot.isNull());
    }

    // ---- contact card ----

    void contactCardOpensTheProfile() {
        // Fills every contact field, so avatar, coloured name and emoji status must all be
        // present. contactCardWithoutNameOrId() covers the card with none of them.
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
        // The card keeps to its own limit of 260 although the window is 420 wide.
        QVERIFY(bubble->contentRect().width() <= 260);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(m_world->router().topName(), u"userProfile"_s);
        const router::Router::Entry& top = m_world->router().stack().last();
        // Builds the page from the route entry that the tap pushed, using that entry's own state,
        // so the arguments passed along can be read from a real page. The test owns the widget.
        std::unique_ptr<QWidget> page(top.page.view(top.state));
        auto* profile = qobject_cast<UserProfilePage*>(page.get());
        QVERIFY(profile);
        QCOMPARE(profile->userId(), u"u-42"_s);
        QCOMPARE(profile->name(), std::optional<QString>(u"Alice Wong"_s));
        QCOMPARE(profile->avatar(), item.contactAvatar);
        // The card passes on id, name and avatar but no chat, so the page must not be tied to the
        // current conversation.
        QCOMPARE(profile->chatId(), std::nullopt);
        QVERIFY(!profile->embedded());
        // As with the location, time moves on first, so that a delayed row tap would spoil the
        // zero: a card that opens a profile uses up the click.
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
    }

    // The placeholder name for a contact without one, in each language.
    void contactCardWithoutNameOrId_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << AppLanguage::en << u"User"_s;
        QTest::newRow("zh_CN") << AppLanguage::zhCN << u"用户"_s;
        QTest::newRow("zh_TW") << AppLanguage::zhTW << u"用戶"_s;
    }
    // The language has to be set before show(), because the row is built with the text of that
    // moment. cleanup() returns to English.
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
        // One entry is the router's starting page, so the tap pushed nothing.
        QCOMPARE(m_world->router().stack().size(), 1);
        QCOMPARE(taps.size(), 1);  // no profile to open: the row's tap
    }

    // ---- call records ----

    void callRecords_data() {
        // The rows differ by message text, direction and theme, and the text is what tells voice
        // from video and a completed call from a failed one. The last column is empty where the
        // detail is not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<CallRecordFacts::Icon>("icon");
        QTest::addColumn<QColor>("mark");
        QTest::addColumn<QString>("detail");
        // Red marks a failed call in either theme, as the dark "video cancelled" row shows; the
        // two greys belong to completed calls in the light and the dark theme.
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
        // Set for failed calls as well, though only completed ones compare it: 65 seconds are 1
        // minute and 5 seconds, shown as "01:05".
        item.mediaDuration = 65;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        // A dark row needs both halves: the bubble colours given here and the brightness property
        // that show() puts on the window.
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
        // An empty column means "do not compare", not "must be empty"; a failed call may show a
        // detail of its own, whose colour is compared below.
        if (!detail.isEmpty())
            QCOMPARE(facts.detail, detail);
        // Derives failure from the expected mark colour, so this value has to stay equal to the
        // red in callRecords_data().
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
        // The picture is twice as wide as high, so a view that followed its shape would be 150 by
        // 75. The 150 by 150 compared below shows that the box stays square whatever is inside.
        seedFakeMediaPicture(m_world->env.service, u"uploads/stickers/space/rocket.png"_s, 64, 32);
        MessageItem item = messageFixture(u"[Sticker]"_s, true, MessageItemType::sticker);
        item.mediaUrl = u"/uploads/stickers/space/rocket.png"_s;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QCOMPARE(bubble->contentView(), MessageContentView::sticker);
        QCOMPARE(bubble->contentRect().width(), 150.0);
        // More than the 150 of the picture, so the content area also holds something besides it.
        QVERIFY(bubble->contentRect().height() > 154);
        // The sticker is outgoing and must reach the right edge up to the outer spacing. Half a
        // pixel is allowed because the content rectangle has fractional coordinates.
        QVERIFY(bubble->contentRect().right() >= bubble->width() - MessageBubble::kOuterSpacing - 0.5);
        const QList<MediaPictureView*> pictures = bubble->findChildren<MediaPictureView*>();
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.first()->kind(), MediaPictureView::Kind::sticker);
        QCOMPARE(pictures.first()->geometry().size(), QSize(150, 150));
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(taps.size(), 1);
    }

    // ---- the file bubble: pure rules ----

    void fileIcons_data() {
        // The extension is matched without regard to case, and a name without a dot is taken as an
        // extension itself, so "zip" gets the archive icon. An invalid QColor stands for "no
        // colour of its own". A bmp has the generic icon although fileOpening() sends it to the
        // viewer.
        QTest::addColumn<QString>("name");
        QTest::addColumn<file_rules::FileIcon>("icon");
        QTest::addColumn<QColor>("color");
        using file_rules::FileIcon;
        QTest::newRow("Report.PDF takes pdf")
            << u"Report.PDF"_s << FileIcon::pictureAsPdf << QColor(0xE5, 0x39, 0x35);
        QTest::newRow("a file named zip") << u"zip"_s << FileIcon::folderZip << QColor(0x9C, 0x27, 0xB0);
        QTest::newRow("docx") << u"notes.docx"_s << FileIcon::description << QColor(0x21, 0x96, 0xF3);
        QTest::newRow("m4a") << u"voice.m4a"_s << FileIcon::audioFile << QColor(0xE9, 0x1E, 0x63);
        QTest::newRow("apk") << u"app.apk"_s << FileIcon::android << QColor(0x3D, 0xDC, 0x84);
        QTest::newRow("bmp is generic") << u"scan.bmp"_s << FileIcon::insertDriveFile << QColor();
        QTest::newRow("no name") << QString() << FileIcon::insertDriveFile << QColor();
    }
    // The empty name in the data stands for a missing one and is turned into nullopt; a missing
    // colour becomes an invalid QColor so that it can be compared with the column.
    void fileIcons() {
        QFETCH(QString, name);
        QFETCH(file_rules::FileIcon, icon);
        QFETCH(QColor, color);
        const file_rules::IconAndColor shown = file_rules::fileIconAndColor(
            file_rules::fileExtension(name.isEmpty() ? std::nullopt : std::optional(name)));
        QCOMPARE(shown.icon, icon);
        QCOMPARE(shown.color.value_or(QColor()), color);
    }

    // Units change at powers of 1024: 1023 is still bytes, 1024 is the first KB, 1048576 is 1024
    // squared and 1073741824 is 1024 cubed. From KB on there is one decimal. An unknown size reads
    // as zero bytes.
    void fileSizes_data() {
        QTest::addColumn<std::optional<qint64>>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << std::optional<qint64>(1023) << u"1023 B"_s;
        QTest::newRow("1024") << std::optional<qint64>(1024) << u"1.0 KB"_s;
        QTest::newRow("1 MB") << std::optional<qint64>(1048576) << u"1.0 MB"_s;
        QTest::newRow("1 GB") << std::optional<qint64>(1073741824) << u"1.0 GB"_s;
        QTest::newRow("missing") << std::optional<qint64>() << u"0 B"_s;
    }
    void fileSizes() {
        QFETCH(std::optional<qint64>, bytes);
        QFETCH(QString, text);
        QCOMPARE(file_rules::formatFileSize(bytes), text);
    }

    // Only the part after the last slash or backslash survives, so a name from a message cannot
    // lead out of the download folder. Line breaks are dropped, and ".." leaves an empty string,
    // which callers must be ready for.
    void cleanNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("directory parts") << u"../../x.pdf"_s << u"x.pdf"_s;
        QTest::newRow("a backslash") << u"a\\b.txt"_s << u"b.txt"_s;
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("a newline") << u"evil\nname.txt"_s << u"evilname.txt"_s;
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    }
    void cleanNames() {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(MediaDownloader::cleanBaseName(name), clean);
    }

    // The number is chosen by what is on disk, so each name is written before the next is asked
    // for. It goes before the extension: with "report.pdf" and "report (1).pdf" present, the
    // answer is "report (2).pdf".
    void uniqueNamesNeverOverwrite() {
        QTemporaryDir dir;
        QCOMPARE(MediaDownloader::uniquePath(dir.path(), u"report.pdf"_s), dir.filePath(u"report.pdf"_s));
        writeFile(dir.filePath(u"report.pdf"_s), "a");
        QCOMPARE(MediaDownloader::uniquePath(dir.path(), u"report.pdf"_s), dir.filePath(u"report (1).pdf"_s));
        writeFile(dir.filePath(u"report (1).pdf"_s), "b");
        QCOMPARE(MediaDownloader::uniquePath(dir.path(), u"report.pdf"_s), dir.filePath(u"report (2).pdf"_s));
    }

    // Both the name and the first bytes count. "a.pdf" with a PDF header goes to the launcher, but
    // "b.pdf" with an ELF header is only revealed, just like names such as "x.sh" whose content
    // looks harmless.
    void fileOpening_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<file_rules::OpenWay>("way");
        using file_rules::OpenWay;
        QTest::newRow("pdf opens") << u"a.pdf"_s << QByteArray("%PDF-1.4") << OpenWay::launcher;
        QTest::newRow("bmp in the viewer") << u"scan.bmp"_s << QByteArray("BM") << OpenWay::viewer;
        QTest::newRow(".desktop") << u"run.desktop"_s << QByteArray("[Desktop Entry]\nExec=x")
                                  << OpenWay::reveal;
        QTest::newRow("a #! script named txt")
            << u"notes.txt"_s << QByteArray("#!/bin/sh\nrm -rf ~") << OpenWay::reveal;
        // The literal is split because a hex escape takes every hex digit that follows: in one
        // piece, the E of "ELF" would become part of the escape.
        QTest::newRow("ELF named pdf") << u"b.pdf"_s
                                       << QByteArray(
                                              "\x7F"
                                              "ELF\x02\x01")
                                       << OpenWay::reveal;
        QTest::newRow("x.AppImage") << u"x.AppImage"_s << QByteArray("data") << OpenWay::reveal;
        QTest::newRow("x.apk") << u"x.apk"_s << QByteArray("PK") << OpenWay::reveal;
        QTest::newRow("x.sh") << u"x.sh"_s << QByteArray("echo") << OpenWay::reveal;
    }
    // The body has to be on disk before the question is put, since the way to open a file depends
    // on its content too.
    void fileOpening() {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(file_rules::OpenWay, way);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(name), body);
        QCOMPARE(file_rules::openWayFor(path, name), way);
    }

    // ---- the file bubble over HTTP ----

    // "/uploads/a.pdf" is fetched after the API endpoint (the service's origin), without
    // credentials.
    void downloadGoesAfterTheApiEndpoint() {
        // The double takes the path without a leading slash, while the message and the recorded
        // request have one.
        seedFakeMediaDownload(service(), u"uploads/a.pdf"_s, QByteArray(3000, 'p'), "application/pdf");
        MessageBubble* bubble = addRow(fileMessage(u"f1"_s, u"a.pdf"_s, u"/uploads/a.pdf"_s));
        QCOMPARE(facts(bubble).state, FileDownloadState::State::idle);
        // Comes from the message's 2048 bytes, not from the 3000 bytes that are about to be
        // served.
        QCOMPARE(facts(bubble).sizeText, u"2.0 KB"_s);
        tap(bubble);
        // Compared without waiting: the tap itself has to switch the state, before any reply can
        // arrive.
        QCOMPARE(facts(bubble).state, FileDownloadState::State::downloading);
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::downloaded);
        const QList<RecordedRequest> requests = service().requestsTo(u"/uploads/a.pdf"_s, "GET");
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Authorization"));
        const QString path = QDir(folder()).filePath(u"a.pdf"_s);
        QCOMPARE(facts(bubble).localPath, path);
        QFile file(path);
        QCOMPARE(file.size(), 3000);
        // A downloaded file must not carry an execute bit for owner, group or others.
        QVERIFY(
            !(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)));
        // Hidden files are listed too, so a leftover partial file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.pdf"_s});
    }

    // Without a total the progress stays at 0; with one the ring moves.
    void progressNeedsAKnownTotal() {
        // 5000 bytes in chunks of 1000, 100 ms apart, with no Content-Length. The download must
        // still be recognised as finished when the body ends.
        FakeMediaShape unknown;
        unknown.omitContentLength = true;
        unknown.chunkBytes = 1000;
        unknown.chunkIntervalMs = 100;
        seedFakeMediaDownload(service(), u"uploads/files/open.bin"_s, QByteArray(5000, 'x'),
                              "application/octet-stream", unknown);
        MessageBubble* bubble = addRow(fileMessage(u"f2"_s, u"open.dat"_s, u"/uploads/files/open.bin"_s));
        tap(bubble);
        QVERIFY(m_world->env.advanceUntil(
            [&] { return facts(bubble).state != FileDownloadState::State::downloading; }, 5s, 50ms));
        QCOMPARE(facts(bubble).state, FileDownloadState::State::downloaded);

        FakeMediaShape known;
        known.chunkBytes = 1000;
        known.chunkIntervalMs = 100;
        seedFakeMediaDownload(service(), u"uploads/files/sized.bin"_s, QByteArray(5000, 'y'),
                              "application/octet-stream", known);
        MessageBubble* sized = addRow(fileMessage(u"f3"_s, u"sized.dat"_s, u"/uploads/files/sized.bin"_s));
        tap(sized);
        // Keeps the last value seen strictly between 0 and 1, for example 0.4 after two of the
        // five chunks. The condition is tested in steps of 50 ms, half the chunk interval, so a
        // value between the ends is not skipped.
        double seen = 0;
        QVERIFY(m_world->env.advanceUntil(
            [&] {
                const double p = facts(sized).progress;
                if (p > 0 && p < 1)
                    seen = p;
                return facts(sized).state == FileDownloadState::State::downloaded;
            },
            5s, 50ms));
        QVERIFY2(seen > 0 && seen < 1, qPrintable(QString::number(seen)));
        // Compared after the end: a finished download shows no percentage.
        QCOMPARE(facts(sized).percentText, QString());
    }

    // Two kinds of failure: a body that stops after 1500 of 4000 bytes, and an error reply whose
    // HTML body must not be saved under the name of the pdf.
    void failedDownloadsLeaveNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cut off mid-way") << u"cut"_s;
        QTest::newRow("404 page") << u"404"_s;
    }
    void failedDownloadsLeaveNothing() {
        QFETCH(QString, kind);
        if (kind == u"cut") {
            FakeMediaShape cut;
            cut.cutAfterBytes = 1500;
            seedFakeMediaDownload(service(), u"uploads/files/cut.pdf"_s, QByteArray(4000, 'c'),
                                  "application/pdf", cut);
        } else {
            failFakeMedia(service(), u"uploads/files/cut.pdf"_s, 404, "<html><body>Not here</body></html>");
        }
        MessageBubble* bubble = addRow(fileMessage(u"f4"_s, u"cut.pdf"_s, u"/uploads/files/cut.pdf"_s));
        tap(bubble);
        // The tap has already set the state to downloading, so waiting for idle here waits for the
        // failure and is not met by the state before the tap.
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::idle);
        QCOMPARE(facts(bubble).progress, 0.0);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The message bar is looked up through the host belonging to this bubble, so a bar in
        // another window would not count.
        PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(bubble));
        QVERIFY(bar);
        QCOMPARE(bar->text(), file_texts::downloadFailed());
        QCOMPARE(bar->background(), PlainSnackBar::failureBackground());
        QCOMPARE(bar->duration(), PlainSnackBar::kDefaultDuration);
        QCOMPARE(bar->mark(), PlainSnackBar::Mark::error);
    }

    // Two messages of one name give two files; a same-named file there is not "downloaded".
    void sameNamesKeepApart() {
        // Written before the rows are built. The rows must still start idle, because a finished
        // download is recognised by its message id and not by a file of the same name.
        writeFile(QDir(folder()).filePath(u"report.pdf"_s), "somebody else's");
        seedFakeMediaDownload(service(), u"uploads/files/r1.pdf"_s, "first", "application/pdf");
        seedFakeMediaDownload(service(), u"uploads/files/r2.pdf"_s, "second", "application/pdf");
        MessageBubble* first = addRow(fileMessage(u"r1"_s, u"report.pdf"_s, u"/uploads/files/r1.pdf"_s));
        MessageBubble* second = addRow(fileMessage(u"r2"_s, u"report.pdf"_s, u"/uploads/files/r2.pdf"_s));
        QCOMPARE(facts(first).state, FileDownloadState::State::idle);
        // Both downloads run at once and either may take the first free name, so the paths are
        // compared only for being different and the folder as a sorted list.
        tap(first);
        tap(second);
        QTRY_COMPARE(facts(first).state, FileDownloadState::State::downloaded);
        QTRY_COMPARE(facts(second).state, FileDownloadState::State::downloaded);
        QVERIFY(facts(first).localPath != facts(second).localPath);
        QStringList files = QDir(folder()).entryList(QDir::Files);
        files.sort();
        // In this order a space sorts before a dot, so the numbered names come before
        // "report.pdf".
        QCOMPARE(files, (QStringList{u"report (1).pdf"_s, u"report (2).pdf"_s, u"report.pdf"_s}));
        QFile original(QDir(folder()).filePath(u"report.pdf"_s));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), QByteArray("somebody else's"));
    }

    // A finished download is found by a row built anew and by the next run of the same
    // account, not by another account; a removed file is fetched again on a tap.
    void downloadsAreRememberedPerAccount() {
        seedFakeMediaDownload(service(), u"uploads/files/keep.pdf"_s, "keep", "application/pdf");
        const MessageItem item = fileMessage(u"k1"_s, u"keep.pdf"_s, u"/uploads/files/keep.pdf"_s);
        MessageBubble* bubble = addRow(item);
        tap(bubble);
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::downloaded);
        const QString path = facts(bubble).localPath;
        // The row and the state behind it must both be gone; otherwise the new row could take its
        // state from memory and the stored record would not be tested.
        m_rows.clear();
        QCoreApplication::processEvents();  // the state holder goes
        MessageBubble* again = addRow(item);
        QCOMPARE(facts(again).state, FileDownloadState::State::downloaded);
        QCOMPARE(facts(again).localPath, path);

        // A second Preferences object on the same file stands for the next start of the app. The
        // empty account is the one the row stored its download under, so another account must not
        // find the record.
        Preferences nextRun(m_world->preferencesFile());
        QCOMPARE(FileDownloadStore(&nextRun, QString()).pathFor(u"k1"_s), std::optional<QString>(path));
        QCOMPARE(FileDownloadStore(&nextRun, u"someone-else"_s).pathFor(u"k1"_s), std::nullopt);
        // With the limit at 2000 the loop writes m0 to m2004, five more than fit. The oldest, m0,
        // has to be dropped while m2004, the last one, is kept. The number 2004 must be changed
        // along with the limit.
        FileDownloadStore mine(&nextRun, u"acc-1"_s);
        for (int i = 0; i < FileDownloadStore::kMaxEntries + 5; ++i)
            mine.remember(u"m"_s + QString::number(i), u"/p"_s);
        QCOMPARE(mine.pathFor(u"m0"_s), std::nullopt);
        QVERIFY(mine.pathFor(u"m2004"_s).has_value());

        // The stored record still points to the file, so the row can notice only on the tap that
        // it is gone. It must then download again instead of launching a missing path.
        QFile::remove(path);
        service().clearRequests();
        ChannelDouble launcher(u"url_launcher"_s,
                               [](const MethodCall&) { return MethodResult::success(true); });
        tap(again);
        QCOMPARE(facts(again).state, FileDownloadState::State::downloading);
        QTRY_COMPARE(facts(again).state, FileDownloadState::State::downloaded);
        QCOMPARE(service().requestsTo(u"/uploads/files/keep.pdf"_s, "GET").size(), 1);
        QVERIFY(launcher.calls.isEmpty());
    }

    // A row rebuilt during a download (a reaction arrives) keeps its progress and asks no more.
    void rebuiltRowKeepsTheDownload() {
        // Six chunks at 100 ms each leave time to rebuild the row in the middle of the download.
        FakeMediaShape slow;
        slow.chunkBytes = 1000;
        slow.chunkIntervalMs = 100;
        seedFakeMediaDownload(service(), u"uploads/files/long.zip"_s, QByteArray(6000, 'z'),
                              "application/zip", slow);
        MessageItem item = fileMessage(u"l1"_s, u"long.zip"_s, u"/uploads/files/long.zip"_s);
        MessageBubble* bubble = addRow(item);
        tap(bubble);
        QVERIFY(m_world->env.advanceUntil([&] { return facts(bubble).progress > 0; }, 5s, 50ms));
        const double progress = facts(bubble).progress;
        item.reactions.append(MessageReaction{});
        item.reactions.last().emoji = u"👍"_s;
        // No events are processed between this and the new row, unlike in
        // downloadsAreRememberedPerAccount(): the download's state must still be there for the new
        // row to pick up.
        m_rows.clear();  // the old row goes as the new one comes
        MessageBubble* rebuilt = addRow(item);
        QCOMPARE(facts(rebuilt).state, FileDownloadState::State::downloading);
        QVERIFY(facts(rebuilt).progress >= progress);
        tap(rebuilt);  // ignored while downloading
        QVERIFY(m_world->env.advanceUntil(
            [&] { return facts(rebuilt).state == FileDownloadState::State::downloaded; }, 5s, 50ms));
        // A single GET shows that neither the rebuilt row nor the extra tap started a second
        // download.
        QCOMPARE(service().requestsTo(u"/uploads/files/long.zip"_s, "GET").size(), 1);
    }

    // A downloaded picture file opens in the local viewer.
    void bmpOpensTheViewer() {
        // Two bytes are enough, since only the name of the opened route is compared and not a
        // picture.
        seedFakeMediaDownload(service(), u"uploads/files/scan.bmp"_s, "BM", "image/bmp");
        MessageBubble* bubble = addRow(fileMessage(u"b1"_s, u"scan.bmp"_s, u"/uploads/files/scan.bmp"_s));
        tap(bubble);
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::downloaded);
        // The first tap downloads and the second opens: finishing a download must not open the
        // file by itself.
        tap(bubble);
        QCOMPARE(m_world->router().topName(), u"localImagePreview"_s);
    }

    // Files that can run code are shown in their folder, never launched.
    void runnableFilesAreRevealed_data() {
        // One file is recognised by its name, the other only by its first bytes behind a harmless
        // extension.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow(".desktop") << u"open-me.desktop"_s << QByteArray("[Desktop Entry]\nExec=sh");
        QTest::newRow("#! script") << u"readme.txt"_s << QByteArray("#!/bin/sh\necho hi");
    }
    void runnableFilesAreRevealed() {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        seedFakeMediaDownload(service(), u"uploads/files/"_s + name, body, "application/octet-stream");
        ChannelDouble launcher(u"url_launcher"_s,
                               [](const MethodCall&) { return MethodResult::success(true); });
        // Revealing goes out over the "share" channel with the local path, so this double catches
        // it while the launcher double must stay without calls.
        ChannelDouble share(u"share"_s, [](const MethodCall&) { return MethodResult::success(true); });
        MessageBubble* bubble = addRow(fileMessage(u"x1"_s, name, u"/uploads/files/"_s + name));
        tap(bubble);
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::downloaded);
        tap(bubble);
        QTRY_COMPARE(share.calls.size(), 1);
        QCOMPARE(share.calls.first().arguments.toMap().value(u"path"_s).toString(), facts(bubble).localPath);
        // The bar may appear later than the share call, so the condition is repeated, and the null
        // check has to come before the text is read.
        QTRY_VERIFY(PlainSnackBar::current(PlainSnackBar::defaultHost(bubble)) &&
                    PlainSnackBar::current(PlainSnackBar::defaultHost(bubble))->text() ==
                        file_texts::revealedInstead());
        QVERIFY(launcher.calls.isEmpty());
    }

    // A file the launcher cannot open shows the options; "File Location" copies the path.
    void unopenableFileShowsTheOptions() {
        seedFakeMediaDownload(service(), u"uploads/files/data.xyz"_s, "data", "application/octet-stream");
        // True only for "launch", so canLaunch is answered with false. The single call compared
        // below shows that the row stops there and offers the options instead of trying to launch.
        ChannelDouble launcher(u"url_launcher"_s, [](const MethodCall& call) {
            return MethodResult::success(call.method == u"launch");
        });
        MessageBubble* bubble = addRow(fileMessage(u"o1"_s, u"data.xyz"_s, u"/uploads/files/data.xyz"_s));
        tap(bubble);
        QTRY_COMPARE(facts(bubble).state, FileDownloadState::State::downloaded);
        tap(bubble);
        // The sheet and its buttons are found by object name within the row's own window, so
        // renaming those objects breaks this test.
        QTRY_VERIFY(bubble->window()->findChild<ModalBottomSheet*>(u"file_options_sheet"_s));
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.first().method, u"canLaunch"_s);
        QVERIFY(launcher.calls.first().arguments.toMap().value(u"url"_s).toString().startsWith(u"file://"));
        auto* location = bubble->window()->findChild<QAbstractButton*>(u"file_option_location"_s);
        QVERIFY(location);
        location->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), facts(bubble).localPath);
        PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(bubble));
        QVERIFY(bar);
        QCOMPARE(bar->text(), file_texts::pathCopied());
        QCOMPARE(bar->duration(), 1000ms);
        // One millisecond more than the bar's 1000 ms, on the world's clock, so no real time is
        // spent waiting.
        m_world->env.clock.advance(1001ms);
        // Delivers pending deleteLater() requests at once; without a running event loop the
        // expired bar could still be found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!PlainSnackBar::current(PlainSnackBar::defaultHost(bubble)));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class stands in a .cpp file: its
// generated meta-object code is compiled here, after the class definition.
ZUVARO_TEST_MAIN(MessageCardsTest)
#include "tst_message_cards.moc"
