// The payment password off screen over the service double, signed in: the set and change
// flows with their requests, errors and guards, the shake and the compact form, and the keypad
// sheet with each way of closing it.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/wallet/pages/set_pay_password_page.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/widgets/password_keypad.h"
#include "app/features/wallet/widgets/pay_password_input.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_test_support.h"
#include "tests/wallet/wallet_world.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::Script;

namespace {

// Presses the keys one at a time, looking each up by its digit. The sixth digit completes an entry
// by itself, so six digits already move the page on or send a request, with no confirm key to
// press.
void typeDigits(PasswordKeypad* keypad, const QString& digits) {
    for (const QChar digit : digits) {
        keypad->key(QString(digit))->click();
    }
}

}  // namespace

// Each test signs in to a fresh WalletWorld, whose service double holds the stored password. The
// page tests type on the keypad and then check both the page state and the requests the service
// received. The sheet tests await the value the sheet returns.
class TstPayPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shakeOffset_data();
    void shakeOffset();
    void modeChoosesTheSteps_data();
    void modeChoosesTheSteps();
    void routeOpensTheModeAndSuccessPops_data();
    void routeOpensTheModeAndSuccessPops();
    void setModeSendsOnlyAMatchingConfirmation();
    void changeModeVerifiesThenSendsTheOldPassword();
    void verificationWithoutAnswerShowsItsReason();
    void refusedSaveKeepsTheLastStep();
    void keysThatDoNothing();
    void compactBelow760();
    void sheetGivesSixDigits();
    void sheetClosedGivesNone_data();
    void sheetClosedGivesNone();

private:
    // The default height of 800 lies above the 760 limit, so tests get the normal form unless they
    // ask for less.
    SetPayPasswordPage* open(bool hasPassword, int height = 800);
    QString ann() const { return WalletWorld::idText(WalletWorld::kAnn); }

    // Declared before m_window so that it is destroyed after it: the page in the window is built
    // on this world's container.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

void TstPayPassword::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs without a
    // signed-in user.
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
}

void TstPayPassword::cleanup() {
    // The window goes first, because its page was built on the container of the world.
    m_window.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

SetPayPasswordPage* TstPayPassword::open(bool hasPassword, int height) {
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, height);
    auto* layout = new QVBoxLayout(m_window.get());
    // Without margins the page is exactly as high as the window, which the compact form test
    // relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SetPayPasswordPage(m_world->container(), hasPassword, m_window.get());
    layout->addWidget(page);
    m_window->show();
    return page;
}

// The expected values follow 10 * v * (1 - v), kept as it is when floor(10 * v) is odd and negated
// when it is even. For 0.15 the floor is 1, so 1.5 * 0.85 = 1.275 stays positive. For 0.25 it is
// 2, so 2.5 * 0.75 becomes -1.875. For -0.05 the floor is -1, which is odd, so -0.5 * 1.05 =
// -0.525 keeps its own sign.
void TstPayPassword::shakeOffset_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("offset");
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("0.15 right") << 0.15 << 1.275;
    QTest::newRow("0.25 left") << 0.25 << -1.875;
    QTest::newRow("0.5 right") << 0.5 << 2.5;
    QTest::newRow("0.95 right") << 0.95 << 0.475;
    QTest::newRow("-0.05, floor -1 is odd") << -0.05 << -0.525;
}

void TstPayPassword::shakeOffset() {
    QFETCH(double, v);
    QFETCH(double, offset);
    // The products are not exact in binary floating point, hence the small tolerance instead of
    // equality.
    QVERIFY2(qAbs(SetPayPasswordPage::shakeOffset(v) - offset) < 1e-9,
             qPrintable(QString::number(SetPayPasswordPage::shakeOffset(v))));
}

void TstPayPassword::modeChoosesTheSteps_data() {
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("bars");
    QTest::newRow("change") << true << u"Change Payment Password"_s << u"Verify Current Password"_s << 3;
    QTest::newRow("set") << false << u"Set Payment Password"_s << u"Set Payment Password"_s << 2;
}

void TstPayPassword::modeChoosesTheSteps() {
    QFETCH(bool, hasPassword);
    QFETCH(QString, bar);
    QFETCH(QString, title);
    QFETCH(int, bars);
    SetPayPasswordPage* page = open(hasPassword);
    QCOMPARE(page->hasPassword(), hasPassword);
    QCOMPARE(page->bar()->title(), bar);
    QCOMPARE(page->stepTitle(), title);
    QCOMPARE(page->stepCount(), bars);
    // Both modes share one numbering: 0 verifies the current password, 1 takes the new one and 2
    // confirms it. Set mode skips step 0, so it starts at 1 and shows two bars instead of three.
    QCOMPARE(page->step(), hasPassword ? 0 : 1);
}

void TstPayPassword::routeOpensTheModeAndSuccessPops_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("bars");
    QTest::newRow("update=true") << u"/wallet/set-password?update=true"_s << u"Verify Current Password"_s
                                 << 3;
    QTest::newRow("no update") << u"/wallet/set-password"_s << u"Set Payment Password"_s << 2;
    // The value is matched with regard to case, so "TRUE" opens set mode just as a missing
    // parameter does.
    QTest::newRow("update=TRUE") << u"/wallet/set-password?update=TRUE"_s << u"Set Payment Password"_s << 2;
}

void TstPayPassword::routeOpensTheModeAndSuccessPops() {
    QFETCH(QString, location);
    QFETCH(QString, title);
    QFETCH(int, bars);
    router::Router& router = m_world->container().read(appRouterProvider);
    router::RouterView view(router);
    view.setAnimationsEnabled(false);
    view.resize(420, 800);
    view.show();
    router.go(location);
    SetPayPasswordPage* page = nullptr;
    // The view may have no page yet, or another one on top. Both give null here, and the polling
    // goes on until the expected page is last.
    QTRY_VERIFY(
        (page = qobject_cast<SetPayPasswordPage*>(view.pages().isEmpty() ? nullptr : view.pages().last())));
    QCOMPARE(page->stepTitle(), title);
    QCOMPARE(page->stepCount(), bars);
    // Going further in change mode would need a current password to verify, and none is set up
    // here, so only the set mode rows go on to save.
    if (bars == 3) {
        return;
    }
    // Saved: the page pops itself off the route's stack.
    const qsizetype depth = view.pages().size();
    typeDigits(page->keypad(), u"246802"_s);
    typeDigits(page->keypad(), u"246802"_s);
    QVERIFY(m_world->settle([&] { return view.pages().size() == depth - 1; }));
    QCOMPARE(testing::fakeWalletPayPassword(m_world->service(), ann()), u"246802"_s);
}

void TstPayPassword::setModeSendsOnlyAMatchingConfirmation() {
    SetPayPasswordPage* page = open(false);
    // The page stands in a plain window without a router here, so its request to close is observed
    // through the signal.
    QSignalSpy closed(page, &SetPayPasswordPage::closeRequested);
    typeDigits(page->keypad(), u"135790"_s);
    QCOMPARE(page->step(), 2);
    QCOMPARE(page->stepTitle(), u"Confirm Payment Password"_s);
    QCOMPARE(page->stepSubtitle(), u"Enter the payment password again"_s);
    // Differs from the first entry in the last digit alone. The mismatch is found on the page: the
    // entry is emptied, the step stays, and no request goes out.
    typeDigits(page->keypad(), u"135791"_s);
    QCOMPARE(page->error(), u"The two passwords do not match"_s);
    QCOMPARE(page->step(), 2);
    QCOMPARE(page->filledCount(), 0);
    QCOMPARE(m_world->requests(u"/wallet/pay-password"_s).size(), 0);

    // The next six digits are held against the stored new password.
    typeDigits(page->keypad(), u"135790"_s);
    // Loading starts with the sixth digit itself, so it is checked before the world is given time
    // to answer.
    QVERIFY(page->isLoading());
    QVERIFY(m_world->settle([&] { return closed.size() == 1; }));
    const auto requests = m_world->requests(u"/wallet/pay-password"_s, "POST");
    QCOMPARE(requests.size(), 1);
    // In set mode the body carries the new password alone, without an old_password key.
    QCOMPARE(wallet_test::sortedKeys(requests.first().jsonObject()), QStringList{u"password"_s});
    QCOMPARE(requests.first().jsonObject().value(u"password"_s).toString(), u"135790"_s);
    QCOMPARE(testing::fakeWalletPayPassword(m_world->service(), ann()), u"135790"_s);
    auto* bar = m_window->findChild<PlainSnackBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Password set successfully"_s);
    QCOMPARE(bar->behavior(), PlainSnackBar::Behavior::floating);
}

void TstPayPassword::changeModeVerifiesThenSendsTheOldPassword() {
    // Stored directly in the service, so that the verification step has something to compare with.
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"111111"_s);
    SetPayPasswordPage* page = open(true);
    QSignalSpy closed(page, &SetPayPasswordPage::closeRequested);
    // Whether the current password is right is decided by the service, so even a wrong entry shows
    // the spinner first. The refusal then empties the entry and keeps step 0.
    typeDigits(page->keypad(), u"999999"_s);
    QVERIFY(page->isLoading());
    QVERIFY(m_world->settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->error(), u"Incorrect password, please try again"_s);
    QCOMPARE(page->step(), 0);
    QCOMPARE(page->filledCount(), 0);
    // The shake is reset to rest when it ends.
    m_world->env.clock.advance(500ms);
    QCOMPARE(page->currentShakeOffset(), 0.0);

    typeDigits(page->keypad(), u"111111"_s);
    QVERIFY(m_world->settle([&] { return page->step() == 1; }));
    QCOMPARE(page->stepTitle(), u"Set New Password"_s);
    // The earlier error must be gone once the right password is accepted.
    QCOMPARE(page->error(), std::nullopt);
    typeDigits(page->keypad(), u"222222"_s);
    QCOMPARE(page->stepTitle(), u"Confirm New Password"_s);
    typeDigits(page->keypad(), u"222222"_s);
    QVERIFY(m_world->settle([&] { return closed.size() == 1; }));

    const auto verified = m_world->requests(u"/wallet/verify-password"_s, "POST");
    // One request for the wrong entry and one for the right one.
    QCOMPARE(verified.size(), 2);
    QCOMPARE(verified.last().jsonObject().value(u"password"_s).toString(), u"111111"_s);
    const auto saved = m_world->requests(u"/wallet/pay-password"_s, "POST");
    QCOMPARE(saved.size(), 1);
    // The password verified in step 0 is kept by the page and sent along with the new one, so the
    // user does not type it again.
    QCOMPARE(saved.first().jsonObject().value(u"old_password"_s).toString(), u"111111"_s);
    QCOMPARE(saved.first().jsonObject().value(u"password"_s).toString(), u"222222"_s);
    QCOMPARE(m_window->findChild<PlainSnackBar*>()->text(), u"Password updated successfully"_s);
}

void TstPayPassword::verificationWithoutAnswerShowsItsReason() {
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"111111"_s);
    // The script is persistent, so a repeated request meets the same silence and cannot succeed by
    // trying again.
    const int drop = m_world->service().scriptDrop(u"/api/v1/wallet/verify-password"_s, Script::kPersistent);
    SetPayPasswordPage* page = open(true);
    typeDigits(page->keypad(), u"111111"_s);
    // The limit is set to two minutes so that the page has time to give up on the missing answer.
    QVERIFY(m_world->settle([&] { return !page->isLoading(); }, 2min));
    m_world->service().removeScript(drop);
    QVERIFY(page->error().has_value());
    // The typed password is in fact the right one. With no answer to judge by, the page must not
    // call it incorrect.
    QVERIFY2(*page->error() != u"Incorrect password, please try again"_s, qPrintable(*page->error()));
    QCOMPARE(page->step(), 0);
    QCOMPARE(page->filledCount(), 0);
}

void TstPayPassword::refusedSaveKeepsTheLastStep() {
    // The service refuses: a password is set and no old one comes in set mode.
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"111111"_s);
    SetPayPasswordPage* page = open(false);
    // Watched from the start, to show that a refused save does not close the page.
    QSignalSpy closed(page, &SetPayPasswordPage::closeRequested);
    typeDigits(page->keypad(), u"333333"_s);
    typeDigits(page->keypad(), u"333333"_s);
    QVERIFY(m_world->settle([&] { return page->error().has_value(); }));
    QCOMPARE(page->error(), u"Failed to set password, please try again"_s);
    QCOMPARE(page->step(), 2);
    QCOMPARE(page->filledCount(), 0);
    QCOMPARE(closed.size(), 0);
    // The new password stays: the confirmation alone is typed again.
    m_world->passThrottle();
    // Resets the stored password that caused the refusal, so the same six digits are accepted this
    // time.
    testing::setFakeWalletPayPassword(m_world->service(), ann(), QString());
    typeDigits(page->keypad(), u"333333"_s);
    QVERIFY(m_world->settle([&] { return closed.size() == 1; }));
    QCOMPARE(testing::fakeWalletPayPassword(m_world->service(), ann()), u"333333"_s);
}

void TstPayPassword::keysThatDoNothing() {
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"111111"_s);
    // Holding the answer keeps the page loading for as long as the test needs. It has to be set up
    // before the sixth digit sends the request.
    m_world->service().scriptHoldAnswer(u"/api/v1/wallet/verify-password"_s);
    SetPayPasswordPage* page = open(true);
    // Delete on an empty entry in the first step must neither leave the step nor bring the count
    // below 0.
    page->keypad()->key(u"delete"_s)->click();
    QCOMPARE(page->step(), 0);
    QCOMPARE(page->filledCount(), 0);
    typeDigits(page->keypad(), u"111111"_s);
    QVERIFY(page->isLoading());
    // A seventh digit, and any key while the spinner shows, change nothing.
    typeDigits(page->keypad(), u"7"_s);
    page->keypad()->key(u"delete"_s)->click();
    QCOMPARE(page->filledCount(), 6);
    // The request may not have reached the service yet. The release is therefore repeated until it
    // reports the one held answer.
    QVERIFY(m_world->settle([&] { return m_world->service().releaseHeldAnswers() == 1; }));
    QVERIFY(m_world->settle([&] { return page->step() == 1; }));
    // The extra digit typed while loading did not send a second verification.
    QCOMPARE(m_world->requests(u"/wallet/verify-password"_s).size(), 1);
    // Delete on the empty new password does not go back to the verified step.
    page->keypad()->key(u"delete"_s)->click();
    QCOMPARE(page->step(), 1);
    typeDigits(page->keypad(), u"12"_s);
    // With digits present delete works as usual: "12" becomes "1".
    page->keypad()->key(u"delete"_s)->click();
    QCOMPARE(page->filledCount(), 1);
}

// Pins the limit from both sides: 759 is compact, with boxes of 44 and keys of 52, while 760 is
// normal, with 48 and 60.
void TstPayPassword::compactBelow760() {
    SetPayPasswordPage* page = open(false, 759);
    // The layout may pass the height on later, so the form is checked only once the page has
    // reached its size.
    QTRY_COMPARE(page->height(), 759);
    QVERIFY(page->isCompact());
    QCOMPARE(page->boxSize(), 44);
    QCOMPARE(page->keypad()->key(u"5"_s)->height(), 52);
    // The same page is resized rather than opened anew, so the form has to follow the height while
    // the page is in use.
    m_window->resize(420, 760);
    QTRY_COMPARE(page->height(), 760);
    QVERIFY(!page->isCompact());
    QCOMPARE(page->boxSize(), 48);
    QCOMPARE(page->keypad()->key(u"5"_s)->height(), 60);
}

void TstPayPassword::sheetGivesSixDigits() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 760);
    m_window->show();
    auto answer = startTask(showPayPasswordDialog(m_window.get(), u"Confirm Withdrawal"_s,
                                                  u"Withdraw to Alipay"_s, u"\u00a5100.00"_s));
    // Looked up without waiting, so the sheet has to be built before the task first suspends.
    auto* input = m_window->findChild<PayPasswordInput*>();
    QVERIFY(input);
    QCOMPARE(input->amount(), u"\u00a5100.00"_s);
    // Five digits leave the sheet open. Delete cuts "12345" to "1234", and "56" then completes
    // "123456", which ends the sheet without a confirm key.
    typeDigits(input->keypad(), u"12345"_s);
    QVERIFY(!answer->done());
    input->keypad()->key(u"delete"_s)->click();
    typeDigits(input->keypad(), u"56"_s);
    QTRY_VERIFY(answer->done());
    QCOMPARE(*answer->value, std::optional<QString>(u"123456"_s));

    // A new sheet starts empty.
    auto again = startTask(showPayPasswordDialog(m_window.get(), u"t"_s, u"s"_s, u"a"_s));
    QTRY_VERIFY(m_window->findChildren<PayPasswordInput*>().size() >= 1);
    PayPasswordInput* second = nullptr;
    // The first sheet's input may still be among the window's children, so the new one is picked
    // by its title "t".
    for (PayPasswordInput* candidate : m_window->findChildren<PayPasswordInput*>()) {
        if (candidate->title() == u"t"_s) {
            second = candidate;
        }
    }
    QVERIFY(second);
    QCOMPARE(second->filledCount(), 0);
    // The cast gives access to click(). It is unchecked, so it relies on the close button really
    // being a QPushButton.
    static_cast<QPushButton*>(second->closeButton())->click();
    // Waits for the second task as well, so that it does not outlive the test's window.
    QTRY_VERIFY(again->done());
}

// All three ways must give the same result, so the rows differ only in the gesture.
void TstPayPassword::sheetClosedGivesNone_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close icon") << u"icon"_s;
    QTest::newRow("backdrop click") << u"backdrop"_s;
    QTest::newRow("drag down") << u"drag"_s;
}

void TstPayPassword::sheetClosedGivesNone() {
    QFETCH(QString, how);
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 760);
    m_window->show();
    auto answer = startTask(showPayPasswordDialog(m_window.get(), u"Confirm"_s, u"s"_s, u"\u00a51.00"_s));
    auto* input = m_window->findChild<PayPasswordInput*>();
    auto* sheet = m_window->findChild<ModalBottomSheet*>();
    QVERIFY(input && sheet);
    QTRY_VERIFY(sheet->isVisible());
    // A partial entry is typed first, to show that closing drops it instead of returning "12".
    typeDigits(input->keypad(), u"12"_s);
    if (how == u"icon"_s) {
        static_cast<QPushButton*>(input->closeButton())->click();
    } else if (how == u"backdrop"_s) {
        // The click goes to the sheet widget itself, near its top left corner, and not to the
        // keypad or the input.
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    } else {
        const QRect rect = sheet->sheetRect();
        // Takes hold of the panel 12 pixels below its top edge, halfway across.
        const QPoint start(rect.center().x(), rect.top() + 12);
        QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, start);
        // Moves down in steps of 10 to three quarters of the panel's height, as a hand would,
        // rather than in one jump. A panel 400 high would be dragged through 10, 20 and so on to
        // 300.
        for (int dy = 10; dy <= rect.height() * 3 / 4; dy += 10) {
            // NoButton says that no button changes with this event, while LeftButton says that it
            // is still held down. The second is what makes the move part of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)),
                             QPointF(sheet->mapToGlobal(start + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(sheet, &move);
        }
        // Released at the full three quarters, which the steps of 10 may have stopped just short
        // of.
        QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, rect.height() * 3 / 4));
    }
    QTRY_VERIFY(answer->done());
    // The task must end with no value, so a caller can tell a closed sheet from an entered
    // password.
    QCOMPARE(*answer->value, std::nullopt);
}

ZUVARO_TEST_MAIN(TstPayPassword)

#include "tst_pay_password.moc"
