// Selection mode: entering it, toggling rows (an album's messages together), leaving it, and
// deleting the selection after asking.
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kDeleteDialogTransitionMs = 250;

// The ids an album row stands for: every message of its album.
QStringList selectionIdsOf(const QList<MessageItem>& messages, const MessageItem& message) {
    if (!message.mediaGroupId || message.mediaGroupId->isEmpty())
        return {message.id};
    QStringList ids;
    for (const MessageItem& item : messages) {
        if (item.mediaGroupId == message.mediaGroupId)
            ids.append(item.id);
    }
    if (!ids.contains(message.id))
        ids.prepend(message.id);
    return ids;
}

// Deletes `ids` from the chat's list one at a time, in order. The job keeps its own watch of
// the list, so it finishes also when the page that asked is gone.
QCoro::Task<> deleteMessagesInOrder(ProviderContainer& container, QString chatId, QStringList ids) {
    const QPointer<ProviderContainer> guard(&container);
    ProviderSubscription watch = container.watch(messageListProvider(chatId));
    const QPointer<MessageListNotifier> list(&container.read(messageListProvider(chatId)));
    for (const QString& id : ids) {
        if (!guard || !list)
            co_return;
        co_await list->deleteMessage(id);
    }
}

// The question before a multi-delete, over the whole window: a dimmed backdrop that closes it
// and a centred card that fades and grows in over 250 ms.
class DeleteSelectionDialog : public QWidget {
public:
    DeleteSelectionDialog(QWidget* window, int count, std::function<void()> onDelete)
        : QWidget(window), m_onDelete(std::move(onDelete)) {
        setObjectName(u"chat_delete_selection_dialog"_s);
        setGeometry(window->rect());
        const bool dark = AppColors::brightnessOf(window) == Brightness::dark;
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(40, 0, 40, 0);
        outer->addStretch(1);
        m_card = new QFrame(this);
        m_card->setObjectName(u"chat_delete_selection_card"_s);
        m_card->setStyleSheet(
            u"QFrame#chat_delete_selection_card { background: %1; border-radius: 20px; border: 1px solid %2; }"_s
                .arg((dark ? QColor(40, 40, 44, 235) : QColor(255, 255, 255, 235)).name(QColor::HexArgb),
                     (dark ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 150)).name(QColor::HexArgb)));
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(12);
        auto* icon = new QLabel(u"\u2716"_s, m_card);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(56, 56);
        icon->setStyleSheet(
            u"QLabel { background: rgba(255,59,48,38); border-radius: 28px; color: #FF3B30; "
            u"font-size: 24px; border: none; }"_s);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        const QString countText = QString::number(count);
        auto* title = new QLabel(
            chat_texts::translate(u"delete_selected_messages"_s,
                                  chat_texts::localized(u"Delete {count} messages"_s,
                                                        u"删除 {count} 条消息"_s, u"刪除 {count} 條消息"_s),
                                  {{u"count"_s, countText}}),
            m_card);
        title->setObjectName(u"chat_delete_selection_title"_s);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(u"font-size: 18px; font-weight: 600; border: none; background: transparent;"_s);
        column->addWidget(title);
        auto* note = new QLabel(
            chat_texts::translate(
                u"delete_selected_messages_desc"_s,
                chat_texts::localized(
                    u"These messages will be deleted from your chat history and cannot be recovered"_s,
                    u"这些消息将从您的聊天记录中删除，且无法恢复"_s,
                    u"這些消息將從你的聊天記錄中刪除，且無法恢復"_s)),
            m_card);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(u"color: %1; border: none; background: transparent;"_s.arg(
            AppColors::textSecondaryFor(window).name()));
        column->addWidget(note);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(chat_texts::translate(u"cancel"_s, u"Cancel"_s), m_card);
        cancel->setObjectName(u"chat_delete_selection_cancel"_s);
        auto* remove = new QPushButton(chat_texts::translate(u"delete"_s, u"Delete"_s), m_card);
        remove->setObjectName(u"chat_delete_selection_confirm"_s);
        for (QPushButton* button : {cancel, remove})
            button->setFixedHeight(44);
        cancel->setStyleSheet(u"QPushButton { border-radius: 12px; background: rgba(127,127,127,40); }"_s);
        remove->setStyleSheet(u"QPushButton { border-radius: 12px; background: #FF3B30; color: white; }"_s);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(remove, 1);
        column->addLayout(buttons);
        outer->addWidget(m_card);
        outer->addStretch(1);
        connect(cancel, &QPushButton::clicked, this, [this] { close(); });
        connect(remove, &QPushButton::clicked, this, [this] {
            const std::function<void()> run = m_onDelete;
            close();
            run();
        });
        m_opacity = new QGraphicsOpacityEffect(m_card);
        m_opacity->setOpacity(0);
        m_card->setGraphicsEffect(m_opacity);
        m_transition = new ClockAnimation(std::chrono::milliseconds(kDeleteDialogTransitionMs),
                                          QEasingCurve::Linear, this);
        connect(m_transition, &ClockAnimation::valueChanged, this, [this](qreal t) {
            m_t = t;
            m_opacity->setOpacity(t);
            update();
        });
        show();
        raise();
        m_transition->animateTo(1.0);
    }

    void close() {
        if (m_closing)
            return;
        m_closing = true;
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.3 * m_t)));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The backdrop closes the dialog; a press on the card does not.
        if (!m_card->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    std::function<void()> m_onDelete;
    QFrame* m_card;
    QGraphicsOpacityEffect* m_opacity;
    ClockAnimation* m_transition;
    qreal m_t = 0;
    bool m_closing = false;
};

}  // namespace

void ChatDetailPageState::_enterSelectionMode(const MessageItem& message) {
    if (!m_mounted)
        return;
    GlobalHaptics::selection();
    const QStringList ids =
        selectionIdsOf(m_container.read(messageListProvider(m_page.chatId())).messages(), message);
    _updateState([this, ids] {
        _isSelectionMode = true;
        for (const QString& id : ids) {
            if (!_selectedMessageIds.contains(id))
                _selectedMessageIds.append(id);
        }
    });
}

void ChatDetailPageState::_toggleMessageSelection(const QStringList& messageIds) {
    if (!m_mounted || messageIds.isEmpty())
        return;
    GlobalHaptics::selection();
    _updateState([this, messageIds] {
        const bool selected = _selectedMessageIds.contains(messageIds.first());
        for (const QString& id : messageIds) {
            if (selected)
                _selectedMessageIds.removeAll(id);
            else if (!_selectedMessageIds.contains(id))
                _selectedMessageIds.append(id);
        }
        // Deselecting the last message leaves selection mode.
        if (_selectedMessageIds.isEmpty())
            _isSelectionMode = false;
    });
}

void ChatDetailPageState::_exitSelectionMode() {
    if (!m_mounted)
        return;
    GlobalHaptics::selection();
    _updateState([this] {
        _isSelectionMode = false;
        _selectedMessageIds.clear();
    });
}

void ChatDetailPageState::_deleteSelectedMessages() {
    if (!m_mounted || _selectedMessageIds.isEmpty())
        return;
    QWidget* window = m_page.window();
    const QPointer<ChatDetailPageState> self(this);
    new DeleteSelectionDialog(window, int(_selectedMessageIds.size()), [self] {
        if (!self || !self->m_mounted)
            return;
        GlobalHaptics::medium();
        const QStringList ids = self->_selectedMessageIds;
        self->_exitSelectionMode();
        fireAndForget(deleteMessagesInOrder(self->m_container, self->m_page.chatId(), ids));
    });
}

}  // namespace zuvaro::app
