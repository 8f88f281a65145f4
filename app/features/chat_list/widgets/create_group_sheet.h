#pragma once

#include "app/features/chat_list/widgets/create_chat_sheet_base.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QStringList>

class QLineEdit;
class QScrollArea;

namespace zuvaro::app {

class AvatarWidget;
class ContactListNotifier;
class GroupTypeOption;
class SystemSettingsNotifier;

// One contact of the member list: avatar, name, online line and the round selection mark; a
// screen reader finds a button named by the contact, the status and the mark its description.
class ContactPickRow : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    ContactPickRow(const ContactItem& contact, QString uuid, bool selected, QWidget* parent = nullptr);
    const QString& uuid() const { return m_uuid; }
    QString name() const;
    QString statusText() const;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QString accessibleTextName() const override { return name(); }
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_uuid;
    bool m_selected;
    QLabel* m_name;
    QLabel* m_status;
};

// One selected member in the strip: avatar, the red remove button and the name.
class MemberChip : public QWidget {
    Q_OBJECT

public:
    MemberChip(const ContactItem& contact, QString uuid, QWidget* parent = nullptr);
    const QString& uuid() const { return m_uuid; }
    QPushButton* removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

private:
    QString m_uuid;
    QPushButton* m_remove;
};

// The sheet that creates a group: name, avatar, public or private, and at least one member
// from the user's contacts, found with a search that applies 120 ms after the last keystroke.
class CreateGroupSheet : public CreateChatSheet {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSearchDelay{120};

    CreateGroupSheet(ProviderContainer& container, QWidget* screen, QWidget* parent = nullptr);
    ~CreateGroupSheet() override;

    bool canCreate() const override;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* searchField() const { return m_search; }
    GroupTypeOption* publicOption() const { return m_publicOption; }
    GroupTypeOption* privateOption() const { return m_privateOption; }
    QPushButton* refreshButton() const { return m_refresh; }
    bool isPublic() const { return m_isPublic; }
    bool isLoadingContacts() const { return m_loadingContacts; }
    const QString& query() const { return m_query; }
    const QStringList& selectedMembers() const { return m_selected; }
    QString hintText() const;
    // "Select Members", then "selected" and the count when members are selected.
    QString labelText() const;
    // The two lines of the empty state while it is shown, else empty.
    QStringList emptyStateTexts() const;
    QList<ContactPickRow*> contactRows() const { return m_rows; }
    QList<MemberChip*> memberChips() const { return m_chips; }
    bool isListSpinnerShown() const;

    void toggleMember(const QString& uuid);

protected:
    QCoro::Task<void> runCreate() override;
    void onClosed() override;

private:
    QCoro::Task<void> ensureContactsLoaded();
    QCoro::Task<void> reloadContacts();
    void watchSettings();
    bool friendsOnly() const;
    void onSearchChanged(const QString& text);
    void rebuildList();
    void refreshSelection();
    void refreshTexts();
    QList<ContactItem> currentContacts() const;

    ContactListNotifier& m_contacts;
    ChatListNotifier& m_chatList;
    Subscription<ContactListNotifier> m_contactsWatch;
    Subscription<SystemSettingsNotifier> m_settingsWatch;
    QMetaObject::Connection m_settingsConnection;

    QLineEdit* m_name;
    GroupTypeOption* m_publicOption;
    GroupTypeOption* m_privateOption;
    QLineEdit* m_search;
    QLabel* m_hint;
    QPushButton* m_refresh;
    QScrollArea* m_strip;
    QWidget* m_stripRow;
    QWidget* m_stripDivider;
    QLabel* m_selectTitle;
    QLabel* m_selectedCount;
    QWidget* m_list;
    QWidget* m_listSpinner = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyFirst = nullptr;
    QLabel* m_emptySecond = nullptr;
    QList<ContactPickRow*> m_rows;
    QList<MemberChip*> m_chips;
    ClockTimer* m_searchTimer;
    QString m_pendingQuery;

    QStringList m_selected;
    bool m_isPublic = false;
    bool m_loadingContacts = true;
    QString m_query;
};

}  // namespace zuvaro::app
