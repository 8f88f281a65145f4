/*
 * Shows a search field above a stack of four pages (spinner, trending words, no-match notice,
 * result cards) and fetches moments from the server by keyword. Typing, Enter, the search button
 * and the trending chips all lead to startSearch, which drops repeats and hands over to the
 * coroutine _search. The answer is stored in _results, showResults turns it into cards, and
 * refresh puts up the page that view derives from the loading, searched and result state. Code
 * that changes that state must call refresh afterwards, since nothing observes the fields
 * themselves.
 */
#include "app/features/moments/pages/moment_search_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

Brightness searchBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// A heading with its icon.
QWidget* searchHeading(MomentIcon icon, const QColor& iconColor, const QString& text, bool dark,
                       QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new MomentIconButton(icon, 22, 20, row);
    // A button class serves here as a plain picture, so it must let mouse events through instead
    // of reacting to hover and clicks.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setColors(iconColor);
    layout->addWidget(mark);
    auto* label = new QLabel(text, row);
    styleMomentLabel(label, 16, 600, AppColors::textPrimaryFor(searchBrightness(dark)));
    layout->addWidget(label, 1);
    return row;
}

// A wrapping row of chips.
class SearchChipRow : public QWidget {
public:
    explicit SearchChipRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes the chip as a child, so the row deletes it. The chip gets its geometry only at the
    // next resizeEvent, not here.
    void add(QWidget* chip) {
        chip->setParent(this);
        m_chips.append(chip);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // With no width given, the hint assumes 300 and reports the height the chips need at that
    // width.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Measures and lays out with the same arithmetic, so the height promised by heightForWidth
    // matches what resizeEvent produces; apply decides whether the chips are really moved. With
    // width 300 and chips of 80 by 30, they start at 0, 90 and 180; a fourth would end at 350, so
    // it goes to x 0, y 40, and the result is 70. With no chips the result is 0.
    int place(int width, bool apply) const {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* chip : m_chips) {
            const QSize size = chip->sizeHint();
            // The x > 0 test keeps a chip wider than the whole row on the line it starts, instead
            // of leaving an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + 10;
                rowHeight = 0;
            }
            if (apply) {
                chip->setGeometry(x, y, size.width(), size.height());
            }
            x += size.width() + 10;
            rowHeight = qMax(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> m_chips;
};

}  // namespace

MomentSearchPage::MomentSearchPage(ProviderContainer& container, bool desktop, QWidget* parent)
    : QWidget(parent), m_container(container), m_desktop(desktop), _debounceTimer(new ClockTimer(this)) {
    setObjectName(u"MomentSearchPage"_s);
    _debounceTimer->setSingleShot(true);
    _debounceTimer->setInterval(kDebounce);
    // The text is read when the timer fires, so a burst of keystrokes results in one search for
    // the last text typed.
    connect(_debounceTimer, &ClockTimer::timeout, this, [this] { startSearch(m_pendingText); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    m_views = new QStackedWidget(this);
    m_views->setObjectName(u"moment_search_views"_s);
    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"moment_search_loading"_s);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_loadingSpinner = new MomentSpinner(36, QColor(), m_loadingView);
    loadingLayout->addWidget(m_loadingSpinner, 0, Qt::AlignCenter);
    m_views->addWidget(m_loadingView);
    m_trendingView = buildTrending();
    m_views->addWidget(m_trendingView);
    m_emptyView = buildEmpty();
    m_views->addWidget(m_emptyView);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"moment_search_results"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    m_resultsList = new QVBoxLayout(list);
    m_resultsList->setContentsMargins(12, 12, 12, 12);
    m_resultsList->setSpacing(12);
    // This stretch stays the last item for the life of the page and pushes the cards to the top.
    // showResults relies on it: it empties the layout down to one item and inserts cards before
    // it.
    m_resultsList->addStretch(1);
    scroll->setWidget(list);
    m_resultsView = scroll;
    m_views->addWidget(m_resultsView);
    column->addWidget(m_views, 1);
    // Must come after the bar and the spinner are built, because it uses their pointers without
    // checking them.
    applyBarColours();
    new ThemeFollower(this, [this] { followTheme(); });
    refresh();
}

// Recolours the bar and the spinner in place rather than rebuilding them, which leaves the field's
// text, cursor and focus alone. The casts hold because buildBar stores MomentIconButton objects in
// these members.
void MomentSearchPage::applyBarColours() {
    const Brightness b = searchBrightness(isDark());
    static_cast<MomentIconButton*>(m_back)->setColors(AppColors::textPrimaryFor(b));
    // The selector matches the object name set in buildBar; renaming one without the other loses
    // the background and the rounded corners.
    m_box->setStyleSheet(u"QFrame#moment_search_box { background: %1; border-radius: 20px; }"_s.arg(
        AppColors::inputBackgroundFor(b).name()));
    m_boxIcon->setColors(AppColors::textTertiaryFor(b));
    m_field->setStyleSheet(
        u"QLineEdit { background: transparent; border: none; padding: 0px; color: %1; font-size: 15px; }"_s
            .arg(AppColors::textPrimaryFor(b).name()));
    static_cast<MomentIconButton*>(m_clear)->setColors(AppColors::textTertiaryFor(b));
    static_cast<MomentIconButton*>(m_searchButton)->setColors(AppColors::linkFor(b));
    m_loadingSpinner->setColor(AppColors::primaryFor(b));
}

void MomentSearchPage::followTheme() {
    applyBarColours();
    // The views built in the colours of a theme, built again; the field keeps what was typed.
    const auto replace = [this](QWidget*& view, QWidget* built) {
        const int at = m_views->indexOf(view);
        m_views->insertWidget(at, built);
        m_views->removeWidget(view);
        view->deleteLater();
        view = built;
    };
    // buildTrending appends to this list, so the chips of the view about to be deleted have to be
    // dropped first.
    m_chips.clear();
    replace(m_trendingView, buildTrending());
    replace(m_emptyView, buildEmpty());
    // The cards receive the dark flag when they are created, so existing results are turned into
    // new cards from _results without asking the server again.
    if (!_results.isEmpty()) {
        showResults();
    }
    // Inserting and removing pages can change which one the stack shows, so the right one is
    // chosen again.
    refresh();
}

MomentSearchPage::~MomentSearchPage() {
    _debounceTimer->stop();
}

bool MomentSearchPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

// Languages other than English and Traditional Chinese fall through to the Simplified Chinese
// words at the end.
QStringList MomentSearchPage::_hotKeywords() const {
    switch (AppLocalizations::currentLanguage()) {
        case AppLanguage::en:
            return {u"Tech"_s, u"Life"_s, u"Music"_s, u"Travel"_s, u"Food"_s, u"Photo"_s};
        case AppLanguage::zhTW:
            return {u"科技"_s, u"生活"_s, u"音樂"_s, u"旅行"_s, u"美食"_s, u"攝影"_s};
        default:
            break;
    }
    return {u"科技"_s, u"生活"_s, u"音乐"_s, u"旅行"_s, u"美食"_s, u"摄影"_s};
}

QWidget* MomentSearchPage::buildBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"moment_search_bar"_s);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 8, 12, 8);
    row->setSpacing(4);
    auto* back = new MomentIconButton(MomentIcon::back, 40, 24, bar);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setObjectName(u"moment_search_back"_s);
    // On the desktop the page sits in a panel, which is closed by resetting the selection;
    // elsewhere it is a route and is popped.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_desktop) {
            m_container.read(desktopProfileProvider).set(noDesktopPanel());
        } else {
            m_container.read(appRouterProvider).pop();
        }
    });
    m_back = back;
    row->addWidget(back);
    auto* box = new QFrame(bar);
    box->setObjectName(u"moment_search_box"_s);
    m_box = box;
    // At least 40 high, and as high as a line of the field's font needs.
    box->setMinimumHeight(40);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(10, 0, 6, 0);
    inner->setSpacing(4);
    auto* icon = new MomentIconButton(MomentIcon::search, 22, 20, box);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_boxIcon = icon;
    inner->addWidget(icon);
    m_field = new QLineEdit(box);
    m_field->setObjectName(u"moment_search_field"_s);
    m_field->setPlaceholderText(
        pickText(u"Search moments or topics..."_s, u"搜索动态、话题..."_s, u"搜尋動態、話題..."_s));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->setFrame(false);
    inner->addWidget(m_field, 1);
    auto* clearButton = new MomentIconButton(MomentIcon::close, 30, 18, box);
    setAccessibleNameTexts(clearButton, u"Clear"_s, u"清除"_s, u"清除"_s);
    clearButton->setObjectName(u"moment_search_clear"_s);
    connect(clearButton, &QAbstractButton::clicked, this, [this] { clear(); });
    m_clear = clearButton;
    inner->addWidget(clearButton);
    auto* searchButton = new MomentIconButton(MomentIcon::search, 30, 20, box);
    setAccessibleNameTexts(searchButton, u"Search"_s, u"搜索"_s, u"搜尋"_s);
    searchButton->setObjectName(u"moment_search_go"_s);
    connect(searchButton, &QAbstractButton::clicked, this, [this] { startSearch(m_field->text()); });
    m_searchButton = searchButton;
    inner->addWidget(searchButton);
    row->addWidget(box, 1);
    // textChanged fires for every change, including setText and clear, and so keeps the buttons in
    // step. textEdited fires only for the user's own edits, so filling the field from a chip or
    // clearing it does not start the pause timer.
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { onEdited(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { startSearch(m_field->text()); });
    return bar;
}

QWidget* MomentSearchPage::buildTrending() {
    const bool dark = isDark();
    const Brightness b = searchBrightness(dark);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"moment_search_trending"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(searchHeading(MomentIcon::fire, QColor(0xFF, 0x98, 0x00),
                                    pickText(u"Trending Searches"_s, u"热门搜索"_s, u"熱門搜尋"_s), dark,
                                    content));
    auto* chips = new SearchChipRow(content);
    for (const QString& word : _hotKeywords()) {
        auto* chip = new QPushButton(u"#"_s + word);
        chip->setObjectName(u"moment_search_chip"_s);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
            "padding: 6px 14px; font-size: 14px; }"_s.arg(AppColors::inputBackgroundFor(b).name(),
                                                          AppColors::textPrimaryFor(b).name()));
        // The word is captured by value because the loop variable is gone by the time of the
        // click. The hash sign is only on the label: the chip "#Tech" fills in and searches
        // "Tech".
        connect(chip, &QPushButton::clicked, this, [this, word] {
            m_field->setText(word);
            startSearch(word);
        });
        chips->add(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    column->addSpacing(12);
    column->addWidget(searchHeading(MomentIcon::history, AppColors::textSecondaryFor(b),
                                    pickText(u"Search History"_s, u"搜索历史"_s, u"搜尋歷史"_s), dark,
                                    content));
    auto* none = new QLabel(pickText(u"No search history"_s, u"暂无搜索历史"_s, u"暫無搜尋歷史"_s), content);
    none->setObjectName(u"moment_search_no_history"_s);
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(60);
    styleMomentLabel(none, 14, 400, AppColors::textTertiaryFor(b));
    column->addWidget(none);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* MomentSearchPage::buildEmpty() {
    const Brightness b = searchBrightness(isDark());
    auto* view = new QWidget;
    view->setObjectName(u"moment_search_empty"_s);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(10);
    // One part of stretch above and two below put the notice above the middle: of 300 spare
    // pixels, 100 go on top and 200 underneath.
    column->addStretch(1);
    auto* icon = new MomentIconButton(MomentIcon::searchOff, 96, 48, view);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setColors(AppColors::textTertiaryFor(b),
                    AppColors::withOpacity(AppColors::textTertiaryFor(b), 0.1));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title =
        new QLabel(pickText(u"No matching moments found"_s, u"未找到相关动态"_s, u"未找到相關動態"_s), view);
    title->setObjectName(u"moment_search_empty_title"_s);
    title->setAlignment(Qt::AlignCenter);
    styleMomentLabel(title, 16, 500, AppColors::textSecondaryFor(b));
    column->addWidget(title);
    auto* line = new QLabel(
        pickText(u"Try a different keyword"_s, u"换个关键词试试吧"_s, u"換個關鍵詞試試吧"_s), view);
    line->setAlignment(Qt::AlignCenter);
    styleMomentLabel(line, 13, 400, AppColors::textTertiaryFor(b));
    column->addWidget(line);
    column->addStretch(2);
    return view;
}

void MomentSearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus; showing the page again later leaves it where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        // After the first frame.
        QMetaObject::invokeMethod(
            this, [this] { m_field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}

void MomentSearchPage::onEdited(const QString& text) {
    _debounceTimer->stop();
    // Any edit forgets the keyword, so returning to the same text counts as a new search. After
    // "cat" is shown, typing an s and deleting it asks for "cat" again once the pause ends.
    m_shownKeyword.reset();
    // Text of spaces alone starts no timer; other text is kept untrimmed.
    if (!text.trimmed().isEmpty()) {
        m_pendingText = text;
        _debounceTimer->start();
    }
}

bool MomentSearchPage::debouncePending() const {
    return _debounceTimer->isActive();
}

void MomentSearchPage::clear() {
    _debounceTimer->stop();
    // A search still under way is no longer the newest: its answer would bring results back.
    ++m_latestSearch;
    m_shownKeyword.reset();
    // The overtaken search skips its own reset of this flag, so it has to be done here or the
    // spinner would stay.
    _isLoading = false;
    // This emits textChanged and so runs refresh while the old results are still set; the refresh
    // at the end settles the page.
    m_field->clear();
    _results.clear();
    _hasSearched = false;
    // With _results empty this only removes the old cards.
    showResults();
    refresh();
}

void MomentSearchPage::startSearch(const QString& text) {
    // Enter, the search button and the pause after typing end in one search: a pending pause
    // is dropped, and a keyword whose answer is showing (or on its way) is not asked again.
    _debounceTimer->stop();
    // The comparison is exact, so "cat" and "cat " count as different keywords. An unset keyword
    // equals no text and lets the search go ahead.
    if (m_shownKeyword == text) {
        return;
    }
    fireAndForget(_search(text));
}

// The text is taken by value because a coroutine keeps running after its caller has returned, when
// a reference could dangle. Blank text returns before any state changes, so the current page
// stays.
QCoro::Task<void> MomentSearchPage::_search(QString text) {
    if (text.trimmed().isEmpty()) {
        co_return;
    }
    // Set before the request goes out, so pressing Enter again while it is loading is ignored by
    // startSearch.
    m_shownKeyword = text;
    // Only the newest search's answer is applied; an older one answered late is dropped.
    const quint64 serial = ++m_latestSearch;
    _isLoading = true;
    _hasSearched = true;
    refresh();
    QUrlQuery query;
    query.addQueryItem(u"keyword"_s, text);
    api::ApiClient& client = m_container.read(apiClientProvider);
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, client.get<QJsonValue>(u"/moment/search"_s, query));
    // If search 4 is answered after search 5 began, 4 no longer equals m_latestSearch and the
    // whole block is skipped. That includes the loading flag, so the spinner stays until 5 is
    // answered.
    if (serial == m_latestSearch) {
        if (response.code() == 0 && response.data()) {
            const QJsonValue& data = *response.data();
            QJsonValue list;
            // The moments may come as a bare array or inside an object under "list".
            if (data.isArray()) {
                list = data;
            } else if (data.isObject() && data.toObject().contains(u"list"_s)) {
                list = data.toObject().value(u"list"_s);
            }
            QString problem;
            const std::optional<QList<Moment>> moments = list.isUndefined()
                                                             ? std::optional<QList<Moment>>(QList<Moment>())
                                                             : readMomentList(list, &problem);
            if (moments) {
                _results = *moments;
                showResults();
            } else {
                // Forgetting the keyword lets the user repeat the same search after a failure;
                // otherwise startSearch would treat it as already answered.
                m_shownKeyword.reset();
                debugPrint(u"搜索失败: "_s + problem);
            }
        } else {
            m_shownKeyword.reset();
            if (response.code() < 0) {
                debugPrint(u"搜索失败: "_s + response.message());
            }
        }
        _isLoading = false;
        refresh();
    }
}

// Rebuilds all the cards from _results, in the same order. It does not switch pages; callers
// follow it with refresh.
void MomentSearchPage::showResults() {
    while (m_resultsList->count() > 1) {
        // takeAt hands over the layout item, which does not own its widget, so the two are freed
        // separately. The widget goes through deleteLater, so it outlives any event still being
        // handled.
        QLayoutItem* item = m_resultsList->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    // The cards' callbacks can outlive the notifier; the QPointer turns null when it is destroyed,
    // and the like is then ignored.
    const QPointer<MomentNotifier> notifier(&m_container.read(momentProvider));
    int index = 0;
    for (const Moment& moment : _results) {
        const QString id = moment.id;
        auto* card = new MomentCard(
            m_container, moment, isDark(),
            [notifier, id] {
                if (notifier) {
                    fireAndForget(notifier->toggleLike(id));
                }
            },
            [] {});
        m_resultsList->insertWidget(index++, card);
    }
}

QList<MomentCard*> MomentSearchPage::resultCards() const {
    QList<MomentCard*> cards;
    for (int i = 0; i < m_resultsList->count(); ++i) {
        // The closing stretch has no widget, so the cast gives null and it is left out.
        if (auto* card = qobject_cast<MomentCard*>(m_resultsList->itemAt(i)->widget())) {
            cards.append(card);
        }
    }
    return cards;
}

// The order of the tests matters: loading wins even when earlier results are still held, and an
// empty list means "no match" only once a search has been made.
MomentSearchPage::View MomentSearchPage::view() const {
    if (_isLoading) {
        return View::loading;
    }
    if (!_hasSearched) {
        return View::trending;
    }
    return _results.isEmpty() ? View::empty : View::results;
}

QWidget* MomentSearchPage::currentView() const {
    return m_views->currentWidget();
}

void MomentSearchPage::refresh() {
    // Untrimmed on purpose of display: a field holding only spaces still shows the clear button,
    // though searching it does nothing.
    const bool hasText = !m_field->text().isEmpty();
    m_clear->setVisible(hasText);
    m_searchButton->setVisible(hasText);
    switch (view()) {
        case View::loading:
            m_views->setCurrentWidget(m_loadingView);
            break;
        case View::trending:
            m_views->setCurrentWidget(m_trendingView);
            break;
        case View::empty:
            m_views->setCurrentWidget(m_emptyView);
            break;
        case View::results:
            m_views->setCurrentWidget(m_resultsView);
            break;
    }
}

}  // namespace zuvaro::app

#include "moc_moment_search_page.cpp"
