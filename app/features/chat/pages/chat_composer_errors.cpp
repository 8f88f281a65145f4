// The composer's send errors: the server's refusal in the user's language, and the help dialog
// for refusals under strict end-to-end encryption.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Wakes its waiter once, when the dialog finished or went away with its page.
class DialogWaker : public QObject {
    Q_OBJECT

public:
    // Listens to both signals because a dialog torn down with its parent may give only destroyed,
    // while an ordinary close gives finished and then, with delete on close, destroyed as well.
    explicit DialogWaker(QDialog* dialog) {
        connect(dialog, &QDialog::finished, this, &DialogWaker::wake);
        connect(dialog, &QObject::destroyed, this, &DialogWaker::wake);
    }
    void wake() {
        // The second of the two signals stops here, so a waiter is resumed a single time.
        if (m_woken)
            return;
        m_woken = true;
        Q_EMIT woken();
    }

Q_SIGNALS:
    void woken();

private:
    bool m_woken = false;
};

}  // namespace

// ---- send errors ----

void ChatComposer::_showMessageSendError(const QString& error) {
    // An error made of nothing but whitespace counts as no error and shows nothing.
    const QString trimmed = error.trimmed();
    if (trimmed.isEmpty() || !mounted())
        return;
    // Runs without being waited for. The text is passed by value, so the coroutine holds its own
    // copy after this function has returned.
    fireAndForget(_presentMessageSendError(trimmed));
}

QCoro::Task<> ChatComposer::_presentMessageSendError(QString error) {
    // The composer can be destroyed while the settings are being fetched. The guard is taken
    // before the await and checked after it, together with mounted(), which turns false once the
    // page is disposed of; only then are members used again.
    QPointer<ChatComposer> self(this);
    const bool help = co_await _shouldShowStrictCryptoHelp(error);
    if (!self || !self->mounted())
        co_return;
    if (help) {
        // This wait lasts as long as the dialog is open, and nothing after it touches the
        // composer, which may be gone by then.
        co_await _showStrictCryptoHelp(error);
    } else if (isStrictCryptoSendError(error)) {
        AppSnackBar::warning(
            this,
            _localizedText(u"Message encryption mode is syncing. Please try again shortly."_s,
                           u"消息加密模式正在同步，请稍后重试"_s, u"訊息加密模式正在同步，請稍後重試"_s));
    } else {
        const ServerMessageFallbacks fallbacks{u"Send failed. Please try again."_s, u"发送失败，请重试"_s,
                                               u"發送失敗，請重試"_s};
        AppSnackBar::warning(this, localizeServerMessage(error, fallbacks));
    }
}

// The server's phrases, and those of the client's own refusals in each of its languages (the
// encryption service's and the send path's), so that every language gets the same help.
bool ChatComposer::isStrictCryptoSendError(const QString& error) {
    // Compared exactly as written, anywhere in the error. One match is enough.
    static const QStringList kPhrases{u"严格加密模式下"_s, u"端到端加密"_s,     u"加密设备"_s,
                                      u"设备公钥"_s,       u"加密版本"_s,       u"数据库未升级"_s,
                                      u"设备密钥"_s,       u"嚴格加密模式下"_s, u"加密設備"_s,
                                      u"加密裝置"_s,       u"設備密鑰"_s,       u"裝置金鑰"_s};
    static const QStringList kEnglishPhrases{
        u"strict encryption"_s,          u"end-to-end encryption"_s,
        u"encrypted device"_s,           u"device key"_s,
        u"device public key"_s,          u"message encryption is currently disabled"_s,
        u"encryption-capable version"_s, u"encryption-capable devices"_s,
        u"upgraded for encryption"_s};
    for (const QString& phrase : kPhrases) {
        if (error.contains(phrase))
            return true;
    }
    // The English phrases are stored in lower case, so the error is lowered first: "Device Key
    // missing" becomes "device key missing" and matches "device key". A new phrase has to be added
    // in lower case or it can't match.
    const QString lower = error.toLower();
    for (const QString& phrase : kEnglishPhrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

QCoro::Task<bool> ChatComposer::_shouldShowStrictCryptoHelp(QString error) {
    // The text is tested first, so an ordinary refusal never causes a settings request.
    if (!isStrictCryptoSendError(error))
        co_return false;
    // Settings that are already loaded answer at once, without a suspension. The reference is used
    // only before the await below.
    const SystemSettingsState& loaded = m_container.read(systemSettingsProvider).state();
    if (loaded.settings)
        co_return loaded.settings->messageCryptoMode() == MessageCryptoMode::Strict;
    const QPointer<SystemSettingsService> service(&m_container.read(systemSettingsServiceProvider));
    const SystemSettings settings = co_await service->getSettings(true);
    // Works from the local copy alone and touches no member after the await, so it can finish even
    // if the composer has gone; the caller checks for that before using the answer.
    const bool strict = settings.messageCryptoMode() == MessageCryptoMode::Strict;
    co_return strict;
}

QCoro::Task<> ChatComposer::_showStrictCryptoHelp(QString error) {
    if (!mounted())
        co_return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(u"strict_crypto_help_dialog"_s);
    // The dialog deletes itself when closed. Until then its parent, the composer, owns it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(
        _localizedText(u"Strict encryption send failed"_s, u"严格加密发送失败"_s, u"嚴格加密發送失敗"_s));
    const QStringList help =
        _localizedText(
            u"How to fix:\n1. Make sure both users update to the latest app version\n"
            u"2. Ask both users to log in again once\n"
            u"3. Reopen this conversation and try sending again\n"
            u"4. If strict mode was just enabled in the admin panel, wait a few seconds and retry"_s,
            u"处理方法：\n1. 先让双方都升级到最新版客户端\n2. 双方都重新登录一次\n3. "
            u"重新进入当前会话后再发送\n"
            u"4. 如果只是刚在后台切到严格模式，也请稍等几秒后重试"_s,
            u"處理方法：\n1. 先讓雙方都升級到最新版客戶端\n2. 雙方都重新登入一次\n3. "
            u"重新進入目前會話後再發送\n"
            u"4. 如果只是剛在後台切到嚴格模式，也請稍等幾秒後重試"_s)
            .split(u'\n');
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(u"strict_crypto_help_title"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    layout->addWidget(title);
    auto* body = new QLabel(error + u"\n\n"_s + help.join(u'\n'), dialog);
    body->setObjectName(u"strict_crypto_help_body"_s);
    // The body starts with the error text as received. Without this, the label would guess the
    // format and could render markup contained in it.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok =
        buttons->addButton(_localizedText(u"OK"_s, u"知道了"_s, u"知道了"_s), QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"strict_crypto_help_ok"_s);
    // accept() closes the dialog and makes it emit finished, which is what ends the wait at the
    // bottom.
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);

    // A local of the coroutine rather than a child of the dialog, so it outlives the dialog and
    // can still report its destruction. It is connected before the dialog opens, so no close can
    // be missed.
    DialogWaker waker(dialog);
    // open() returns at once, unlike exec(), so the wait is the coroutine's own and no nested
    // event loop runs.
    dialog->open();
    co_await qCoro(&waker, &DialogWaker::woken);
}

}  // namespace zuvaro::app

#include "chat_composer_errors.moc"
