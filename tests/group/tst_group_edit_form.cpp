// The group and channel edit page's views and form: loading and missing chats, the rows by role
// and chat type, the local public-ID check with its marks, copying, the locked field, and the
// avatar through the picker, the crop dialog and the upload.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_edit_helpers.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_create_chat_knobs.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;
namespace edit = zuvaro::testing::group_edit;

// What the form's cases share.
class GroupEditFormCase : public testing::GroupTestCase {
protected:
    // A missing label gives an empty string instead of a null dereference, so a comparison with
    // real text fails cleanly. A comparison with empty text can't tell a missing label from a
    // blank one.
    static QString label(QWidget* root, const QString& name) {
        auto* found = root->findChild<QLabel*>(name);
        return found ? found->text() : QString();
    }

    // Moves the test clock forward instead of sleeping, then gives the event loop one pass so that
    // queued work is handled before the caller looks at the page.
    void advance(std::chrono::milliseconds by) {
        w().env().clock.advance(by);
        QCoreApplication::processEvents();
    }

    // The file dialog answers with a picture of `size`, or with nothing.
    void playFileDialog(bool pick) {
        // The picture is written in both modes and is always 1600 x 1200; `pick` decides only
        // whether the dialog's answer names it.
        const QString source = m_files.filePath(u"photo.png"_s);
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QVERIFY(image.save(source, "PNG"));
        // Only the picker's channel is answered here, so the page's own picking code still runs.
        // The lambda copies the path and the flag because it is called long after this helper has
        // returned.
        engine::MethodChannel(ImagePicker::channelName())
            .setMethodCallHandler([source, pick](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
                // A default-constructed QCborValue carries no path and stands for a dialog closed
                // without a choice.
                co_return engine::MethodResult::success(pick ? QCborValue(source) : QCborValue());
            });
    }

    // Waits up to ten seconds of real time for the crop dialog to exist and its page to be ready.
    // On a timeout it returns null, even if a dialog was found but never became ready, so callers
    // check the result before using it.
    AvatarCropDialog* cropDialog() {
        AvatarCropDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                // Looked up again on each poll, because the dialog appears only some time after
                // the album row is tapped.
                dialog = w().window()->findChild<AvatarCropDialog*>();
                return dialog && dialog->page() && dialog->page()->isReady();
            },
            10000);
        return shown ? dialog : nullptr;
    }

    // Holds the picture the fake dialog hands out; the directory and its contents go away with
    // this object.
    QTemporaryDir m_files;

    // Takes the test's file dialog away at the end of a case, however it ends.
    struct DialogReset {
        // QVERIFY and QCOMPARE leave a test by returning, so a local of this type also runs its
        // destructor after a failed check. Without it the handler would stay on the channel and
        // answer for later cases.
        ~DialogReset() { engine::MethodChannel(ImagePicker::channelName()).setMethodCallHandler({}); }
    };
};

// Checks which view the page shows and which rows and texts the form holds. Each case adds its own
// group, normally loads the chat list and only then opens the page, since the page needs the chat
// to be in that list.
class GroupEditFormTest : public GroupEditFormCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- views ----

    void loadingWhileTheDetailsLoad() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        // Set after the chat list has loaded and before the page opens, so the held answer is the
        // one for this chat's details. Holding it keeps the page in its loading view for as long
        // as the checks need.
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id));
        GroupEditPage* page = edit::open(w(), id);
        // One held answer proves that the page has sent its request, so the loading view is
        // checked while that request is really open.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 1; }));
        QCOMPARE(page->view(), GroupEditPage::View::loading);
        QCOMPARE(page->titleText(), u"Loading..."_s);
        QVERIFY(page->findChild<QWidget*>(u"editLoadingSpinner"_s)->isVisible());
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return page->view() == GroupEditPage::View::form; }));
        QCOMPARE(page->titleText(), u"Edit Group"_s);
        QCOMPARE(page->nameField()->text(), u"Harbour"_s);
        QCOMPARE(page->descriptionField()->toPlainText(), u"Boats and tides"_s);
        QCOMPARE(page->usernameField()->text(), u"harbour"_s);
    }

    // A theme change while the form is open draws it in the new theme and keeps what was typed.
    void themeChangeKeepsTheTypedTexts() {
        // The optional lets the first appearance end before the second begins; two plain locals
        // would overlap.
        std::optional<testing::ClientAppearance> appearance(std::in_place, false);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // All three texts differ from the loaded "Harbour", "Boats and tides" and "harbour", so a
        // form refilled from the chat after the theme change would be caught below.
        page->nameField()->setText(u"Harbour crew"_s);
        page->descriptionField()->setPlainText(u"Tides at six"_s);
        page->usernameField()->setText(u"harbourcrew"_s);
        // Samples one pixel just inside the card's top left corner. The point is mapped to the
        // page because the grabbed image is of the whole page.
        const QColor lightCard = page->grab().toImage().pixelColor(
            page->findChild<QWidget*>(u"editCard"_s)->mapTo(page, QPoint(20, 4)));
        appearance.reset();
        appearance.emplace(true);
        QVERIFY(w().settle([&] {
            // The card is searched for on each poll instead of being kept from before, as a redraw
            // in a new theme may replace the widget.
            const auto* card = page->findChild<QWidget*>(u"editCard"_s);
            return card && page->grab().toImage().pixelColor(card->mapTo(page, QPoint(20, 4))) != lightCard;
        }));
        QCOMPARE(page->nameField()->text(), u"Harbour crew"_s);
        QCOMPARE(page->descriptionField()->toPlainText(), u"Tides at six"_s);
        QCOMPARE(page->usernameField()->text(), u"harbourcrew"_s);
        QCOMPARE(page->view(), GroupEditPage::View::form);
    }

    // The group is added but loadChatList() is left out on purpose: a chat that is not in the
    // loaded list ends in the notFound view.
    void chatOutsideTheListIsNotFound() {
        const qint64 id = w().addGroup(3);
        GroupEditPage* page = edit::open(w(), id);
        QVERIFY(w().settle([&] { return page->view() == GroupEditPage::View::notFound; }));
        QCOMPARE(page->titleText(), u"Edit"_s);
        QCOMPARE(label(page, u"editStatusText"_s), u"Chat not found"_s);
    }

    // Role 3 is the owner and role 2 an admin. The lists are compared whole, so the order of the
    // titles matters as well as their presence.
    void rowsByRoleAndType_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QStringList>("permissions");
        // Shared by owner and admin. The owner gets these five plus four more, nine in all; the
        // admin gets them plus the member list protection, six in all.
        const QStringList five{u"Only admins can send messages"_s, u"Send Media"_s, u"Send Links"_s,
                               u"Add Members"_s, u"Pin Messages"_s};
        QTest::newRow("owner: nine rows")
            << 3 << false
            << five + QStringList{u"Allow anonymous messages"_s, u"Allow forwarding group messages"_s,
                                  u"History"_s, u"Protect Member List"_s};
        QTest::newRow("admin: five and the protection")
            << 2 << false << five + QStringList{u"Protect Member List"_s};
        // Uses the owner's role, which shows that the chat type, not a lack of rights, removes the
        // rows.
        QTest::newRow("channel: none") << 3 << true << QStringList{};
    }

    void rowsByRoleAndType() {
        QFETCH(int, role);
        QFETCH(bool, channel);
        QFETCH(QStringList, permissions);
        // Type 3 turns the chat into a channel; an empty object leaves the group as addGroup makes
        // it.
        const qint64 id = w().addGroup(role, false, channel ? QJsonObject{{u"type"_s, 3}} : QJsonObject{});
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QCOMPARE(page->permissionTitles(), permissions);
        // findChild also finds hidden widgets, so this checks that a channel's form has no
        // permission section at all, not merely an invisible one.
        QCOMPARE(page->findChild<QWidget*>(u"permissionSection"_s) != nullptr, !channel);
        QCOMPARE(label(page, u"joinSectionTitle"_s),
                 channel ? u"Subscription Settings"_s : u"Join Settings"_s);
        QCOMPARE(label(page, u"typeSectionTitle"_s), channel ? u"Channel Type"_s : u"Group Type"_s);
        QCOMPARE(page->titleText(), channel ? u"Edit Channel"_s : u"Edit Group"_s);
        QCOMPARE(page->nameField()->placeholderText(), channel ? u"Channel Name"_s : u"Group Name"_s);
        QCOMPARE(label(page, u"joinApprovalRowTitle"_s),
                 channel ? u"Subscription requires approval"_s : u"Join requests require approval"_s);
    }

    // The row is worded as a restriction while the stored flag is a permission. With
    // can_send_message true the switch starts off; flipping it on must turn canSendMessage false.
    void mutedPermissionIsTheInverse() {
        const qint64 id = w().addGroup(2, false, QJsonObject{{u"can_send_message"_s, true}});
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        auto* toggle = page->findChild<PanelSwitch*>(u"muteAllPermissionRowSwitch"_s);
        QVERIFY(!toggle->isChecked());
        QVERIFY(page->flipPermission(u"Only admins can send messages"_s));
        QVERIFY(toggle->isChecked());
        QVERIFY(!page->state().canSendMessage);
    }
};

// Drives the check of a typed public ID. Length and first letter are judged at once, while the
// reserved names are judged only after 500 ms on the test clock, during which the state reports
// `checking`.
class GroupEditPublicIdTest : public GroupEditFormCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the public ID ----

    void publicIdCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("atOnce");  // the error as soon as typed
        QTest::addColumn<bool>("checking");
        QTest::addColumn<QString>("after");  // the error after 500 ms
        QTest::addColumn<bool>("available");
        QTest::newRow("four characters") << u"abcd"_s << u"Username must be at least 5 characters"_s << false
                                         << u"Username must be at least 5 characters"_s << false;
        // Six characters pass the length rule, so the first-letter rule alone gives this error.
        QTest::newRow("starts with a digit") << u"1abcde"_s << u"Username must start with a letter"_s << false
                                             << u"Username must start with a letter"_s << false;
        // Reserved names match as a whole: ADMIN is refused, but ADMIN1 is free although it begins
        // with it.
        QTest::newRow("reserved name with a digit") << u"ADMIN1"_s << QString() << true << QString() << true;
        QTest::newRow("reserved in capitals")
            << u"ADMIN"_s << QString() << true << u"This username is already taken"_s << false;
        QTest::newRow("reserved in mixed case")
            << u"OfFiCiAl"_s << QString() << true << u"This username is already taken"_s << false;
        QTest::newRow("the product's name")
            << u"Zuvaro"_s << QString() << true << u"This username is already taken"_s << false;
        // Four characters fail the length rule first, so no delayed check starts and the error is
        // not the "already taken" one.
        QTest::newRow("test is too short first")
            << u"test"_s << u"Username must be at least 5 characters"_s << false
            << u"Username must be at least 5 characters"_s << false;
        // An empty ID counts as available without any check, yet shows neither a mark nor a
        // preview.
        QTest::newRow("cleared") << QString() << QString() << false << QString() << true;
    }

    void publicIdCheck() {
        QFETCH(QString, text);
        QFETCH(QString, atOnce);
        QFETCH(bool, checking);
        QFETCH(QString, after);
        QFETCH(bool, available);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QVERIFY(page->findChild<QWidget*>(u"publicIdPreview"_s)->isVisible());
        edit::typeId(page, text);
        QCOMPARE(page->usernameField()->text(), text);
        // `value_or` turns "no error" into an empty string, which lets one column describe both
        // outcomes.
        QCOMPARE(page->state().checkError.value_or(QString()), atOnce);
        QCOMPARE(page->state().checking, checking);
        QCOMPARE(page->findChild<QWidget*>(u"publicIdSpinner"_s)->isVisible(), checking);
        // Together with the next 1 ms step this pins the delay from both sides: a pending check
        // must still be pending at 499 ms and finished at 500 ms.
        advance(499ms);
        QCOMPARE(page->state().checking, checking);
        advance(1ms);
        QCOMPARE(page->state().checking, false);
        QCOMPARE(page->state().checkError.value_or(QString()), after);
        QCOMPARE(page->state().available, available);
        QCOMPARE(label(page, u"publicIdError"_s), after);
        auto* mark = page->findChild<QLabel*>(u"publicIdMark"_s);
        QCOMPARE(mark->isVisible(), !text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(mark->text(), available ? u"\u2713"_s : u"!"_s);
        // Availability alone is not enough: the cleared field is available, but there is no ID to
        // preview.
        QCOMPARE(page->findChild<QWidget*>(u"publicIdPreview"_s)->isVisible(), !text.isEmpty() && available);
    }

    // The first text starts a delayed check that would report at 500 ms. The edit at 200 ms
    // replaces it, and the clock then runs to 600 ms, so a result of the old check would have
    // arrived by then. The error for "abc" must still stand.
    void aShorterEditOvertakesASlowCheck() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        page->usernameField()->setText(u"abcdef"_s);
        QVERIFY(page->state().checking);
        advance(200ms);
        page->usernameField()->setText(u"abc"_s);
        advance(400ms);
        QCOMPARE(page->state().checkError,
                 std::optional<QString>(u"Username must be at least 5 characters"_s));
        QVERIFY(!page->state().available);
        QVERIFY(!page->state().checking);
    }

    void typedCharactersAreLimited() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // The hyphen, space and dot are dropped, leaving the 8 characters "abcde_F9" and 40 x's.
        // The limit of 32 then keeps those 8 and 24 x's. Case and the underscore survive.
        edit::typeId(page, u"ab-c d.e_F9"_s + QString(40, u'x'));
        QCOMPARE(page->usernameField()->text(), QString(u"abcde_F9"_s + QString(40, u'x')).left(32));
    }

    void previewCopiesTheId() {
        Haptics haptics;
        Haptics::install(&haptics);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QCOMPARE(label(page, u"publicIdPreviewText"_s), u"@harbour"_s);
        QTest::mouseClick(page->findChild<QToolButton*>(u"copyLinkButton"_s), Qt::LeftButton);
        // The clipboard gets the ID with its @ sign, exactly as the preview shows it, although the
        // message speaks of a link.
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@harbour"_s);
        QCOMPARE(edit::bar(w())->text(), u"Link copied"_s);
        QCOMPARE(edit::bar(w())->duration(), 2000ms);
        QCOMPARE(haptics.count(Haptics::Kind::mediumImpact), 1);
        // The installed object is a local, so it is detached before it goes out of scope.
        Haptics::install(nullptr);
    }

    // The field is locked only when the chat had no ID at load and the level is 0. A level of 1
    // lifts the lock, and an ID already present keeps the field editable even at level 0.
    void lockedIdIsReadOnly_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("locked");
        QTest::newRow("no ID, no membership") << edit::privateChat() << 0 << true;
        QTest::newRow("no ID, VIP") << edit::privateChat() << 1 << false;
        QTest::newRow("an ID at load") << QJsonObject{} << 0 << false;
    }

    void lockedIdIsReadOnly() {
        QFETCH(QJsonObject, extra);
        QFETCH(int, level);
        QFETCH(bool, locked);
        // Set before the page opens, so the form is built with this level already in place.
        edit::setMembership(w(), level);
        const qint64 id = w().addGroup(3, false, extra);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QCOMPARE(page->usernameField()->isReadOnly(), locked);
        QCOMPARE(label(page, u"publicIdHint"_s),
                 locked ? u"SVIP unlocks public group and channel IDs."_s
                        : u"Use 5-32 characters. Letters, numbers, and underscores only."_s);
        // A click on the locked field is answered with a message that stays until it is closed; on
        // an editable field it must bring up no message.
        QTest::mouseClick(page->usernameField(), Qt::LeftButton);
        if (locked) {
            QVERIFY(edit::bar(w()));
            QCOMPARE(edit::bar(w())->text(), u"Activate SVIP to set public IDs."_s);
            QVERIFY(edit::bar(w())->untilClosed());
        } else {
            QVERIFY(!edit::bar(w()));
        }
        // Worked out apart from `locked` because the public type row has its own condition: a
        // private chat and level 0. A missing is_public counts as public, so the last row, with
        // its empty object, gives false.
        const bool typeLocked = extra.value(u"is_public"_s).toBool(true) == false && level == 0;
        QCOMPARE(label(page, u"publicTypeRowSubtitle"_s), typeLocked
                                                              ? u"SVIP unlocks public discovery."_s
                                                              : u"Anyone can search and join this group."_s);
        QCOMPARE(page->findChild<QLabel*>(u"publicTypeRowLock"_s)->isVisible(), typeLocked);
        // Expected in all three rows, so this subtitle depends neither on the level nor on the
        // lock.
        QCOMPARE(label(page, u"protectionPermissionRowSubtitle"_s),
                 u"SVIP can hide the regular member list."_s);
    }
};

// Follows the avatar from the sheet through the file dialog and the crop dialog to the upload. The
// result is only a pending value in the page's state. The flow is asynchronous, so the cases wait
// for avatarFlowEnded, which is expected after success, refusal and cancelling alike.
class GroupEditAvatarTest : public GroupEditFormCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the avatar ----

    void pickedAvatarIsCroppedAndUploaded_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("uploaded") << false;
        QTest::newRow("upload refused") << true;
    }

    void pickedAvatarIsCroppedAndUploaded() {
        QFETCH(bool, fails);
        QVERIFY(m_files.isValid());
        // Declared before the fake dialog is set, so whichever check ends the case, the handler is
        // removed.
        const DialogReset reset;
        playFileDialog(true);
        testing::setAvatarUploadFails(w().service(), fails);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // The spy has to exist before the click, since it records only signals emitted after its
        // creation.
        QSignalSpy ended(page, &GroupEditPage::avatarFlowEnded);
        QTest::mouseClick(page->avatarView(), Qt::LeftButton);
        QVERIFY(page->avatarSheet());
        // The new group has no avatar, so the sheet offers no removal yet.
        QCOMPARE(page->avatarSheetLabels(), (QStringList{u"Album"_s, u"Cancel"_s}));
        QVERIFY(page->tapAvatarSheetRow(u"Album"_s));
        AvatarCropDialog* dialog = cropDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->page()->title(), u"Crop Group Avatar"_s);
        dialog->page()->save();
        // Two clocks run here: qWaitFor polls in real time for up to 20 seconds, and each poll
        // moves the test clock by 50 ms. Work that waits on either one can therefore finish.
        QVERIFY(QTest::qWaitFor(
            [&] {
                advance(50ms);
                return ended.count() == 1;
            },
            20000));
        // Expected in both rows: a refused upload is sent once and not repeated.
        QCOMPARE(w().requests(u"/upload/avatar"_s, "POST").size(), 1);
        QVERIFY(!page->state().busy);
        if (fails) {
            QCOMPARE(edit::bar(w())->text(), u"Failed to upload avatar"_s);
            QCOMPARE(edit::bar(w())->background(), QColor::fromRgba(0xFFE53935));
            // After a refusal nothing may be left pending, otherwise a later save would have an
            // avatar to apply.
            QVERIFY(!page->state().pendingAvatar);
            return;
        }
        QVERIFY(page->state().pendingAvatar && !page->state().pendingAvatar->isEmpty());
        QCOMPARE(edit::bar(w())->text(), u"Avatar uploaded. Save to apply the change."_s);
        QCOMPARE(edit::bar(w())->duration(), 2000ms);
        // The page already shows the uploaded picture before anything is saved. The state holds
        // the value as uploaded, and getMediaUrl turns it into the address the view uses.
        QCOMPARE(page->avatarView()->avatar(),
                 std::optional<QString>(api::ApiConfig::getMediaUrl(*page->state().pendingAvatar)));
        // A pending avatar can be removed again.
        page->_changeAvatar();
        // The group still has no saved avatar, so the pending one alone brings up the removal row.
        QCOMPARE(page->avatarSheetLabels(), (QStringList{u"Album"_s, u"Remove Photo"_s, u"Cancel"_s}));
    }

    // The user can back out at two points, and both must end the flow with the state untouched.
    void cancellingLeavesEverything_data() {
        QTest::addColumn<bool>("atPicker");
        QTest::newRow("picker") << true;
        QTest::newRow("crop dialog") << false;
    }

    void cancellingLeavesEverything() {
        QFETCH(bool, atPicker);
        const DialogReset reset;
        // For the picker row the dialog answers with nothing; for the other row it must deliver a
        // picture, or the crop dialog would never open.
        playFileDialog(!atPicker);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QSignalSpy ended(page, &GroupEditPage::avatarFlowEnded);
        page->_changeAvatar();
        QVERIFY(page->tapAvatarSheetRow(u"Album"_s));
        if (!atPicker) {
            AvatarCropDialog* dialog = cropDialog();
            QVERIFY(dialog);
            dialog->page()->cancelButton()->click();
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                advance(50ms);
                return ended.count() == 1;
            },
            20000));
        QVERIFY(!page->state().pendingAvatar);
        QVERIFY(!page->state().busy);
        // Cancelling in the crop dialog happens after a picture was chosen, so this also shows
        // that choosing alone uploads nothing.
        QVERIFY(w().requests(u"/upload/avatar"_s, "POST").isEmpty());
    }

    void removePhotoOnlyWithAnAvatar_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("offered");
        QTest::newRow("with an avatar") << QJsonObject{{u"avatar"_s, u"http://127.0.0.1:9/g.png"_s}} << true;
        // The row is offered here too: what counts is that the chat carries an avatar value, not
        // that the value has any text.
        QTest::newRow("with an empty avatar value") << QJsonObject{{u"avatar"_s, u""_s}} << true;
        QTest::newRow("without") << QJsonObject{} << false;
    }

    void removePhotoOnlyWithAnAvatar() {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, offered);
        const qint64 id = w().addGroup(3, false, extra);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        page->_changeAvatar();
        QCOMPARE(page->avatarSheetLabels().contains(u"Remove Photo"_s), offered);
        // Closing the sheet with Cancel must not count as a removal, so no pending value may
        // appear.
        QVERIFY(page->tapAvatarSheetRow(u"Cancel"_s));
        QVERIFY(!page->state().pendingAvatar);
    }
};

// Each test class has its own line here. The moc include at the end is needed because the Q_OBJECT
// classes are declared in this source file and not in a header.
ZUVARO_TEST_MAIN(GroupEditFormTest)
ZUVARO_TEST_MAIN(GroupEditPublicIdTest)
ZUVARO_TEST_MAIN(GroupEditAvatarTest)
#include "tst_group_edit_form.moc"
