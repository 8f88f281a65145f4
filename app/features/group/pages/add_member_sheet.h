#pragma once

#include "app/core/models/chat_member.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class LazyListView;
class PanelSpinner;

// The bottom sheet in which a group's owner or admin picks contacts who are not members yet and
// adds them in one request, in the order they were picked. Its candidate list is a lazy list, so
// thousands of contacts cost a screen of rows.
class AddMemberSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeightFraction = 0.8;
    static constexpr int kSearchDelayMs = 120;

    AddMemberSheet(ProviderContainer& container, QString chatId, std::function<void()> onAdded,
                   QWidget* parent = nullptr);
    ~AddMemberSheet() override;

    // What closes the sheet (its bottom sheet's dismissal).
    void setCloser(std::function<void()> close) { m_close = std::move(close); }

    const QStringList& selection() const { return m_selection; }
    bool isAdding() const { return m_adding; }
    bool isLoading() const { return m_loading; }
    const QString& query() const { return m_query; }
    // The contacts who are not members, in the contact list's order, filtered by the query.
    QList<ContactItem> candidates() const;
    // A contact's display name: its name, else its trimmed username, else "User".
    static QString displayNameOf(const ContactItem& contact);
    // The key a contact is picked and matched by: its uuid (its id when it has none).
    static QString keyOf(const ContactItem& contact);

    LazyListView* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QLineEdit* searchField() const { return m_search; }
    // The text shown when there is no candidate, or empty.
    QString emptyText() const;
    bool spinnerShown() const;

    void toggle(const QString& key);
    void _onSearchChanged(const QString& text);
    QCoro::Task<void> _addMembers();
    void close();

private:
    QCoro::Task<void> _loadContacts();
    void watchMembers();
    void refresh();
    void updateHeader();
    // The candidates in the contact list itself, valid until the list is replaced.
    QList<const ContactItem*> shownCandidates() const;
    bool _hasCachedContacts() const;

    ProviderContainer& m_container;
    const QString m_chatId;
    std::function<void()> m_onAdded;
    std::function<void()> m_close;
    bool m_closing = false;

    QStringList m_selection;
    bool m_adding = false;
    bool m_loading = true;
    QString m_query;
    QString m_pendingQuery;  // applied when the search timer fires
    ClockTimer* m_searchTimer = nullptr;
    ProviderSubscription m_membersWatch;
    QMetaObject::Connection m_membersConnection;
    // The member ids of the member list they were read from; the copy of the list keeps its data,
    // so the same data means the same members and the set is read again only for a new list.
    struct MemberIds {
        QList<ChatMember> members;
        QSet<QString> ids;
    };
    mutable MemberIds m_memberIds;

    QPushButton* m_add = nullptr;
    PanelSpinner* m_addSpinner = nullptr;
    QLineEdit* m_search = nullptr;
    LazyListView* m_list = nullptr;
    PanelSpinner* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
};

}  // namespace zuvaro::app
