// The message area in the page, the overlays the page shows above itself (toast, delete burst,
// floating bar) and the bar that replaces the composer in selection mode.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The selection bar's icons, drawn in the button's colour.
enum class BarIcon { close, forward, remove };

QIcon barIcon(BarIcon kind, const QColor& color, qreal ratio) {
    const int size = 22;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case BarIcon::close:
            painter.drawLine(QPointF(6, 6), QPointF(16, 16));
            painter.drawLine(QPointF(16, 6), QPointF(6, 16));
            break;
        case BarIcon::forward: {
            QPainterPath arrow;
            arrow.moveTo(4, 17);
            arrow.cubicTo(5, 11, 9, 9, 16, 9);
            painter.drawPath(arrow);
            painter.drawLine(QPointF(12, 5), QPointF(16.5, 9));
            painter.drawLine(QPointF(12, 13), QPointF(16.5, 9));
            break;
        }
        case BarIcon::remove:
            painter.drawLine(QPointF(4, 6), QPointF(18, 6));
            painter.drawLine(QPointF(9, 6), QPointF(9, 4));
            painter.drawLine(QPointF(9, 4), QPointF(13, 4));
            painter.drawLine(QPointF(13, 4), QPointF(13, 6));
            painter.drawRoundedRect(QRectF(6, 6, 10, 12), 1.5, 1.5);
            painter.drawLine(QPointF(9.5, 9), QPointF(9.5, 15));
            painter.drawLine(QPointF(12.5, 9), QPointF(12.5, 15));
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

QWidget* ChatDetailPageState::_buildMessageList(QWidget* parent) {
    auto* area = new MessageListArea(m_container, m_page.chatId(), m_page.chatType(), parent);
    m_messageArea = area;
    const QPointer<ChatDetailPageState> self(this);
    connect(area, &MessageListArea::messageTapped, this, [this](const MessageItem& message) {
        if (const std::function<void()> tap = _buildMessageTapHandler(message))
            tap();
    });
    connect(area, &MessageListArea::messageOptionsRequested, this,
            [this](const MessageItem& message, const QPoint& position) {
                fireAndForget(_showMessageOptions(message, position));
            });
    connect(area, &MessageListArea::replyTapped, this,
            [this](const QString& quoted) { _scrollToMessage(quoted); });
    connect(area, &MessageListArea::retryRequested, this, [this](const QString& messageId) {
        fireAndForget(m_container.read(messageListProvider(m_page.chatId())).resendMessage(messageId));
    });
    connect(area, &MessageListArea::scrolled, this, [this] { _onScroll(); });
    connect(area, &MessageListArea::scrollToBottomShownChanged, this,
            [this](bool shown) { _updateState([this, shown] { _showScrollToBottom = shown; }); });
    connect(area, &MessageListArea::scrollGestureStarted, this, [this] {
        if (m_mounted)
            _inputFocusNode.unfocus();
    });
    connect(area, &MessageListArea::backgroundPressed, this, [this] {
        if (m_mounted)
            _dismissKeyboardAndEmoji();
    });
    return area;
}

MessageListArea* ChatDetailPageState::messageArea() const {
    return m_messageArea.data();
}

const QList<MessageDisplayItem>& ChatDetailPageState::messageDisplayItems() const {
    static const QList<MessageDisplayItem> none;
    return m_messageArea ? m_messageArea->displayItems() : none;
}

int ChatDetailPageState::_displayIndexOfMessage(const QString& messageId) const {
    return m_messageArea ? m_messageArea->displayIndexOfMessage(messageId) : -1;
}

QString ChatDetailPageState::currentUserUuid() const {
    return m_container.read(signedInUuidProvider).uuid();
}

// ---- overlays and bars --------------------------------------------------------------------

void ChatDetailPageState::_showTopToast(const QString& text) {
    QWidget* window = page().window();
    if (!window)
        return;
    const bool dark = AppColors::brightnessOf(&page()) == Brightness::dark;
    auto holder = std::make_shared<QPointer<QWidget>>();
    const QPointer<ChatDetailPageState> self(this);
    auto* toast = new TopToastWidget(
        text, dark,
        [self, holder] {
            if (self)
                self->_overlayEntries.removeAll(*holder);
            if (*holder)
                (*holder)->deleteLater();
        },
        window);
    *holder = toast;
    _overlayEntries.append(toast);
}

void ChatDetailPageState::_playDeleteAnimation(const QString& /*messageId*/) {
    QWidget* window = page().window();
    if (!window)
        return;
    auto holder = std::make_shared<QPointer<QWidget>>();
    const QPointer<ChatDetailPageState> self(this);
    auto* burst = new MessageDeleteAnimation(
        QRectF(window->rect()).center(),
        [self, holder] {
            if (self)
                self->_overlayEntries.removeAll(*holder);
            if (*holder)
                (*holder)->deleteLater();
        },
        window);
    *holder = burst;
    _overlayEntries.append(burst);
}

void ChatDetailPageState::_showFloatingSnackBar(const QString& text, bool isError, int durationMs) {
    if (!mounted())
        return;
    if (_floatingSnackBar)
        delete _floatingSnackBar.data();
    _floatingSnackBar = new FloatingSnackBar(text, isError, durationMs, &page());
}

// ---- selection bar ------------------------------------------------------------------------

bool ChatDetailPageState::selectionCanDelete() const {
    return !_selectedMessageIds.isEmpty();
}

bool ChatDetailPageState::selectionCanForward() const {
    if (_selectedMessageIds.isEmpty())
        return false;
    const QList<MessageItem>& messages = m_container.read(messageListProvider(page().chatId())).messages();
    for (const MessageItem& message : messages) {
        if (message.burnAfterRead && _selectedMessageIds.contains(message.id))
            return false;
    }
    return true;
}

QWidget* ChatDetailPageState::_buildSelectionActionBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"chat_selection_bar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* cancel = new QToolButton(bar);
    cancel->setObjectName(u"chat_selection_cancel"_s);
    cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cancel->setAutoRaise(true);
    cancel->setText(_localizedText(u"Cancel"_s, u"取消"_s, u"取消"_s));
    row->addWidget(cancel);
    auto* count = new QLabel(bar);
    count->setObjectName(u"chat_selection_count"_s);
    count->setAlignment(Qt::AlignCenter);
    row->addWidget(count, 1);
    auto* forward = new QToolButton(bar);
    forward->setObjectName(u"chat_selection_forward"_s);
    forward->setAutoRaise(true);
    forward->setToolTip(AppLocalizations::current().get(u"forward"));
    row->addWidget(forward);
    auto* remove = new QToolButton(bar);
    remove->setObjectName(u"chat_selection_delete"_s);
    remove->setAutoRaise(true);
    remove->setToolTip(AppLocalizations::current().get(u"delete"));
    row->addWidget(remove);
    // Leaving selection mode, deleting and forwarding the selection come with the selection
    // itself; until then the buttons only show their state.

    const QPointer<QWidget> guard(bar);
    const auto refresh = [this, guard, cancel, count, forward, remove] {
        if (!guard)
            return;
        const bool dark = AppColors::brightnessOf(guard) == Brightness::dark;
        const qreal ratio = guard->devicePixelRatioF();
        const QColor grey = AppColors::textTertiaryFor(guard.data());
        const bool canForward = selectionCanForward();
        const bool canDelete = selectionCanDelete();
        cancel->setIcon(barIcon(BarIcon::close, AppColors::textPrimaryFor(guard.data()), ratio));
        count->setText(_translate(u"selected_messages_count"_s,
                                  _localizedText(u"{count} messages selected"_s, u"已选择 {count} 条消息"_s,
                                                 u"已選擇 {count} 條消息"_s),
                                  {{u"count"_s, QString::number(_selectedMessageIds.size())}}));
        forward->setEnabled(canForward);
        forward->setIcon(
            barIcon(BarIcon::forward, canForward ? AppColors::primaryFor(guard.data()) : grey, ratio));
        remove->setEnabled(canDelete);
        remove->setIcon(barIcon(BarIcon::remove, canDelete ? QColor(0xE5, 0x39, 0x35) : grey, ratio));
        const QString style = u"#chat_selection_bar { background: %1; border-top: 1px solid %2; }"_s.arg(
            (dark ? QColor(0, 0, 0, 217) : QColor(255, 255, 255, 217)).name(QColor::HexArgb),
            AppColors::dividerFor(guard.data()).name(QColor::HexArgb));
        if (guard->styleSheet() != style)
            guard->setStyleSheet(style);
    };
    refresh();
    connect(this, &ChatDetailPageState::rebuilt, bar, refresh);
    auto& list = m_container.read(messageListProvider(page().chatId()));
    connect(&list, &NotifierBase::stateChanged, bar, refresh);
    return bar;
}

}  // namespace zuvaro::app
