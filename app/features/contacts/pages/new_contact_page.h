#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/contacts/models/search_result.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace zuvaro::app {

class LanguageNotifier;
class LazyListView;

// Where the nearby search gets the device's position from: the "geolocation" channel.
struct NearbyPosition {
    double latitude = 0;
    double longitude = 0;
};

// The position, or the text that ends the nearby search.
struct NearbyPositionOutcome {
    std::optional<NearbyPosition> position;
    QString error;
};

// The screen on which the user finds people, groups and channels by a keyword, or people
// nearby by the device's position, opens a chat with a result and adds a person to the
// contacts. `embedded` is the desktop panel's form (a back arrow that closes the panel);
// `initialQuery` is the keyword the "/search-users" route gives.
class NewContactPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{500};
    // A position that does not come within this ends the nearby search as failed.
    static constexpr std::chrono::milliseconds kPositionTimeout{15000};
    static constexpr int kMinRadius = 1;
    static constexpr int kMaxRadius = 200;

    // What the body shows.
    enum class Body { introduction, loading, error, results, empty };
    Q_ENUM(Body)

    NewContactPage(ProviderContainer& container, bool embedded, const std::optional<QString>& initialQuery,
                   QWidget* parent = nullptr);
    ~NewContactPage() override;

    bool embedded() const { return m_embedded; }
    const std::optional<QString>& initialQuery() const { return m_initialQuery; }

    // The screen's state.
    bool isLoading() const { return m_loading; }
    const QList<SearchResult>& results() const { return m_results; }
    const std::optional<QString>& errorText() const { return m_error; }
    quint64 generation() const { return m_generation; }
    bool isNearbyMode() const { return m_nearby; }
    const QString& genderFilter() const { return m_gender; }
    const QString& photoFilter() const { return m_photo; }
    int radiusKm() const { return m_radius; }
    Body body() const;

    // The controls, for tests and the shell.
    QLineEdit* searchField() const { return ui_.field; }
    QToolButton* clearButton() const { return ui_.clear; }
    QToolButton* backButton() const { return ui_.back; }
    QAbstractButton* searchSegment() const { return ui_.searchSegment; }
    QAbstractButton* nearbySegment() const { return ui_.nearbySegment; }
    // "all", "male", "female", "true", "false".
    QAbstractButton* chip(const QString& value) const;
    QSlider* radiusSlider() const { return ui_.slider; }
    QLabel* radiusLabel() const { return ui_.radiusLabel; }
    QPushButton* findNearbyButton() const { return ui_.findNearby; }
    LazyListView* resultList() const { return ui_.list; }
    QWidget* bodyWidget() const;

    // The segments and chips, as a tap does.
    void setNearbyMode(bool nearby);
    void selectGender(const QString& gender);
    void togglePhoto(const QString& photo);
    void setRadius(int km);

    // The searches and actions.
    void search(const QString& text);
    void searchNearby();
    void openResult(const SearchResult& result);
    void startChat(const SearchResult& result);
    void addContact(const SearchResult& result);

    // The keyword sent for a field text: trimmed, one leading "@" dropped.
    static QString cleanKeyword(const QString& text);
    // The distance line of a result.
    static QString formatDistance(const std::optional<double>& distanceKm) {
        return formatSearchDistance(distanceKm);
    }
    // The texts of the screen in `language`.
    static QString text(AppLanguage language, QStringView key);
    // Whether a refusal of an add means the person already is a contact.
    static bool isAlreadyContactMessage(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> searchTask(QString keyword, quint64 generation);
    QCoro::Task<void> nearbyTask();
    QCoro::Task<NearbyPositionOutcome> _getCurrentPosition();
    QCoro::Task<void> startChatTask(SearchResult result);
    QCoro::Task<void> addContactTask(SearchResult result);
    void onEdited(const QString& text);
    void placeClearButton();
    void pushChat(const QString& chatId, const SearchResult& result, QStringView type);
    void showBar(const QString& text, bool success);
    void closePanel();
    void retranslate();
    void refresh();
    void rebuildResults();
    AppLanguage language() const;

    ProviderContainer& m_container;
    bool m_embedded;
    std::optional<QString> m_initialQuery;
    Subscription<LanguageNotifier> m_language;

    bool m_loading = false;
    QList<SearchResult> m_results;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    // Moves with every search and edit: a debounced search that sees it moved does not run.
    quint64 m_debounceTicket = 0;
    // The keyword of the results showing or being fetched.
    std::optional<QString> m_shownKeyword;
    bool m_nearby = false;
    QString m_gender = QStringLiteral("all");
    QString m_photo = QStringLiteral("all");
    int m_radius = 10;
    quint64 m_resultsRevision = 0;
    bool m_started = false;
    bool m_settingText = false;

    struct Ui {
        QLabel* title = nullptr;
        QToolButton* back = nullptr;
        QLineEdit* field = nullptr;
        QToolButton* clear = nullptr;
        QAbstractButton* searchSegment = nullptr;
        QAbstractButton* nearbySegment = nullptr;
        QWidget* nearbyPanel = nullptr;
        QList<QAbstractButton*> chips;  // all, male, female, true, false
        QSlider* slider = nullptr;
        QLabel* radiusLabel = nullptr;
        QLabel* radiusValue = nullptr;
        QPushButton* findNearby = nullptr;
        QStackedWidget* bodies = nullptr;
        QWidget* introduction = nullptr;
        QLabel* introTexts[3] = {nullptr, nullptr, nullptr};
        QWidget* progress = nullptr;
        QWidget* errorView = nullptr;
        QLabel* errorLabel = nullptr;
        LazyListView* list = nullptr;
        QWidget* emptyView = nullptr;
        QLabel* emptyTitle = nullptr;
        QLabel* emptyHint = nullptr;
    } ui_;
};

}  // namespace zuvaro::app
