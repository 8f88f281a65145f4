/*
 * Builds a signed-in client against a service double and drives the group screens in a window of
 * its own. start() brings up the double, the connectivity answer, the users, the client container
 * and the window, in that order; addGroup() then puts a chat in the double and returns the id that
 * open() and openLoaded() turn into a profile page. Waits go through settle(), which moves the
 * environment's clock until a condition holds. GroupTestCase holds one world per case and adds
 * reads and taps on top of it. The container and window exist only after start() has succeeded.
 */
#include "tests/group/group_world.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_member_cell.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::testing {

namespace {

// Takes the task by value so that the coroutine frame owns it while suspended. The flag is shared
// because finish() may give up before the task ends, and a late write must still find it alive. If
// the task throws, the flag stays false.
QCoro::Task<void> markFinished(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

}  // namespace

// Defined here because the header only forward declares ProviderContainer, and destroying the
// unique_ptr to it needs the complete type.
GroupWorld::GroupWorld() = default;

GroupWorld::~GroupWorld() {
    // The window goes first, with every sheet and dialog on it, then the client, then the double.
    m_window.reset();
    // The container was built on service(), a reference into m_env, so it has to go while m_env
    // still exists.
    m_container.reset();
    // The channel object in start() was a temporary, so its handler outlives that call under the
    // channel's name. An empty handler takes it off before the next case.
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    m_env.reset();
}

// Pads the id with zeros to twelve decimal digits as the last group: 43001 gives
// 9a000000-0000-4000-8000-000000043001. As the result depends on the id alone, a case can name a
// user's UUID without reading the store.
QString GroupWorld::uuidOf(qint64 userId) {
    return u"9a000000-0000-4000-8000-%1"_s.arg(userId, 12, 10, QChar(u'0'));
}

// Gives up with false at the first step that fails. The window is made last, so after a failure it
// is still null and open() must not be called.
bool GroupWorld::start() {
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    if (!m_env->start())
        return false;
    // The double keeps mute times by the wall clock: the client's clock starts there too.
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    // advance() takes a difference, so the client clock's present reading is subtracted from the
    // wall time. This happens before the container exists, so the client does not live through the
    // jump.
    m_env->clock.advance(std::chrono::milliseconds(wall - m_env->clock.now().millisecondsSinceEpoch()));
    // Answers wifi whatever method is called. It is in place before the client is built, so that
    // the client's first query finds it.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto user = [&](qint64 id, const QString& username, const QString& nickname,
                          QJsonObject extra = {}) {
        QJsonObject record{
            {u"id"_s, id},    {u"uuid"_s, uuidOf(id)}, {u"username"_s, username}, {u"nickname"_s, nickname},
            {u"status"_s, 1}, {u"created_at"_s, now}};
        // Inserted after the defaults, so a key present in both takes its value from `extra`.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record.insert(it.key(), it.value());
        service().addUser(record, u"pw"_s);
    };
    user(kMe, u"ann"_s, u"Ann"_s);
    user(kBo, u"bo"_s, u"Bo"_s);
    user(kCy, u"cy"_s, u"Cy"_s);
    user(kDee, u"dee"_s, u"Dee"_s);
    user(kEve, u"eve"_s, u"Eve"_s);
    // The blank in the avatar's path is left unescaped, and addGroup() copies the URL into her
    // member record.
    user(kFay, u"fay"_s, u"Fay & Co"_s, {{u"avatar"_s, u"http://127.0.0.1:9/a b.png"_s}});
    // Users 43100 to 43107. addGroup() draws its waiting requests from these eight, and
    // addContacts() uses the same ids, UUIDs and names; a case asking for more than eight contacts
    // gets some that have no user record.
    for (int i = 0; i < 8; ++i)
        user(kOutsider + i, u"out%1"_s.arg(i), u"Outsider %1"_s.arg(i));
    m_container = clientContainer(service(), m_env->dir.filePath(u"client.ini"_s));
    // As the app's root view does at its first build: the screens follow this holder.
    m_container->read(app::languageProvider).setLanguage(app::AppLanguage::en);
    if (!signInClient(*m_env, *m_container, kMe, u"ann"_s))
        return false;
    // Drops the sign-in's own traffic, so that a case does not count it among its requests.
    service().clearRequests();
    m_env->clock.advance(1s);
    // It has to be shown, not just created: openDialog() asks isVisible(), which Qt answers with
    // false for a child of a hidden window.
    m_window = std::make_unique<QWidget>();
    m_window->resize(600, 1000);
    m_window->show();
    return true;
}

router::Router& GroupWorld::router() {
    return m_container->read(app::appRouterProvider);
}

// The group is stored in the double directly; only the waiting joins travel over HTTP. The request
// log is cleared at the end, including what was recorded before the call, so take request counts
// after adding the last group.
qint64 GroupWorld::addGroup(int myRole, bool approval, const QJsonObject& extra, int pending) {
    // Ten minutes and a half from the later of the double's wall clock and the client's clock.
    const QDateTime base = std::max(QDateTime::currentDateTimeUtc(), m_env->clock.now().toUtcDateTime());
    // 630 seconds in all. The spare half minute lets openLoaded() and a few waits move the clock
    // while ten whole minutes of the mute remain.
    const QString muteEnd = base.addSecs(10 * 60 + 30).toString(Qt::ISODateWithMs);
    const auto member = [this](qint64 id, int role, QJsonObject extraFields = {}) {
        // Names come from the stored user, so the id must be one that start() added.
        QJsonObject stored = service().store().user(id);
        QJsonObject record{{u"user_id"_s, QString::number(id)},
                           {u"username"_s, stored.value(u"username")},
                           {u"nickname"_s, stored.value(u"nickname")},
                           {u"role"_s, role},
                           {u"is_online"_s, false},
                           {u"is_muted"_s, false}};
        if (stored.contains(u"avatar"))
            record.insert(u"avatar"_s, stored.value(u"avatar"));
        // Laid over the defaults, which is how Dee's is_online turns from false to true.
        for (auto it = extraFields.begin(); it != extraFields.end(); ++it)
            record.insert(it.key(), it.value());
        return record;
    };
    QJsonArray members;
    // With role 0 the viewer is left out and the group has five members; otherwise it has six.
    if (myRole > 0)
        members.append(member(kMe, myRole));
    // Keeps a single owner: when the viewer holds role 3, Bo steps down to 1.
    members.append(member(kBo, myRole == 3 ? 1 : 3));
    members.append(member(kCy, 2));
    members.append(
        member(kDee, 1,
               {{u"is_online"_s, true},
                {u"is_muted"_s, true},
                {u"mute_end_time"_s, muteEnd},
                {u"vip"_s, QJsonObject{{u"level"_s, 2}, {u"badge"_s, u"VIP2"_s}, {u"is_active"_s, true}}}}));
    // Muted with a null end time, against the dated mute of Dee above.
    members.append(member(kEve, 1, {{u"is_muted"_s, true}, {u"mute_end_time"_s, QJsonValue::Null}}));
    members.append(member(kFay, 1));
    // The flags such as can_add_members do not follow `myRole`; a case that needs other values
    // passes them in `extra`.
    QJsonObject chat{{u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {u"type"_s, 2},
                     {u"name"_s, u"Harbour"_s},
                     {u"description"_s, u"Boats and tides"_s},
                     {u"is_public"_s, true},
                     {u"invite_link"_s, u"inv123"_s},
                     {u"username"_s, u"harbour"_s},
                     {u"join_approval"_s, approval},
                     {u"can_send_message"_s, true},
                     {u"can_add_members"_s, false},
                     {u"created_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                     {u"members"_s, members}};
    // Replaces whole top-level values. A "members" array in `extra` takes the place of the list
    // built above and is not merged with it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chat.insert(it.key(), it.value());
    const qint64 id = service().addChat(chat);
    // m_outsiders runs on from group to group and wraps after eight: two groups with two requests
    // use 43100 and 43101, then 43102 and 43103. More than eight for one group would repeat a
    // user. The answer codes are dropped, so a refused join does not stop the case here.
    for (int i = 0; i < pending; ++i)
        requestAs(kOutsider + (m_outsiders++ % 8), "POST", u"/chat/%1/join"_s.arg(id));
    service().clearRequests();
    return id;
}

// Sends through a network manager of its own, so the client's session plays no part. The result is
// the "code" field of the JSON body, not the HTTP status; it is -1 on a timeout, an unreadable
// body or a missing code.
int GroupWorld::requestAs(qint64 userId, const QByteArray& method, const QString& path,
                          const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(service().url(path));
    request.setRawHeader("Authorization", "Bearer " + service().issueToken(userId).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // A body passed along with GET is not sent.
    const QByteArray payload =
        method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network.sendCustomRequest(request, method, payload);
    // Runs the event loop for up to ten real seconds; the environment's clock is not advanced
    // meanwhile.
    const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QJsonObject answer = finished ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject();
    reply->deleteLater();
    return int(answer.value(u"code"_s).toInteger(-1));
}

// Reads the double's record, not what the client believes, and gives an empty object when no
// member matches. IDs are compared as text because addGroup() stores them so.
QJsonObject GroupWorld::storedMember(qint64 chatId, qint64 userId) const {
    for (const QJsonValue& value : m_env->service.store().chat(chatId).value(u"members").toArray()) {
        if (value.toObject().value(u"user_id").toString() == QString::number(userId))
            return value.toObject();
    }
    return {};
}

// Returns at once without waiting, so a case can look at the loading state. The window is the
// page's parent and deletes it unless the caller does so earlier.
app::GroupProfilePage* GroupWorld::open(qint64 chatId, std::optional<QString> name,
                                        std::optional<QString> avatar, bool embedded) {
    auto* page = new app::GroupProfilePage(*m_container, QString::number(chatId), name, avatar, embedded,
                                           m_window.get());
    page->resize(m_window->size());
    page->show();
    return page;
}

app::GroupProfilePage* GroupWorld::openLoaded(qint64 chatId, std::optional<QString> name,
                                              std::optional<QString> avatar) {
    app::GroupProfilePage* page = open(chatId, std::move(name), std::move(avatar));
    // The chat detail and the member list are separate conditions, so both are awaited. After a
    // timeout the page stays on the window although the caller gets null.
    if (!settle([page] { return page->chat().has_value() && !page->memberList().loading; }))
        return nullptr;
    // Past the REST client's throttle of a repeated read, so that a case's reloads reach the double.
    m_env->clock.advance(1s);
    QCoreApplication::processEvents();
    return page;
}

bool GroupWorld::loadChatList() {
    return finish(m_container->read(app::chatListProvider).loadFromServer());
}

// A second client with its own settings file, named after the user, beside start()'s client.ini.
// The username "client" would make the two share one file.
std::unique_ptr<ProviderContainer> GroupWorld::signInMember(qint64 userId, const QString& username) {
    std::unique_ptr<ProviderContainer> member =
        clientContainer(service(), m_env->dir.filePath(username + u".ini"_s));
    if (!signInClient(*m_env, *member, userId, username))
        return nullptr;
    if (!finish(member->read(app::chatListProvider).loadFromServer()))
        return nullptr;
    return member;
}

// Looks at the state already in memory and loads nothing, so after a change the caller has to wait
// for it or reload.
bool GroupWorld::lists(ProviderContainer& container, qint64 chatId) {
    for (const app::ChatItem& item : container.read(app::chatListProvider).state().allChats()) {
        if (item.id == QString::number(chatId))
            return true;
    }
    return false;
}

// Adds the API prefix, so callers pass paths as chatPath() makes them. Scripted answers take the
// full path instead.
QList<RecordedRequest> GroupWorld::requests(const QString& path, const QByteArray& method) const {
    return m_env->service.requestsTo(u"/api/v1"_s + path, method);
}

// Moves the clock as it waits, so cases that check the exact edge of a timer advance the clock
// themselves.
bool GroupWorld::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return m_env->advanceUntil(done, limit, 20ms);
}

// True means that the task ran to its end within 30 seconds, not that it succeeded: a failure the
// task handles itself looks the same.
bool GroupWorld::finish(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    fireAndForget(markFinished(std::move(task), done));
    return settle([done] { return *done; }, 30s);
}

// Empty when no bar is up, which lets a case wait for one by waiting for text.
QString GroupWorld::barText() const {
    const app::PlainSnackBar* bar =
        app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(m_window.get()));
    return bar ? bar->text() : QString();
}

// An invalid colour when no bar is up.
QColor GroupWorld::barColor() const {
    const app::PlainSnackBar* bar =
        app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(m_window.get()));
    return bar ? bar->background() : QColor();
}

app::RootDialog* GroupWorld::openDialog() const {
    // Dialogs that were closed but not yet deleted are still children of the window, hence the
    // visibility check.
    for (app::RootDialog* dialog : m_window->findChildren<app::RootDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

app::PanelActionSheet* GroupWorld::sheet(app::GroupProfilePage* page) const {
    return page ? page->openSheet() : nullptr;
}

bool GroupWorld::addSheetGone() const {
    // Qt holds deferred deletions back until control returns to the event loop, which does not
    // happen inside a test function. Sending them here lets a closed sheet really disappear while
    // settle() repeats this check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_window->findChild<app::AddMemberSheet*>() == nullptr;
}

bool GroupWorld::tapSheetItem(app::GroupProfilePage* page, const QString& label) const {
    app::PanelActionSheet* open = sheet(page);
    if (!open)
        return false;
    // Labels have to match in full and in the language now set; with duplicates the first one is
    // tapped.
    const int index = int(open->labels().indexOf(label));
    if (index < 0)
        return false;
    open->tapItem(index);
    return true;
}

// Waits for a dialog to come up, then clicks the given button, or rejects the dialog when no name
// is given. If there is no such button, the result is false and the dialog stays open.
bool GroupWorld::answerDialog(const QString& button) {
    if (!settle([this] { return openDialog() != nullptr; }))
        return false;
    app::RootDialog* dialog = openDialog();
    if (button.isEmpty()) {
        dialog->reject();
        return true;
    }
    QPushButton* pushed = dialog->button(button);
    if (!pushed)
        return false;
    pushed->click();
    return true;
}

void GroupTestCase::initTestCase() {
    app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
}

// When a check fails here, Qt Test does not run the case, so cases can use w() without testing it.
void GroupTestCase::init() {
    m_world = std::make_unique<GroupWorld>();
    QVERIFY(m_world->start());
}

void GroupTestCase::cleanup() {
    // The world goes before the language is set back, so open screens do not see that change. The
    // language is static and would otherwise carry over into the next case.
    m_world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
}

// `rest` is appended after arg() has run, so a percent sign in it is not taken for a placeholder.
QString GroupTestCase::chatPath(qint64 id, const QString& rest) {
    return u"/chat/%1"_s.arg(id) + rest;
}

void GroupTestCase::scriptJoinAwaitingApproval(qint64 id, const QJsonValue& message) {
    Script answer;
    answer.method = "POST";
    answer.path = u"/api/v1"_s + chatPath(id, u"/join"_s);
    answer.reply = FakeReply::ok(QJsonObject{{u"requires_approval"_s, true}, {u"message"_s, message}});
    w().service().addScript(answer);
}

app::ChatMember GroupTestCase::memberOf(app::GroupProfilePage* page, qint64 userId) {
    for (const app::ChatMember& member : page->memberList().members) {
        if (member.userId == QString::number(userId))
            return member;
    }
    return {};
}

// Counts GETs alone, since adding members POSTs to the same path. The count starts at the last
// clearing of the log, so cases compare a value from before with one from after.
int GroupTestCase::memberReads(qint64 id) {
    return int(w().requests(chatPath(id, u"/members"_s), "GET").size());
}

int GroupTestCase::detailReads(qint64 id) {
    return int(w().requests(chatPath(id), "GET").size());
}

bool GroupTestCase::choose(app::GroupProfilePage* page, qint64 userId, const QString& entry) {
    page->tapMember(memberOf(page, userId));
    return w().tapSheetItem(page, entry);
}

void GroupTestCase::addContacts(int count) {
    for (int i = 0; i < count; ++i) {
        const qint64 user = GroupWorld::kOutsider + i;
        addFakeContact(w().service(), GroupWorld::kMe,
                       QJsonObject{{u"id"_s, QString::number(user)},
                                   {u"uuid"_s, GroupWorld::uuidOf(user)},
                                   {u"nickname"_s, u"Outsider %1"_s.arg(i)},
                                   {u"username"_s, u"out%1"_s.arg(i)}});
    }
}

// Finds the first sheet on the window, so an earlier one must be gone before the next is opened;
// cases wait on addSheetGone() for that.
app::AddMemberSheet* GroupTestCase::openSheet(app::GroupProfilePage* page) {
    page->_showAddMemberSheet();
    return w().window()->findChild<app::AddMemberSheet*>();
}

QStringList GroupTestCase::candidateNames(app::AddMemberSheet* sheet) {
    QStringList names;
    for (const app::ContactItem& contact : sheet->candidates())
        names.append(app::AddMemberSheet::displayNameOf(contact));
    return names;
}

// A null root, a missing label and an empty label all read as empty text.
QString GroupTestCase::labelText(QWidget* root, const QString& objectName) {
    auto* label = root ? root->findChild<QLabel*>(objectName) : nullptr;
    return label ? label->text() : QString();
}

QStringList GroupTestCase::memberKeys(app::GroupProfilePage* page) {
    QStringList keys;
    for (int i = 0; i < page->list()->rowCount(); ++i) {
        // The prefix is seven characters long, so "member:43002" gives "43002". Rows with other
        // keys, such as the search field, are passed over.
        if (page->list()->row(i).key.startsWith(u"member:"))
            keys.append(page->list()->row(i).key.mid(7));
    }
    return keys;
}

app::MemberCell* GroupTestCase::memberCell(app::GroupProfilePage* page, qint64 userId) {
    return qobject_cast<app::MemberCell*>(page->row(u"member:"_s + QString::number(userId)));
}

QString GroupTestCase::listStateText(app::GroupProfilePage* page) {
    return labelText(page->row(u"listState"_s), u"memberListText"_s);
}

// The clock moves after every key, the last one included: two letters with a gap of 50 ms end 100
// ms later. A missing field fails the case but returns from this helper alone.
void GroupTestCase::type(app::GroupProfilePage* page, const QString& text, std::chrono::milliseconds gap) {
    auto* field = page->row(u"search"_s)->findChild<QLineEdit*>(u"memberSearchField"_s);
    QVERIFY(field);
    for (const QChar c : text) {
        QTest::keyClicks(field, QString(c));
        if (gap > 0ms)
            w().env().clock.advance(gap);
    }
}

}  // namespace zuvaro::testing

#include "moc_group_world.cpp"
