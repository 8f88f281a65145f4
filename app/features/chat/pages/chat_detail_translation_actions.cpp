// Translating one message through the server, and the dialog of the result.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/state/provider_container.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The most the translation takes across; longer lines wrap, and a long text scrolls.
constexpr int kTranslationMaxWidth = 420;
// Keeps the card from shrinking around a very short translation such as "OK".
constexpr int kTranslationMinWidth = 232;

// The translation over its source line, as wide as its longest line (up to the most) and as tall
// as its text, scrolling when the card cannot be that tall.
class TranslationBody : public QScrollArea {
public:
    // Both labels are children of the column widget, which setWidget hands over to the scroll
    // area, so nothing here has to be deleted by hand. The order matters: each label gets its font
    // before it is measured, and the width is fixed last, from the wider of the two.
    TranslationBody(const QString& translation, const QString& sourceText, Brightness brightness) {
        setObjectName(u"translation_body"_s);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The card's own fill shows through.
        setStyleSheet(
            u"QScrollArea, #translation_viewport, #translation_column { background: transparent; }"_s);
        // The style sheet above finds the viewport and the column by these object names; rename
        // one here without changing the selector and its background is no longer made transparent.
        viewport()->setObjectName(u"translation_viewport"_s);
        viewport()->setAutoFillBackground(false);
        auto* body = new QWidget;
        body->setObjectName(u"translation_column"_s);
        body->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* result = new QLabel(translation, body);
        result->setObjectName(u"translation_text"_s);
        result->setWordWrap(true);
        // Plain text keeps QLabel from guessing the format, so a message containing something like
        // "<b>" shows those characters instead of being rendered as markup.
        result->setTextFormat(Qt::PlainText);
        result->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = result->font();
        font.setPixelSize(15);
        result->setFont(font);
        result->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimaryFor(brightness).name()));
        column->addWidget(result);
        // The metrics have to be read after setFont, or the width would be that of the default
        // size and not of 15 pixels.
        int natural = widestLine(result->fontMetrics(), translation);
        if (!sourceText.isEmpty()) {
            auto* source = new QLabel(sourceText, body);
            source->setObjectName(u"translation_source"_s);
            source->setWordWrap(true);
            source->setTextFormat(Qt::PlainText);
            source->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont small = source->font();
            small.setPixelSize(12);
            source->setFont(small);
            source->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(brightness).name()));
            column->addWidget(source);
            // The wider text decides: a translation of 150 pixels over a source of 380 makes the
            // natural width 380.
            natural = std::max(natural, widestLine(source->fontMetrics(), sourceText));
        }
        setWidget(body);
        // Four spare pixels are added before the limits apply: a natural width of 300 gives 304,
        // 100 gives 232, and 900 gives 420 with the lines wrapped.
        m_width = std::clamp(natural + 4, kTranslationMinWidth, kTranslationMaxWidth);
        setFixedWidth(m_width);
    }

    QSize sizeHint() const override {
        // The height depends on the width because the labels wrap, so it is asked for at the fixed
        // width. Qt answers -1 when a widget has no such dependency, which the max below turns
        // into 0.
        const int height = widget() ? widget()->heightForWidth(m_width) : 0;
        return {m_width, std::max(height, 0)};
    }
    // A short card still shows a few lines and scrolls the rest.
    QSize minimumSizeHint() const override { return {m_width, std::min(sizeHint().height(), 60)}; }

private:
    // Each line is measured on its own, since horizontalAdvance does not break at a newline. An
    // empty text gives 0.
    static int widestLine(const QFontMetrics& metrics, const QString& text) {
        int widest = 0;
        for (const QString& line : text.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    }

    int m_width = kTranslationMaxWidth;
};

}  // namespace

// An empty result means there is nothing to translate, either because the content is blank or
// because the type is not one of these four; the content of a photo or a file, for instance, is
// not considered.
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
    // A text message qualifies even when its content is blank here: _handleTranslateMessage then
    // sends the message id without a text. The other types need some content.
    return !_messageTextForTranslation(message).isEmpty() || message.type == MessageItemType::text;
}

// These names go to the server as the requested language and are not shown to the user, so they
// stay Chinese whatever the interface language is.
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

// The message is taken by value because the coroutine outlives the call that starts it; a
// reference could dangle once it is suspended at the request.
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
        // A blank text is sent as no value at all rather than as an empty string, leaving the
        // message id to identify what to translate.
        const std::optional<QString> sent = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        const api::ApiResponse<MessageTranslationResult> reply =
            co_await chats.translateMessage(chatId, message.id, target, sent);
        // The page or this object may have gone while the request ran. From here on members are
        // reached through self, and only after this check.
        if (!self || !self->mounted())
            co_return;
        // A reply with code 0 but no data counts as a failure too, which is what makes reading
        // reply.data() below valid.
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
        // The source line is the text the server returned, not the local content; when it is blank
        // the dialog shows the translation alone.
        self->_showTranslationDialog(translation, reply.data()->text.trimmed());
    } catch (const std::exception&) {
        // The exception can arrive after the suspension, so the check is needed here as well; with
        // the page gone the failure passes without a notice.
        if (self && self->mounted())
            AppSnackBar::error(&self->m_page,
                               chat_texts::localized(u"Translation failed. Please try again."_s,
                                                     u"翻译失败，请稍后重试"_s, u"翻譯失敗，請稍後重試"_s));
    }
}

void ChatMessageActions::_showTranslationDialog(const QString& translation, const QString& sourceText) {
    // A card of the page layer, in the colours of the theme at opening.
    const Brightness brightness =
        AppColors::brightnessOf(&m_page) == Brightness::dark ? Brightness::dark : Brightness::light;
    const QPointer<ChatMessageActions> self(this);
    RootDialog::Button copy;
    copy.objectName = u"translation_copy"_s;
    copy.text = chat_texts::localized(u"Copy"_s, u"复制"_s, u"複製"_s);
    // The translation is captured by value and this object only weakly, so copying still works
    // after the object has gone; just the notice is left out.
    copy.action = [self, translation] {
        QGuiApplication::clipboard()->setText(translation);
        if (self && self->mounted())
            AppSnackBar::success(&self->m_page, chat_texts::localized(u"Translation copied"_s,
                                                                      u"译文已复制"_s, u"譯文已複製"_s));
    };
    RootDialog::Button close;
    close.objectName = u"translation_close"_s;
    close.text = chat_texts::localized(u"Close"_s, u"关闭"_s, u"關閉"_s);
    auto* dialog = new RootDialog(chat_texts::localized(u"Translate"_s, u"翻译"_s, u"翻譯"_s), QString(),
                                  {copy, close}, true, &m_page);
    dialog->setObjectName(u"translation_dialog"_s);
    dialog->setContent(new TranslationBody(translation, sourceText, brightness));
    dialog->open();
}

}  // namespace zuvaro::app
