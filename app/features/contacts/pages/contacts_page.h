#pragma once

#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/utils/contact_sections.h"
#include "framework/state/provider_container.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class AlphabetIndexBar;
class ContactListNotifier;
class FancyRefreshIndicator;
class LazyListView;
class LanguageNotifier;
class OfficialIdsNotifier;

// The contacts tab: search, the group and channel directories, and the contacts in letter
// sections with an index bar. With `isDesktop` (the shell's sidebar) a chat and the add entry
// open through the desktop selection; otherwise through routes.
class ContactsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kMinuteTick{60};
    static constexpr std::chrono::milliseconds kScrollDuration{200};
    // Rows this far outside the viewport are still built, so a short scroll shows ready rows.
    static constexpr int kListCacheExtent = 250;

    ContactsPage(ProviderContainer& container, bool isDesktop, QWidget* parent = nullptr);
    ~ContactsPage() override;

    bool isDesktop() const { return m_isDesktop; }
    bool embedded() const { return m_isDesktop; }

    // What the list shows now, for the views' tests.
    const QList<ContactSection>& sections() const { return m_sections; }
    std::optional<QString> overlayLetter() const { return m_overlayLetter; }
    AlphabetIndexBar* indexBar() const { return ui_.indexBar; }
    QLineEdit* searchField() const { return ui_.search; }
    QScrollArea* scrollArea() const;
    LazyListView* list() const { return ui_.scroll; }
    FancyRefreshIndicator* refreshIndicator() const { return ui_.refresh; }
    // The letter headers by letter; absent while not built (the list builds only the rows in
    // and near its viewport).
    QWidget* sectionHeader(const QString& letter) const { return m_letterKeys.value(letter); }

    void openChat(const ContactItem& contact);
    void openProfile(const ContactItem& contact);
    void openChatDirectory(bool groups);
    void scrollToLetter(const QString& letter);
    // Location of a contact's private chat in the route form.
    static QString chatLocation(const QString& chatId, const ContactItem& contact);
    static QString profileLocation(const ContactItem& contact);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> openChatTask(ContactItem contact);
    void rebuild();
    void onAddPressed();
    void placeOverlays();

    ProviderContainer& m_container;
    bool m_isDesktop;
    Subscription<ContactListNotifier> m_contacts;
    Subscription<LanguageNotifier> m_language;
    Subscription<OfficialIdsNotifier> m_officials;
    QString m_searchQuery;
    std::optional<QString> m_overlayLetter;
    QList<ContactSection> m_sections;
    QHash<QString, QPointer<QWidget>> m_letterKeys;  // the headers while built
    QHash<QString, int> m_sectionEntries;            // letter -> the list entry of its header
    ClockTimer* m_minuteTimer = nullptr;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_themeRefreshPending = false;
    struct Ui {
        QLabel* title = nullptr;
        QToolButton* add = nullptr;
        QLineEdit* search = nullptr;
        LazyListView* scroll = nullptr;
        FancyRefreshIndicator* refresh = nullptr;
        AlphabetIndexBar* indexBar = nullptr;
        QLabel* overlay = nullptr;
    } ui_;
};

}  // namespace zuvaro::app
