// The create group and create channel sheets over the signed-in session: what reaches
// "/chat/create" for each set of inputs, when Create is allowed, the error bars (the VIP one
// with "Open" to "/vip"), the avatar through the picker, the crop dialog and the upload, the
// contact selection with its delayed search and its load states, and the new chat opened
// through the desktop selection. Screenshots of both sheets, light and dark, English and
// simplified Chinese.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/chat_list/widgets/create_channel_sheet.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "app/features/chat_list/widgets/create_chat_sheets.h"
#include "app/features/chat_list/widgets/create_group_sheet.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "engine/method_channel.h"
#include "framework/router/router.h"
#include "tests/create_chat_sheets/sheet_world.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A sheet under test with the record of its closed signal. The QPointer turns null when the sheet
// is destroyed, while the spy is owned here and can still tell afterwards that the sheet had
// closed.
struct OpenSheet {
    QPointer<ModalBottomSheet> sheet;
    std::unique_ptr<QSignalSpy> closed;
    bool isClosed() const { return closed && closed->count() > 0; }
};

// Finds a row by the nickname it shows, so "Bob" and not "bob" or "uuid-bob". The rows are read
// anew at each call, because a search changes which ones are listed; a contact that is filtered
// out gives nullptr.
ContactPickRow* rowNamed(CreateGroupSheet* sheet, const QString& name) {
    for (ContactPickRow* row : sheet->contactRows()) {
        if (row->name() == name)
            return row;
    }
    return nullptr;
}

QStringList rowNames(CreateGroupSheet* sheet) {
    QStringList names;
    for (ContactPickRow* row : sheet->contactRows())
        names.append(row->name());
    return names;
}

}  // namespace

// Each data row runs between init() and cleanup() in a new world, so no chat, refusal or selection
// carries over to the next. A typical test signs in, opens a sheet with open(), works its fields
// and buttons with mouse and keys, and then compares the request recorded by the fake service with
// the state of the app's container.
class TstCreateChatSheets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createBodies_data();
    void createBodies();
    void createAllowed_data();
    void createAllowed();
    void cleanErrorText_data();
    void cleanErrorText();
    void vipRefusalOpensVip_data();
    void vipRefusalOpensVip();
    void otherRefusalShowsTheFallback_data();
    void otherRefusalShowsTheFallback();
    void avatarIsCroppedAndUploaded_data();
    void avatarIsCroppedAndUploaded();
    void searchKeepsTheSelection();
    void aReaderPicksAContactAsATapDoes();
    void slowContactLoadAndEmptyStates();
    void friendsOnlyTexts();
    void closingHidesTheScreensBar_data();
    void closingHidesTheScreensBar();
    void closedDuringCreateOpensNothing();

    void screenshots_data();
    void screenshots();

private:
    OpenSheet open(bool group);
    // Needs a live sheet, since it reads through the pointer. It gives nullptr when the open sheet
    // is the channel one.
    CreateGroupSheet* groupOf(const OpenSheet& open) const {
        return qobject_cast<CreateGroupSheet*>(open.sheet->content());
    }
    CreateChannelSheet* channelOf(const OpenSheet& open) const {
        return qobject_cast<CreateChannelSheet*>(open.sheet->content());
    }
    // The limit is 10 seconds of real time: this wait runs the event loop and leaves the virtual
    // clock where it is.
    bool waitContacts(CreateGroupSheet* sheet) {
        return QTest::qWaitFor([sheet] { return !sheet->isLoadingContacts(); }, 10000);
    }
    // Answers the dialog with a 1600x1200 picture of the test's own.
    void playFileDialog();
    // Picks, crops and keeps an avatar on `sheet`.
    bool pickAvatar(CreateChatSheet* sheet);

    std::unique_ptr<SheetWorld> m_world;
    std::unique_ptr<QTemporaryDir> m_files;
    int m_dialogCalls = 0;
};

// The three contacts are placed on the service before a test signs in. Adding them also creates
// the account "ann", which signIn() then finds and reuses. Bob alone is online, which the status
// texts in the search test depend on.
void TstCreateChatSheets::init() {
    installAccessibleInterfaces();
    QStandardPaths::setTestModeEnabled(true);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<SheetWorld>();
    QVERIFY(m_world->start());
    m_world->addContact(u"ann"_s, u"bob"_s, u"Bob"_s, true);
    m_world->addContact(u"ann"_s, u"carol"_s, u"Carol"_s);
    m_world->addContact(u"ann"_s, u"dave"_s, u"Dave"_s);
    m_files = std::make_unique<QTemporaryDir>();
    m_dialogCalls = 0;
}

void TstCreateChatSheets::cleanup() {
    // The handler from playFileDialog() captures this object and a path in m_files, so it is
    // removed before the world and the folder are released.
    engine::MethodChannel(ImagePicker::channelName()).setMethodCallHandler({});
    m_world.reset();
    m_files.reset();
    // The language is global and some tests change it, so it is put back for whatever runs next.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// The spy is attached before the test touches the sheet, so a close caused by the test's own first
// click is counted.
OpenSheet TstCreateChatSheets::open(bool group) {
    OpenSheet opened;
    opened.sheet = group ? showCreateGroupSheet(m_world->container(), m_world->screen())
                         : showCreateChannelSheet(m_world->container(), m_world->screen());
    opened.closed = std::make_unique<QSignalSpy>(opened.sheet.data(), &ModalBottomSheet::closed);
    return opened;
}

void TstCreateChatSheets::playFileDialog() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const QString source = m_files->filePath(u"photo.png"_s);
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QVERIFY(image.save(source, "PNG"));
    // Stands in for the platform side of the picker: the answer is a file path, and the counter
    // lets a test check how often a dialog was asked for. The path is copied into the handler,
    // which outlives this function.
    engine::MethodChannel(ImagePicker::channelName())
        .setMethodCallHandler([this, source](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            ++m_dialogCalls;
            co_return engine::MethodResult::success(QCborValue(source));
        });
}

// Walks the whole way from the avatar button to a kept picture: click, wait for the crop dialog,
// wait for its page to be ready, save, then wait for the sheet to hold a path. It returns false at
// the first step that fails or takes over 10 seconds, so the caller has to check the result.
bool TstCreateChatSheets::pickAvatar(CreateChatSheet* sheet) {
    QTest::mouseClick(sheet->avatarButton(), Qt::LeftButton);
    AvatarCropDialog* dialog = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (dialog = m_world->window()->findChild<AvatarCropDialog*>()) != nullptr; }, 10000))
        return false;
    // The crop dialog shows the picture the picker scaled down to 800 px.
    if (!QTest::qWaitFor([&] { return dialog->page() && dialog->page()->isReady(); }, 10000))
        return false;
    // This helper serves both sheets and does not know which one it was given, so either title is
    // accepted.
    const QString title = dialog->page()->title();
    if (title != AppLocalizations::current().cropGroupAvatar() &&
        title != AppLocalizations::current().cropChannelAvatar())
        return false;
    dialog->page()->save();
    // The dialog leaves on the app's clock.
    return QTest::qWaitFor(
               [&] {
                   // Each poll moves the virtual clock by 50 ms. Nothing else in this wait moves
                   // it, so without this line the dialog could not finish leaving and the wait
                   // would run out.
                   m_world->auth.env.clock.advance(50ms);
                   return sheet->avatarPath().has_value();
               },
               10000) &&
           sheet->avatarButton()->hasImage();
}

// ---- what is sent -------------------------------------------------------------------------

void TstCreateChatSheets::createBodies_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("members");  // clicked in this order
    QTest::addColumn<QString>("pick");         // "", "public", "private"
    QTest::addColumn<QString>("description");
    // Compared as a whole object, so a key that should be left out must be missing here too.
    QTest::addColumn<QJsonObject>("expected");
    // The list shows Bob above Carol, but Carol is clicked first. The expected ids are therefore
    // carol, then bob, which tells the order of selection apart from the order of the list.
    QTest::newRow("group: trimmed name, members in selection order, private by default")
        << true << u"  Team  "_s << QStringList{u"Carol"_s, u"Bob"_s} << u""_s << u""_s
        << QJsonObject{{u"type"_s, 2},
                       {u"name"_s, u"Team"_s},
                       {u"member_ids"_s, QJsonArray{u"uuid-carol"_s, u"uuid-bob"_s}},
                       {u"is_public"_s, false}};
    QTest::newRow("group made public")
        << true << u"Open Team"_s << QStringList{u"Bob"_s} << u"public"_s << u""_s
        << QJsonObject{{u"type"_s, 2},
                       {u"name"_s, u"Open Team"_s},
                       {u"member_ids"_s, QJsonArray{u"uuid-bob"_s}},
                       {u"is_public"_s, true}};
    // The second click on Bob takes him out again: Bob, then Bob and Dave, then Dave alone, so one
    // id is left to send.
    QTest::newRow("group: a member clicked twice is not sent")
        << true << u"Pair"_s << QStringList{u"Bob"_s, u"Dave"_s, u"Bob"_s} << u""_s << u""_s
        << QJsonObject{{u"type"_s, 2},
                       {u"name"_s, u"Pair"_s},
                       {u"member_ids"_s, QJsonArray{u"uuid-dave"_s}},
                       {u"is_public"_s, false}};
    // Three blanks trim to an empty description, and then the key itself is absent instead of
    // holding an empty text.
    QTest::newRow("channel: public by default, a blank description left out")
        << false << u" News "_s << QStringList{} << u""_s << u"   "_s
        << QJsonObject{{u"type"_s, 3}, {u"name"_s, u"News"_s}, {u"is_public"_s, true}};
    QTest::newRow("channel made private, its description trimmed")
        << false << u"Desk"_s << QStringList{} << u"private"_s << u"  daily notes \n"_s
        << QJsonObject{{u"type"_s, 3},
                       {u"name"_s, u"Desk"_s},
                       {u"description"_s, u"daily notes"_s},
                       {u"is_public"_s, false}};
}

// Follows one set of inputs through the whole creation: the fields are filled, Create is pressed,
// the service records the body, the sheet closes, and the new chat becomes the selected one on the
// desktop.
void TstCreateChatSheets::createBodies() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(bool, group);
    QFETCH(QString, name);
    QFETCH(QStringList, members);
    QFETCH(QString, pick);
    QFETCH(QString, description);
    QFETCH(QJsonObject, expected);
    OpenSheet opened = open(group);
    // The base class carries what both sheets share, such as the Create button and the error bar.
    // The fields that differ are reached through groupOf() and channelOf().
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    QCOMPARE(opened.sheet->fraction(), group ? 0.9 : 0.8);
    if (group) {
        CreateGroupSheet* g = groupOf(opened);
        QVERIFY(waitContacts(g));
        QCOMPARE(rowNames(g), (QStringList{u"Bob"_s, u"Carol"_s, u"Dave"_s}));
        QTest::keyClicks(g->nameField(), name);
        for (const QString& member : members)
            QTest::mouseClick(rowNamed(g, member), Qt::LeftButton);
        if (!pick.isEmpty())
            QTest::mouseClick(pick == u"public" ? g->publicOption() : g->privateOption(), Qt::LeftButton);
    } else {
        CreateChannelSheet* c = channelOf(opened);
        QTest::keyClicks(c->nameField(), name);
        c->descriptionField()->setPlainText(description);
        if (!pick.isEmpty())
            QTest::mouseClick(pick == u"public" ? c->publicOption() : c->privateOption(), Qt::LeftButton);
    }
    QVERIFY(sheet->createButton()->isEnabled());
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    // One request at a time: a second press while it runs sends nothing more.
    QVERIFY(sheet->isCreating());
    QVERIFY(!sheet->createButton()->isEnabled());
    // Called directly, because a click on the disabled button would not reach the check inside. If
    // the call got through, the count of bodies below would be 2.
    sheet->startCreate();
    QTRY_VERIFY_WITH_TIMEOUT(opened.isClosed(), 10000);
    const testing::ChatCreateState& creates = testing::fakeChatCreate(m_world->service());
    QCOMPARE(creates.bodies.size(), 1);
    QCOMPARE(creates.bodies.constFirst(), expected);

    // The new chat opens through the desktop selection: the info first, then the id.
    const ChatListNotifier& chats = m_world->container().read(chatListProvider);
    // The world is new and had no chats, so the first entry is the one just created.
    QVERIFY(!chats.state().regularChats.isEmpty());
    const ChatItem& created = chats.state().regularChats.constFirst();
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::optional<QString>(created.id));
    const SelectedChatInfoPtr info = m_world->container().read(selectedChatInfoProvider).value();
    QVERIFY(info);
    QCOMPARE(info->chatId, created.id);
    // The expected name is the trimmed one: typing "  Team  " must show "Team" in the opened chat
    // as well as in the request.
    QCOMPARE(info->name, expected.value(u"name").toString());
    QCOMPARE(info->chatType, group ? ChatType::group : ChatType::channel);
    // The closed signal comes before the sheet is destroyed, so its end is waited for separately.
    QTRY_VERIFY(opened.sheet.isNull());
}

void TstCreateChatSheets::createAllowed_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("allowed");
    // Each refused group row breaks one rule and meets the other: a blank name with one member,
    // then a good name with no member. A failure thus points to the rule that was lost.
    QTest::newRow("group: blank name") << true << u"   "_s << 1 << false;
    QTest::newRow("group: no member") << true << u"Team"_s << 0 << false;
    QTest::newRow("group: name and a member") << true << u"Team"_s << 1 << true;
    QTest::newRow("channel: blank name") << false << u" \t "_s << 0 << false;
    QTest::newRow("channel: a name") << false << u"News"_s << 0 << true;
}

// Checks the rule in three places for each row: canCreate(), the state of the button, and
// startCreate() itself.
void TstCreateChatSheets::createAllowed() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(bool, group);
    QFETCH(QString, name);
    QFETCH(int, members);
    QFETCH(bool, allowed);
    OpenSheet opened = open(group);
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    // Both kinds start with an empty name, so Create must be off before anything is typed.
    QVERIFY(!sheet->createButton()->isEnabled());
    if (group) {
        CreateGroupSheet* g = groupOf(opened);
        QVERIFY(waitContacts(g));
        g->nameField()->setText(name);
        if (members > 0)
            QTest::mouseClick(rowNamed(g, u"Bob"_s), Qt::LeftButton);
    } else {
        channelOf(opened)->nameField()->setText(name);
    }
    QCOMPARE(sheet->canCreate(), allowed);
    QCOMPARE(sheet->createButton()->isEnabled(), allowed);
    // The guard holds even when the button is bypassed.
    sheet->startCreate();
    // The creating state is set within the call, so it can be read at once, before an answer can
    // arrive.
    QCOMPARE(sheet->isCreating(), allowed);
    if (!allowed) {
        // A request sent by mistake gets time to reach the service here. Without this step the
        // count could be 0 merely because nothing had arrived yet.
        m_world->auth.env.settleIo();
        QCOMPARE(testing::fakeChatCreate(m_world->service()).bodies.size(), 0);
        QVERIFY(!opened.isClosed());
    } else {
        // Lets the running request finish before cleanup() takes the world down.
        QTRY_VERIFY_WITH_TIMEOUT(opened.isClosed(), 10000);
    }
}

// ---- refusals -------------------------------------------------------------------------------

void TstCreateChatSheets::cleanErrorText_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<bool>("vip");
    // The prefix goes first and the blanks around the rest after it. The remaining text has no
    // "vip" in it and must still count as a VIP refusal.
    QTest::newRow("exception prefix and blanks")
        << u"Exception:   需要开通会员 "_s << u"需要开通会员"_s << true;
    // Here the mark sits inside the word "sVip", in mixed case, and the leading blanks go although
    // there is no prefix.
    QTest::newRow("vip in any case") << u"  Only sVip members may create channels"_s
                                     << u"Only sVip members may create channels"_s << true;
    // The same words further into the text belong to the message and must stay.
    QTest::newRow("prefix only once, at the start")
        << u"Bad Exception: name"_s << u"Bad Exception: name"_s << false;
    QTest::newRow("other text") << u"Name already taken"_s << u"Name already taken"_s << false;
    // Nothing is left after cleaning, and an empty text is not a VIP refusal.
    QTest::newRow("blank") << u"Exception: "_s << u""_s << false;
}

void TstCreateChatSheets::cleanErrorText() {
    QFETCH(QString, failure);
    QFETCH(QString, cleaned);
    QFETCH(bool, vip);
    QCOMPARE(CreateChatSheet::cleanCreateSheetError(failure), cleaned);
    // The VIP check is given the cleaned text, not the raw failure.
    QCOMPARE(CreateChatSheet::isVipCreateError(cleaned), vip);
}

void TstCreateChatSheets::vipRefusalOpensVip_data() {
    QTest::addColumn<bool>("group");
    QTest::newRow("group") << true;
    QTest::newRow("channel") << false;
}

// A refusal that names a membership must lead the user to the VIP page. The test checks the bar
// first, with the sheet still open, and then what pressing its button does.
void TstCreateChatSheets::vipRefusalOpensVip() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(bool, group);
    // "SVIP" contains the mark that makes this a VIP refusal, so the bar shows this very text and
    // not the general failure message.
    const QString refusal = u"Creating more chats needs an SVIP membership"_s;
    testing::refuseChatCreate(m_world->service(), refusal);
    OpenSheet opened = open(group);
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    if (group) {
        QVERIFY(waitContacts(groupOf(opened)));
        groupOf(opened)->nameField()->setText(u"Team"_s);
        QTest::mouseClick(rowNamed(groupOf(opened), u"Carol"_s), Qt::LeftButton);
    } else {
        channelOf(opened)->nameField()->setText(u"News"_s);
    }
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->errorBar() != nullptr, 10000);
    // The sheet stays with its input; the bar carries the server's text and "Open", and stays.
    QVERIFY(!opened.isClosed());
    QVERIFY(!sheet->isCreating());
    QVERIFY(sheet->createButton()->isEnabled());
    QCOMPARE(sheet->errorBar()->text(), refusal);
    QVERIFY(sheet->errorBar()->actionButton());
    QCOMPARE(sheet->errorBar()->actionButton()->text(), u"Open"_s);
    QVERIFY(sheet->errorBar()->isVisible());
    // Ten virtual seconds are well past the four or so after which an ordinary error bar goes
    // away, as the fallback test measures, so a bar still here has no such limit.
    m_world->advance(10s);
    QVERIFY(sheet->errorBar() != nullptr);
    // Read before the click, so the later change to "/vip" can be put down to the button.
    QCOMPARE(m_world->router().location(), u"/home"_s);

    QTest::mouseClick(sheet->errorBar()->actionButton(), Qt::LeftButton);
    // There is no waiting here: the sheet closes and the router moves while the click is being
    // handled.
    QCOMPARE(opened.closed->count(), 1);
    QCOMPARE(m_world->router().location(), u"/vip"_s);
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::nullopt);
}

void TstCreateChatSheets::otherRefusalShowsTheFallback_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("group en") << true << AppLanguage::en;
    QTest::newRow("group zh-CN") << true << AppLanguage::zhCN;
    QTest::newRow("channel en") << false << AppLanguage::en;
    QTest::newRow("channel zh-TW") << false << AppLanguage::zhTW;
}

// A refusal without a VIP mark shows the app's own text in the current language instead of the
// server's. The test then follows the bar until it expires and creates successfully from the same
// sheet.
void TstCreateChatSheets::otherRefusalShowsTheFallback() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(bool, group);
    QFETCH(AppLanguage, language);
    AppLocalizations::setCurrentLanguage(language);
    testing::refuseChatCreate(m_world->service(), u"name already taken"_s, 400);
    // A bar of the screen goes away when the error bar comes.
    AppSnackBar::info(m_world->screen(), u"earlier"_s);
    SnackBarHost* host = SnackBarHost::of(m_world->screen());
    // The earlier bar must really be up now, or the later check that it has gone would prove
    // nothing.
    QVERIFY(host && host->currentBar());
    OpenSheet opened = open(group);
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    if (group) {
        QVERIFY(waitContacts(groupOf(opened)));
        groupOf(opened)->nameField()->setText(u"Team"_s);
        QTest::mouseClick(rowNamed(groupOf(opened), u"Bob"_s), Qt::LeftButton);
    } else {
        channelOf(opened)->nameField()->setText(u"News"_s);
    }
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->errorBar() != nullptr, 10000);
    // Texts for the row's language, built directly from the language and not read from the current
    // setting.
    const AppLocalizations texts(language);
    QCOMPARE(sheet->errorBar()->text(), group ? texts.createGroupFailed() : texts.createChannelFailed());
    QVERIFY(!sheet->errorBar()->actionButton());
    QVERIFY(!host->currentBar());
    QVERIFY(!opened.isClosed());
    QVERIFY(sheet->createButton()->isEnabled());
    // The default time, then it goes by itself.
    m_world->advance(3900ms);
    // These two steps close in on the time limit: the bar is still up after 3900 ms and gone after
    // 4100 ms.
    QVERIFY(sheet->errorBar() != nullptr);
    m_world->advance(200ms);
    QVERIFY(sheet->errorBar() == nullptr);

    // Accepted on the next try.
    testing::clearChatCreateRefusal(m_world->service());
    // Nothing is typed or picked again, so this press also shows that the sheet kept its name and
    // member through the refusal.
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(opened.isClosed(), 10000);
    // The service records refused requests too: one refused and one accepted make 2.
    QCOMPARE(testing::fakeChatCreate(m_world->service()).bodies.size(), 2);
}

// ---- avatar ---------------------------------------------------------------------------------

void TstCreateChatSheets::avatarIsCroppedAndUploaded_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("uploadFails");
    QTest::newRow("group, uploaded") << true << false;
    QTest::newRow("group, upload fails") << true << true;
    QTest::newRow("channel, uploaded") << false << false;
    QTest::newRow("channel, upload fails") << false << true;
}

// Covers both sheets with a working and a failing upload. A failed upload must not stop the
// creation: the chat is made without the avatar key and the screen shows a warning.
void TstCreateChatSheets::avatarIsCroppedAndUploaded() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(bool, group);
    QFETCH(bool, uploadFails);
    playFileDialog();
    testing::setAvatarUploadFails(m_world->service(), uploadFails);
    OpenSheet opened = open(group);
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    QVERIFY(pickAvatar(sheet));
    // One press of the avatar button must ask for one dialog.
    QCOMPARE(m_dialogCalls, 1);
    if (group) {
        QVERIFY(waitContacts(groupOf(opened)));
        groupOf(opened)->nameField()->setText(u"Team"_s);
        QTest::mouseClick(rowNamed(groupOf(opened), u"Dave"_s), Qt::LeftButton);
    } else {
        channelOf(opened)->nameField()->setText(u"News"_s);
    }
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(opened.isClosed(), 10000);

    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"avatar"_s);
    // One upload is expected in the failing rows as well: there the request reaches the service
    // and its answer is the failure.
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.constFirst().partName, u"file"_s);
    QVERIFY(uploads.constFirst().size > 0);
    const QJsonObject body = testing::fakeChatCreate(m_world->service()).bodies.value(0);
    QCOMPARE(body.value(u"name").toString(), group ? u"Team"_s : u"News"_s);
    // The sheet has closed by now, so a warning has to appear on the host of the screen below it
    // and not in the sheet's own error bar.
    SnackBarHost* host = SnackBarHost::of(m_world->screen());
    if (uploadFails) {
        // Created without an avatar, and told so.
        QVERIFY(!body.contains(u"avatar"));
        QVERIFY(host->currentBar());
        QCOMPARE(host->currentBar()->message(), u"Created, but the avatar could not be uploaded"_s);
        QCOMPARE(host->currentBar()->type(), SnackBarType::warning);
    } else {
        // The file name ties the avatar in the body to the recorded upload, whatever comes before
        // it in the address.
        QVERIFY(body.value(u"avatar").toString().endsWith(uploads.constFirst().fileName));
        QVERIFY(!host->currentBar());
    }
    // Holds for both outcomes, since the chat is created either way.
    QVERIFY(m_world->container().read(selectedChatIdProvider).value().has_value());
}

// ---- contacts -------------------------------------------------------------------------------

void TstCreateChatSheets::searchKeepsTheSelection() {
    QVERIFY(m_world->signIn(u"ann"_s));
    OpenSheet opened = open(true);
    CreateGroupSheet* sheet = groupOf(opened);
    QVERIFY(waitContacts(sheet));
    // Bob was added as online in init(); Carol was not, so she gets the general text.
    QCOMPARE(rowNamed(sheet, u"Bob"_s)->statusText(), AppLocalizations::current().online());
    QCOMPARE(rowNamed(sheet, u"Carol"_s)->statusText(), u"Recently online"_s);
    QCOMPARE(sheet->labelText(), u"Select Members"_s);
    QTest::mouseClick(rowNamed(sheet, u"Carol"_s), Qt::LeftButton);
    QVERIFY(rowNamed(sheet, u"Carol"_s)->isSelected());

    // Only the last text within 120 ms applies.
    sheet->searchField()->setText(u"da"_s);
    // The clock now stands 60 ms after "da". The next text replaces it and starts the delay over.
    m_world->advance(60ms);
    sheet->searchField()->setText(u"BO"_s);
    m_world->advance(60ms);
    // This is 120 ms after "da" but 60 ms after "BO". A query that is still empty shows that the
    // first text was dropped and the delay counts from the second.
    QCOMPARE(sheet->query(), QString());
    QCOMPARE(rowNames(sheet).size(), 3);
    // 60 + 59 = 119 ms after "BO", one short of the delay; the next single millisecond completes
    // it.
    m_world->advance(59ms);
    QCOMPARE(sheet->query(), QString());
    m_world->advance(1ms);
    // The query keeps its capitals as typed, while the match ignores case: "BO" finds "Bob".
    QCOMPARE(sheet->query(), u"BO"_s);
    QCOMPARE(rowNames(sheet), QStringList{u"Bob"_s});

    // Carol is no longer listed, but stays selected and in the strip.
    QTest::mouseClick(rowNamed(sheet, u"Bob"_s), Qt::LeftButton);
    // Carol was picked before the search and Bob during it, so the selection keeps that order
    // across the filter.
    QCOMPARE(sheet->selectedMembers(), (QStringList{u"uuid-carol"_s, u"uuid-bob"_s}));
    QCOMPARE(sheet->memberChips().size(), 2);
    QCOMPARE(sheet->memberChips().constFirst()->uuid(), u"uuid-carol"_s);
    QCOMPARE(sheet->labelText(), u"Select Members selected 2"_s);

    // The strip's remove button drops a member.
    QTest::mouseClick(sheet->memberChips().constLast()->removeButton(), Qt::LeftButton);
    QCOMPARE(sheet->selectedMembers(), QStringList{u"uuid-carol"_s});
    // The strip and the list show one selection, so removing the chip must clear the mark on the
    // row too.
    QVERIFY(!rowNamed(sheet, u"Bob"_s)->isSelected());

    sheet->nameField()->setText(u"Hidden pick"_s);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(opened.isClosed(), 10000);
    // The search for "BO" is still active when Create is pressed, so Carol is sent although her
    // row is not listed.
    QCOMPARE(testing::fakeChatCreate(m_world->service()).bodies.value(0).value(u"member_ids").toArray(),
             QJsonArray{u"uuid-carol"_s});
}

// Works the row through its accessible interface as a screen reader does, without mouse events.
// The press must toggle the same selection as a click, and the description must tell whether the
// contact is picked.
void TstCreateChatSheets::aReaderPicksAContactAsATapDoes() {
    QVERIFY(m_world->signIn(u"ann"_s));
    OpenSheet opened = open(true);
    CreateGroupSheet* sheet = groupOf(opened);
    QVERIFY(waitContacts(sheet));
    QAccessibleInterface* carol = QAccessible::queryAccessibleInterface(rowNamed(sheet, u"Carol"_s));
    QCOMPARE(carol->role(), QAccessible::Button);
    QCOMPARE(carol->text(QAccessible::Name), u"Carol"_s);
    QCOMPARE(carol->text(QAccessible::Description), u"Recently online"_s);

    carol->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(sheet->selectedMembers(), QStringList{u"uuid-carol"_s});
    // The mark is added after the status, so a reader hears both.
    QCOMPARE(carol->text(QAccessible::Description), u"Recently online, Selected"_s);
    // The mark is read in the language of the moment.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QVERIFY(carol->text(QAccessible::Description).endsWith(u"已选择"_s));

    // A second press takes the contact out again, just as a second click does.
    carol->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(sheet->selectedMembers().isEmpty());
    // The language is still Chinese here, so the Chinese mark is the one to look for; the English
    // word would be missing in any case.
    QVERIFY(!carol->text(QAccessible::Description).contains(u"已选择"_s));
}

// Goes through the states of the contact area in turn: loading, empty, refreshed with one contact,
// and a search without a match.
void TstCreateChatSheets::slowContactLoadAndEmptyStates() {
    // A user without contacts, and a service that takes its time.
    QVERIFY(m_world->signIn(u"zoe"_s));
    // Scripted before the sheet opens, so that its first load is the one held back.
    const int held = m_world->service().scriptHoldAnswer(u"/api/v1/contact/list"_s);
    OpenSheet opened = open(true);
    CreateGroupSheet* sheet = groupOf(opened);
    QVERIFY(sheet->isLoadingContacts());
    QVERIFY(sheet->isListSpinnerShown());
    QVERIFY(sheet->refreshButton()->isHidden());
    // Waits until the service really holds an answer, so that the release that follows has
    // something to let go.
    QVERIFY(QTest::qWaitFor([&] { return m_world->service().heldAnswerCount() > 0; }, 10000));
    m_world->service().releaseHeldAnswers();
    QVERIFY(waitContacts(sheet));
    Q_UNUSED(held);
    QVERIFY(!sheet->isListSpinnerShown());
    QVERIFY(!sheet->refreshButton()->isHidden());
    QCOMPARE(sheet->emptyStateTexts(),
             (QStringList{u"No friends available to invite"_s,
                          u"Add friends first, or pull down to refresh the contact list and try again"_s}));

    // A contact added on the server shows after "Refresh Friends".
    m_world->addContact(u"zoe"_s, u"yan"_s, u"Yan"_s);
    // A person takes longer than the REST client's 300 ms hold of a repeated read to press it.
    m_world->advance(400ms);
    QTest::mouseClick(sheet->refreshButton(), Qt::LeftButton);
    // The loading state must come up within the click itself, before the event loop runs again.
    QVERIFY(sheet->isLoadingContacts());
    QVERIFY(waitContacts(sheet));
    QCOMPARE(rowNames(sheet), QStringList{u"Yan"_s});

    sheet->searchField()->setText(u"nobody"_s);
    // Exactly the search delay, so the text has just been applied.
    m_world->advance(120ms);
    // There is a contact now, but none that matches, and that has a title of its own, different
    // from the one for an empty contact list.
    QCOMPARE(sheet->emptyStateTexts().value(0), u"No matching friends found"_s);
}

// With the friends-only setting on, the sheet must explain the policy in both its hint and its
// empty state. The user is "zoe", who has no contacts, so that the empty state is shown.
void TstCreateChatSheets::friendsOnlyTexts() {
    // Starts from the default settings and changes one key, so a difference in the texts comes
    // from that key.
    QJsonObject settings = testing::defaultSettingsDocument();
    settings.insert(u"group_invite_require_friend"_s, true);
    testing::setSettingsDocument(m_world->service(), settings);
    QVERIFY(m_world->signIn(u"zoe"_s));
    // The settings as the service now has them.
    m_world->auth.await(m_world->container().read(systemSettingsServiceProvider).getSettings(true));
    OpenSheet opened = open(true);
    CreateGroupSheet* sheet = groupOf(opened);
    QVERIFY(waitContacts(sheet));
    // The hint may follow the settings a little later than the contacts, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->hintText().startsWith(u"The admin has enabled"_s), 10000);
    QCOMPARE(
        sheet->emptyStateTexts().value(1),
        u"The current admin policy only allows inviting friends to groups. Add friends first before creating "
        u"the group"_s);
}

// ---- closing ------------------------------------------------------------------------------

void TstCreateChatSheets::closingHidesTheScreensBar_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel") << u"cancel"_s;
    QTest::newRow("escape") << u"escape"_s;
    QTest::newRow("tap outside") << u"outside"_s;
}

// All three ways of leaving the sheet must behave alike: one closed signal, and the bar on the
// screen underneath is taken away too.
void TstCreateChatSheets::closingHidesTheScreensBar() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(QString, way);
    OpenSheet opened = open(false);
    CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
    // Raised after the sheet has opened, so it is the closing that has to remove it and not the
    // opening.
    AppSnackBar::info(m_world->screen(), u"shown while the sheet is up"_s);
    QVERIFY(SnackBarHost::of(m_world->screen())->currentBar());
    if (way == u"cancel")
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    else if (way == u"escape")
        QTest::keyClick(qobject_cast<CreateChannelSheet*>(sheet)->nameField(), Qt::Key_Escape);
    else
        QTest::mouseClick(opened.sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(opened.closed->count(), 1);
    // The sheet has closed but is not destroyed yet, since the event loop has not run since the
    // click, so it can still be asked.
    QVERIFY(!sheet->isOpen());
    QVERIFY(!SnackBarHost::of(m_world->screen())->currentBar());
}

// Cancels while the request is on its way. The service has already accepted the chat, so it must
// appear in the list, but a user who has left the sheet must not be taken to it.
void TstCreateChatSheets::closedDuringCreateOpensNothing() {
    QVERIFY(m_world->signIn(u"ann"_s));
    const int held = m_world->service().scriptHoldAnswer(u"/api/v1/chat/create"_s);
    Q_UNUSED(held);
    OpenSheet opened = open(false);
    CreateChannelSheet* sheet = channelOf(opened);
    sheet->nameField()->setText(u"Late"_s);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    // A held answer means that the service has the request, so the cancel below falls between
    // request and answer.
    QVERIFY(QTest::qWaitFor([&] { return m_world->service().heldAnswerCount() > 0; }, 10000));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QCOMPARE(opened.closed->count(), 1);
    m_world->service().releaseHeldAnswers();
    // The chat still enters the list, but nothing opens.
    const ChatListNotifier& chats = m_world->container().read(chatListProvider);
    // The chat in the list proves that the late answer was handled. The selection is checked after
    // that, because an earlier look would find it empty in any case.
    QTRY_VERIFY_WITH_TIMEOUT(!chats.state().regularChats.isEmpty(), 10000);
    QCOMPARE(chats.state().regularChats.constFirst().name, u"Late"_s);
    QCOMPARE(m_world->container().read(selectedChatIdProvider).value(), std::nullopt);
}

// ---- screenshots ----------------------------------------------------------------------------

void TstCreateChatSheets::screenshots_data() {
    testing::addScreenshotRows();
}

// Takes three pictures of each sheet: empty, filled in, and with the VIP bar. One world serves
// both sheets, because the refused creation leaves no new chat behind.
void TstCreateChatSheets::screenshots() {
    QVERIFY(m_world->signIn(u"ann"_s));
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"create_chat_sheets"_s);
    // The row's tag goes into each file name, so one language and theme does not overwrite
    // another.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    m_world->container().read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    // Pending events are handled before each picture, so that it shows the latest state of the
    // widgets.
    const auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        QVERIFY(!testing::saveScreenshot(*m_world->window(), folder, name + u'_' + tag).isEmpty());
    };
    // Both texts carry a VIP mark, "VIP" in one and the Chinese word for member in the other, so
    // the bar with its button appears in both languages.
    testing::refuseChatCreate(m_world->service(), language == AppLanguage::en
                                                      ? u"Creating more groups needs a VIP membership"_s
                                                      : u"创建更多群组需要开通会员"_s);
    for (const bool group : {true, false}) {
        const QString kind = group ? u"create_group"_s : u"create_channel"_s;
        OpenSheet opened = open(group);
        CreateChatSheet* sheet = qobject_cast<CreateChatSheet*>(opened.sheet->content());
        if (group)
            QVERIFY(waitContacts(groupOf(opened)));
        // For the group sheet the contacts have loaded by now, so the picture shows the list and
        // not the spinner.
        save(kind + u"_empty"_s);
        if (group) {
            groupOf(opened)->nameField()->setText(language == AppLanguage::en ? u"Weekend hikers"_s
                                                                              : u"周末徒步"_s);
            QTest::mouseClick(rowNamed(groupOf(opened), u"Bob"_s), Qt::LeftButton);
            QTest::mouseClick(rowNamed(groupOf(opened), u"Dave"_s), Qt::LeftButton);
        } else {
            channelOf(opened)->nameField()->setText(language == AppLanguage::en ? u"Daily news"_s
                                                                                : u"每日新闻"_s);
            channelOf(opened)->descriptionField()->setPlainText(
                language == AppLanguage::en ? u"Short news every morning"_s : u"每天早上的简讯"_s);
        }
        save(kind + u"_filled"_s);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorBar() != nullptr, 10000);
        save(kind + u"_vip_bar"_s);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // The next sheet opens on the same screen, so the old one must be gone first or it could
        // show in the next picture.
        QTRY_VERIFY(opened.sheet.isNull());
    }
}

// The include below it is needed because the Q_OBJECT class is declared in this source file and
// not in a header, so its generated code has to be compiled here.
ZUVARO_TEST_MAIN(TstCreateChatSheets)
#include "tst_create_chat_sheets.moc"
