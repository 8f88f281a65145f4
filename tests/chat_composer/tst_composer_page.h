#pragma once

// The composer on the conversation page over the service double: a signed-in user and a peer,
// the page opened on their chat, and the sends and uploads the double records.
#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/chat_list/widgets/chat_list_preview.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/async.h"
#include "framework/state/notifier.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/brightness_metatype.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_e2ee_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/peer_client.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// What the composer's test classes share: a fresh installation per case, the page opened on a
// chat, and readers of what the double received and the page shows.
class ComposerPageFixture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

protected:
    // A fresh installation whose double serves `settings` from the start, so the client's
    // first settings read already has them.
    bool restartWith(const QJsonObject& settings);
    // Bob's one device publishes its key on the double, so a strict send can be encrypted to it.
    void publishBobsDeviceKey();
    bool open(const QString& chatId, ChatType type, const QString& name = u"Bob"_s);
    ChatInputBar& bar();
    QList<QJsonObject> sends() const;
    int uploads() const;
    QString snackText() const;
    // The text of the page's plain floating bar on screen, or "".
    QString floatingText() const;
    // Loads the chat list, as the home shell has it beside an open chat, so that the private
    // chat's row is there for the composer's preview.
    bool loadChatList();
    void type(const QString& text);

    std::unique_ptr<ConversationHarness> h;
};

// The pure rules, texts going out, the reply and edit previews and the pending strip.
class TstComposerPage : public ComposerPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void strictCryptoPhrases_data();
    void strictCryptoPhrases();
    void messagePreview_data();
    void messagePreview();

    void textGoesOutOverHttp();
    void ownGroupTextPreviewNamesNoOtherMember_data();
    void ownGroupTextPreviewNamesNoOtherMember();
    void fontSizeSettingAppliesAtOnce();
    void sendReportsTheTrimmedText();
    void replyPreviewThenCancel();
    void editThenCancelEmptiesTheComposer();
    void pendingImagesStripFollowsTheImages();
    void pendingStripRemovesByPositionAndMarksBrokenFiles();
    void pendingStripRemovesFromTheKeyboard();
};

// Code-like texts, quotes with mentions, burn messages, the peer's page and a refused send.
class TstComposerPageReplies : public ComposerPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void codeLikeTextIsSentAsText_data();
    void codeLikeTextIsSentAsText();
    void replyCarriesQuoteAndMentions();
    void burnMessageCannotBeQuoted();
    void peerPageShowsTheText();
    void sendRefusalShowsLocalizedWarning();
};

// The emoji panel's choices and the paste key.
class TstComposerPageMedia : public ComposerPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void emojiChoiceSendsOrInserts();
    void builtInStickerKeepsTheDraft();
    void remoteStickerIsTypeEight();
    void remoteStickerRefusedWhileAnonymous();
    void customEmojiByAddressIsAnImage();
    void customEmojiFileOnlyFromOwnFolder();
    void customEmojiObeysMediaRight();
    void pasteImage_data();
    void pasteImage();
    void pasteImageFile();
    void pasteInChatWithoutMediaRight_data();
    void pasteInChatWithoutMediaRight();
};

// How strict-encryption refusals are presented, and the pictures.
class TstComposerPageLooks : public ComposerPageFixture {
    Q_OBJECT

private Q_SLOTS:
    void strictRefusalPresentation_data();
    void strictRefusalPresentation();
    void clientsOwnStrictRefusal_data();
    void clientsOwnStrictRefusal();
    void screenshots_data();
    void screenshots();
};
