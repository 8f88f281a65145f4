// The message area's own life: its sources, what it shows (rows, the empty chat, the load
// error), its list position with the older pages it loads, the highlight and the selection.
#include "app/features/chat/pages/message_list_area.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/utils/system_message_text.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kMessageAreaCacheExtent = 400;  // built rows beyond the viewport
constexpr int kScrollDownThreshold = 200;     // offset from the newest end, strictly above
constexpr int kLoadMoreThreshold = 500;       // distance to the oldest end, strictly below
constexpr int kScrollToNewestMs = 300;
constexpr int kScrollIntoViewMs = 400;

// The empty chat: the hatching chick, the title and the line of the chat type.
class EmptyChatView : public QWidget {
public:
    // Both labels must exist before restyle() runs at the end, because it reads their current
    // style sheets through the member pointers.
    EmptyChatView(const QString& title, const QString& line, QWidget* parent) : QWidget(parent) {
        setObjectName(u"chat_empty_view"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        column->addStretch(1);
        animation = new LottieView(this);
        animation->setObjectName(u"chat_empty_animation"_s);
        animation->setBoxSize(120, 120);
        animation->setFixedSize(120, 120);
        animation->setRepeat(true);
        QFile file(MediaSourcePolicy::assetFilePath(u"assets/emoji/lottie/hatching_chick.json"));
        // When the asset can't be opened, no composition is set and nothing plays; the fixed 120
        // by 120 box keeps its place, so the two texts sit where they would with the animation.
        if (file.open(QIODevice::ReadOnly)) {
            animation->setComposition(LottieComposition::fromJson(file.readAll()));
            animation->play();
        }
        column->addWidget(animation, 0, Qt::AlignHCenter);
        titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(u"chat_empty_title"_s);
        titleLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(titleLabel);
        lineLabel = new QLabel(line, this);
        lineLabel->setObjectName(u"chat_empty_line"_s);
        lineLabel->setAlignment(Qt::AlignCenter);
        lineLabel->setWordWrap(true);
        column->addWidget(lineLabel);
        column->addStretch(1);
        restyle();
    }

    LottieView* animation;
    QLabel* titleLabel;
    QLabel* lineLabel;

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The colours are looked up for this widget, so they are taken again when its palette or
        // style changes, and when it gets another parent.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::StyleChange)
            restyle();
    }

private:
    // Builds both style strings from the current colours and applies only those that differ from
    // what the label already has, since setting a style sheet makes Qt style the label again.
    // HexArgb keeps the alpha of the colour in the string.
    void restyle() {
        const QString title = u"font-size: 17px; font-weight: 600; color: %1;"_s.arg(
            AppColors::textSecondaryFor(this).name(QColor::HexArgb));
        const QString line =
            u"font-size: 14px; color: %1;"_s.arg(AppColors::textTertiaryFor(this).name(QColor::HexArgb));
        if (titleLabel->styleSheet() != title)
            titleLabel->setStyleSheet(title);
        if (lineLabel->styleSheet() != line)
            lineLabel->setStyleSheet(line);
    }
};

}  // namespace

// Sets up the list and the blank page first, then subscribes to the sources, then connects to
// them: connectSources() and refresh() use both the widgets and the subscriptions. Rows are not
// built here while m_shown is false; the first showEvent() does that.
MessageListArea::MessageListArea(ProviderContainer& container, const QString& chatId, ChatType chatType,
                                 QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(chatId), m_chatType(chatType) {
    setObjectName(u"chat_message_area"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_list = new LazyListView(kMessageAreaCacheExtent, this);
    // Opening a chat shows its rows at once: its first frame builds only what it shows.
    m_list->setExtentAfterFirstPaint(true);
    // With the list reversed, offset 0 is the newest end and the offset grows towards older
    // messages. scrollToNewest() and the two thresholds in onScroll() count on this direction.
    m_list->setReversed(true);
    m_list->setObjectName(u"chat_message_list"_s);
    setAccessibleNameTexts(m_list, u"Messages"_s, u"消息"_s, u"訊息"_s);
    m_stack->addWidget(m_list);
    m_blank = new QWidget(this);
    m_blank->setObjectName(u"chat_message_area_loading"_s);
    m_stack->addWidget(m_blank);
    // The blank page stands until refresh() has a reason to pick another, so neither the empty
    // chat nor the error shows before the first load is done.
    m_stack->setCurrentWidget(m_blank);
    connect(m_list, &LazyListView::offsetChanged, this, [this] { onScroll(); });
    connect(m_list, &LazyListView::scrollGestureStarted, this, &MessageListArea::scrollGestureStarted);
    // A press that reaches the area itself (no row took it) is the area's background.
    for (QObject* watched :
         {static_cast<QObject*>(this), static_cast<QObject*>(m_list),
          static_cast<QObject*>(m_list->viewport()), static_cast<QObject*>(m_list->widget())}) {
        if (watched)
            watched->installEventFilter(this);
    }

    // The provider addresses are kept so that the invalidated handler below can tell by comparison
    // whether the provider that was reset is one this area follows.
    m_listProvider = &messageListProvider(chatId);
    m_detailProvider = &chatDetailProvider(chatId);
    m_messages = container.watch(*m_listProvider);
    m_contacts = container.watch(contactListProvider);
    m_details = container.watch(*m_detailProvider);
    m_colors = container.watch(bubbleColorProvider);
    m_settings = container.watch(messageSettingsProvider);
    connectSources();
    // A provider built anew (another account, a refreshed chat) is followed again.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // An invalidation of any other provider is ignored. For these five the work is queued, so
        // it runs after the invalidating call has returned, and with this area as context it is
        // dropped if the area is destroyed first.
        if (provider == m_listProvider || provider == m_detailProvider || provider == &contactListProvider ||
            provider == &bubbleColorProvider || provider == &messageSettingsProvider)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Reconnect before refreshing: the old connections belong to the notifiers
                    // that were current when they were made, and later changes of the new ones
                    // would go unnoticed.
                    connectSources();
                    refresh();
                },
                Qt::QueuedConnection);
    });
    refresh();
}

MessageListArea::~MessageListArea() = default;

void MessageListArea::connectSources() {
    // Old connections go first, as this runs again after each followed invalidation. Without that,
    // a notifier that stayed the same would be connected twice and each of its changes would
    // refresh the area twice.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // All five sources lead to the same full refresh(), so no source needs to know which part of
    // the area depends on it.
    const auto onChange = [this] { refresh(); };
    m_connections.append(connect(&m_messages.get(), &NotifierBase::stateChanged, this, onChange));
    m_connections.append(connect(&m_contacts.get(), &NotifierBase::stateChanged, this, onChange));
    m_connections.append(connect(&m_details.get(), &NotifierBase::stateChanged, this, onChange));
    m_connections.append(connect(&m_colors.get(), &NotifierBase::stateChanged, this, onChange));
    m_connections.append(connect(&m_settings.get(), &NotifierBase::stateChanged, this, onChange));
}

// Brings the rows and the visible page in line with the sources. Nothing happens before the first
// show or without an active message subscription. Messages win over everything: with 3 messages
// and a failed load the list still shows. With none, the order is blank while the first load runs,
// then the error if it failed, then the empty chat.
void MessageListArea::refresh() {
    if (!m_messages.isActive() || !m_shown)
        return;
    const MessageListNotifier& notifier = m_messages.get();
    const QList<MessageItem>& messages = notifier.messages();
    if (!messages.isEmpty() && m_stack->currentWidget() != m_list) {
        // The list takes the area before its rows come, so that they are built for its size.
        m_stack->setCurrentWidget(m_list);
        // The geometry is set by hand so that the list has its real size now, before
        // refreshRows(), and not only after a later layout pass.
        m_list->setGeometry(contentsRect());
    }
    refreshRows(messages);
    if (!messages.isEmpty()) {
        m_stack->setCurrentWidget(m_list);
    } else if (!notifier.initialLoadDone()) {
        m_stack->setCurrentWidget(m_blank);
    } else if (notifier.initialLoadFailed()) {
        showError();
    } else {
        showEmpty();
    }
}

// Gives no chat in three cases: the subscription is inactive, the state holds no value yet, or the
// value it holds is itself an empty optional.
std::optional<Chat> MessageListArea::details() const {
    if (!m_details.isActive())
        return std::nullopt;
    const auto& value = m_details->state();
    return value.value ? *value.value : std::nullopt;
}

QString MessageListArea::currentUserUuid() const {
    // Read afresh at each call and not subscribed to, so callers should not keep the result for
    // later.
    return m_container.read(signedInUuidProvider).uuid();
}

void MessageListArea::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show refreshes. From then on changes of the sources refresh the area even
    // while it is hidden, so a later show finds it up to date.
    if (!m_shown) {
        m_shown = true;
        refresh();
    }
}

void MessageListArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The rows carry the theme in their revision; a new one is handed to every widget in one walk,
    // the rows among them, so they are built again once it is over.
    if (event->type() != QEvent::PaletteChange || m_refreshQueued)
        return;
    // Several palette changes before the queued call runs end in one refresh.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh(), so that a palette change arriving during the rebuild can
            // queue another one.
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

bool MessageListArea::eventFilter(QObject* watched, QEvent* event) {
    // The press is only reported, not consumed: the base class result is returned and the watched
    // widget still gets the event.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        Q_EMIT backgroundPressed();
    return QWidget::eventFilter(watched, event);
}

// ---- what the area shows besides rows ------------------------------------------------------

void MessageListArea::showEmpty() {
    // The empty chat and the error never stay side by side. deleteLater() leaves the old widget
    // alive for a while, so the pointer is nulled at once; the next showError() then builds a new
    // one instead of using a widget about to go.
    if (m_error) {
        m_error->deleteLater();
        m_error = nullptr;
    }
    // Built on first need and kept while rows are shown, so a chat that becomes empty again reuses
    // it.
    if (!m_empty) {
        m_empty = buildEmptyChat(this);
        m_stack->addWidget(m_empty);
    }
    m_stack->setCurrentWidget(m_empty);
}

void MessageListArea::showError() {
    if (m_empty) {
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (!m_error) {
        m_error = new QWidget(this);
        m_error->setObjectName(u"chat_load_error"_s);
        auto* column = new QVBoxLayout(m_error);
        column->addStretch(1);
        auto* text =
            new QLabel(pickText(u"Failed to load messages"_s, u"消息加载失败"_s, u"訊息載入失敗"_s), m_error);
        text->setObjectName(u"chat_load_error_text"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* retry = new QPushButton(AppLocalizations::current().get(u"retry"), m_error);
        retry->setObjectName(u"chat_load_error_retry"_s);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // Retry starts the first load again without waiting for it and doesn't switch pages
        // itself; the page changes when the notifier reports a new state and refresh() runs.
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_messages.isActive())
                fireAndForget(m_messages->initialize());
        });
        m_stack->addWidget(m_error);
    }
    m_stack->setCurrentWidget(m_error);
}

QWidget* MessageListArea::buildEmptyChat(QWidget* parent) const {
    // Stays empty for a chat type outside the three cases, which leaves only the title with text.
    QString line;
    switch (m_chatType) {
        case ChatType::group:
            line = pickText(u"Send the first message to start the group chat"_s,
                            u"发送第一条消息，开始群聊吧！"_s, u"發送第一條訊息，開始群聊吧！"_s);
            break;
        case ChatType::channel:
            line = pickText(u"Channel content will appear here"_s, u"频道内容将在这里显示"_s,
                            u"頻道內容將顯示在這裡"_s);
            break;
        case ChatType::private_:
            line =
                pickText(u"Send a message to start chatting"_s, u"发送消息开始聊天"_s, u"發送訊息開始聊天"_s);
            break;
    }
    return new EmptyChatView(pickText(u"No messages yet"_s, u"暂无消息"_s, u"暫無訊息"_s), line, parent);
}

QWidget* MessageListArea::buildSystemMessage(const QString& text, QWidget* parent) const {
    const QString uuid = currentUserUuid();
    // An empty uuid is passed on as no user, so the resolver never gets an empty id to compare
    // with.
    const QString shown =
        resolveSystemMessageText(text, uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid));
    return new ChatNoticePill(ChatNoticePill::Kind::systemNotice, shown, parent);
}

// ---- rows the area built ------------------------------------------------------------------

int MessageListArea::displayIndexOfMessage(const QString& messageId) const {
    // Once rows are built, the id map alone decides, and an id it lacks gives -1. Both containers
    // are tested so that the slow search below is left to the time before any rows exist.
    if (!m_displayIndexById.isEmpty() || !m_displayItems.isEmpty())
        return m_displayIndexById.value(messageId, -1);
    // Not built yet: the rows the list would show now.
    if (!m_messages.isActive())
        return -1;
    const QList<MessageDisplayItem> rows = displayItemsOf(m_messages->messages());
    for (int index = 0; index < rows.size(); ++index) {
        if (rows[index].message().id == messageId)
            return index;
        // A message inside an album has no row of its own, so it is found at the index of the
        // album's row.
        for (const MessageItem& member : rows[index].albumMessages()) {
            if (member.id == messageId)
                return index;
        }
    }
    return -1;
}

QString MessageListArea::rowMessageIdOf(const QString& messageId) const {
    // Turns any message id into the id its row goes by. If a row's message is a and its album
    // holds a, b and c, then b gives a. An id that no row holds comes back unchanged, so the
    // result alone doesn't prove that a row exists.
    for (const MessageDisplayItem& item : m_displayItems) {
        const std::span<const MessageItem> members = item.albumMessages();
        const bool holds =
            item.message().id == messageId ||
            std::any_of(members.begin(), members.end(),
                        [&messageId](const MessageItem& member) { return member.id == messageId; });
        if (holds)
            return item.message().id;
    }
    return messageId;
}

void MessageListArea::setHighlightedMessageId(const std::optional<QString>& messageId) {
    // An unchanged value, including clearing a highlight that is already clear, costs no refresh.
    if (m_shownPageState.highlighted == messageId)
        return;
    m_shownPageState.highlighted = messageId;
    refresh();
}

void MessageListArea::setSelection(bool selectionMode, const QStringList& selectedIds) {
    // The lists are compared in order, so the same ids in another order count as a change and
    // refresh the rows.
    if (m_shownPageState.selectionMode == selectionMode && m_shownPageState.selected == selectedIds)
        return;
    m_shownPageState.selectionMode = selectionMode;
    m_shownPageState.selected = selectedIds;
    refresh();
}

// ---- position ----------------------------------------------------------------------------

void MessageListArea::scrollToNewest(bool animated) {
    // Without animation the same call is made with a duration of 0 ms.
    m_list->animateToOffset(0, animated ? kScrollToNewestMs : 0, QEasingCurve::OutQuad);
}

bool MessageListArea::scrollToMessage(const QString& messageId) {
    // By the row's place among the display items: found whether or not its widget is built,
    // and an album member finds its album row.
    const int index = displayIndexOfMessage(messageId);
    // The index can come from rows worked out before the list has any: index 3 with a row count of
    // 0 is refused here. True means the row was found and the scroll was requested, not that it
    // has ended.
    if (index < 0 || index >= m_list->rowCount())
        return false;
    m_list->scrollToIndex(index, 0.5, kScrollIntoViewMs, QEasingCurve::OutCubic);
    return true;
}

void MessageListArea::onScroll() {
    const int offset = m_list->offset();
    // At offset 200 this is false, at 201 true. The signal below goes out only when the answer
    // flips, while scrolled() goes out on each offset change.
    const bool show = offset > kScrollDownThreshold;
    if (show != m_showScrollToBottom) {
        m_showScrollToBottom = show;
        Q_EMIT scrollToBottomShownChanged(show);
    }
    Q_EMIT scrolled(offset);
    // With a maximum offset of 3000, offset 2500 leaves 500 and loads nothing, while 2501 leaves
    // 499 and loads. If the maximum is below 500, any offset change qualifies. The flag keeps the
    // many changes of one scroll from starting a load each.
    if (!m_isLoadingMore && m_list->maxOffset() - offset < kLoadMoreThreshold)
        fireAndForget(loadMoreMessages());
}

QCoro::Task<void> MessageListArea::loadMoreMessages() {
    if (m_isLoadingMore || !m_messages.isActive())
        co_return;
    // Set before the first suspension, so a scroll that arrives while the page loads finds it and
    // starts no second load.
    m_isLoadingMore = true;
    // The area can be destroyed while the load is awaited, for instance when the chat is closed.
    // After the co_await, members may be reached only through this pointer, once it is checked.
    QPointer<MessageListArea> self(this);
    co_await m_messages->loadMoreMessages();
    if (self)
        self->m_isLoadingMore = false;
}

}  // namespace zuvaro::app

#include "moc_message_list_area.cpp"
