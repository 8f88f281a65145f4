// Pictures of the membership screens for review, in English and simplified Chinese, light and
// dark: the centre as a free user (a struck price on each plan), as a VIP with a plan being
// bought (its spinner) and as an SVIP ("Higher active" on the VIP plans); the confirmation; the
// red bar of a refused purchase; the history with every status, empty, and refused.
#include "app/core/i18n/app_localizations.h"
#include "app/features/vip/pages/vip_center_page.h"
#include "app/features/vip/pages/vip_orders_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/root_dialog.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/vip/vip_pages_tests.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using wallet_screens::shownDialog;
using wallet_screens::snackText;

namespace {

// The id also serves as the day of the month after a fixed "0", so it must stay between 1 and 9:
// id 3 gives order VIP20263 on 2026-03-03, while 10 would give the malformed day 010.
QJsonObject pictureOrder(qint64 id, const QString& status, int level, double amount) {
    return QJsonObject{{u"id"_s, id},
                       {u"order_no"_s, u"VIP2026%1"_s.arg(id)},
                       {u"plan_name"_s, level >= 2 ? u"SVIP 月卡"_s : u"VIP 月卡"_s},
                       {u"plan_level"_s, level},
                       {u"amount"_s, amount},
                       {u"status"_s, status},
                       {u"created_at"_s, u"2026-03-0%1T01:07:00Z"_s.arg(id)}};
}

}  // namespace

// One test function runs once per language and appearance row and walks a single signed-in world
// through all the screens. The steps build on each other: the balance, the membership override and
// the order bought early on are still there for later pictures, so moving a step changes what the
// following ones show. Before most pictures it waits for a condition that proves the wanted state
// has arrived.
class TstVipPagePictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screens_data() { testing::addScreenshotRows(); }
    void screens();
};

void TstVipPagePictures::screens() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    // Pins the dates in the pictures. The VIP expiry of 4 March 20:00 UTC falls on 5 March 04:00
    // in Shanghai, so another zone could show another day.
    const testing::ScopedTimeZone zone("Asia/Shanghai");
    AppLocalizations::setCurrentLanguage(language);
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    const testing::ClientAppearance appearance(dark);
    // The row's tag ends up in the file names, which keeps the pictures of one language and
    // appearance from replacing those of another.
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const QString folder = testing::screenshotFolder(u"vip_pages"_s);
    WalletWorld world;
    QVERIFY(world.start());
    QVERIFY(world.signIn(WalletWorld::kAnn));
    vip_pages::useLanguage(world, language);
    testing::VipState& vip = testing::fakeVip(world.service());
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    // This is the short balance that gets the first purchase refused. It is raised to 500 before
    // the second one.
    testing::setFakeWalletBalance(world.service(), ann, 20);

    auto window = std::make_unique<wallet_screens::RoutedWindow>(world.container());
    // QVERIFY returns only from the lambda, so a picture that cannot be saved marks the test as
    // failed while screens() goes on to the next.
    const auto save = [&](QWidget& widget, const QString& name) {
        QVERIFY(!testing::saveScreenshot(widget, folder, name + u"_"_s + row).isEmpty());
    };
    // Taps a plan's row until its confirmation shows (the first tap on a window just shown
    // offscreen is not always delivered).
    const auto confirmation = [&](VipCenterPage* page, qint64 planId) -> RootDialog* {
        world.settle([&] {
            // Looks for the dialog before tapping, so a pass that finds it already open does not
            // tap the row again. If it never shows, the function returns null and the caller's
            // check stops the test.
            if (!shownDialog(u"vipConfirmDialog"_s)) {
                QTest::mouseClick(page->planRow(planId), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
            }
            return shownDialog(u"vipConfirmDialog"_s) != nullptr;
        });
        return shownDialog(u"vipConfirmDialog"_s);
    };
    // The status and the plans load separately, so both must have left their loading state before
    // a picture is taken. A null page never meets the condition and is left for the caller to
    // check.
    const auto openCenter = [&]() -> VipCenterPage* {
        window->open(u"/vip"_s);
        auto* center = window->top<VipCenterPage>();
        world.settle([&] {
            return center && center->statusSection() != VipCenterPage::Section::loading &&
                   center->planSection() != VipCenterPage::Section::loading;
        });
        return center;
    };

    // Free, with struck prices; the confirmation; the refusal of a short balance.
    VipCenterPage* center = openCenter();
    QVERIFY(center);
    save(*window->window(), u"vip_center_free"_s);
    // The picture above needs no exposed window, but the mouse taps that follow do.
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    RootDialog* dialog = confirmation(center, 1);
    QVERIFY(dialog);
    save(*dialog, u"vip_confirm"_s);
    world.passThrottle();
    dialog->button(u"vipConfirmOk"_s)->click();
    QVERIFY(world.settle([&] { return !snackText(center).isEmpty(); }));
    save(*window->window(), u"vip_refused"_s);
    // The bar would otherwise still be up in the next picture of the centre.
    wallet_screens::hideSnack(center);

    // A VIP buying the SVIP plan: its row turns. The purchase goes through (a seventh order).
    vip.statusOverrides[WalletWorld::kAnn] =
        QJsonObject{{u"level"_s, 1},
                    {u"level_name"_s, u"VIP会员"_s},
                    {u"is_active"_s, true},
                    {u"badge"_s, u"vip"_s},
                    {u"expired_at"_s, u"2026-03-04T20:00:00Z"_s},
                    {u"entitlements"_s, testing::VipState::entitlementsFor(1)}};
    testing::setFakeWalletBalance(world.service(), ann, 500);
    world.passThrottle();
    // The override changes only what the double answers. The provider has to be invalidated to
    // fetch the status again, and the wait below sees the page switch to the member's view.
    world.container().read(vipStatusProvider).invalidate();
    QVERIFY(world.settle([&] { return center->statusView()->objectName() == u"vipStatusGroup"; }));
    vip_pages::runFor(world, 200ms);
    dialog = confirmation(center, 3);
    QVERIFY(dialog);
    // Held before the confirmation is tapped, so that the purchase stays unanswered and the row's
    // spinner can be photographed.
    world.service().scriptHoldAnswer(u"/api/v1/vip/purchase"_s);
    dialog->button(u"vipConfirmOk"_s)->click();
    QVERIFY(world.settle([&] { return world.service().heldAnswerCount() == 1; }));
    QCoreApplication::processEvents();
    save(*window->window(), u"vip_center_vip_buying"_s);
    world.service().scriptCode(u"/api/v1/vip/purchase"_s, 0, QString());
    world.service().releaseHeldAnswers();
    // The purchasing plan id is cleared when the purchase ends, so an empty value means the row
    // has stopped turning.
    QVERIFY(world.settle([&] { return !center->purchasingPlanId(); }));
    wallet_screens::hideSnack(center);

    // An SVIP: the VIP plans are below the level.
    vip.statusOverrides[WalletWorld::kAnn] =
        QJsonObject{{u"level"_s, 2},
                    {u"level_name"_s, u"SVIP会员"_s},
                    {u"is_active"_s, true},
                    {u"badge"_s, u"svip"_s},
                    {u"expired_at"_s, u"2026-09-30T16:00:00Z"_s},
                    {u"entitlements"_s, testing::VipState::entitlementsFor(2)}};
    world.passThrottle();
    world.container().read(vipStatusProvider).invalidate();
    // The marker inside plan 1's row shows that the new level has reached the plan list, not just
    // the status at the top.
    QVERIFY(world.settle(
        [&] { return center->planRow(1) && center->planRow(1)->findChild<QWidget*>(u"planHigher"_s); }));
    QCoreApplication::processEvents();
    save(*window->window(), u"vip_center_svip"_s);

    // The history: every status; empty; refused.
    int id = 0;
    // The list compiles only if all tuples have the same type, so the amounts are written as
    // doubles: a plain 30 would make a different tuple.
    for (const auto& [status, level, amount] :
         {std::tuple{u"paid"_s, 2, 68.0}, std::tuple{u"pending"_s, 1, 30.0},
          std::tuple{u"canceled"_s, 1, 30.0}, std::tuple{u"failed"_s, 1, 9.5},
          std::tuple{u"refunded"_s, 2, 68.0}, std::tuple{u"weird"_s, 0, 1.0}}) {
        // Ids run from 1 to 6, within the single digit that pictureOrder() can turn into a date.
        vip.members[WalletWorld::kAnn].orders.append(pictureOrder(++id, status, level, amount));
    }
    world.passThrottle();
    window->router().push(u"/vip/orders"_s);
    // Seven rows are the six added here and the one bought earlier. Waiting for the loading row to
    // go keeps it out of the picture.
    QVERIFY(world.settle([&] {
        auto* orders = window->top<VipOrdersPage>();
        return orders && orders->builtRows().size() == 7 && !orders->showsLoadingRow();
    }));
    save(*window->window(), u"vip_orders"_s);

    // A new window gives a fresh page, but the world and its container stay, so the orders loaded
    // before may still be in the provider's state.
    window = std::make_unique<wallet_screens::RoutedWindow>(world.container());
    vip.members[WalletWorld::kAnn].orders.clear();
    world.passThrottle();
    window->open(u"/vip/orders"_s);
    // An empty body alone could be seen too early, so the wait also asks for a second history
    // request and for loading to be over.
    QVERIFY(world.settle([&] {
        auto* orders = window->top<VipOrdersPage>();
        return orders && orders->body() == VipOrdersPage::Body::empty &&
               !world.container().read(vipOrdersProvider).state().isLoading &&
               world.requests(u"/vip/orders"_s).size() >= 2;
    }));
    save(*window->window(), u"vip_orders_empty"_s);

    window = std::make_unique<wallet_screens::RoutedWindow>(world.container());
    world.passThrottle();
    world.service().scriptCode(u"/api/v1/vip/orders"_s, 500, u""_s);
    window->open(u"/vip/orders"_s);
    // The history was already empty in the previous step, so the body cannot tell a refusal apart.
    // The error in the provider's state can.
    QVERIFY(world.settle([&] {
        auto* orders = window->top<VipOrdersPage>();
        return orders && world.container().read(vipOrdersProvider).state().error.has_value();
    }));
    // Lets the events already queued run, so the page can take up the error before it is
    // photographed.
    QCoreApplication::processEvents();
    save(*window->window(), u"vip_orders_failed"_s);
}

ZUVARO_TEST_MAIN(TstVipPagePictures)

#include "tst_vip_page_pictures.moc"
