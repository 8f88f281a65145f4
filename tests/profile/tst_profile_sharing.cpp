// What the user profile opens and passes on, over a signed-in client against the double (real
// HTTP and WebSocket, the virtual clock): the report page and its one report per submit, the
// common groups page and its routes, the full-screen avatar, the share sheet, the friend
// selector and the contact card (plain and strict crypto, read back by a second client), the
// QR card and the account link, and the copy action.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/pages/avatar_full_screen.h"
#include "app/features/profile/pages/common_groups_page.h"
#include "app/features/profile/pages/profile_share_views.h"
#include "app/features/profile/pages/report_page.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/fake_report_routes.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/fake_service.h"
#include "tests/support/qr_decode.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"

#include <QCborArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

Q_DECLARE_METATYPE(QList<ContactItem>)
Q_DECLARE_METATYPE(QList<ChatItem>)

namespace {

constexpr qint64 kAnn = 42001;
constexpr qint64 kBo = 42002;
constexpr qint64 kCy = 42003;
const QString kAnnUuid = u"a1111111-0000-4000-8000-000000000011"_s;
const QString kBoUuid = u"b2222222-0000-4000-8000-000000000022"_s;
const QString kCyUuid = u"c3333333-0000-4000-8000-000000000033"_s;
const QString kBoId = u"42002"_s;

QString reportBarText() {
    return u"Report submitted. We will review it as soon as possible."_s;
}

}  // namespace

class ProfileSharingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<testing::FakeRtcHub> m_rtc;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_pageView;  // the router's top page, built as the router view would

    testing::FakeService& service() { return m_env->service; }
    ProviderContainer& container() { return *m_container; }
    router::Router& router() { return container().read(appRouterProvider); }

    QList<testing::RecordedRequest> requests(const QString& path, const QByteArray& method = {}) {
        return service().requestsTo(u"/api/v1"_s + path, method);
    }
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return m_env->advanceUntil(done, limit, 20ms);
    }
    UserProfilePage* open(const QString& userId, std::optional<QString> name = u"Bo"_s) {
        auto* page =
            new UserProfilePage(container(), userId, name, std::nullopt, std::nullopt, false, m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }
    UserProfilePage* openLoaded(const QString& userId = kBoId, std::optional<QString> name = u"Bo"_s) {
        UserProfilePage* page = open(userId, name);
        if (!settle([&] { return !page->state().loading && !page->state().blockStatusLoading; }))
            return nullptr;
        return page;
    }
    const PlainSnackBar* bar(QWidget* context) const {
        return PlainSnackBar::current(PlainSnackBar::defaultHost(context));
    }
    QString barText(QWidget* context) const {
        const PlainSnackBar* shown = bar(context);
        return shown ? shown->text() : QString();
    }
    // Builds the router's top page on the window, as the router view does.
    template <typename Page>
    Page* topPage() {
        m_pageView.reset(router().stack().last().page.view(router().state()));
        if (!m_pageView)
            return nullptr;
        m_pageView->setParent(m_window.get());
        m_pageView->setGeometry(m_window->rect());
        m_pageView->show();
        return qobject_cast<Page*>(m_pageView.get());
    }
    static QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }
    bool finish(QCoro::Task<void> task) {
        auto done = std::make_shared<bool>(false);
        fireAndForget(markDone(std::move(task), done));
        return settle([done] { return *done; }, 30s);
    }
    void loadContacts() { QVERIFY(finish(container().read(contactListProvider).loadFromServer(true))); }
    void addContact(qint64 owner, const QString& id, const QString& uuid, const QString& name,
                    const QString& username = {}) {
        QJsonObject contact{{u"id"_s, id}, {u"nickname"_s, name}};
        if (!uuid.isEmpty())
            contact.insert(u"uuid"_s, uuid);
        if (!username.isEmpty())
            contact.insert(u"username"_s, username);
        testing::addFakeContact(service(), owner, contact);
    }
    // The settings document with `changes`, read afresh by the client.
    void serveSettings(const QJsonObject& changes) {
        QJsonObject document = testing::settingsDocument(service());
        for (auto it = changes.begin(); it != changes.end(); ++it)
            document.insert(it.key(), it.value());
        testing::setSettingsDocument(service(), document);
        auto reread = [](ProviderContainer& c) -> QCoro::Task<void> {
            co_await c.read(systemSettingsServiceProvider).getSettings(true);
        };
        QVERIFY(finish(reread(container())));
        container().invalidate(systemSettingsProvider);
    }
    void updateBo(const QJsonObject& changes) {
        QJsonObject bo = service().store().user(kBo);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            bo.insert(it.key(), it.value());
        service().store().updateUser(kBo, bo);
    }
    ReportPage* openReportPage(UserProfilePage* page) {
        const int depth = int(router().stack().size());
        page->reportCell()->tap();
        if (int(router().stack().size()) != depth + 1)
            return nullptr;
        return topPage<ReportPage>();
    }
    QList<QJsonObject> reports() { return service().familyState<testing::ReportState>().reports; }

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }

    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_env = std::make_unique<ApiEnvironment>();
        QVERIFY(m_env->start());
        m_rtc = std::make_unique<testing::FakeRtcHub>();
        engine::MethodChannel(u"connectivity"_s)
            .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
            });
        service().addUser(QJsonObject{{u"id"_s, kAnn},
                                      {u"uuid"_s, kAnnUuid},
                                      {u"username"_s, u"ann"_s},
                                      {u"nickname"_s, u"Ann"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        service().addUser(QJsonObject{{u"id"_s, kBo},
                                      {u"uuid"_s, kBoUuid},
                                      {u"username"_s, u"bo"_s},
                                      {u"nickname"_s, u"Bo Nick"_s},
                                      {u"bio"_s, u"Sails on weekends"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        service().addUser(QJsonObject{{u"id"_s, kCy},
                                      {u"uuid"_s, kCyUuid},
                                      {u"username"_s, u"cy"_s},
                                      {u"nickname"_s, u"Cy"_s},
                                      {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                          u"pw"_s);
        m_container = testing::clientContainer(service(), m_env->dir.filePath(u"client.ini"_s));
        m_container->overrideProvider(rtcFactoryProvider, [this](ProviderContainer&) {
            return std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(*m_rtc));
        });
        QVERIFY(testing::signInClient(*m_env, *m_container, kAnn, u"ann"_s));
        service().clearRequests();
        m_env->clock.advance(1s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 1000);
        m_window->show();
    }

    void cleanup() {
        m_pageView.reset();
        m_window.reset();
        m_container.reset();
        m_rtc.reset();
        engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
        m_env.reset();
    }

    // ---- the report page ----

    void reportWithoutReasonSendsNothing() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        QCOMPARE(report->targetId(), kBoId);
        QCOMPARE(report->targetType(), u"user"_s);
        QCOMPARE(report->targetNameLabel()->text(), u"Bo"_s);
        // Submit is never disabled for a missing reason: it reminds instead.
        QVERIFY(report->submitButton()->isEnabled());
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QCOMPARE(barText(report), u"Please select a report reason"_s);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/report"_s).size(), 0);
        QVERIFY(!report->isSubmitting());
    }

    void reportBodies_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spam, blank description") << u"spam"_s << u"   "_s << u""_s;
        QTest::newRow("fake, nothing typed") << u"fake"_s << u""_s << u""_s;
        QTest::newRow("violence, trimmed") << u"violence"_s << u"  threats \n"_s << u"threats"_s;
        QTest::newRow("porn") << u"porn"_s << u"pictures"_s << u"pictures"_s;
        QTest::newRow("harassment") << u"harassment"_s << u"every day"_s << u"every day"_s;
        QTest::newRow("copyright") << u"copyright"_s << u"my photos"_s << u"my photos"_s;
        QTest::newRow("other") << u"other"_s << u"x"_s << u"x"_s;
    }
    void reportBodies() {
        QFETCH(QString, reason);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        const int depth = int(router().stack().size());
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->detailsField()->setPlainText(typed);
        // The counter shows the untrimmed length.
        QCOMPARE(report->counterLabel()->text(), u"%1/500"_s.arg(typed.size()));
        // One choice: the row's mark alone shows, and a second tap keeps it.
        report->reasonRows().first()->tap();
        const int index = int(std::find_if(reportReasons().cbegin(), reportReasons().cend(),
                                           [&](const ReportReason& r) { return r.id == reason; }) -
                              reportReasons().cbegin());
        QVERIFY(index < 7);
        report->reasonRows().at(index)->tap();
        report->reasonRows().at(index)->tap();
        QCOMPARE(*report->selectedReason(), reason);
        for (int i = 0; i < report->reasonRows().size(); ++i)
            QCOMPARE(report->reasonRows().at(i)->findChild<QLabel*>(u"reasonCheck"_s)->isVisibleTo(report),
                     i == index);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QVERIFY(report->isSubmitting());
        QVERIFY(report->spinner()->isVisibleTo(report));
        QVERIFY(!report->submitButton()->isVisibleTo(report));
        QPointer<ReportPage> alive(report);
        QVERIFY(settle([&] { return int(router().stack().size()) == depth; }));
        // The page went first; the confirmation shows over the profile.
        QCOMPARE(barText(page), reportBarText());
        const QList<QJsonObject> taken = reports();
        QCOMPARE(taken.size(), 1);
        QJsonObject body = taken.first();
        body.remove(u"reporter_id"_s);
        QCOMPARE(body, (QJsonObject{{u"target_id"_s, kBoId},
                                    {u"target_type"_s, u"user"_s},
                                    {u"reason"_s, reason},
                                    {u"description"_s, sent}}));
        QVERIFY(requests(u"/report"_s, "POST").first().jsonObject().value(u"description"_s).isString());
    }

    void reportDescriptionLimit() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->detailsField()->setPlainText(QString(499, u'a'));
        QCOMPARE(report->counterLabel()->text(), u"499/500"_s);
        report->detailsField()->setFocus();
        report->detailsField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(report->detailsField(), u"bc"_s);
        // The 501st character is refused.
        QCOMPARE(report->detailsField()->toPlainText(), QString(499, u'a') + u'b');
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
        report->detailsField()->setPlainText(QString(600, u'z'));
        QCOMPARE(report->detailsField()->toPlainText().size(), 500);
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
    }

    void reportRefusalKeepsThePage_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English text passes")
            << AppLanguage::en << u"You reported this user today"_s << u"You reported this user today"_s;
        QTest::newRow("unknown Chinese text, English reader")
            << AppLanguage::en << u"今天已经举报过了"_s << u"Submission failed. Please try again."_s;
        QTest::newRow("blank, simplified") << AppLanguage::zhCN << u" "_s << u"提交失败，请重试"_s;
    }
    void reportRefusalKeepsThePage() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        AppLocalizations::setCurrentLanguage(language);
        service().scriptCode(u"/api/v1/report"_s, 429, message);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        const int depth = int(router().stack().size());
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->selectReason(u"spam"_s);
        report->detailsField()->setPlainText(u"again"_s);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return !report->isSubmitting(); }));
        QCOMPARE(barText(report), shown);
        QCOMPARE(int(router().stack().size()), depth + 1);
        QCOMPARE(*report->selectedReason(), u"spam"_s);
        QCOMPARE(report->detailsField()->toPlainText(), u"again"_s);
        QVERIFY(report->submitButton()->isVisibleTo(report));
        // Submitted again, it is taken.
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return int(router().stack().size()) == depth; }));
        QCOMPARE(reports().size(), 1);
    }

    void reportTimeOutFilesOnce() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->selectReason(u"harassment"_s);
        // The double takes the report, then answers only after the client gave up.
        service().scriptHoldAnswer(u"/api/v1/report"_s);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return service().heldAnswerCount() == 1; }));
        QVERIFY(m_env->advanceUntil([&] { return !report->isSubmitting(); }, 3min, 1s));
        QVERIFY(!barText(report).isEmpty());
        QVERIFY(barText(report) != reportBarText());
        m_env->clock.advance(30s);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/report"_s, "POST").size(), 1);
        QCOMPARE(reports().size(), 1);
    }

    void reportOfANamelessProfile() {
        UserProfilePage* page = openLoaded(kBoId, std::nullopt);
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        QCOMPARE(report->targetName(), u"User"_s);
        QCOMPARE(report->targetNameLabel()->text(), u"User"_s);
        report->selectReason(u"other"_s);
        QVERIFY(finish(report->_submitReport()));
        QCOMPARE(reports().size(), 1);
        QCOMPARE(reports().first().value(u"target_id"_s).toString(), kBoId);
    }

    void reportReasonTitles_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("fake") << u"fake"_s << u"False Information / Scam"_s << u"虚假信息/诈骗"_s;
        QTest::newRow("harassment") << u"harassment"_s << u"Harassment or Bullying"_s << u"骚扰或欺凌"_s;
        QTest::newRow("unknown id") << u"hate"_s << u"Other"_s << u"其他"_s;
    }
    void reportReasonTitles() {
        QFETCH(QString, id);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        QCOMPARE(reportReasonTitle(id), en);
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        QCOMPARE(reportReasonTitle(id), zh);
    }

    // ---- common groups ----

    void groupMembersTexts_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one, English") << AppLanguage::en << qint64(1) << u"1 member"_s;
        QTest::newRow("none, English") << AppLanguage::en << qint64(0) << u"0 members"_s;
        QTest::newRow("many, English") << AppLanguage::en << qint64(12) << u"12 members"_s;
        QTest::newRow("none, simplified") << AppLanguage::zhCN << qint64(0) << u"0 位成员"_s;
        QTest::newRow("one, traditional") << AppLanguage::zhTW << qint64(1) << u"1 位成員"_s;
    }
    void groupMembersTexts() {
        QFETCH(AppLanguage, language);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(groupMembersText(count, language), text);
    }

    void groupAvatarCompletion_data() {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("completed");
        QTest::newRow("under /uploads") << u"/uploads/x"_s << u"{origin}/uploads/x"_s;
        QTest::newRow("relative path") << u"uploads/x.png"_s << u"{origin}/uploads/x.png"_s;
        QTest::newRow("absolute") << u"https://cdn.example/g.png"_s << u"https://cdn.example/g.png"_s;
        QTest::newRow("empty") << u""_s << u""_s;
    }
    void groupAvatarCompletion() {
        QFETCH(QString, avatar);
        QFETCH(QString, completed);
        const QString origin = container().read(endpointManagerProvider).currentApiUrl();
        QVERIFY(!origin.isEmpty());
        QVERIFY(!origin.endsWith(u"/api/v1"_s));
        completed.replace(u"{origin}"_s, origin);
        QCOMPARE(completeGroupAvatarUrl(avatar, origin), completed);
        // The page hands the same address to the avatar view.
        CommonGroupsPage groups(container(),
                                {QJsonObject{{u"id"_s, 5}, {u"name"_s, u"G"_s}, {u"avatar"_s, avatar}}},
                                u"Bo"_s, {});
        QCOMPARE(groups.avatars().size(), 1);
        QCOMPARE(groups.avatars().first()->avatar().value_or(QString()), completed);
    }

    void groupRoutes_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand and blank")
            << AppLanguage::en << QJsonObject{{u"id"_s, 71}, {u"name"_s, u"Sail & Row club"_s}}
            << u"/chat/71"_s << u"Sail & Row club"_s;
        QTest::newRow("blank name") << AppLanguage::en
                                    << QJsonObject{{u"id"_s, u"72"_s}, {u"name"_s, u"  "_s}} << u"/chat/72"_s
                                    << u"Group"_s;
        QTest::newRow("no name, simplified")
            << AppLanguage::zhCN << QJsonObject{{u"id"_s, 73}} << u"/chat/73"_s << u"群组"_s;
    }
    void groupRoutes() {
        QFETCH(AppLanguage, language);
        QFETCH(QJsonObject, group);
        QFETCH(QString, path);
        QFETCH(QString, name);
        AppLocalizations::setCurrentLanguage(language);
        const router::Location location = router::Location::parse(commonGroupChatLocation(group));
        QCOMPARE(location.path(), path);
        QCOMPARE(location.queryParameter(u"name"_s).value_or(QString()), name);
        QCOMPARE(location.queryParameter(u"type"_s).value_or(QString()), u"group"_s);
        QCOMPARE(location.queryParameters().size(), 2);
        CommonGroupsPage page(container(), {group}, u"Bo"_s, {});
        QCOMPARE(page.rows().first()->findChild<QLabel*>(u"groupName"_s)->text(), name);
    }

    void commonGroupsFromTheProfile() {
        QJsonArray members;
        for (const qint64 id : {kAnn, kBo})
            members.append(QJsonObject{{u"user_id"_s, QString::number(id)}, {u"role"_s, 1}});
        const qint64 group =
            service().store().addChat(QJsonObject{{u"type"_s, 2},
                                                  {u"name"_s, u"Sail & Row"_s},
                                                  {u"avatar"_s, u"/uploads/g.png"_s},
                                                  {u"members"_s, members},
                                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        QVERIFY(settle([&] { return page->state().commonGroups.size() == 1; }));
        const int depth = int(router().stack().size());
        page->commonGroupsCell()->tap();
        QCOMPARE(int(router().stack().size()), depth + 1);
        auto* groups = topPage<CommonGroupsPage>();
        QVERIFY(groups);
        QCOMPARE(groups->title(), u"Groups in Common · Bo"_s);
        QCOMPARE(groups->findChild<QLabel*>(u"subpageTitle"_s)->text(), groups->title());
        QCOMPARE(groups->rows().size(), 1);
        QCOMPARE(groups->rows().first()->findChild<QLabel*>(u"groupMembers"_s)->text(), u"2 members"_s);
        QVERIFY(!groups->emptyView());
        groups->rows().first()->tap();
        QCOMPARE(router().state().uri.path(), u"/chat/"_s + QString::number(group));
        QCOMPARE(router().state().queryParameter(u"type"_s).value_or(QString()), u"group"_s);
        QCOMPARE(router().state().queryParameter(u"name"_s).value_or(QString()), u"Sail & Row"_s);
    }

    void commonGroupsEmptyView() {
        CommonGroupsPage page(container(), {}, u"Bo"_s, {});
        QVERIFY(page.rows().isEmpty());
        QVERIFY(page.emptyView());
        QStringList texts;
        for (QLabel* label : page.emptyView()->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"No common groups yet"_s));
    }

    // ---- the full-screen avatar ----

    void avatarOpensFromTheHeaderAndClosesOnATap() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        const int depth = int(router().stack().size());
        QWidget* ring = page->avatarWidget()->parentWidget();
        QVERIFY(ring);
        QTest::mouseClick(ring, Qt::LeftButton, {}, ring->rect().center());
        QCOMPARE(int(router().stack().size()), depth + 1);
        QVERIFY(!router().stack().last().page.opaque);
        auto* full = topPage<AvatarFullScreen>();
        QVERIFY(full);
        QCOMPARE(full->avatar()->objectName(), page->avatarWidget()->objectName());
        QVERIFY(full->avatar()->isCircle());
        QCOMPARE(full->avatar()->name(), page->displayName());
        // It starts on the header's avatar and comes to rest in the middle at 280.
        const QPoint header = full->mapFromGlobal(page->avatarWidget()->mapToGlobal(QPoint(0, 0)));
        QVERIFY((full->avatar()->pos() - header).manhattanLength() < 40);
        QTRY_COMPARE(full->avatar()->pos(), full->restingRect().topLeft());
        QCOMPARE(full->avatar()->avatarSize(), 280.0);
        QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(full->isClosing());
        QTRY_COMPARE(int(router().stack().size()), depth);
    }

    // ---- the share sheet ----

    void shareSheetFromTheMenu() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        page->_showMoreOptions();
        QVERIFY(page->openSheet());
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
        QCOMPARE(labels, (QStringList{u"Share"_s, u"QR Card"_s, u"Copy Link"_s, u"Send"_s}));
        QCOMPARE(colours.at(0), AppColors::primaryFor(page).rgba());
        QCOMPARE(colours.at(2), QRgb(0xFF111827));
        QCOMPARE(page->shareSheet()->findChild<QLabel*>(u"shareCaption"_s)->text(), u"Profile Card"_s);
        QCOMPARE(page->shareSheet()->findChild<QLabel*>(u"previewUsername"_s)->text(), u"@bo"_s);
        // The cancel line closes it.
        page->shareSheet()->cancelRow()->tap();
        QVERIFY(!page->shareSheet());
    }

    void shareActionsCloseTheSheetFirst_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Share") << 0 << u"selector"_s;
        QTest::newRow("QR Card") << 1 << u"qr"_s;
        QTest::newRow("Send") << 3 << u"selector"_s;
    }
    void shareActionsCloseTheSheetFirst() {
        QFETCH(int, action);
        QFETCH(QString, opens);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        page->_shareContact();
        QVERIFY(page->shareSheet());
        page->shareSheet()->actions().at(action)->tap();
        QVERIFY(!page->shareSheet());
        if (opens == u"qr") {
            QVERIFY(page->qrCard());
            return;
        }
        // The contacts are refreshed first, then the selector opens.
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        QVERIFY(!requests(u"/contact/list"_s, "GET").isEmpty());
    }

    // ---- the friend selector ----

    void friendCandidatesById_data() {
        QTest::addColumn<QList<ContactItem>>("contacts");
        QTest::addColumn<QList<ChatItem>>("chats");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("names");
        const auto contact = [](QString id, std::optional<QString> uuid, QString name) {
            ContactItem item;
            item.id = std::move(id);
            item.uuid = std::move(uuid);
            item.name = std::move(name);
            return item;
        };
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
        QTest::newRow("two contacts of one name")
            << QList<ContactItem>{contact(u"1"_s, u"u1"_s, u"Sam"_s), contact(u"2"_s, u"u2"_s, u"Sam"_s)}
            << QList<ChatItem>{} << QStringList{u"u1"_s, u"u2"_s} << QStringList{u"Sam"_s, u"Sam"_s};
        QTest::newRow("a contact and their private chat")
            << QList<ContactItem>{contact(u"1"_s, u"u1"_s, u"Sam"_s)}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u"1"_s, u""_s, u"Sam S."_s)}
            << QStringList{u"u1"_s} << QStringList{u"Sam"_s};
        QTest::newRow("a chat by uuid after its contact")
            << QList<ContactItem>{contact(u"1"_s, std::nullopt, u"Sam"_s)}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u"1"_s, u"u1"_s, u"Sam"_s)}
            << QStringList{u"1"_s} << QStringList{u"Sam"_s};
        QTest::newRow("blank target uuid lists the numeric id")
            << QList<ContactItem>{}
            << QList<ChatItem>{chat(u"c9"_s, ChatItemType::private_, u" 77 "_s, u"  "_s, u"Lee"_s)}
            << QStringList{u"77"_s} << QStringList{u"Lee"_s};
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
        for (const ChatItem& chat : chats)
            (chat.isPinned ? state.pinnedChats : state.regularChats).append(chat);
        QStringList gotIds;
        QStringList gotNames;
        for (const FriendItem& item : friendCandidates(contacts, state)) {
            gotIds.append(item.id);
            gotNames.append(item.name);
        }
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotNames, names);
    }

    void friendSelectorEmptyThenRefreshed() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        fireAndForget(page->_sendContactCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        FriendSelectorSheet* selector = page->friendSelector();
        QVERIFY(selector->candidates().isEmpty());
        QVERIFY(selector->emptyView()->isVisibleTo(selector));
        QCOMPARE(selector->findChild<QLabel*>(u"selectorEmptyText"_s)->text(),
                 u"No friends available. Add friends or refresh."_s);
        addContact(kAnn, QString::number(kCy), kCyUuid, u"Cy"_s, u"cy"_s);
        addContact(kAnn, u"42009"_s, u"d9"_s, u"Cy"_s);
        m_env->clock.advance(2s);
        QTest::mouseClick(selector->refreshButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return selector->rows().size() == 2; }));
        QVERIFY(!selector->emptyView()->isVisibleTo(selector));
        QCOMPARE(selector->candidates().at(0).id, kCyUuid);
        QCOMPARE(selector->rows().at(0)->findChild<QLabel*>(u"friendUsername"_s)->text(), u"@cy"_s);
        QCOMPARE(selector->candidates().at(1).id, u"d9"_s);
        // The close icon closes it.
        QTest::mouseClick(selector->closeButton(), Qt::LeftButton);
        QVERIFY(!page->friendSelector());
    }

    // ---- the contact card ----

    void contactCardKeys_data() {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonObject>("contact");
        QTest::newRow("username, bio, emoji and colour")
            << QJsonObject{{u"username"_s, u" bo "_s},
                           {u"bio"_s, u"Sails"_s},
                           {u"emoji_avatar"_s, u"⛵"_s},
                           {u"nickname_color"_s, u"bg:1"_s}}
            << QJsonObject{{u"user_id"_s, kBoId},       {u"nickname"_s, u"Bo Nick"_s},
                           {u"username"_s, u"bo"_s},    {u"bio"_s, u"Sails"_s},
                           {u"emoji_avatar"_s, u"⛵"_s}, {u"nickname_color"_s, u"bg:1"_s}};
        QTest::newRow("empty username, blank bio, no emoji")
            << QJsonObject{{u"username"_s, u""_s}, {u"bio"_s, u"   "_s}}
            << QJsonObject{{u"user_id"_s, kBoId}, {u"nickname"_s, u"Bo Nick"_s}};
    }
    void contactCardKeys() {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonObject, contact);
        updateBo(profile);
        addContact(kAnn, QString::number(kCy), kCyUuid, u"Cy"_s, u"cy"_s);
        loadContacts();
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        fireAndForget(page->_sendContactCard());
        QVERIFY(settle([&] { return page->friendSelector() != nullptr; }));
        FriendSelectorSheet* selector = page->friendSelector();
        QCOMPARE(selector->rows().size(), 1);
        service().clearRequests();
        selector->rows().first()->tap();
        QVERIFY(!page->friendSelector());
        QVERIFY(settle([&] { return bar(page) && bar(page)->text().contains(u"Cy"_s); }, 20s));
        // A friend without a chat: the chat is created first.
        QCOMPARE(requests(u"/chat/create"_s, "POST").size(), 1);
        const QList<testing::RecordedRequest> sends = requests(u"/message/send"_s, "POST");
        QCOMPARE(sends.size(), 1);
        const QJsonObject body = sends.first().jsonObject();
        QCOMPARE(body.value(u"type"_s).toInt(), 10);
        QCOMPARE(body.value(u"content"_s).toObject().value(u"contact"_s).toObject(), contact);
        const std::optional<qint64> chatId = testing::chatIdOf(service().store(), body.value(u"chat_id"_s));
        QVERIFY(chatId);
        // The friend chat's list holds the card at once, and the chat list was reloaded after it.
        const QList<MessageItem> rows =
            container().read(messageListProvider(QString::number(*chatId))).state().messages;
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [&](const MessageItem& row) {
            return row.type == MessageItemType::contact && row.contactUserId == kBoId;
        }));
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

    void contactCardFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty friend id")
            << u"friend id"_s << u"Profile card is incomplete and cannot be sent."_s;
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
        const QString friendId = failure == u"friend id" ? u"  "_s : kCyUuid;
        QVERIFY(finish(page->sendContactCardTo(friendId, u"Cy"_s, std::nullopt)));
        QCOMPARE(barText(page), shown);
        QCOMPARE(bar(page)->background().rgba(), PlainSnackBar::failureBackground().rgba());
        QCOMPARE(bar(page)->behavior(), PlainSnackBar::Behavior::floating);
        if (failure == u"friend id")
            QCOMPARE(requests(u"/chat/create"_s).size(), 0);
        if (failure != u"send")
            QCOMPARE(requests(u"/message/send"_s).size(), 0);
    }

    void strictCryptoCardReachesTheFriend() {
        testing::setMessageCryptoMode(service(), u"strict"_s);
        serveSettings({});
        // The friend's own installation, signed in to the same double (its device key published).
        std::unique_ptr<ProviderContainer> cy =
            testing::clientContainer(service(), m_env->dir.filePath(u"cy.ini"_s));
        cy->overrideProvider(rtcFactoryProvider, [this](ProviderContainer&) {
            return std::unique_ptr<rtc::RtcFactory>(std::make_unique<testing::FakeRtcFactory>(*m_rtc));
        });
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
        QVERIFY(!QJsonDocument(body).toJson().contains("Bo Nick"));
        const std::optional<qint64> stored = testing::chatIdOf(service().store(), body.value(u"chat_id"_s));
        QVERIFY(stored);
        const QString chatId = QString::number(*stored);
        const QList<QJsonObject> kept = service().store().messages(*stored);
        QVERIFY(!kept.isEmpty());
        QVERIFY(!QJsonDocument(kept.constLast()).toJson().contains("Bo Nick"));
        // The friend reads the card back.
        auto read = std::make_shared<std::optional<api::ApiResponse<QList<Message>>>>();
        auto fetch =
            [](ProviderContainer& c, QString chat,
               std::shared_ptr<std::optional<api::ApiResponse<QList<Message>>>> out) -> QCoro::Task<void> {
            *out = co_await c.read(chatServiceProvider).getMessages(chat, 30);
        };
        m_env->clock.advance(1s);
        QVERIFY(finish(fetch(*cy, chatId, read)));
        QVERIFY(read->has_value());
        const QList<Message> messages = (*read)->data().value_or(QList<Message>());
        QVERIFY(!messages.isEmpty());
        const Message& card = messages.first();
        QVERIFY(card.content.contact.has_value());
        QCOMPARE(card.content.contact->userId, kBoId);
        QCOMPARE(card.content.contact->nickname, u"Bo Nick"_s);
        QCOMPARE(card.content.contact->username, std::optional<QString>(u"bo"_s));
        page->deleteLater();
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
        const QImage picture = code->render(2.0);
        QCOMPARE(testing::decodeQr(picture), u"tandelo://user/"_s + kBoId);
        // Modules in the primary colour on white.
        QSet<QRgb> inks;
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

    void accountLinkForm_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("link");
        QTest::newRow("no base") << u"  "_s << u"7"_s << u"A"_s << u""_s << u""_s;
        QTest::newRow("slashes and blanks in the id")
            << u"https://h/"_s << u"a/b c"_s << u""_s << u""_s << u"https://h/user/a%2Fb%20c"_s;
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
        QCOMPARE(target.primaryText(), link.isEmpty() ? u"tandelo://user/"_s + id : link);
        QVERIFY(target.isAvailable());
        QVERIFY(!ProfileShareTarget{}.isAvailable());
    }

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
        QWidget* row = page->detailsCard()->usernameBlock()->parentWidget();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@bo"_s);
        QCOMPARE(barText(page), u"Copied"_s);
        QCOMPARE(bar(page)->duration(), 1000ms);
    }

    // ---- pictures ----

    void screenshots_data() { testing::addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const testing::ClientAppearance appearance(dark);
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"profile"_s);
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
            ReportPage report(container(), kBoId, u"user"_s, u"Bo Nick"_s, {}, m_window.get());
            report.resize(m_window->size());
            report.show();
            report.selectReason(u"harassment"_s);
            report.detailsField()->setPlainText(u"Keeps sending messages at night."_s);
            shoot(u"profile_report_page"_s);
        }
        {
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

QTEST_MAIN(ProfileSharingTest)
#include "tst_profile_sharing.moc"
