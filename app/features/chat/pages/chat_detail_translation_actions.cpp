// Translating one message through the server, and the dialog of the result.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/state/provider_container.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString ChatMessageActions::_messageTextForTranslation(const MessageItem& message) {
    switch (message.type) {
        case MessageItemType::text:
        case MessageItemType::voice:
        case MessageItemType::system:
        case MessageItemType::call:
            return message.content.trimmed();
        default:
            return {};
    }
}

bool ChatMessageActions::_canTranslateMessage(const MessageItem& message) {
    if (message.burnAfterRead || message.isDeleted)
        return false;
    return !_messageTextForTranslation(message).isEmpty() || message.type == MessageItemType::text;
}

QString ChatMessageActions::_translationTargetLanguage() {
    switch (AppLocalizations::currentLanguage()) {
        case AppLanguage::en:
            return u"英文"_s;
        case AppLanguage::zhTW:
            return u"繁体中文"_s;
        case AppLanguage::zhCN:
            break;
    }
    return u"简体中文"_s;
}

QCoro::Task<> ChatMessageActions::_handleTranslateMessage(MessageItem message) {
    const QPointer<ChatMessageActions> self(this);
    const QString text = _messageTextForTranslation(message);
    if (text.isEmpty() && message.type != MessageItemType::text) {
        AppSnackBar::warning(
            &m_page, chat_texts::localized(u"There is no text to translate."_s, u"这条消息没有可翻译的文字"_s,
                                           u"這則訊息沒有可翻譯的文字"_s));
        co_return;
    }
    AppSnackBar::info(&m_page,
                      chat_texts::localized(u"Translating..."_s, u"正在翻译..."_s, u"正在翻譯..."_s));
    try {
        ChatService& chats = m_container.read(chatServiceProvider);
        const QString chatId = m_page.chatId();
        const QString target = _translationTargetLanguage();
        const std::optional<QString> sent = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        const api::ApiResponse<MessageTranslationResult> reply =
            co_await chats.translateMessage(chatId, message.id, target, sent);
        if (!self || !self->mounted())
            co_return;
        if (reply.code() != 0 || !reply.data()) {
            AppSnackBar::error(&self->m_page,
                               chat_texts::displayServerMessage(reply.message(), u"Translation failed"_s,
                                                                u"翻译失败"_s, u"翻譯失敗"_s));
            co_return;
        }
        const QString translation = reply.data()->translation.trimmed();
        if (translation.isEmpty()) {
            AppSnackBar::warning(&self->m_page, chat_texts::localized(u"No translation returned."_s,
                                                                      u"没有返回译文"_s, u"沒有返回譯文"_s));
            co_return;
        }
        self->_showTranslationDialog(translation, reply.data()->text.trimmed());
    } catch (const std::exception&) {
        if (self && self->mounted())
            AppSnackBar::error(&self->m_page,
                               chat_texts::localized(u"Translation failed. Please try again."_s,
                                                     u"翻译失败，请稍后重试"_s, u"翻譯失敗，請稍後重試"_s));
    }
}

void ChatMessageActions::_showTranslationDialog(const QString& translation, const QString& sourceText) {
    // The colours of the theme at opening.
    const bool dark = AppColors::brightnessOf(&m_page) == Brightness::dark;
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* dialog = new QDialog(m_page.window());
    dialog->setObjectName(u"translation_dialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(chat_texts::localized(u"Translate"_s, u"翻译"_s, u"翻譯"_s));
    dialog->setStyleSheet(u"QDialog { background: %1; } QLabel { color: %2; }"_s.arg(
        AppColors::cardFor(brightness).name(), AppColors::textPrimaryFor(brightness).name()));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(u"translation_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumWidth(420);
    auto* body = new QWidget(scroll);
    body->setMaximumWidth(420);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* result = new QLabel(translation, body);
    result->setObjectName(u"translation_text"_s);
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bodyLayout->addWidget(result);
    if (!sourceText.isEmpty()) {
        auto* source = new QLabel(sourceText, body);
        source->setObjectName(u"translation_source"_s);
        source->setWordWrap(true);
        QFont small = source->font();
        small.setPixelSize(12);
        source->setFont(small);
        source->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(brightness).name()));
        bodyLayout->addWidget(source);
    }
    scroll->setWidget(body);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* copy = new QPushButton(chat_texts::localized(u"Copy"_s, u"复制"_s, u"複製"_s), dialog);
    copy->setObjectName(u"translation_copy"_s);
    auto* close = new QPushButton(chat_texts::localized(u"Close"_s, u"关闭"_s, u"關閉"_s), dialog);
    close->setObjectName(u"translation_close"_s);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    column->addLayout(buttons);
    const QPointer<ChatMessageActions> self(this);
    connect(copy, &QPushButton::clicked, dialog, [dialog, self, translation] {
        QGuiApplication::clipboard()->setText(translation);
        dialog->close();
        if (self && self->mounted())
            AppSnackBar::success(&self->m_page, chat_texts::localized(u"Translation copied"_s,
                                                                      u"译文已复制"_s, u"譯文已複製"_s));
    });
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->open();
}

}  // namespace zuvaro::app
