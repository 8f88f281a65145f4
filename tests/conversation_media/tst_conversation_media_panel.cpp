// The burn-after-reading and anonymous toggles, the attachment panel against the emoji picker,
// the sheet's actions per chat kind and the call type sheet, over the double.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/api_fixture.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"

#include <QDialog>
#include <QHash>

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// ---- shared helpers of the media tests ----

namespace media_test {

// Finds the part by its quoted name, skips to the blank line that ends the part's headers and
// returns what follows up to the next line break. With name="kind", a blank line and then "photo",
// the result is "photo".
QByteArray multipartField(const QByteArray& body, const QByteArray& name) {
    const QByteArray key = QByteArray("name=\"") + name + '"';
    const qsizetype at = body.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = body.indexOf("\r\n\r\n", at);
    if (start < 0)
        return {};
    // The 4 is the length of the blank line's two line breaks. The value stops at the first line
    // break, so this suits one-line fields; without one, -1 makes mid() take the rest of the body.
    const qsizetype end = body.indexOf("\r\n", start + 4);
    return body.mid(start + 4, end < 0 ? -1 : end - start - 4);
}

// Dereferences the page's composer without a check, so it needs an open page that has one.
// openChat() returns true just when that holds.
ChatComposer& composerOf(ConversationHarness& harness) {
    return *harness.state().composer();
}

namespace {
// Gives a copy of the chat's row, so the result stays usable when the list changes afterwards. An
// empty optional means that the list has no such row.
std::optional<ChatItem> chatRow(ConversationHarness& harness, const QString& chatId) {
    for (const ChatItem& chat : harness.chatList().state().allChats()) {
        if (chat.id == chatId)
            return chat;
    }
    return std::nullopt;
}
}  // namespace

namespace {
// The log of one chat's previews lives as a child of the chat list it watches, so that it goes
// with that list (a later test's list at the same address gets a log of its own).
class PreviewWatch : public QObject {
public:
    using QObject::QObject;
    // The previews in the order they were published, with direct repeats merged. The media log is
    // merged on its own, so equal positions in the two lists need not belong together.
    QStringList texts;
    QStringList media;
};
// Finds the chat's log or starts it. Changes are recorded from the first call on, which is why
// openChat() calls this before anything is sent.
PreviewWatch* watchOf(ConversationHarness& harness, const QString& chatId) {
    ChatListNotifier* list = &harness.chatList();
    const QString name = u"media_test_preview_watch_"_s + chatId;
    // PreviewWatch declares no meta-object of its own, so it is the object name that identifies
    // the log here; the prefix and the chat's id keep it apart from other children.
    if (auto* existing = list->findChild<PreviewWatch*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto* watch = new PreviewWatch(list);
    watch->setObjectName(name);
    // The watcher is the connection's context, so the connection ends with it. It is also a child
    // of the list, so neither captured pointer is used after the list is gone.
    QObject::connect(list, &NotifierBase::stateChanged, watch, [watch, list, chatId] {
        for (const ChatItem& chat : list->state().allChats()) {
            if (chat.id != chatId)
                continue;
            const QString text = chat.lastMessage.value_or(QString());
            // The list reports changes of many kinds, and most leave this text as it was. The
            // published texts A, A, B, A are logged as A, B, A; a row without a preview is logged
            // as an empty text.
            if (watch->texts.isEmpty() || watch->texts.last() != text)
                watch->texts.append(text);
            const QString media = chat.lastMessageMediaUrl.value_or(QString());
            if (watch->media.isEmpty() || watch->media.last() != media)
                watch->media.append(media);
        }
    });
    return watch;
}
}  // namespace

// The reference points into the watcher, so it must not be kept longer than the harness's chat
// list.
QStringList& previewLog(ConversationHarness& harness, const QString& chatId) {
    return watchOf(harness, chatId)->texts;
}

QStringList& previewMediaLog(ConversationHarness& harness, const QString& chatId) {
    return watchOf(harness, chatId)->media;
}

// Any entry matches, however many came after it, so a later echo cannot hide the page's text. An
// older equal entry matches too, so the text looked for should be one the chat did not show
// before.
bool previewShown(ConversationHarness& harness, const QString& chatId, const QString& text) {
    return previewLog(harness, chatId).contains(text);
}

bool previewMediaShown(ConversationHarness& harness, const QString& chatId, const QString& url) {
    return previewMediaLog(harness, chatId).contains(url);
}

// Opens the page, then makes ready what the other helpers read: the snack bar host, the preview
// log and the chat's row. Returns false as soon as one step fails.
bool openChat(ConversationHarness& harness, const QString& chat, ChatType type) {
    if (!harness.openEmbedded(chat, u"Chat"_s, type) || !harness.waitOpened())
        return false;
    // Several chats may be opened in one window, as pictures() does, so the host is installed once
    // and found again later. snack() reads from this host.
    if (!SnackBarHost::of(&harness.window()))
        SnackBarHost::install(&harness.window());
    // The log starts before the list is loaded below, so it can also record the preview that the
    // loading brings.
    watchOf(harness, chat);
    // The chat list holds the chat's row before anything is sent (previews go to that row), as
    // the home shell's list has loaded it.
    if (!chatRow(harness, chat)) {
        if (!startTask(harness.chatList().loadFromServer()) ||
            !harness.settle([&] { return chatRow(harness, chat).has_value(); }))
            return false;
    }
    harness.processEvents();
    // A page can open without a composer, as for a channel where the user may not post, and that
    // counts as a failure here.
    return harness.state().composer() != nullptr;
}

// The row's text at this moment, unlike the log. A missing row and a row without a preview both
// give an empty text.
QString preview(ConversationHarness& harness, const QString& chatId) {
    const std::optional<ChatItem> row = chatRow(harness, chatId);
    return row ? row->lastMessage.value_or(QString()) : QString();
}

QString previewMedia(ConversationHarness& harness, const QString& chatId) {
    const std::optional<ChatItem> row = chatRow(harness, chatId);
    return row ? row->lastMessageMediaUrl.value_or(QString()) : QString();
}

QList<QJsonObject> sends(ConversationHarness& harness) {
    QList<QJsonObject> bodies;
    for (const auto& request : harness.service().requestsTo(u"/api/v1/message/send"_s, "POST"))
        bodies.append(request.jsonObject());
    return bodies;
}

// `kind` is the last part of the upload's address: "image", "video" or "file". Requests are
// counted when they reach the fake service, whether or not a message follows.
int uploads(ConversationHarness& harness, const QString& kind) {
    return int(harness.service().requestsTo(u"/api/v1/upload/"_s + kind, "POST").size());
}

QString snack(ConversationHarness& harness) {
    SnackBarHost* host = SnackBarHost::of(&harness.window());
    return host && host->currentBar() ? host->currentBar()->message() : QString();
}

// This bar belongs to the page and not to the window's host, so it is found through the page, and
// there is none once the page is closed.
QString floatingBar(ConversationHarness& harness) {
    PlainSnackBar* bar = harness.page() ? PlainSnackBar::current(harness.page()) : nullptr;
    return bar ? bar->text() : QString();
}

// accept() hides a dialog, but the object may stay among the window's children for a while, so the
// visible ones are picked out.
QList<QDialog*> sizeDialogs(ConversationHarness& harness) {
    QList<QDialog*> open;
    for (QDialog* dialog : harness.window().findChildren<QDialog*>(u"file_size_exceeded_dialog"_s)) {
        if (dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

QString dialogText(QDialog* dialog, const QString& objectName) {
    auto* label = dialog->findChild<QLabel*>(objectName);
    return label ? label->text() : QString();
}

// sizeDialogs() returns a finished list, so closing a dialog does not disturb the loop. The events
// are processed so that what follows the closing has run when the helper returns.
void closeDialogs(ConversationHarness& harness) {
    for (QDialog* dialog : sizeDialogs(harness))
        dialog->accept();
    harness.processEvents();
}

// A dialog is a window of its own, so it is grabbed separately and painted onto the saved picture.
// Without a dialog the plain screenshot is kept, and an empty path reports a failure to save.
QString saveWithDialog(ConversationHarness& harness, QDialog* dialog, const QString& name) {
    const QString path = harness.saveScreenshot(name);
    if (path.isEmpty() || !dialog)
        return path;
    QImage picture(path);
    dialog->adjustSize();
    const QImage card = dialog->grab().toImage();
    QPainter painter(&picture);
    // The veil of black at 90 of 255 dims the page behind the dialog.
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    // Half of the space left over goes on each side: a card 400 wide in a picture 1000 wide starts
    // at 300.
    painter.drawImage(QPoint((picture.width() - card.width()) / 2, (picture.height() - card.height()) / 2),
                      card);
    // The painting is ended before the image is saved, so that no painter is still active on it.
    painter.end();
    return picture.save(path, "PNG") ? path : QString();
}

// Reads the pages' data and not the tiles, so the labels come in the order in which the sheet lays
// them out, page after page. Without an open sheet the list is empty.
QStringList sheetLabels(ConversationHarness& harness) {
    QStringList labels;
    AttachmentSheet* sheet = harness.state().composer()->attachmentSheet();
    if (!sheet)
        return labels;
    for (const QList<AttachmentActionData>& page : sheet->buildPages()) {
        for (const AttachmentActionData& action : page)
            labels.append(action.label);
    }
    return labels;
}

}  // namespace media_test

using namespace media_test;

namespace {


// Matches the label shown, so it depends on the language that init() sets; pictures() looks for an
// icon instead. The result is null when no sheet is open or no tile has the label.
AttachmentOption* tileNamed(ConversationHarness& harness, const QString& label) {
    AttachmentSheet* sheet = composerOf(harness).attachmentSheet();
    if (!sheet)
        return nullptr;
    for (AttachmentOption* option : sheet->options()) {
        if (option->label() == label)
            return option;
    }
    return nullptr;
}

// Sends the signal of the input bar's attach button in place of a tap, then lets the composer
// react, so the sheet can be read as soon as this returns.
void openPanel(ConversationHarness& harness) {
    Q_EMIT composerOf(harness).inputBar()->attachRequested();
    harness.processEvents();
}

bool bannerShown(ConversationHarness& harness, const QString& name) {
    auto* banner = harness.window().findChild<QWidget*>(name);
    return banner && banner->isVisible();
}

}  // namespace

// Labels and notices are compared in English, and this runs before every data row, so a look that
// pictures() set does not carry over.
void ConversationMediaPanelTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationMediaPanelTest::toggles_data() {
    QTest::addColumn<bool>("burn");  // false: the anonymous toggle
    QTest::addColumn<bool>("allowed");
    // In the row where the group refuses anonymous messages, this holds the refusal's text, as
    // that is what the first toggle shows there.
    QTest::addColumn<QString>("onText");
    QTest::addColumn<QString>("offText");
    QTest::newRow("burn allowed") << true << true << u"Burn-after-read enabled"_s
                                  << u"Burn-after-read disabled"_s;
    // Refused by the server, the sheet offers no burn tile at all.
    QTest::newRow("burn refused by the server") << true << false << QString() << QString();
    QTest::newRow("anonymous allowed")
        << false << true << u"Anonymous messages enabled"_s << u"Anonymous messages disabled"_s;
    QTest::newRow("anonymous refused by the group")
        << false << false << u"Anonymous messages are disabled in this group"_s << QString();
}

void ConversationMediaPanelTest::toggles() {
    QFETCH(bool, burn);
    QFETCH(bool, allowed);
    QFETCH(QString, onText);
    QFETCH(QString, offText);
    ConversationHarness harness;
    QJsonObject settings;
    // The server's setting is sent just for the refused burn row; the other rows start with the
    // harness's own settings.
    if (burn && !allowed)
        settings.insert(u"burn_after_read_enabled"_s, false);
    QVERIFY(harness.start(settings));
    if (!burn)
        harness.setChatDetails(harness.groupChatId(), QJsonObject{{u"allow_anonymous"_s, allowed}});
    QVERIFY(openChat(harness, harness.groupChatId(), ChatType::group));
    ChatComposer& composer = composerOf(harness);
    // The group's permission comes with the chat's details, so the test waits until the composer
    // agrees with the row before it toggles.
    if (!burn)
        QVERIFY(harness.settle([&] { return composer.anonymousSendAllowed() == allowed; }));
    const QString banner = burn ? u"chat_burn_after_read_banner"_s : u"chat_anonymous_banner"_s;
    const auto mode = [&] { return burn ? composer.burnAfterReadMode() : composer.anonymousSendMode(); };
    // The two modes are switched in different places: burn by a tile of the sheet, which closes
    // the panel and so has to be opened afresh each time, and anonymous by a signal of the input
    // bar.
    const auto toggle = [&] {
        if (burn) {
            openPanel(harness);
            if (AttachmentOption* tile = tileNamed(harness, u"Burn"_s))
                tile->trigger();
        } else {
            Q_EMIT composer.inputBar()->anonymousToggled();
        }
        harness.processEvents();
    };
    // There is no tile to tap in this row, so its absence is the whole check and the test ends
    // here.
    if (burn && !allowed) {
        openPanel(harness);
        QVERIFY(!tileNamed(harness, u"Burn"_s));
        QVERIFY(!composer.burnAfterReadMode());
        return;
    }
    if (allowed) {
        // The first toggle must turn on the mode, its notice and its banner, and the second must
        // take them back, so one row covers both directions.
        toggle();
        QVERIFY(mode());
        QCOMPARE(snack(harness), onText);
        QVERIFY(bannerShown(harness, banner));
        QVERIFY(burn ? composer.activeBurnAfterRead() : composer.activeAnonymousSend());
        toggle();
        QVERIFY(!mode());
        QCOMPARE(snack(harness), offText);
        QVERIFY(!bannerShown(harness, banner));
    } else if (!burn) {
        // The refused attempt changes nothing but the snack bar: the mode stays off and no banner
        // appears.
        toggle();
        QVERIFY(!mode());
        QCOMPARE(snack(harness), onText);
        QVERIFY(!bannerShown(harness, banner));
    }
}

void ConversationMediaPanelTest::emojiPickerAndPanelExcludeEachOther() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    ChatComposer& composer = composerOf(harness);
    // The input gets the focus first, which Qt grants in an active window, so that the opening
    // panel has a focus to take away.
    harness.window().activateWindow();
    composer.focusInput();
    harness.processEvents();
    openPanel(harness);
    QVERIFY(composer.isAttachmentPanelOpen());
    QVERIFY(!composer.hasInputFocus());
    QVERIFY(composer.attachmentSheet());
    // The emoji picker opening closes the panel.
    Q_EMIT composer.inputBar()->emojiPickerToggled();
    harness.processEvents();
    QVERIFY(composer.isEmojiPickerOpen());
    QVERIFY(!composer.isAttachmentPanelOpen());
    // And the panel opening closes the picker.
    openPanel(harness);
    QVERIFY(composer.isAttachmentPanelOpen());
    QVERIFY(!composer.isEmojiPickerOpen());
    // The picker closing leaves the panel alone.
    Q_EMIT composer.inputBar()->emojiPickerToggled();
    Q_EMIT composer.inputBar()->emojiPickerToggled();
    harness.processEvents();
    QVERIFY(!composer.isEmojiPickerOpen());
    QVERIFY(!composer.isAttachmentPanelOpen());
    // The input bar's hide request closes the panel.
    openPanel(harness);
    Q_EMIT composer.inputBar()->attachmentPanelHideRequested();
    harness.processEvents();
    QVERIFY(!composer.isAttachmentPanelOpen());
}

void ConversationMediaPanelTest::sheetPerChatKind_data() {
    QTest::addColumn<int>("kind");  // 0 private, 1 group, 2 channel
    QTest::addColumn<bool>("burnAllowed");
    // The order counts as well as the content. The private chat offers a video call, the group a
    // meeting and the channel neither; the burn tile stands before "Favorite" wherever the server
    // allows it.
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("private, burn allowed")
        << 0 << true
        << QStringList{u"Album"_s, u"Camera"_s, u"Video Call"_s, u"Burn"_s, u"Favorite"_s, u"File"_s};
    QTest::newRow("group, no burn") << 1 << false
                                    << QStringList{u"Album"_s, u"Camera"_s, u"Meeting"_s, u"Favorite"_s,
                                                   u"File"_s};
    QTest::newRow("channel, no burn")
        << 2 << false << QStringList{u"Album"_s, u"Camera"_s, u"Favorite"_s, u"File"_s};
    QTest::newRow("group, burn allowed") << 1 << true << QStringList{u"Album"_s, u"Camera"_s,   u"Meeting"_s,
                                                                     u"Burn"_s,  u"Favorite"_s, u"File"_s};
}

void ConversationMediaPanelTest::sheetPerChatKind() {
    QFETCH(int, kind);
    QFETCH(bool, burnAllowed);
    QFETCH(QStringList, labels);
    ConversationHarness harness;
    QVERIFY(harness.start(QJsonObject{{u"burn_after_read_enabled"_s, burnAllowed}}));
    const QString chat = kind == 0   ? harness.privateChatId()
                         : kind == 1 ? harness.groupChatId()
                                     : harness.channelChatId();
    const ChatType type = kind == 0 ? ChatType::private_ : kind == 1 ? ChatType::group : ChatType::channel;
    if (kind == 2)  // an administrator may post, so the channel has a composer
        harness.setChatDetails(chat, QJsonObject{{u"my_role"_s, 2}});
    QVERIFY(openChat(harness, chat, type));
    openPanel(harness);
    QCOMPARE(sheetLabels(harness), labels);
    AttachmentSheet* sheet = composerOf(harness).attachmentSheet();
    // One page of eight cells: no pager movement and no dots.
    QCOMPARE(sheet->pageCount(), 1);
    QVERIFY(!sheet->pageDots());
    QCOMPARE(sheet->options().size(), labels.size());
    // The cells without an action are filled up to eight: six labels leave two empty cells, and
    // four labels leave four.
    QCOMPARE(sheet->findChildren<QWidget*>(u"attachment_empty_cell"_s).size(), 8 - labels.size());
    // The first row takes the first four.
    const QList<QWidget*> rows = sheet->findChildren<QWidget*>(u"attachment_action_row"_s);
    // Eight cells make two rows of four. The rows of this test have four to six labels, so the
    // first row is full each time and the rest go to the second.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.first()->findChildren<AttachmentOption*>().size(), qMin(4, int(labels.size())));
}

void ConversationMediaPanelTest::burnTileFollowsTheModeAndSwitchesItOff() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    ChatComposer& composer = composerOf(harness);
    // The mode is set before the panel opens, so the sheet is built with the burn tile already
    // active.
    composer.setBurnAfterReadMode(true);
    openPanel(harness);
    AttachmentOption* tile = tileNamed(harness, u"Burn"_s);
    QVERIFY(tile);
    QVERIFY(tile->isActive());
    // These three colours are the active look. An inactive tile is white, as the album tile shows
    // at the end of the test.
    QCOMPARE(tile->iconColor(), QColor(0xE6, 0x51, 0x00));
    QCOMPARE(tile->tileColor(), QColor(0xFF, 0xF1, 0xE8));
    QCOMPARE(tile->borderColor(), QColor(0xFF, 0xB0, 0x83));
    // The ticks are compared by their difference, so those from before the tap do not matter.
    const int ticks = harness.selectionTicks();
    tile->trigger();
    harness.processEvents();
    QCOMPARE(harness.selectionTicks(), ticks + 1);
    QVERIFY(!composer.isAttachmentPanelOpen());
    QVERIFY(!composer.burnAfterReadMode());
    QCOMPARE(snack(harness), u"Burn-after-read disabled"_s);
    // Opened again, the tile is the inactive one.
    openPanel(harness);
    // The tile is looked up anew: the pointer from above belongs to the sheet that the tap has
    // closed.
    QVERIFY(!tileNamed(harness, u"Burn"_s)->isActive());
    QCOMPARE(tileNamed(harness, u"Album"_s)->tileColor(), QColor(Qt::white));
}

void ConversationMediaPanelTest::missingIconShowsThePlus() {
    int taps = 0;
    // The asset's name leads to no file, so the tile has to draw its substitute. The tile stands
    // alone here, without a page or a harness.
    AttachmentOption missing(AttachmentActionData{u"assets/images/attachment_actions/none_such.png"_s,
                                                  u"Nothing"_s, [&taps] { ++taps; }});
    QVERIFY(!missing.iconLoaded());
    missing.resize(missing.sizeHint());
    missing.show();
    const QImage drawn = missing.grab().toImage();
    // The plus in the icon colour crosses the tile's centre; the tile's own colour is beside it.
    const QColor centre = drawn.pixelColor(AttachmentOption::kTileSize / 2, AttachmentOption::kTileSize / 2);
    const QColor icon = missing.iconColor();
    // The centre may differ from the icon's colour by up to 39 in each channel, while the tile's
    // own colour beside the plus is compared exactly.
    QVERIFY(qAbs(centre.red() - icon.red()) < 40 && qAbs(centre.green() - icon.green()) < 40 &&
            qAbs(centre.blue() - icon.blue()) < 40);
    QCOMPARE(drawn.pixelColor(8, 8).rgb(), missing.tileColor().rgb());
    // A tile without its icon must still work: a real click has to run the action once.
    QTest::mouseClick(&missing, Qt::LeftButton, {}, QPoint(33, 33));
    QCOMPARE(taps, 1);
    // The counterpart, an icon that exists; it is found through the asset root that main() sets
    // before the tests.
    AttachmentOption present(
        AttachmentActionData{u"assets/images/attachment_actions/album.png"_s, u"Album"_s, {}});
    QVERIFY(present.iconLoaded());
}

void ConversationMediaPanelTest::reopenedPanelStartsANewSheet() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    ChatComposer& composer = composerOf(harness);
    openPanel(harness);
    // A QPointer turns null when the sheet is deleted, which lets the test see below whether the
    // old sheet is gone.
    QPointer<AttachmentSheet> first = composer.attachmentSheet();
    QVERIFY(first);
    harness.advance(300ms);
    auto* slot = harness.window().findChild<QWidget*>(u"chat_attachment_slot"_s);
    QVERIFY(slot->maximumHeight() > 0);
    // A refresh while open builds it again.
    composer.refreshComposer();
    // This holds whether or not the old sheet has been deleted yet. After a deletion the QPointer
    // is null, so even a new sheet at the same address would not be mistaken for the old one.
    QVERIFY(composer.attachmentSheet() != first);
    first = composer.attachmentSheet();
    Q_EMIT composer.inputBar()->attachmentPanelHideRequested();
    harness.processEvents();
    harness.advance(300ms);
    harness.processEvents();
    // The slot is still the same widget as before; its maximum height shrinks to zero while the
    // sheet inside it is thrown away.
    QCOMPARE(slot->maximumHeight(), 0);
    QVERIFY(harness.settle([&] { return !first; }));  // gone once shrunk
    openPanel(harness);
    QVERIFY(composer.attachmentSheet());
    // A new sheet starts on its first page, whatever the one before it showed.
    QCOMPARE(composer.attachmentSheet()->currentPage(), 0);
}

void ConversationMediaPanelTest::callTypeSheet_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("callType");  // -1: none
    QTest::newRow("video") << u"call_type_video"_s << int(CallType::video);
    QTest::newRow("voice") << u"call_type_voice"_s << int(CallType::voice);
    QTest::newRow("cancel") << u"call_type_cancel"_s << -1;
}

void ConversationMediaPanelTest::callTypeSheet() {
    QFETCH(QString, row);
    QFETCH(int, callType);
    ConversationHarness harness;
    // Set before the start, so that the call is noted in placedCalls() and can be compared there
    // without real media.
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    openPanel(harness);
    tileNamed(harness, u"Video Call"_s)->trigger();
    harness.processEvents();
    QVERIFY(!composerOf(harness).isAttachmentPanelOpen());
    auto* sheet = harness.window().findChild<QWidget*>(u"call_type_sheet"_s);
    QVERIFY(sheet);
    QStringList order;
    // The search goes through all descendants, so the parts that share the prefix, such as the
    // card, dividers, icons and texts, are left out. What remains are the three rows in their
    // order.
    for (QWidget* child : sheet->findChildren<QWidget*>()) {
        if (child->objectName().startsWith(u"call_type_") && child->objectName() != u"call_type_card" &&
            child->objectName() != u"call_type_divider" && child->objectName() != u"call_type_icon" &&
            child->objectName() != u"call_type_text")
            order.append(child->objectName());
    }
    QCOMPARE(order, (QStringList{u"call_type_video"_s, u"call_type_voice"_s, u"call_type_cancel"_s}));
    // Three rows have two gaps, hence two dividers.
    QCOMPARE(sheet->findChildren<QWidget*>(u"call_type_divider"_s).size(), 2);
    auto* target = sheet->findChild<QWidget*>(row);
    // A real click in the middle of the row, so that the row's own mouse handling is tested too.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    harness.processEvents();
    QVERIFY(harness.settle([&] { return !harness.window().findChild<QWidget*>(u"call_type_sheet"_s); }));
    if (callType < 0) {
        // Cancelling must place no call, and time is allowed to pass so that a late one would be
        // seen.
        harness.advance(500ms);
        QCOMPARE(harness.placedCalls().size(), 0);
        return;
    }
    QVERIFY(harness.settle([&] { return harness.placedCalls().size() == 1; }));
    QCOMPARE(harness.placedCalls().first().callType, callType);
    // The call goes to a user and not to a chat: the private chat's other member is the one
    // expected.
    QCOMPARE(harness.placedCalls().first().peerUserId,
             ConversationHarness::uuidOf(ConversationHarness::kBob));
}

void ConversationMediaPanelTest::stickerRefusedWhileAnonymous() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.groupChatId(), ChatType::group));
    ChatComposer& composer = composerOf(harness);
    // Until the details allow it the toggle would be refused, and the sticker would then not meet
    // the anonymous mode.
    QVERIFY(harness.settle([&] { return composer.anonymousSendAllowed(); }));
    Q_EMIT composer.inputBar()->anonymousToggled();
    harness.processEvents();
    QVERIFY(composer.activeAnonymousSend());
    // A remote sticker made by hand in place of one tapped in the picker; its address points to
    // the fake service.
    PickerChoice choice;
    choice.kind = PickerChoice::Kind::remoteSticker;
    choice.packId = u"pack"_s;
    choice.stickerId = u"s1"_s;
    choice.value = harness.service().mediaBaseUrl().toString() + u"/s1.webp"_s;
    Q_EMIT composer.inputBar()->pickerChoiceMade(choice);
    QVERIFY(harness.settle(
        [&] { return snack(harness) == u"Stickers can't be sent while anonymous messages are on"_s; }));
    // The notice alone does not prove that the sticker was held back, so the sends are counted
    // after a pause.
    harness.advance(500ms);
    QCOMPARE(sends(harness).size(), 0);
}

void ConversationMediaPanelTest::watchesSwitchTheTogglesOff() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.groupChatId(), ChatType::group));
    ChatComposer& composer = composerOf(harness);
    QVERIFY(harness.settle([&] { return composer.anonymousSendAllowed(); }));
    // Both modes are switched on together. Each watch must then turn off its own mode and leave
    // the other, which the check of the burn mode between the two halves shows.
    Q_EMIT composer.inputBar()->anonymousToggled();
    openPanel(harness);
    tileNamed(harness, u"Burn"_s)->trigger();
    harness.processEvents();
    QVERIFY(composer.anonymousSendMode());
    QVERIFY(composer.burnAfterReadMode());
    // The group stops allowing anonymous messages: the details' watch switches it off.
    harness.setChatDetails(harness.groupChatId(), QJsonObject{{u"allow_anonymous"_s, false}});
    // Past the REST client's hold of the opening's read, which would answer the repeat again.
    harness.advance(400ms);
    // The changed answer waits on the fake service until someone asks for it, so the details are
    // invalidated to make the page read them again.
    invalidateChatDetail(harness.container(), harness.groupChatId());
    QVERIFY(harness.settle([&] { return !composer.anonymousSendMode(); }));
    QVERIFY(!bannerShown(harness, u"chat_anonymous_banner"_s));
    QVERIFY(composer.burnAfterReadMode());
    // The server turns burn-after-reading off: the settings' watch switches it off.
    harness.serveSettings(QJsonObject{{u"burn_after_read_enabled"_s, false}});
    harness.advance(400ms);  // past the client's hold on a repeated GET
    // The new settings are fetched to the end before the provider is invalidated; the other way
    // round, it could be rebuilt from the settings held before.
    auto read = startTask(harness.container().read(systemSettingsServiceProvider).getSettings(true));
    QVERIFY(harness.settle([&] { return read->done(); }));
    harness.container().invalidate(systemSettingsProvider);
    QVERIFY(harness.settle([&] { return !composer.burnAfterReadMode(); }));
    QVERIFY(!bannerShown(harness, u"chat_burn_after_read_banner"_s));
}

void ConversationMediaPanelTest::pictures_data() {
    testing::addConversationPictureLooks();
}

void ConversationMediaPanelTest::pictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    const QString suffix = testing::conversationPictureLookSuffix(brightness, language);
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    struct Kind {
        QString name;
        QString chat;
        ChatType type;
    };
    const QList<Kind> kinds{{u"private"_s, harness.privateChatId(), ChatType::private_},
                            {u"group"_s, harness.groupChatId(), ChatType::group},
                            {u"channel"_s, harness.channelChatId(), ChatType::channel}};
    // The role has to be set before the loop reaches the channel: without the right to post there
    // would be no composer, and openChat() would fail.
    harness.setChatDetails(harness.channelChatId(), QJsonObject{{u"my_role"_s, 2}});
    for (const Kind& kind : kinds) {
        QVERIFY(openChat(harness, kind.chat, kind.type));
        openPanel(harness);
        harness.advance(300ms);
        QVERIFY(!harness.saveScreenshot(u"media_sheet_"_s + kind.name + u'_' + suffix).isEmpty());
        if (kind.type == ChatType::private_) {
            // The mode changes while the panel is open, so this picture shows the sheet after it
            // has followed the change. It is switched off again before the call sheet's picture.
            composerOf(harness).setBurnAfterReadMode(true);
            harness.processEvents();
            harness.advance(300ms);
            QVERIFY(!harness.saveScreenshot(u"media_sheet_burn_active_"_s + suffix).isEmpty());
            composerOf(harness).setBurnAfterReadMode(false);
            // The labels are translated in these rows, so the call tile is known by its icon and
            // not by tileNamed().
            AttachmentOption* call = nullptr;
            for (AttachmentOption* option : composerOf(harness).attachmentSheet()->options()) {
                if (option->data().iconAsset.endsWith(u"call.png"))
                    call = option;
            }
            QVERIFY(call);
            // The tap closes the panel and opens the call type sheet, so this picture comes last
            // for the private chat.
            call->trigger();
            harness.advance(400ms);
            QVERIFY(!harness.saveScreenshot(u"media_call_type_sheet_"_s + suffix).isEmpty());
        }
        // One harness serves all three chats, so each page is closed, with whatever sheet is still
        // open on it, before the next chat opens.
        harness.closePage();
    }
}
