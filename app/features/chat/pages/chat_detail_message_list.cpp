// The message area: the chat's rows in the lazy reversed list, the empty chat after the first
// load, the load error with Retry; and the overlays and bars the page shows above itself.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Turns the chat's messages into rows of a lazy reversed list, and chooses between that list, a
// blank area, the empty chat and the load error. MessageListArea follows five providers and the
// page's rebuilt signal; a change leads to refresh(), which computes every row's inputs anew but
// gives a new revision only to rows whose inputs differ. Row widgets are built later, from
// closures holding copies of the inputs and guarded pointers. The same pass hands the display
// items and the id index to the page state, so they match the rows. The remaining methods put
// toasts, the delete animation and the snack bar above the page.
constexpr int kListExtent = 400;
constexpr int kSidePadding = 8;
constexpr int kEndPadding = 12;

// What decides a row's look: equal inputs keep the row's widget, any change rebuilds it.
struct RowInputs {
    MessageItem message;               // as the row shows it: with the contact's name
    QList<MessageItem> albumMessages;  // likewise
    std::optional<QString> divider;  // the divider text above the row
    bool runStart = false;
    bool runEnd = false;
    bool highlighted = false;
    bool selectionMode = false;
    bool dark = false;
    bool showSender = false;
    bool avatarTappable = true;
    bool padTop = false;
    bool padBottom = false;
    QColor outgoing;
    QColor incoming;
    qreal fontSize = 16;
    QString notice;  // the text of a revoke or system notice

    // Defaulted, so a field added to the struct joins the comparison by itself. Anything a row
    // shows that is not held here would not refresh the row when it changes.
    friend bool operator==(const RowInputs&, const RowInputs&) = default;
};

// Holds a row's content; tinted in the primary colour while the row is the jump's target.
class HighlightBox : public QWidget {
public:
    HighlightBox(bool highlighted, QWidget* parent) : QWidget(parent), m_highlighted(highlighted) {
        setObjectName(highlighted ? u"chat_row_highlight"_s : u"chat_row_content"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryWithOpacity(this, 0.2));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    // Fixed for the widget's life: a changed highlight changes RowInputs, and the row is then
    // built again with a new box.
    bool m_highlighted;
};

// The message area as its own rebuild scope: it follows the chat's list, the contacts, the chat
// details and the page's rebuilds, and puts the rows into the page's list view.
class MessageListArea : public QWidget {
public:
    MessageListArea(ChatDetailPageState& state, QWidget* parent) : QWidget(parent), m_state(state) {
        setObjectName(u"chat_message_area"_s);
        m_stack = new QStackedLayout(this);
        m_stack->setContentsMargins(0, 0, 0, 0);
        // The page state holds the list view as its scroll controller. One that already exists is
        // taken over, and adding it to the stack makes this area its parent.
        if (!state._scrollController)
            state._scrollController = new LazyListView(kListExtent, this);
        m_list = state._scrollController;
        m_list->setReversed(true);
        m_list->setObjectName(u"chat_message_list"_s);
        m_stack->addWidget(m_list);
        m_blank = new QWidget(this);
        m_blank->setObjectName(u"chat_message_area_loading"_s);
        m_stack->addWidget(m_blank);
        m_stack->setCurrentWidget(m_blank);

        ProviderContainer& container = state.container();
        const QString chatId = state.page().chatId();
        // The addresses are kept because the invalidated signal identifies a provider by pointer.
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
            // The work is queued so that it runs after the container has finished emitting the
            // signal, not in the middle of it.
            if (provider == m_listProvider || provider == m_detailProvider ||
                provider == &contactListProvider || provider == &bubbleColorProvider ||
                provider == &messageSettingsProvider)
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Reconnecting comes before refreshing: the old connections belong to the
                        // replaced notifier, so without this step the area would refresh once and
                        // then miss later changes.
                        connectSources();
                        refresh();
                    },
                    Qt::QueuedConnection);
        });
        // Of the page's own state the rows show only the highlight and the selection.
        connect(&state, &ChatDetailPageState::rebuilt, this, [this] {
            const auto shown = std::make_tuple(m_state._highlightedMessageId, m_state._isSelectionMode,
                                               m_state._selectedMessageIds);
            // The signal also fires for page state that the rows do not show; comparing the three
            // values spares a full pass over the messages in that case.
            if (shown == m_shownPageState)
                return;
            m_shownPageState = shown;
            refresh();
        });
        refresh();
    }

    LazyListView* list() const { return m_list; }

    void refresh() {
        if (!m_messages.isActive())
            return;
        const MessageListNotifier& notifier = m_messages.get();
        const QList<MessageItem>& messages = notifier.messages();
        // Runs for an empty list too, so that old rows, display items and index entries are
        // cleared along with the messages.
        refreshRows(messages);
        // Messages already held win over the load's outcome: they stay visible during a reload or
        // after a failed one. Only an empty list goes on to ask whether the first load is
        // unfinished (blank), failed (error) or done (empty chat).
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

    void refreshRows(const QList<MessageItem>& messages);
    QWidget* buildBubbleRow(const RowInputs& inputs, ChatType chatType, QWidget* parent) const;

    // Row key to the inputs and revision of the last pass. It is replaced whole after each pass,
    // so a row that left the chat is forgotten and gets a new revision if it returns.
    QHash<QString, std::pair<RowInputs, quint64>> previous;
    // Only counts up, so a number given to one look of a row is not used again for another.
    quint64 nextRevision = 1;

    std::optional<Chat> details() const {
        if (!m_details.isActive())
            return std::nullopt;
        const auto& value = m_details->state();
        // Empty both when the state has no value and when the value itself holds no chat; callers
        // see no difference.
        return value.value ? *value.value : std::nullopt;
    }
    const QList<ContactItem>& contacts() const { return m_contacts->contacts(); }
    const BubbleColorSettings& colors() const { return m_colors->state(); }
    qreal fontSize() const { return m_settings->state().fontSize; }
    MessageListNotifier* notifier() const { return m_messages.isActive() ? &m_messages.get() : nullptr; }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The dark flag is one of the row inputs, so a palette change goes through the normal
        // pass, which rebuilds the rows it affects.
        if (event->type() == QEvent::PaletteChange)
            refresh();
    }

private:
    void connectSources() {
        // The old connections must go first. When one provider is built anew, the other four
        // notifiers are still the same objects, and connecting to them again would run refresh()
        // twice for each of their changes.
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            disconnect(connection);
        m_connections.clear();
        const auto onChange = [this] { refresh(); };
        m_connections.append(connect(&m_messages.get(), &NotifierBase::stateChanged, this, onChange));
        m_connections.append(connect(&m_contacts.get(), &NotifierBase::stateChanged, this, onChange));
        m_connections.append(connect(&m_details.get(), &NotifierBase::stateChanged, this, onChange));
        m_connections.append(connect(&m_colors.get(), &NotifierBase::stateChanged, this, onChange));
        m_connections.append(connect(&m_settings.get(), &NotifierBase::stateChanged, this, onChange));
    }

    void showEmpty() {
        if (m_error) {
            // Deferred deletion keeps the error view alive until control is back in the event
            // loop, which matters if its Retry button is still delivering the click that led here.
            m_error->deleteLater();
            m_error = nullptr;
        }
        if (!m_empty) {
            m_empty = m_state._buildEmptyChat(this);
            m_stack->addWidget(m_empty);
        }
        m_stack->setCurrentWidget(m_empty);
    }

    void showError() {
        if (m_empty) {
            m_empty->deleteLater();
            m_empty = nullptr;
        }
        if (!m_error) {
            m_error = new QWidget(this);
            m_error->setObjectName(u"chat_load_error"_s);
            auto* column = new QVBoxLayout(m_error);
            column->addStretch(1);
            auto* text = new QLabel(
                m_state._localizedText(u"Failed to load messages"_s, u"消息加载失败"_s, u"訊息載入失敗"_s),
                m_error);
            text->setObjectName(u"chat_load_error_text"_s);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
            auto* retry = new QPushButton(AppLocalizations::current().get(u"retry"), m_error);
            retry->setObjectName(u"chat_load_error_retry"_s);
            column->addWidget(retry, 0, Qt::AlignHCenter);
            column->addStretch(1);
            connect(retry, &QPushButton::clicked, this, [this] {
                // The notifier is looked up on each click, so Retry reaches the one held now and
                // not one replaced since the view was built.
                if (MessageListNotifier* list = notifier())
                    fireAndForget(list->initialize());
            });
            m_stack->addWidget(m_error);
        }
        m_stack->setCurrentWidget(m_error);
    }

    ChatDetailPageState& m_state;
    QStackedLayout* m_stack;
    LazyListView* m_list;
    QWidget* m_blank;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_error;
    const Provider<MessageListNotifier>* m_listProvider;
    const Provider<ChatDetailNotifier>* m_detailProvider;
    Subscription<MessageListNotifier> m_messages;
    Subscription<ContactListNotifier> m_contacts;
    Subscription<ChatDetailNotifier> m_details;
    Subscription<BubbleColorNotifier> m_colors;
    Subscription<MessageSettingsNotifier> m_settings;
    QList<QMetaObject::Connection> m_connections;
    std::tuple<std::optional<QString>, bool, QSet<QString>> m_shownPageState;
};

}  // namespace

QWidget* ChatDetailPageState::_buildMessageList(QWidget* parent) {
    auto* area = new MessageListArea(*this, parent);
    _messageArea = area;
    return area;
}

void ChatDetailPageState::refreshMessageRows() {
    // The cast holds as long as only a MessageListArea is stored here, as _buildMessageList()
    // does.
    if (auto* area = static_cast<MessageListArea*>(_messageArea.data()))
        area->refresh();
}

QString ChatDetailPageState::currentUserUuid() const {
    return m_container.read(signedInUuidProvider).uuid();
}

// Works on local copies from the newest message to the oldest and hands the results over at the
// end. Contact names are applied before the inputs are gathered, so a renamed contact shows up as
// a changed input of the rows that carry the name.
void MessageListArea::refreshRows(const QList<MessageItem>& messages) {
    ChatDetailPageState& state = m_state;
    MessageListArea& area = *this;
    const ChatType chatType = state.page().chatType();
    const std::optional<Chat> details = area.details();
    const QHash<QString, QString> names = ChatDetailPageState::_buildContactDisplayNameMap(area.contacts());
    QList<MessageDisplayItem> rows = ChatDetailPageState::displayItemsOf(messages);
    ChatDetailPageState::applyContactDisplayNames(rows, names);
    QHash<QString, int> indexById;
    indexById.reserve(messages.size());
    for (int index = 0; index < rows.size(); ++index) {
        // Album members point to the row of their album: with three pictures in row 4, each of the
        // three ids gives 4, so a lookup by any of them finds the row.
        indexById.insert(rows[index].message().id, index);
        for (const MessageItem& member : rows[index].albumMessages())
            indexById.insert(member.id, index);
    }

    const BubbleColorSettings colors = area.colors();
    const qreal fontSize = area.fontSize();
    const bool dark = AppColors::brightnessOf(&area) == Brightness::dark;
    const bool avatarTappable = ChatDetailPageState::avatarOpensProfileFor(chatType, details);
    const QString uuid = state.currentUserUuid();
    const QPointer<ChatDetailPageState> self(&state);

    QList<LazyListView::Row> listRows;
    listRows.reserve(rows.size());
    QHash<QString, std::pair<RowInputs, quint64>> seen;
    seen.reserve(rows.size());
    const int count = int(rows.size());
    for (int index = 0; index < count; ++index) {
        const MessageDisplayItem& row = rows[index];
        const MessageItem& message = row.message();
        // Index 0 is the newest message, so the older neighbour comes after it in the list and the
        // newer one before it. Both are null at the respective end.
        const MessageItem* older = index + 1 < count ? &rows[index + 1].message() : nullptr;
        const MessageItem* newer = index > 0 ? &rows[index - 1].message() : nullptr;

        RowInputs inputs;
        inputs.message = row.shownMessage();
        inputs.albumMessages = row.shownAlbumMessages();
        // The divider belongs to the oldest row of a day. With messages at Monday 23:50 and
        // Tuesday 00:10, the second differs in day from its older neighbour and carries Tuesday's
        // divider; the oldest row of all has no neighbour and gets one too.
        if (!older || !ChatDetailPageState::_isSameDay(older->createdAt, message.createdAt))
            inputs.divider = ChatDetailPageState::_formatDateDivider(message.createdAt);
        inputs.runStart = ChatDetailPageState::startsRun(older, message);
        inputs.runEnd = ChatDetailPageState::endsRun(message, newer);
        inputs.highlighted = state._highlightedMessageId && *state._highlightedMessageId == message.id;
        inputs.selectionMode = state._isSelectionMode;
        inputs.dark = dark;
        inputs.showSender = ChatDetailPageState::showsSenderFor(chatType, message);
        inputs.avatarTappable = avatarTappable;
        // In the reversed list the highest index is the top row and index 0 the bottom one. A lone
        // message is both and gets the end padding twice.
        inputs.padTop = index == count - 1;
        inputs.padBottom = index == 0;
        inputs.outgoing = colors.outgoing;
        inputs.incoming = colors.incoming;
        inputs.fontSize = fontSize;
        // Deletion is tested first, so a deleted system message shows the revoke text and not its
        // content.
        if (message.isDeleted)
            inputs.notice = ChatDetailPageState::revokeTextFor(message, chatType, uuid);
        else if (message.type == MessageItemType::system)
            inputs.notice = message.content;

        const QString key = ChatDetailPageState::rowKeyOf(row);
        quint64 revision;
        const auto before = area.previous.constFind(key);
        // Equal inputs under the same key keep the revision, and with it the widget. When a
        // message arrives, it gets a new number, and so does the row that was newest, because its
        // padBottom turns false; rows further up keep theirs unless another input changed.
        if (before != area.previous.constEnd() && before->first == inputs)
            revision = before->second;
        else
            revision = area.nextRevision++;
        seen.insert(key, {inputs, revision});

        LazyListView::Row listRow;
        listRow.key = key;
        listRow.revision = revision;
        // The first row of a run with a sender name, below a divider, is estimated at 56 + 64 + 20
        // = 140; a notice with neither at 40.
        listRow.estimatedHeight = (inputs.divider ? 56 : 0) + (inputs.notice.isEmpty() ? 64 : 40) +
                                  (inputs.runStart && inputs.showSender ? 20 : 0);
        // The list view may call this long after the pass, so the closure owns a copy of the
        // inputs and must not refer to `rows` or `message`, which do not outlive it.
        listRow.build = [self, areaGuard = QPointer<MessageListArea>(this), inputs, chatType,
                         isNotice = message.isDeleted ||
                                    message.type == MessageItemType::system](QWidget* parent) -> QWidget* {
            auto* widget = new QWidget(parent);
            widget->setObjectName(u"chat_row"_s);
            auto* column = new QVBoxLayout(widget);
            column->setContentsMargins(kSidePadding, inputs.padTop ? kEndPadding : 0, kSidePadding,
                                       inputs.padBottom ? kEndPadding : 0);
            column->setSpacing(0);
            // Without the page state the row stays an empty widget; the list still gets a widget
            // and not null.
            if (!self)
                return widget;
            if (inputs.divider)
                column->addWidget(
                    new ChatNoticePill(ChatNoticePill::Kind::dateDivider, *inputs.divider, widget));
            // The flag decides, not the text: a system message with empty content is still drawn
            // as a notice and not as a bubble.
            if (isNotice) {
                column->addWidget(self->_buildSystemMessage(inputs.notice, widget));
                return widget;
            }
            auto* box = new HighlightBox(inputs.highlighted, widget);
            column->addWidget(box);
            // Selectable rows come with selection mode; until then every row is the message view.
            if (areaGuard)
                box->layout()->addWidget(areaGuard->buildBubbleRow(inputs, chatType, box));
            return widget;
        };
        listRows.append(std::move(listRow));
    }
    // Moved only now, because the loop above reads the previous inputs and refers into `rows`.
    area.previous = std::move(seen);
    state._displayItems = std::move(rows);
    state._displayIndexById = std::move(indexById);
    // The rows go in last, so code that reacts to the new rows finds display items and an index
    // that already match them.
    area.list()->setRows(std::move(listRows));
}

// Translates the inputs into the bubble's options and connects its signals. The bubble is the
// context of each connection, so they end with it, and what needs the page state goes through a
// guarded pointer because the bubble may outlive it.
QWidget* MessageListArea::buildBubbleRow(const RowInputs& inputs, ChatType chatType, QWidget* parent) const {
    const MessageItem& message = inputs.message;
    const QPointer<ChatDetailPageState> self(&m_state);
    const std::function<void()> onTap = m_state._buildMessageTapHandler(message);
    MessageBubble::Options options;
    options.message = message;
    options.albumItems = inputs.albumMessages;
    options.isFirstInGroup = inputs.runStart;
    options.isLastInGroup = inputs.runEnd;
    options.showSenderName = inputs.showSender;
    options.isGroup = chatType == ChatType::group;
    options.avatarTappable = inputs.avatarTappable;
    options.outgoingColor = inputs.outgoing;
    options.incomingColor = inputs.incoming;
    options.fontSize = inputs.fontSize;
    // An empty handler means the message has no tap action. The option and the connection below
    // depend on the same value and must agree; the reply and retry options are paired with their
    // connections in the same way.
    options.tappable = bool(onTap);
    options.doubleTappable = true;
    options.optionsOnPress = true;
    options.replyTappable = message.replyTo.has_value();
    options.retryable = message.status == MessageStatus::failed;
    // Mentioning a sender from its avatar comes with mentions in the composer.
    auto* bubble = new MessageBubble(m_state.container(), std::move(options), parent);
    if (onTap)
        QObject::connect(bubble, &MessageBubble::tapped, bubble, onTap);
    QObject::connect(bubble, &MessageBubble::doubleTapped, bubble, [] { GlobalHaptics::light(); });
    // The message is captured by copy. It stays current because a changed message changes the
    // row's inputs, and the row is then built again with a new bubble.
    QObject::connect(bubble, &MessageBubble::optionsRequested, bubble,
                     [self, message](const QPoint& position) {
                         if (self)
                             fireAndForget(self->_showMessageOptions(message, position));
                     });
    if (message.replyTo) {
        QObject::connect(bubble, &MessageBubble::replyTapped, bubble,
                         [self, quoted = message.replyTo->msgId] {
                             if (self)
                                 self->_scrollToMessage(quoted);
                         });
    }
    if (message.status == MessageStatus::failed) {
        // Keeps only the id and reads the provider on each retry, so the request goes to the
        // notifier in use at that moment.
        QObject::connect(bubble, &MessageBubble::retryRequested, bubble, [self, id = message.id] {
            if (self)
                fireAndForget(
                    self->container().read(messageListProvider(self->page().chatId())).resendMessage(id));
        });
    }
    return bubble;
}

// ---- overlays and bars --------------------------------------------------------------------

void ChatDetailPageState::_showTopToast(const QString& text) {
    QWidget* window = page().window();
    if (!window)
        return;
    const bool dark = AppColors::brightnessOf(&page()) == Brightness::dark;
    // The callback needs the toast's address, but is created before the toast exists. It therefore
    // captures a shared cell that is filled right after construction; the guarded pointer in it
    // turns null if the window deletes the toast first.
    auto holder = std::make_shared<QPointer<QWidget>>();
    const QPointer<ChatDetailPageState> self(this);
    auto* toast = new TopToastWidget(
        text, dark,
        [self, holder] {
            // The entry is taken off the list while the pointer still names the toast; the
            // deletion that follows is deferred, so the callback may run from within the toast
            // itself.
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
    // The rectangle starts at the window's own origin, so a 400 by 800 window puts the burst at
    // (200, 400). The holder works as it does for the toast.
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
    // One snack bar at a time: the old one is deleted at once and not deferred, so the two are
    // never on screen together.
    if (_floatingSnackBar)
        delete _floatingSnackBar.data();
    // The parent is the page and not the window, so the bar goes away together with the page.
    _floatingSnackBar = new FloatingSnackBar(text, isError, durationMs, &page());
}

}  // namespace zuvaro::app
