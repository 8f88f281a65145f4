#pragma once

#include "app/core/models/chat.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "framework/state/provider_container.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace zuvaro::app {

class BubbleColorNotifier;
class ContactListNotifier;
class LazyListView;
class MessageListNotifier;
class MessageSettingsNotifier;
struct BubbleColorSettings;
struct ContactItem;

// The conversation's message area: the chat's rows in a lazy reversed list (offset 0 at the
// newest end), the empty chat after the first load, and the load error with Retry. It follows
// the chat's list, the contacts, the chat details, the bubble colours and the message settings
// itself, and keeps what it shows: the rows, the highlighted row, the selection and the list
// position. What the user does with a row or the list is one of its signals.
class MessageListArea : public QWidget {
    Q_OBJECT

public:
    // What decides a row's look: equal inputs keep the row's widget, any change rebuilds it.
    struct RowInputs {
        MessageItem message;               // as the row shows it: with the contact's name
        QList<MessageItem> albumMessages;  // likewise
        std::optional<QString> divider;    // the divider text above the row
        bool runStart = false;
        bool runEnd = false;
        bool highlighted = false;
        bool selectionMode = false;
        bool selected = false;  // in selection mode: the row's messages are selected
        bool dark = false;
        bool showSender = false;
        bool avatarTappable = true;
        bool padTop = false;
        bool padBottom = false;
        QColor outgoing;
        QColor incoming;
        qreal fontSize = 16;
        QString notice;  // the text of a revoke or system notice

        friend bool operator==(const RowInputs&, const RowInputs&) = default;
    };

    MessageListArea(ProviderContainer& container, const QString& chatId, ChatType chatType,
                    QWidget* parent = nullptr);
    ~MessageListArea() override;

    LazyListView* list() const { return m_list; }
    // The rows as the area last built them.
    const QList<MessageDisplayItem>& displayItems() const { return m_displayItems; }
    // The index of the display row holding a message (an album member maps to its album row).
    int displayIndexOfMessage(const QString& messageId) const;
    // The message the row holding `messageId` stands for (an album's first member); the id
    // itself when no row holds it.
    QString rowMessageIdOf(const QString& messageId) const;
    const std::optional<QString>& highlightedMessageId() const { return m_shownPageState.highlighted; }
    bool selectionMode() const { return m_shownPageState.selectionMode; }
    const QStringList& selectedMessageIds() const { return m_shownPageState.selected; }
    // The list is more than 200 px away from its newest end.
    bool showsScrollToBottom() const { return m_showScrollToBottom; }
    // An older page is on its way.
    bool isLoadingMore() const { return m_isLoadingMore; }

    // Rebuilds the rows from the chat's list (rows with unchanged inputs keep their widget).
    void refresh();
    void refreshRows(const QList<MessageItem>& messages);
    // Tells a listening reader of the messages from others that came at the newest end since
    // the rows were last built.
    void announceArrivals();
    QWidget* buildBubbleRow(const RowInputs& inputs, QWidget* parent);
    // The row of a message in selection mode: the selection circle and the bubble, which takes
    // no input; a tap anywhere toggles the row's messages.
    QWidget* _buildSelectableMessage(const RowInputs& inputs, QWidget* parent);

    void setHighlightedMessageId(const std::optional<QString>& messageId);
    void setSelection(bool selectionMode, const QStringList& selectedIds);
    void scrollToNewest(bool animated = true);
    // Scrolls the row holding the message to the middle and highlights it; false when no row
    // holds it yet.
    bool scrollToMessage(const QString& messageId);
    // One older page at a time; ends when it has arrived (or failed, silently).
    QCoro::Task<void> loadMoreMessages();
    // Loads the message when the list does not hold it yet, scrolls its row into view and
    // highlights it for 2 s; says so by `noticeRequested` when the chat has no such message.
    QCoro::Task<void> jumpToMessage(QString messageId);
    // Tries `retries` more times, 80 ms apart after the next frame, while the row is not there;
    // says so by `noticeRequested` when it never comes.
    void scrollMessageIntoView(const QString& messageId, int retries = 8);
    // The page went: the jumps under way stop.
    void dispose();

    // ---- the list's rules, free of the page ----
    // Rows: consecutive images of one album become one row.
    static QList<MessageDisplayItem> displayItemsOf(const QList<MessageItem>& messages);
    static bool canGroupAsAlbum(const MessageItem& message);
    static bool isSameAlbumMessage(const MessageItem& first, const MessageItem& other);
    // Id and uuid of every contact to its trimmed name; blank names are left out.
    static QHash<QString, QString> buildContactDisplayNameMap(const QList<ContactItem>& contacts);
    static MessageItem applyContactDisplayName(MessageItem message, const QHash<QString, QString>& names);
    // The same rule for every row: the contact's name is kept on the row (the messages stay
    // as they are) and shown for its incoming messages.
    static void applyContactDisplayNames(QList<MessageDisplayItem>& rows,
                                         const QHash<QString, QString>& names);
    // Local calendar dates.
    static bool isSameDay(Timestamp a, Timestamp b);
    static QString formatDateDivider(Timestamp time);
    // A sender run breaks at another sender or a gap of more than five whole minutes.
    static bool startsRun(const MessageItem* older, const MessageItem& message);
    static bool endsRun(const MessageItem& message, const MessageItem* newer);
    // "album_<group id>_<count>" for an album row, else the message id.
    static QString rowKeyOf(const MessageDisplayItem& item);
    static QString revokeTextFor(const MessageItem& message, ChatType chatType,
                                 const QString& currentUserUuid);
    static bool showsSenderFor(ChatType chatType, const MessageItem& message);
    // Avatars open profiles unless a plain member looks at a protected group.
    static bool avatarOpensProfileFor(ChatType chatType, const std::optional<Chat>& details);

Q_SIGNALS:
    void messageTapped(const zuvaro::app::MessageItem& message);
    void messageOptionsRequested(const zuvaro::app::MessageItem& message, const QPoint& globalPosition);
    // The quote of a message was tapped: the message it answers.
    void replyTapped(const QString& quotedMessageId);
    void retryRequested(const QString& messageId);
    // A selectable row was tapped: the ids of its messages (an album's all).
    void selectionToggled(const QStringList& messageIds);
    // A sender's avatar was held down in a group or channel.
    void avatarMentionRequested(const QString& userId, const QString& name);
    void scrolled(int offset);
    void scrollGestureStarted();
    void scrollToBottomShownChanged(bool shown);
    // A press on the area itself, which no row took.
    void backgroundPressed();
    // A notice of a jump for the page's floating bar.
    void noticeRequested(const QString& text, int durationMs);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSources();
    void onScroll();
    void showEmpty();
    void showError();
    QWidget* buildEmptyChat(QWidget* parent) const;
    QWidget* buildSystemMessage(const QString& text, QWidget* parent) const;
    std::optional<Chat> details() const;
    QString currentUserUuid() const;

    ProviderContainer& m_container;
    QString m_chatId;
    ChatType m_chatType;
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

    QList<MessageDisplayItem> m_displayItems;  // as last built
    QHash<QString, int> m_displayIndexById;    // every message id (album members too) to its row
    QHash<QString, std::pair<RowInputs, quint64>> m_previousRows;
    quint64 m_nextRevision = 1;
    QString m_newestRowId;  // the newest row's message id as last announced
    // Of the page's state the rows show only the highlight and the selection.
    struct ShownPageState {
        std::optional<QString> highlighted;
        bool selectionMode = false;
        QStringList selected;  // in the order of selection
    } m_shownPageState;
    bool m_showScrollToBottom = false;
    bool m_isLoadingMore = false;
    bool m_jumpsEnded = false;
    // Rows are built once the area was first shown, at the list's real size: built before,
    // at a widget's default size, they were measured for nothing and mostly thrown away.
    bool m_shown = false;
    bool m_refreshQueued = false;
};

}  // namespace zuvaro::app
