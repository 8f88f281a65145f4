#pragma once

#include "app/features/moments/providers/moment_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class MomentCard;
class MomentIconButton;
class MomentSpinner;

// Finds posts by a keyword: trending words before the first search, then the posts the service
// returns as list cards. Typing searches after a pause of 500 ms; Enter and the search button
// search at once. Only the answer of the newest search is shown. Pushed as a page or shown as
// the desktop shell's panel, which only changes what the back arrow does.
class MomentSearchPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{500};

    enum class View { loading, trending, empty, results };

    MomentSearchPage(ProviderContainer& container, bool desktop, QWidget* parent = nullptr);
    ~MomentSearchPage() override;

    bool desktop() const { return m_desktop; }

    // The six trending words in the view's language.
    QStringList _hotKeywords() const;

    View view() const;
    QLineEdit* field() const { return m_field; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* clearButton() const { return m_clear; }
    QAbstractButton* searchButton() const { return m_searchButton; }
    QList<QAbstractButton*> trendingChips() const { return m_chips; }
    QList<MomentCard*> resultCards() const;
    const QList<Moment>& results() const { return _results; }
    bool isLoading() const { return _isLoading; }
    bool hasSearched() const { return _hasSearched; }
    bool debouncePending() const;
    QWidget* currentView() const;

    QCoro::Task<void> _search(QString text);
    void clear();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBar();
    QWidget* buildTrending();
    QWidget* buildEmpty();
    // The bar's parts in the colours of the theme at the time.
    void applyBarColours();
    void followTheme();
    void onEdited(const QString& text);
    void refresh();
    void showResults();
    void startSearch(const QString& text);
    bool isDark() const;

    ProviderContainer& m_container;
    bool m_desktop;
    QList<Moment> _results;
    bool _isLoading = false;
    bool _hasSearched = false;
    quint64 m_latestSearch = 0;
    // The keyword of the results showing or being fetched.
    std::optional<QString> m_shownKeyword;
    bool m_focusedOnce = false;
    ClockTimer* _debounceTimer;
    QString m_pendingText;

    QAbstractButton* m_back = nullptr;
    QWidget* m_box = nullptr;
    MomentIconButton* m_boxIcon = nullptr;
    MomentSpinner* m_loadingSpinner = nullptr;
    QLineEdit* m_field = nullptr;
    QAbstractButton* m_clear = nullptr;
    QAbstractButton* m_searchButton = nullptr;
    QList<QAbstractButton*> m_chips;
    QStackedWidget* m_views = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_trendingView = nullptr;
    QWidget* m_emptyView = nullptr;
    QWidget* m_resultsView = nullptr;
    QVBoxLayout* m_resultsList = nullptr;
};

}  // namespace zuvaro::app
