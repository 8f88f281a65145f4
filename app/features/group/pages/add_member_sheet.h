#pragma once

#include "app/core/models/chat_member.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QPointer>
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
    // The contacts who are not members, in the contact list's order, filtered by the query, as
    // the list shows them.
    QList<ContactItem> candidates() const;
    qsizetype candidateCount() const { return m_shown.size(); }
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
    // Reads the candidates again when the contact list or the member list was replaced.
    void updatePool();
    // The pool's entries that match the query, in the contact list's order.
    void filterPool();
    QWidget* buildRow(int entry, QWidget* parent);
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
    // The contacts who are not members, with what the filter and the rows read of each, worked
    // out once for the lists they came from. The held lists share the notifiers' data (no copy),
    // so a replaced list shows as other data, and the entries' pointers into the held contacts
    // stay valid as long as they are held.
    struct Candidate {
        const ContactItem* contact = nullptr;
        QString key;
        QString searchText;  // ContactItem::searchText(): trimmed, lower-cased
        size_t look = 0;     // what its row shows, but the check
    };
    struct CandidatePool {
        QList<ContactItem> contacts;
        QList<ChatMember> members;
        bool membersLoaded = false;
        bool made = false;
        QList<Candidate> entries;
    };
    CandidatePool m_pool;
    QList<int> m_shown;  // the pool's entries the query keeps
    // Rows that left the list, rebound for the rows that come into view.
    QList<QPointer<QWidget>> m_spareRows;

    QPushButton* m_add = nullptr;
    PanelSpinner* m_addSpinner = nullptr;
    QLineEdit* m_search = nullptr;
    LazyListView* m_list = nullptr;
    PanelSpinner* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
};

}  // namespace zuvaro::app
