// The VIP centre through the app router over the service double, signed in, with TZ pinned: the
// status card for each form of status, the plan rows, the purchase with its confirmation, its
// refusals and a page left while it runs, and the pull that asks for both again.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/vip/pages/vip_center_page.h"
#include "app/features/vip/pages/vip_orders_page.h"
#include "app/features/vip/pages/vip_page_parts.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/test_class_runner.h"
#include "tests/vip/vip_pages_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using wallet_screens::shownDialog;
using wallet_screens::snackText;

namespace {

// These paths leave out the /api/v1 prefix, as the request counters here expect them. The calls
// that script the double's answers spell out the full path.
const QString kStatusPath = u"/vip/status"_s;
const QString kPlansPath = u"/vip/plans"_s;
const QString kPurchasePath = u"/vip/purchase"_s;

// Builds the entitlements from the two rights and two limits that decide the benefits line of the
// status card.
QJsonObject centerRights(bool groups, bool channels, int maxGroups, int maxChannels) {
    return QJsonObject{{u"can_create_group"_s, groups},
                       {u"can_create_channel"_s, channels},
                       {u"max_owned_groups"_s, maxGroups},
                       {u"max_owned_channels"_s, maxChannels}};
}

// A null root or a missing label gives an empty string, so a comparison with real text fails with
// a readable message instead of a crash.
QString labelText(const QWidget* root, const QString& name) {
    const auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

// Finds the row first and looks for the value only inside it, so another row's "infoValue" label
// cannot be picked up by mistake.
QString infoValue(const QWidget* root, const QString& row) {
    const QWidget* info = root->findChild<QWidget*>(row);
    return info ? labelText(info, u"infoValue"_s) : QString();
}

// Clicks near the top left corner. Without a position QTest would click the centre of the widget.
void tap(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
}

}  // namespace

// The tests prepare the double's VIP state, wallet or scripted answers first and then call open(),
// because the page fetches its data on opening. After that they drive it by taps and wait with
// settle(), which runs until a condition holds.
class TstVipCenterPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void statusCard_data();
    void statusCard();
    void failedStatusLeavesThePlansBuyable();
    void planSectionBlocks();
    void planRows();
    void higherActiveFollowsAnActiveHigherLevel_data();
    void higherActiveFollowsAnActiveHigherLevel();
    void historyOpensTheOrders();
    void languageChangesRebuildThePlansTitle();

    void purchaseConfirmed();
    void cancelAndTapOutsideSendNothing();
    void refusals_data();
    void refusals();
    void leavingDuringAPurchaseShowsNothing();
    void pullRetriesBothAndKeepsThePlans();

private:
    VipCenterPage* open();
    // Null when no window is open or when another page is on top, so it also tells whether
    // navigation reached the VIP page.
    VipCenterPage* page() const { return m_window ? m_window->top<VipCenterPage>() : nullptr; }
    qint64 ann() const { return WalletWorld::kAnn; }
    // Gives a reference into the double's state. Changes made through it show in the answers from
    // then on, not in what a page has already fetched.
    testing::VipState& vip() { return testing::fakeVip(m_world->service()); }
    // Taps the plan's row and gives the confirmation it opened.
    RootDialog* tapPlan(qint64 planId);

    // The window is declared after the world, so reverse destruction takes the pages down before
    // the container they were opened with.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<wallet_screens::RoutedWindow> m_window;
    std::unique_ptr<Haptics> m_haptics;
};

void TstVipCenterPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // A new instance for each test, so the click counts in the assertions start at 0.
    m_haptics = std::make_unique<Haptics>();
    Haptics::install(m_haptics.get());
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
    // The language is set again through the helper once the world exists, because the helper works
    // on the world as well.
    vip_pages::useLanguage(*m_world, AppLanguage::en);
}

void TstVipCenterPage::cleanup() {
    // The window goes first, as its pages use the world's container. Haptics is uninstalled before
    // its object is freed, so the global pointer never points at a deleted one.
    m_window.reset();
    m_world.reset();
    Haptics::install(nullptr);
    m_haptics.reset();
    // The language is global to the process, so it is put back for whatever test class runs next.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Returns when both sections have left the loading state, which may also mean an error. Callers
// therefore check the section they rely on. A null result means that the route did not show the
// VIP page.
VipCenterPage* TstVipCenterPage::open() {
    m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
    m_window->open(u"/vip"_s);
    VipCenterPage* shown = page();
    if (!shown) {
        return nullptr;
    }
    m_world->settle([&] {
        return shown->statusSection() != VipCenterPage::Section::loading &&
               shown->planSection() != VipCenterPage::Section::loading;
    });
    return shown;
}

// Null when the plan has no row or when the tap opened no dialog, so callers verify the result
// before using it.
RootDialog* TstVipCenterPage::tapPlan(qint64 planId) {
    QWidget* row = page()->planRow(planId);
    if (!row) {
        return nullptr;
    }
    tap(row);
    return shownDialog(u"vipConfirmDialog"_s);
}

// ---- Status ------------------------------------------------------------------------------------

void TstVipCenterPage::statusCard_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("gold");
    // The badge form is kept as an int, like the level, and the test converts the badge's own form
    // for the comparison.
    QTest::addColumn<int>("badgeLevel");  // 0: no badge
    QTest::addColumn<int>("badgeForm");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("benefits");

    // Expected wherever no expiry date can be shown, and that includes an active membership
    // without one.
    const QString invitation = u"Activate VIP to create groups and raise limits"_s;
    const int picture = int(VipBadge::Form::picture);
    const int pill = int(VipBadge::Form::pill);
    // The title follows is_active and falls back to "Free", but the gold tile and the badge follow
    // the level. An inactive level 2 therefore keeps its level 2 look.
    QTest::newRow("level 2, inactive") << AppLanguage::en
                                       << QJsonObject{{u"level"_s, 2},
                                                      {u"level_name"_s, u"SVIP会员"_s},
                                                      {u"is_active"_s, false},
                                                      {u"entitlements"_s, centerRights(false, false, 2, 0)}}
                                       << u"Free"_s << true << 2 << picture << invitation << u"Not active"_s;
    // 20:00 UTC on 4 March is 04:00 on 5 March in Shanghai, eight hours ahead, so the card must
    // show the local date and not the one in the answer.
    QTest::newRow("level 1, active, expiry")
        << AppLanguage::en
        << QJsonObject{{u"level"_s, 1},
                       {u"level_name"_s, u"VIP会员"_s},
                       {u"is_active"_s, true},
                       {u"expired_at"_s, u"2026-03-04T20:00:00Z"_s},
                       {u"entitlements"_s, centerRights(true, true, 50, 20)}}
        << u"VIP会员"_s << false << 1 << picture << u"Expires 2026-03-05"_s << u"50 groups / 20 channels"_s;
    QTest::newRow("level 1, active, expiry, zh_CN")
        << AppLanguage::zhCN
        << QJsonObject{{u"level"_s, 1},
                       {u"level_name"_s, u"VIP会员"_s},
                       {u"is_active"_s, true},
                       {u"expired_at"_s, u"2026-03-04T20:00:00Z"_s},
                       {u"entitlements"_s, centerRights(true, true, 50, 20)}}
        << u"VIP会员"_s << false << 1 << picture << u"2026-03-05 到期"_s << u"50群 / 20频道"_s;
    // The badge icon turns the badge from the picture into the pill. Without the channel right the
    // benefits name only the groups.
    QTest::newRow("level 1, active, no expiry, icon")
        << AppLanguage::en
        << QJsonObject{{u"level"_s, 1},
                       {u"level_name"_s, u"VIP会员"_s},
                       {u"is_active"_s, true},
                       {u"badge_icon"_s, u"/media/badges/vip.png"_s},
                       {u"entitlements"_s, centerRights(true, false, 10, 0)}}
        << u"VIP会员"_s << false << 1 << pill << invitation << u"10 groups"_s;
    // With groups alone the Chinese text is a sentence of its own and not the first half of the "群
    // / 频道" form.
    QTest::newRow("group right only, zh_CN")
        << AppLanguage::zhCN
        << QJsonObject{{u"level"_s, 1},
                       {u"level_name"_s, u"VIP会员"_s},
                       {u"is_active"_s, true},
                       {u"entitlements"_s, centerRights(true, false, 10, 0)}}
        << u"VIP会员"_s << false << 1 << picture << u"开通后可创建群聊并提升容量"_s << u"最多 10 个群聊"_s;
    // An empty level name is shown as it is and does not turn into "Free", because the membership
    // is active. The missing entitlements make the benefits line read "Not active".
    QTest::newRow("active, empty level name")
        << AppLanguage::en << QJsonObject{{u"level"_s, 1}, {u"level_name"_s, u""_s}, {u"is_active"_s, true}}
        << u""_s << false << 1 << picture << invitation << u"Not active"_s;
    // With level 0 the test only checks that there is no badge, so the form given here is not
    // compared.
    QTest::newRow("level 0") << AppLanguage::en
                             << QJsonObject{{u"level"_s, 0},
                                            {u"level_name"_s, u"普通用户"_s},
                                            {u"is_active"_s, false}}
                             << u"Free"_s << false << 0 << 0 << invitation << u"Not active"_s;
}

void TstVipCenterPage::statusCard() {
    QFETCH(AppLanguage, language);
    QFETCH(QJsonObject, status);
    QFETCH(QString, title);
    QFETCH(bool, gold);
    QFETCH(int, badgeLevel);
    QFETCH(int, badgeForm);
    QFETCH(QString, subtitle);
    QFETCH(QString, benefits);
    // Set before the page is built, since the expiry date is formatted in local time. The object
    // has to live to the end of the test to keep the zone in place.
    const testing::ScopedTimeZone zone("Asia/Shanghai");
    vip_pages::useLanguage(*m_world, language);
    // Replaces the double's own status for this user and has to be set before open(), which makes
    // the first fetch.
    vip().statusOverrides[ann()] = status;
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(center->statusSection(), VipCenterPage::Section::value);
    QWidget* card = center->statusView();
    QCOMPARE(labelText(card, u"vipStatusTitle"_s), title);
    QCOMPARE(labelText(card, u"vipStatusSubtitle"_s), subtitle);
    QCOMPARE(infoValue(card, u"vipBenefitsRow"_s), benefits);

    // findChild() looks for a plain QWidget by name and the cast supplies the real type. This
    // holds only as long as the name "vipStatusTile" is given to a VipIconTile.
    const auto* tile = static_cast<const VipIconTile*>(card->findChild<QWidget*>(u"vipStatusTile"_s));
    QVERIFY(tile);
    if (gold) {
        QCOMPARE(tile->fill(), QColor(0xFF, 0xE4, 0xA8));
        QCOMPARE(tile->ink(), QColor(0x9B, 0x65, 0x00));
    } else {
        // The standard look derives both colours from the theme's primary colour, so it is
        // compared with the theme and not with fixed values.
        QCOMPARE(tile->fill(), AppColors::primaryWithOpacity(center, 0.12));
        QCOMPARE(tile->ink(), AppColors::primaryFor(center));
    }
    const auto* badge = card->findChild<VipBadge*>(u"vipStatusBadge"_s);
    if (badgeLevel == 0) {
        QVERIFY(!badge);
    } else {
        QVERIFY(badge);
        QCOMPARE(badge->level(), badgeLevel);
        QCOMPARE(int(badge->form()), badgeForm);
        QCOMPARE(badge->layoutSize().height(), 20.0);
    }
    QCOMPARE(center->bar()->title(), language == AppLanguage::en ? u"VIP"_s : u"VIP会员"_s);
}

void TstVipCenterPage::failedStatusLeavesThePlansBuyable() {
    // The user really has an active level 2, which would block the lower plans if the page knew of
    // it. With the status request failing it cannot know, so no row may be blocked.
    vip().members[ann()].level = 2;
    vip().members[ann()].expiresAt = QDateTime::currentDateTimeUtc().addDays(10);
    m_world->service().scriptCode(u"/api/v1/vip/status"_s, 500, u""_s);
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(center->statusSection(), VipCenterPage::Section::error);
    QCOMPARE(labelText(center->statusView(), u"vipBlockText"_s), u"Failed to load VIP status"_s);
    QCOMPARE(center->statusView()->height(), 92);
    QCOMPARE(center->planSection(), VipCenterPage::Section::value);
    // The loop covers every plan, the lower ones too that an active level 2 would otherwise mark
    // as "Higher active".
    for (QWidget* row : center->planRows()) {
        QVERIFY(!row->findChild<QLabel*>(u"planHigher"_s));
        QVERIFY(row->property("tappable").toBool());
    }
    // Goes as far as the confirmation to show that a plan can still be bought, then cancels so
    // that no purchase is sent.
    RootDialog* dialog = tapPlan(1);
    QVERIFY(dialog);
    dialog->button(u"vipConfirmCancel"_s)->click();
}

void TstVipCenterPage::planSectionBlocks() {
    m_world->service().scriptCode(u"/api/v1/vip/plans"_s, 500, u""_s);
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(center->planSection(), VipCenterPage::Section::error);
    QCOMPARE(labelText(center->planView(), u"vipBlockText"_s), u"Failed to load plans"_s);
    // The two sections load independently: failed plans leave the status card as it is.
    QCOMPARE(center->statusSection(), VipCenterPage::Section::value);

    // The second half needs a new fetch. The old window is closed, the double's plans are emptied,
    // and the provider is invalidated so that the failed result is not used again.
    m_window.reset();
    vip().plans.clear();
    m_world->passThrottle();
    m_world->container().read(vipPlansProvider).invalidate();
    center = open();
    QVERIFY(center);
    // open() only waits for the section to stop loading, so the test waits further until the block
    // for an empty list is really there.
    QVERIFY(m_world->settle([&] { return center->planView()->objectName() == u"vipPlansEmpty"; }));
    QCOMPARE(labelText(center->planView(), u"vipBlockText"_s), u"No plans"_s);
}

// Each change of language builds the section titles again; the second must not reach for the
// title the first replaced and deleted.
void TstVipCenterPage::languageChangesRebuildThePlansTitle() {
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(labelText(center, u"vipPlansTitle"_s), u"Plans"_s);
    // More than one switch is needed, because the second rebuild has to replace a title that was
    // itself created by a rebuild.
    const QList<std::pair<AppLanguage, QString>> steps{{AppLanguage::zhCN, u"选择套餐"_s},
                                                       {AppLanguage::en, u"Plans"_s},
                                                       {AppLanguage::zhCN, u"选择套餐"_s}};
    for (const auto& [language, title] : steps) {
        vip_pages::useLanguage(*m_world, language);
        // The replaced title goes with the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vip_pages::runFor(*m_world, 200ms);
        // Searches for all labels of that name. Exactly one shows that the old title is gone and
        // that the new one was not added beside it.
        const QList<QLabel*> titles = center->findChildren<QLabel*>(u"vipPlansTitle"_s);
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.first()->text(), title);
    }
}

void TstVipCenterPage::planRows() {
    // Starts from the first default plan and changes the fields that matter, which gives a fifth
    // plan with nothing extra to show.
    QJsonObject free = testing::VipState::defaultPlans().first();
    free[u"id"_s] = 9;
    free[u"name"_s] = u"Starter"_s;
    free[u"level"_s] = 0;
    free[u"price"_s] = 5;
    // The same as the price, so there is no discount and the struck-out price must be missing from
    // the row.
    free[u"original_price"_s] = 5;
    // Only spaces, which must count as no description. The check at the end of the test expects no
    // label at all.
    free[u"description"_s] = u"   "_s;
    free[u"benefits"_s] = testing::VipState::entitlementsFor(0);
    vip().plans.append(free);
    VipCenterPage* center = open();
    QVERIFY(center);
    const QList<QWidget*> rows = center->planRows();
    QList<qint64> ids;
    for (const QWidget* row : rows) {
        ids.append(row->property("planId").toLongLong());
    }
    // Server order, the disabled plan (4) too.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 9}));

    QWidget* month = center->planRow(1);
    QCOMPARE(labelText(month, u"planName"_s), u"VIP 月卡"_s);
    QCOMPARE(labelText(month, u"planPrice"_s), u"¥30.00"_s);
    // The original price of 45 is above the price of 30, so it is shown as well, struck out.
    QLabel* original = month->findChild<QLabel*>(u"planOriginalPrice"_s);
    QVERIFY(original);
    QCOMPARE(original->text(), u"¥45.00"_s);
    QVERIFY(original->font().strikeOut());
    QCOMPARE(labelText(month, u"planDuration"_s), u"30天"_s);
    const auto* chips = static_cast<const VipChipWrap*>(month->findChild<QWidget*>(u"planChips"_s));
    // Three chips and none for channels, because this plan does not grant any. Plan 3 below does
    // and gets a fourth chip between groups and members.
    QCOMPARE(chips->texts(), (QStringList{u"10 groups"_s, u"1000 members"_s, u"1024MB files"_s}));
    QCOMPARE(labelText(month, u"planDescription"_s), u"30 days of VIP会员"_s);
    QVERIFY(month->findChild<QLabel*>(u"planChevron"_s));
    const auto* badge = month->findChild<VipBadge*>(u"planBadge"_s);
    QCOMPARE(badge->level(), 1);
    QCOMPARE(badge->form(), VipBadge::Form::picture);

    const auto* svipChips =
        static_cast<const VipChipWrap*>(center->planRow(3)->findChild<QWidget*>(u"planChips"_s));
    QCOMPARE(svipChips->texts(),
             (QStringList{u"50 groups"_s, u"20 channels"_s, u"5000 members"_s, u"2048MB files"_s}));

    QWidget* starter = center->planRow(9);
    // A level 0 plan still has a badge widget, but one whose form is none, so the test compares
    // the form and does not expect a null pointer.
    QCOMPARE(starter->findChild<VipBadge*>(u"planBadge"_s)->form(), VipBadge::Form::none);
    QVERIFY(!starter->findChild<QLabel*>(u"planOriginalPrice"_s));
    QVERIFY(!starter->findChild<QLabel*>(u"planDescription"_s));
}

void TstVipCenterPage::higherActiveFollowsAnActiveHigherLevel_data() {
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QList<qint64>>("higher");
    // With an active level 2, plans 1 and 2 are of a lower level and get blocked, while 3 and 4
    // stay open. Being inactive lifts the block, and an active level 1 blocks none of these plans.
    QTest::newRow("active SVIP") << QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}}
                                 << QList<qint64>{1, 2};
    QTest::newRow("inactive SVIP") << QJsonObject{{u"level"_s, 2}, {u"is_active"_s, false}}
                                   << QList<qint64>{};
    QTest::newRow("active VIP") << QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}} << QList<qint64>{};
}

void TstVipCenterPage::higherActiveFollowsAnActiveHigherLevel() {
    QFETCH(QJsonObject, status);
    QFETCH(QList<qint64>, higher);
    vip().statusOverrides[ann()] = status;
    VipCenterPage* center = open();
    QVERIFY(center);
    for (QWidget* row : center->planRows()) {
        // Every row is checked, so a plan missing from the list must be free of the mark and
        // tappable. The two properties have to change together.
        const bool expected = higher.contains(row->property("planId").toLongLong());
        QCOMPARE(bool(row->findChild<QLabel*>(u"planHigher"_s)), expected);
        QCOMPARE(row->property("tappable").toBool(), !expected);
        if (expected) {
            QCOMPARE(labelText(row, u"planHigher"_s), u"Higher active"_s);
        }
    }
    // A row showing "Higher active" does not react.
    if (!higher.isEmpty()) {
        tap(center->planRow(higher.first()));
        QVERIFY(!shownDialog(u"vipConfirmDialog"_s));
        // A blocked row gives no haptic click either, so the tap is ignored before anything else
        // happens.
        QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 0);
    }
}

void TstVipCenterPage::historyOpensTheOrders() {
    VipCenterPage* center = open();
    QVERIFY(center);
    QWidget* history = center->statusView()->findChild<QWidget*>(u"vipHistoryRow"_s);
    QCOMPARE(labelText(history, u"infoLabel"_s), u"History"_s);
    auto* view = history->findChild<QPushButton*>(u"infoAction"_s);
    QCOMPARE(view->text(), u"View"_s);
    view->click();
    // The click leads to a route change. One pass of the event loop lets it finish before the top
    // page is read.
    QCoreApplication::processEvents();
    QVERIFY(m_window->top<VipOrdersPage>());
    QCOMPARE(m_window->router().location(), u"/vip/orders"_s);
}

// ---- Purchase ----------------------------------------------------------------------------------

void TstVipCenterPage::purchaseConfirmed() {
    // Enough for the plan at 30.00. The last check of the test expects 70 to be left, so the
    // amount must have been taken exactly once.
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(ann()), 100);
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(labelText(center->statusView(), u"vipStatusTitle"_s), u"Free"_s);

    RootDialog* dialog = tapPlan(1);
    QVERIFY(dialog);
    // The haptic click belongs to the tap on the row and comes before any decision in the dialog.
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    QCOMPARE(dialog->titleText(), u"Confirm"_s);
    QCOMPARE(dialog->bodyText(), u"Activate VIP 月卡 for ¥30.00?"_s);
    QCOMPARE(dialog->button(u"vipConfirmCancel"_s)->text(), u"Cancel"_s);
    QCOMPARE(dialog->button(u"vipConfirmOk"_s)->text(), u"Confirm"_s);

    // Holds back the double's answer so that the state during the purchase can be examined. It has
    // to be set before the click that sends the request.
    m_world->service().scriptHoldAnswer(u"/api/v1/vip/purchase"_s);
    dialog->button(u"vipConfirmOk"_s)->click();
    // One held answer means that the request has reached the double, so from here on the page is
    // in the middle of the purchase.
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    const QList<testing::RecordedRequest> posts = m_world->requests(kPurchasePath, "POST");
    QCOMPARE(posts.size(), 1);
    // Compares the whole object, so the body may carry the plan id and nothing else, not even a
    // price.
    QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(), (QJsonObject{{u"plan_id"_s, 1}}));
    QCOMPARE(center->purchasingPlanId(), std::optional<qint64>(1));
    QWidget* row = center->planRow(1);
    QVERIFY(row->findChild<QWidget*>(u"planSpinner"_s));
    QVERIFY(!row->property("tappable").toBool());

    // Another plan while the purchase is held: no dialog.
    tap(center->planRow(3));
    QVERIFY(!shownDialog(u"vipConfirmDialog"_s));
    // Still 1 from the first tap: while one purchase runs, the other rows do not respond at all.
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);

    m_world->passThrottle();
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return snackText(center) == u"VIP activated"; }));
    // Waited for separately from the message, because the new title arrives only with another
    // status fetch after the purchase.
    QVERIFY(
        m_world->settle([&] { return labelText(center->statusView(), u"vipStatusTitle"_s) == u"VIP会员"; }));
    QCOMPARE(center->statusView()->findChild<VipBadge*>(u"vipStatusBadge"_s)->level(), 1);
    QVERIFY(!center->purchasingPlanId());
    // The chevron is back in the row, so the spinner state has ended.
    QVERIFY(center->planRow(1)->findChild<QLabel*>(u"planChevron"_s));
    QCOMPARE(testing::fakeWalletBalance(m_world->service(), WalletWorld::idText(ann())), 70.0);
}

void TstVipCenterPage::cancelAndTapOutsideSendNothing() {
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(ann()), 100);
    VipCenterPage* center = open();
    QVERIFY(center);
    RootDialog* dialog = tapPlan(1);
    QVERIFY(dialog);
    dialog->button(u"vipConfirmCancel"_s)->click();
    QCoreApplication::processEvents();
    QVERIFY(!shownDialog(u"vipConfirmDialog"_s));

    // A tap outside the dialog on another plan's row only closes the dialog.
    QVERIFY(tapPlan(1));
    // This tap lands outside the dialog, above plan 2. It must close the dialog and must not go on
    // to the row beneath it.
    tap(center->planRow(2));
    QCoreApplication::processEvents();
    QVERIFY(!shownDialog(u"vipConfirmDialog"_s));
    // Two taps have opened a dialog so far. A third click here would mean that the closing tap had
    // also reached the row of plan 2.
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 2);
    // The next tap is a tap again.
    QVERIFY(tapPlan(2));
    tap(center->bar());
    QCoreApplication::processEvents();
    QVERIFY(!shownDialog(u"vipConfirmDialog"_s));

    // Gives a request sent late the time to show up, so that the count of 0 below means something.
    vip_pages::runFor(*m_world, 500ms);
    QCOMPARE(vip_pages::countRequests(*m_world, kPurchasePath, "POST"), 0);
    QVERIFY(!center->purchasingPlanId());
}

void TstVipCenterPage::refusals_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<double>("balance");
    QTest::addColumn<int>("code");  // -1: the double's own answer
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("failed");
    // A balance of 5 does not cover the price of 30. With code -1 nothing is scripted, so the
    // double itself refuses the purchase.
    QTest::newRow("short balance") << AppLanguage::en << 5.0 << -1 << QString()
                                   << u"Insufficient wallet balance"_s << true;
    QTest::newRow("short balance, zh_CN")
        << AppLanguage::zhCN << 5.0 << -1 << QString() << u"钱包余额不足"_s << true;
    // The prefix "Exception:" and the spaces around the text are removed, which turns "Exception:
    // boom " into "boom".
    QTest::newRow("exception text") << AppLanguage::en << 100.0 << 500 << u"Exception:  boom "_s << u"boom"_s
                                    << true;
    // Code 0 alone makes the purchase a success. An answer without data must not be taken for a
    // failure.
    QTest::newRow("code 0 without data")
        << AppLanguage::en << 100.0 << 0 << QString() << u"VIP activated"_s << false;
}

void TstVipCenterPage::refusals() {
    QFETCH(AppLanguage, language);
    QFETCH(double, balance);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, failed);
    vip_pages::useLanguage(*m_world, language);
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(ann()), balance);
    // The test is for 0 or more, because code 0 is a scripted answer as well; only -1 leaves the
    // double to decide.
    if (code >= 0) {
        m_world->service().scriptCode(u"/api/v1/vip/purchase"_s, code, message);
    }
    VipCenterPage* center = open();
    QVERIFY(center);
    RootDialog* dialog = tapPlan(1);
    QVERIFY(dialog);
    if (language == AppLanguage::zhCN) {
        QCOMPARE(dialog->bodyText(), u"确认开通 VIP 月卡（¥30.00）？"_s);
    }
    // Counted after the page has loaded and before the purchase, so any increase later comes from
    // the purchase.
    const int statusGets = vip_pages::countRequests(*m_world, kStatusPath);
    m_world->passThrottle();
    dialog->button(u"vipConfirmOk"_s)->click();
    QVERIFY(m_world->settle([&] { return !snackText(center).isEmpty(); }));
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(center));
    QCOMPARE(bar->text(), shown);
    // Works in both directions: a failure must have the red background and a success must not have
    // it.
    QCOMPARE(bar->background() == QColor(0xE5, 0x39, 0x35), failed);
    QVERIFY(!center->purchasingPlanId());
    // A success fetches the status again, a refusal does not.
    vip_pages::runFor(*m_world, 400ms);
    // Compares two truth values: the count must have grown after a success and must not have grown
    // after a refusal.
    QCOMPARE(vip_pages::countRequests(*m_world, kStatusPath) > statusGets, !failed);
}

void TstVipCenterPage::leavingDuringAPurchaseShowsNothing() {
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(ann()), 100);
    VipCenterPage* center = open();
    QVERIFY(center);
    // Pushed over another page, as other screens push it.
    m_window->router().push(u"/vip"_s);
    // The first page stays below and also counts as a VIP page, so the wait needs a different page
    // on top as well as its loaded plans.
    QVERIFY(m_world->settle(
        [&] { return page() != center && page()->planSection() == VipCenterPage::Section::value; }));
    center = page();
    RootDialog* dialog = tapPlan(1);
    QVERIFY(dialog);
    m_world->service().scriptHoldAnswer(u"/api/v1/vip/purchase"_s);
    dialog->button(u"vipConfirmOk"_s)->click();
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // A QPointer becomes null when its object is deleted. It lets the test wait until the page is
    // really gone, where a plain pointer would dangle.
    const QPointer<VipCenterPage> gone(center);
    center->bar()->backButton()->click();
    QVERIFY(m_world->settle([&] { return !gone; }));
    // Taken after the page is gone and before the answer is released, so the increase waited for
    // below can only come after leaving.
    const int statusGets = vip_pages::countRequests(*m_world, kStatusPath);
    m_world->passThrottle();
    m_world->service().releaseHeldAnswers();
    // The purchase is followed up although its page no longer exists: the status is fetched again,
    // so the rest of the app learns of the new membership.
    QVERIFY(m_world->settle([&] { return vip_pages::countRequests(*m_world, kStatusPath) > statusGets; }));
    // Looks at the whole window, as the page that would have shown the message is gone. The page
    // now on top must not show it either.
    QVERIFY(snackText(m_window->window()).isEmpty());
}

void TstVipCenterPage::pullRetriesBothAndKeepsThePlans() {
    m_world->service().scriptCode(u"/api/v1/vip/status"_s, 500, u""_s);
    VipCenterPage* center = open();
    QVERIFY(center);
    QCOMPARE(center->statusSection(), VipCenterPage::Section::error);
    const int statusGets = vip_pages::countRequests(*m_world, kStatusPath);
    const int planGets = vip_pages::countRequests(*m_world, kPlansPath);

    m_world->passThrottle();
    // Only the status answer is held. That keeps the refresh running while the plans are free to
    // arrive.
    m_world->service().scriptHoldAnswer(u"/api/v1/vip/status"_s);
    FancyRefreshIndicator* refresh = center->refreshIndicator();
    // The pull uses the environment's clock, so the gesture and its animations do not depend on
    // real time.
    vip_pages::pullDown(refresh->child(), refresh->gesture(), m_world->env.clock);
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // The plans are asked for while the status is still held, so the two requests do not wait for
    // each other.
    QVERIFY(m_world->settle([&] { return vip_pages::countRequests(*m_world, kPlansPath) == planGets + 1; }));
    vip_pages::runFor(*m_world, 300ms);
    // Still pulling while the status is held; both sections keep what they showed.
    QCOMPARE(refresh->gesture()->phase(), std::optional<RefreshPhase>(RefreshPhase::refresh));
    QCOMPARE(center->planSection(), VipCenterPage::Section::value);
    // The four default plans stay visible during the refresh and are not replaced by a loading
    // state. The status likewise keeps its error until the new answer arrives.
    QCOMPARE(center->planRows().size(), 4);
    QCOMPARE(center->statusSection(), VipCenterPage::Section::error);

    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return center->statusSection() == VipCenterPage::Section::value; }));
    // The phase is optional, and an empty one also differs from refresh, so a gesture that has
    // already ended passes too.
    QVERIFY(m_world->settle([&] { return refresh->gesture()->phase() != RefreshPhase::refresh; }));
    // Exactly one more request: a single pull must not fetch the status twice.
    QCOMPARE(vip_pages::countRequests(*m_world, kStatusPath), statusGets + 1);
}

ZUVARO_TEST_MAIN(TstVipCenterPage)

#include "tst_vip_center_page.moc"
