#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/chat/models/message_item.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zuvaro::app {

class LazyListView;
class MessageListNotifier;
class ModalBottomSheet;

// The read-only view of the official announcement channel: a header that explains it, then
// every message of the channel as a card, oldest at the top, with a divider above the first card
// of each day; a long press copies a card's text, the information button shows what the channel
// is, and a button scrolls back to the top. The messages come from the channel's message list,
// so new announcements appear at once.
class OfficialAnnouncementPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleBarHeight = 56;
    static constexpr int kTopButtonThreshold = 300;

    // `viewKey` tells views of one channel for one account apart from all others.
    OfficialAnnouncementPage(ProviderContainer& container, const QString& channelId,
                             const QString& channelName, const QString& viewKey, QWidget* parent = nullptr);
    ~OfficialAnnouncementPage() override;

    const QString& channelId() const { return m_channelId; }
    const QString& channelName() const { return m_channelName; }
    const QString& viewKey() const { return m_viewKey; }

    // The same channel opened again under another name: the view stays and takes it.
    void updateArguments(const QString& channelName);

    // The messages in display order, oldest first.
    QList<MessageItem> shownMessages() const;
    LazyListView* list() const { return m_view; }
    QWidget* titleBar() const { return m_titleBar; }
    bool isTopButtonShown() const { return m_showTopButton; }
    QWidget* topButton() const { return m_topButton; }
    ModalBottomSheet* openSheet() const;
    int initializeCount() const { return m_initializeCount; }

    // The age of a card: "Just now", "{n}m ago", "{n}h ago", "{n}d ago", then "MM/dd HH:mm".
    static QString formatTime(const Timestamp& createdAt, const Timestamp& now, AppLanguage language);
    // "Today", "Yesterday", "{month}/{day}" this year, else "yyyy/MM/dd" or "{y}年{m}月{d}日".
    static QString formatDateDivider(const Timestamp& date, const Timestamp& now, AppLanguage language);
    static bool isSameDay(const Timestamp& a, const Timestamp& b);
    // The invented view count of a message: stableHashIndex(id, 8000) + 2000.
    static int viewCount(const QString& messageId);
    static QString formatViews(int count, AppLanguage language);

    void showMessageOptions(const MessageItem& message);
    void showAbout();
    void scrollToTop();

Q_SIGNALS:
    void messagesShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void attachList();
    void rebuildRows();
    void onScroll(int offset);
    void placeOverlays();
    void runInitialize();

    ProviderContainer& m_container;
    QString m_channelId;
    QString m_channelName;
    QString m_viewKey;
    Subscription<MessageListNotifier> m_watch;
    QPointer<MessageListNotifier> m_notifier;
    QMetaObject::Connection m_listConnection;
    QString m_accountId;
    LazyListView* m_view = nullptr;
    QWidget* m_titleBar = nullptr;
    QWidget* m_topButton = nullptr;
    bool m_showTopButton = false;
    int m_lastOffset = 0;
    int m_barShift = 0;
    int m_initializeCount = 0;
    QPointer<ModalBottomSheet> m_sheet;
};

}  // namespace zuvaro::app
