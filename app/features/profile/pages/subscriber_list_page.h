#pragma once

#include "app/core/models/chat_member.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zuvaro::app {

class AvatarWidget;
class LazyListView;
class VipBadge;

// One subscriber's card: the avatar, the nickname (one line, cut with an ellipsis) with the
// membership badge, "@username" and the owner's or an admin's label. Its texts are painted, so
// that a card costs two child widgets at most; a tap anywhere on it runs `onTap`.
class SubscriberCard : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kHeight = 68;
    static constexpr int kAvatar = 44;

    SubscriberCard(const ChatMember& member, std::function<void()> onTap, QWidget* parent = nullptr);

    const ChatMember& member() const { return m_member; }
    const QString& nameText() const { return m_member.nickname; }
    QString usernameText() const;
    // "Owner" / "Admin" in the current language, or empty.
    const QString& roleText() const { return m_role; }
    AvatarWidget* avatar() const { return m_avatar; }
    VipBadge* vipBadge() const { return m_badge; }

    // A button named after the subscriber, "@username" and the role read after it.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_member.nickname, joinAccessibleParts({usernameText(), m_role}),
                bool(m_onTap)};
    }
    void accessiblePress() override {
        if (m_onTap)
            m_onTap();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect pillRect() const;
    int textRight() const;
    void placeViews();

    ChatMember m_member;
    std::function<void()> m_onTap;
    QString m_role;
    AvatarWidget* m_avatar;
    VipBadge* m_badge = nullptr;
};

// The subscribers of one channel with a search field; the owner and the admins carry their
// label, and a tap opens the subscriber's profile. The search keeps, in the server's order, the
// members whose lower-case nickname, or failing that username, contains the query: the field's
// whole text in lower case, blanks included.
class SubscriberListPage : public QWidget {
    Q_OBJECT

public:
    enum class View { loading, failed, empty, list };

    // `close` leaves the page (its back arrow).
    SubscriberListPage(ProviderContainer& container, QString chatId, std::function<void()> close,
                       QWidget* parent = nullptr);
    ~SubscriberListPage() override;

    const QString& chatId() const { return m_chatId; }
    // The query as the filter reads it: the field's whole text in lower case.
    const QString& query() const { return m_query; }
    View view() const;
    // The members shown now, in order.
    QList<ChatMember> shown() const;

    // The views, for tests and the benchmark.
    QLineEdit* searchField() const { return m_search; }
    LazyListView* list() const { return m_list; }
    QPushButton* retryButton() const { return m_retry; }
    QString noticeText() const;
    SubscriberCard* card(const QString& userId) const;

    void setQuery(const QString& text);
    void retry();
    void tapMember(const ChatMember& member);

Q_SIGNALS:
    // After each rebuild of the rows.
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // One member with what the filter and the rows read of it, worked out once per list.
    struct Entry {
        ChatMember member;
        QString nickname;  // lower case
        QString username;  // lower case
        QString key;
        quint64 revision = 0;
    };

private:
    void watchMembers();
    void prepareEntries(const QList<ChatMember>& members);
    void render();
    QWidget* buildCard(const ChatMember& member, QWidget* parent);

    ProviderContainer& m_container;
    const QString m_chatId;
    std::function<void()> m_close;
    bool m_started = false;
    bool m_closing = false;
    QString m_query;
    std::shared_ptr<const QList<Entry>> m_entries;
    // The list the entries were made from, held so that its data stays where it is: a list at
    // the same place is then the same list.
    QList<ChatMember> m_entriesSource;
    QList<int> m_shownIndexes;
    // What the list's rows were last set from.
    std::shared_ptr<const QList<Entry>> m_rowsEntries;
    QList<int> m_rowsIndexes;

    ProviderSubscription m_watch;
    QList<QMetaObject::Connection> m_connections;

    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_retry = nullptr;
    LazyListView* m_list = nullptr;
};

}  // namespace zuvaro::app
