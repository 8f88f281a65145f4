/*
 * Runs the moments feed: a masonry of post cards in a scroll view beneath a floating bar, with
 * paging, a notification dot, publishing, search and a menu on each card. The notifier's state
 * drives what is shown: onState takes over the posts, relayout stacks the grid or its replacement
 * and the footer, and updateLiveCards keeps widgets only for posts near the viewport. Likes and
 * menu actions go to the notifier, and its next state change brings the result back. Loading
 * starts with the first show and needs a signed-in user. Requests may outlast the page, so awaits
 * go through whileAlive and callbacks hold guarded pointers.
 */
#include "app/features/moments/pages/moments_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/preference_write.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notifications_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/features/moments/pages/moment_search_page.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/overlay_layer.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr int kFooterHeight = 56;

void feedLog(const QString& line) {
    debugPrint(u"[Moment] "_s + line);
}

// A task with nothing to do. The pull-to-refresh callback is a plain function that returns a task,
// not a coroutine, so it needs one to hand back when the page or the notifier is gone.
QCoro::Task<void> feedNothing() {
    co_return;
}

// The items of a notification list answer: data "list", empty on a refusal or without one.
QJsonArray feedItemsOf(const api::ApiResponse<QJsonValue>& response) {
    if (response.code() != 0 || !response.data() || !response.data()->isObject()) {
        return {};
    }
    return response.data()->toObject().value(u"list"_s).toArray();
}

// The feed's three square buttons of the bar: 40 pixels, rounded.
class FeedBarButton : public QAbstractButton {
public:
    FeedBarButton(MomentIcon icon, const QColor& foreground, const QColor& fill, const QColor& page,
                  QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_foreground(foreground), m_fill(fill), m_page(page) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(40, 40);
    }
    // Repaints only on a change. A new button starts without the dot, so whoever rebuilds the bar
    // has to set it again.
    void setDot(bool dot) {
        if (dot != m_dot) {
            m_dot = dot;
            update();
        }
    }
    bool dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(0, 0, 40, 40), 12, 12);
        paintMomentIcon(painter, QRectF(9, 9, 22, 22), m_icon, m_foreground);
        if (m_dot) {
            // 10 pixels, ringed in the page's colour.
            painter.setBrush(m_page);
            // Both circles are centred at (33, 7): 12 pixels in the page's colour beneath 10 in
            // red leave a ring 1 pixel wide, which separates the dot from the button.
            painter.drawEllipse(QRectF(27, 1, 12, 12));
            painter.setBrush(QColor(0xFF, 0x3B, 0x30));
            painter.drawEllipse(QRectF(28, 2, 10, 10));
        }
    }

private:
    MomentIcon m_icon;
    QColor m_foreground;
    QColor m_fill;
    QColor m_page;
    bool m_dot = false;
};

// The content of the scroll view: the cards are placed on it by the page.
class FeedCanvas : public QWidget {
public:
    explicit FeedCanvas(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace

// The embedded flag decides where other screens open: an embedded page sets the desktop panel
// through desktopProfileProvider, any other page pushes a route. The constructor builds all views
// at once, and relayout later shows the one that fits the state.
MomentsPage::MomentsPage(ProviderContainer& container, bool embedded, bool showBackButton, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_embedded(embedded)
    , m_showBackButton(showBackButton)
    , m_notifier(&container.read(momentProvider)) {
    setObjectName(u"MomentsPage"_s);
    setAutoFillBackground(true);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"moments_feed"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // relayout sizes the canvas itself; a resizable widget would be stretched by the scroll area
    // against it.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_canvas = new FeedCanvas;
    m_canvas->setObjectName(u"moments_canvas"_s);
    m_scroll->setWidget(m_canvas);
    // The whole scroll view lies on the page's colour: the scroll area fills its content with
    // the application's background, a second shade above the end of the feed.
    m_canvas->setAutoFillBackground(false);
    m_grid = new QWidget(m_canvas);
    m_grid->setObjectName(u"moments_grid"_s);

    m_empty = new QWidget(m_canvas);
    m_empty->setObjectName(u"moments_empty"_s);
    {
        auto* column = new QVBoxLayout(m_empty);
        column->addStretch(1);
        m_emptyIcon = new MomentIconButton(MomentIcon::article, 88, 80, m_empty);
        m_emptyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
        m_emptyText = new QLabel(pickText(u"No moments yet"_s, u"暂无动态"_s, u"暫無動態"_s), m_empty);
        m_emptyText->setObjectName(u"moments_empty_text"_s);
        m_emptyText->setAlignment(Qt::AlignCenter);
        column->addWidget(m_emptyText);
        column->addStretch(2);
    }
    m_error = new QWidget(m_canvas);
    m_error->setObjectName(u"moments_error"_s);
    {
        auto* column = new QVBoxLayout(m_error);
        column->addStretch(1);
        m_errorText = new QLabel(m_error);
        m_errorText->setObjectName(u"moments_error_text"_s);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        column->addWidget(m_errorText);
        auto* retry = new QPushButton(pickText(u"Retry"_s, u"重试"_s, u"重試"_s), m_error);
        retry->setObjectName(u"moments_retry"_s);
        retry->setCursor(Qt::PointingHandCursor);
        // Retry runs the same refresh as pulling the feed down. The button sits in the error view,
        // which relayout shows only while the feed is empty.
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_notifier) {
                fireAndForget(m_notifier->refresh());
            }
        });
        m_retry = retry;
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(2);
    }
    m_footer = new QWidget(m_canvas);
    m_footer->setObjectName(u"moments_footer"_s);
    {
        auto* row = new QHBoxLayout(m_footer);
        row->addStretch(1);
        m_footerSpinner = new MomentSpinner(16, AppColors::textTertiaryFor(this), m_footer);
        row->addWidget(m_footerSpinner);
        m_footerLabel = new QLabel(m_footer);
        m_footerLabel->setObjectName(u"moments_footer_text"_s);
        row->addWidget(m_footerLabel);
        row->addStretch(1);
    }

    m_refresh = new FancyRefreshIndicator(
        m_scroll,
        [self = QPointer<MomentsPage>(this)]() -> QCoro::Task<void> {
            if (!self || !self->m_notifier) {
                return feedNothing();
            }
            Haptics::mediumImpact();
            return self->m_notifier->refresh();
        },
        kBarBand, this);
    m_refresh->setObjectName(u"moments_refresh"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_refresh);
    // Has to come after the labels, icon and spinner it colours exist, and before buildBar, which
    // reads the page's colour from the palette set here.
    applyColours();
    m_bar = buildBar();
    m_bar->raise();
    new ThemeFollower(this, [this] { followTheme(); });

    // The grid follows the viewport's width, which the scroll bar takes from.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateLiveCards();
        _onScroll();
    });
    connect(m_notifier.data(), &NotifierBase::stateChanged, this, [this] { onState(); });
    // A state that was there before the page opened sends no signal, so it is taken over by hand
    // once.
    onState();
}

MomentsPage::~MomentsPage() {
    if (m_menuBarrier) {
        // The menu and its barrier are children of the overlay layer and not of the page, so they
        // would stay on screen after it. The menu goes first because currentMenu finds it through
        // the barrier's parent.
        if (GlassPopupMenu* menu = currentMenu()) {
            delete menu;
        }
        delete m_menuBarrier.data();
    }
}

bool MomentsPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

void MomentsPage::applyColours() {
    const Brightness b = isDark() ? Brightness::dark : Brightness::light;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, isDark() ? QColor(0x0B, 0x0B, 0x0D) : QColor(0xF5, 0xF6, 0xF8));
    setPalette(palette);
    m_emptyIcon->setColors(AppColors::textTertiaryFor(b));
    styleMomentLabel(m_emptyText, 15, 400, AppColors::textTertiaryFor(b));
    styleMomentLabel(m_errorText, 15, 400, AppColors::textSecondaryFor(b));
    m_retry->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 18px; "
        "padding: 8px 28px; font-size: 15px; }"_s.arg(AppColors::primaryFor(b).name()));
    m_footerSpinner->setColor(AppColors::textTertiaryFor(b));
    styleMomentLabel(m_footerLabel, 13, 400, AppColors::textTertiaryFor(b));
}

// Rebuilds what takes its colours at construction. Everything that lived only in the old bar has
// to be given to the new one: its place, the bell's dot, its visibility and its position above the
// feed.
void MomentsPage::followTheme() {
    applyColours();
    // The bar and the cards read their colours as they are built.
    delete m_bar;
    m_bar = buildBar();
    m_bar->setGeometry(0, 0, width(), kBarBand);
    static_cast<FeedBarButton*>(m_bell)->setDot(_notificationCount > 0);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_bar->show();
    m_bar->raise();
    for (WaterfallMomentCard* card : std::as_const(m_cards)) {
        // deleteLater waits for the event loop, so the old card is hidden now to keep it from
        // being seen beside its replacement.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    updateLiveCards();
}

// Creates a new bar and points m_title, m_publish, m_bell and m_search at its children. The caller
// deletes the old bar first and then places and raises the new one. Colours are read once here,
// which is why followTheme calls it again.
QWidget* MomentsPage::buildBar() {
    const Brightness b = isDark() ? Brightness::dark : Brightness::light;
    const QColor page = palette().color(QPalette::Window);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"moments_bar"_s);
    // It floats over the feed on the page's colour, not the application's background that an
    // application style sheet may give it.
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, page);
    bar->setPalette(barPalette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 15, 12, 15);
    row->setSpacing(10);
    if (m_showBackButton) {
        auto* back = new MomentIconButton(MomentIcon::back, 40, 24, bar);
        setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
        back->setObjectName(u"moments_back"_s);
        back->setColors(AppColors::textPrimaryFor(b));
        connect(back, &QAbstractButton::clicked, this, [this] { m_container.read(appRouterProvider).pop(); });
        m_back = back;
        row->addWidget(back);
    }
    m_title = new QLabel(AppLocalizations::current().tabSquare(), bar);
    m_title->setObjectName(u"moments_title"_s);
    styleMomentLabel(m_title, 24, 700, AppColors::textPrimaryFor(b));
    row->addWidget(m_title);
    row->addStretch(1);
    const QColor subtle = AppColors::withOpacity(AppColors::textPrimaryFor(b), isDark() ? 0.1 : 0.06);
    auto* publish = new FeedBarButton(MomentIcon::plus, Qt::white, AppColors::primaryFor(b), page, bar);
    publish->setObjectName(u"moments_publish"_s);
    setAccessibleNameTexts(publish, u"Post a moment"_s, u"发布动态"_s, u"發佈動態"_s);
    connect(publish, &QAbstractButton::clicked, this, [this] {
        Haptics::selectionClick();
        fireAndForget(_openPublish());
    });
    m_publish = publish;
    auto* bell = new FeedBarButton(MomentIcon::bell, AppColors::textPrimaryFor(b), subtle, page, bar);
    bell->setObjectName(u"moments_bell"_s);
    setAccessibleNameTexts(bell, u"Notifications"_s, u"通知"_s, u"通知"_s);
    connect(bell, &QAbstractButton::clicked, this, [this] {
        Haptics::selectionClick();
        fireAndForget(_openNotifications());
    });
    m_bell = bell;
    auto* search = new FeedBarButton(MomentIcon::search, AppColors::textPrimaryFor(b), subtle, page, bar);
    search->setObjectName(u"moments_search"_s);
    setAccessibleNameTexts(search, u"Search"_s, u"搜索"_s, u"搜尋"_s);
    connect(search, &QAbstractButton::clicked, this, [this] {
        Haptics::selectionClick();
        _openSearch();
    });
    m_search = search;
    row->addWidget(publish);
    row->addWidget(bell);
    row->addWidget(search);
    return bar;
}

void MomentsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the loading; hiding the page and showing it again does not repeat
    // it.
    if (!m_started) {
        m_started = true;
        // After the first frame.
        QMetaObject::invokeMethod(
            this, [this] { fireAndForget(start()); }, Qt::QueuedConnection);
    }
}

// Signed out, nothing is requested. The feed's own loading is not awaited, so it runs beside the
// bell's two steps. Those two keep their order, because the count compares each item with the last
// read time.
QCoro::Task<void> MomentsPage::start() {
    const AuthState& auth = m_container.read(authServiceProvider).state();
    if (auth.status != AuthStatus::authenticated || !m_notifier) {
        co_return;
    }
    fireAndForget(m_notifier->initialize());
    co_await whileAlive(this, _loadLastReadTime());
    co_await whileAlive(this, _loadNotificationCount());
}

bool MomentsPage::eventFilter(QObject* watched, QEvent* event) {
    // Covers width changes that the page's own resizeEvent does not see, such as the scroll bar
    // appearing. The event is passed on afterwards.
    if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport()) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void MomentsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), kBarBand);
    relayout();
}

// ---- The feed ---------------------------------------------------------------------------------

void MomentsPage::onState() {
    if (!m_notifier) {
        return;
    }
    const MomentState& state = m_notifier->state();
    m_firstLoadRunning = state.isLoading;
    // Many state changes only touch flags such as isLoading. Comparing the lists first leaves the
    // cards alone then, while the layout and the footer below are still brought up to date.
    if (state.moments != m_moments) {
        const QList<Moment> previous = m_moments;
        m_moments = state.moments;
        const bool moved = m_masonry.setMoments(m_moments);
        // A changed post changes only its own card.
        QHash<QString, const Moment*> now;
        for (const Moment& moment : m_moments) {
            // The map points into m_moments, so the list must not change before the loop below is
            // done.
            now.insert(moment.id, &moment);
        }
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            const Moment* current = now.value(it.key());
            // A post that was removed is missing from the map, and a post that was liked differs
            // from its card's copy. Both cards are dropped; for the liked post the masonry entry
            // is updated too, and updateLiveCards, reached through relayout, builds its new card
            // if it is near the viewport.
            if (!current || !(*current == it.value()->moment())) {
                if (current) {
                    m_masonry.update(m_masonry.indexOf(it.key()), *current);
                }
                it.value()->hide();
                it.value()->deleteLater();
                // erase returns the following entry, so the iterator advances here or in the other
                // branch, never in both.
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
        Q_UNUSED(previous);
        Q_UNUSED(moved);
    }
    relayout();
    // Runs after relayout and calls it once more if the footer changed, since the footer's height
    // is part of the stack.
    refreshFooter();
}

// Stacks the canvas from top to bottom with y as the running edge: room for the floating bar, then
// the grid or the empty or error view, then the footer and the end band. The final y is the canvas
// height, from which the scroll range follows.
void MomentsPage::relayout() {
    if (!m_notifier) {
        return;
    }
    const MomentState& state = m_notifier->state();
    const int width = m_scroll->viewport()->width();
    const int viewportHeight = m_scroll->viewport()->height();
    if (width != m_masonry.width()) {
        // The cards stay; only where they sit changes.
        m_masonry.setWidth(width);
        m_masonry.setMoments(m_moments);
    }
    const bool empty = m_moments.isEmpty();
    // Exactly one of three views shows. Posts, or an empty feed still loading, give the grid; an
    // empty feed that stopped with an error gives the error text; an empty feed without one gives
    // the notice.
    const bool showGrid = !empty || state.isLoading;
    // A failed load over an empty feed shows its error; posts already shown stay.
    const bool failed = empty && !state.isLoading && state.error.has_value();
    int y = kBarBand;
    m_grid->setVisible(showGrid);
    m_empty->setVisible(!showGrid && !failed);
    m_error->setVisible(!showGrid && failed);
    if (failed) {
        // The error can be read without a check here, because failed already requires it to have a
        // value.
        m_errorText->setText(*state.error);
    }
    const int footerHeight = m_footerState == Footer::none ? 0 : kFooterHeight;
    if (showGrid) {
        m_grid->setGeometry(0, y, width, m_masonry.height());
        y += m_masonry.height();
    } else {
        // Fills what the viewport leaves, so that all bands together equal its height and the
        // notice does not scroll. The lower limit is 280: in a viewport too low for that, the
        // canvas becomes taller than the viewport and scrolls.
        const int rest = qMax(280, viewportHeight - kBarBand - footerHeight - kEndBand);
        (failed ? m_error : m_empty)->setGeometry(0, y, width, rest);
        y += rest;
    }
    m_footer->setGeometry(0, y, width, footerHeight);
    m_footer->setVisible(footerHeight > 0);
    y += footerHeight + kEndBand;
    // The canvas gets its size before the cards are chosen, because a shorter canvas can move the
    // scroll value that updateLiveCards reads.
    m_canvas->resize(width, y);
    updateLiveCards();
}

void MomentsPage::updateLiveCards() {
    // Not isVisible(): the page may not be shown yet, and the cards must be there when it is.
    if (m_grid->isHidden() || m_moments.isEmpty()) {
        for (WaterfallMomentCard* card : std::as_const(m_cards)) {
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        return;
    }
    const int offset = m_scroll->verticalScrollBar()->value();
    // The grid begins kBarBand below the canvas's top, so the scroll offset is shifted into grid
    // coordinates and widened by kCacheExtent at both ends. At offset 1000 with a viewport of 800,
    // the band runs from 1000 - kBarBand - kCacheExtent to 1800 - kBarBand + kCacheExtent.
    const int top = offset - kBarBand - kCacheExtent;
    const int bottom = offset - kBarBand + m_scroll->viewport()->height() + kCacheExtent;
    const QList<int> within = m_masonry.itemsWithin(top, bottom);
    QSet<QString> keep;
    for (int index : within) {
        // The same index is used for the masonry's items and for m_moments, so both must hold the
        // same posts in the same order. That is why onState hands the new list to the masonry as
        // soon as it stores it.
        const MomentMasonry::Item& item = m_masonry.items().at(index);
        keep.insert(item.id);
        WaterfallMomentCard* card = m_cards.value(item.id);
        if (!card) {
            card = buildCard(m_moments.at(index));
            m_cards.insert(item.id, card);
        }
        if (card->geometry() != item.rect) {
            card->setGeometry(item.rect);
        }
        // Needed for cards just built: a child created under a visible grid starts hidden.
        card->show();
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        // A card that left the band is given up, not stored; scrolling back builds a new one from
        // the post.
        if (!keep.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
}

// The callbacks hold their own copy of the post, since the parameter refers to an entry of
// m_moments, and the next state may replace that list while the card is still open to clicks. The
// like passes only the id, so the notifier toggles the post as it stands then and not as this copy
// remembers it.
WaterfallMomentCard* MomentsPage::buildCard(const Moment& moment) {
    const QPointer<MomentsPage> self(this);
    const QString id = moment.id;
    auto* card = new WaterfallMomentCard(
        moment, isDark(),
        [self, id] {
            if (self && self->m_notifier) {
                fireAndForget(self->m_notifier->toggleLike(id));
            }
        },
        [self, moment] {
            if (self) {
                self->_openDetail(moment);
            }
        },
        [self, moment](const QPoint& globalPosition, QWidget*) {
            if (self) {
                self->_showCardPopupMenu(moment, globalPosition);
            }
        },
        m_grid);
    return card;
}

// Loading more wins over the end notice, and an empty feed gets neither. When the last page
// arrives, isLoadingMore and hasMore are both false, so the footer goes from loadingMore to
// allLoaded.
void MomentsPage::refreshFooter() {
    const MomentState& state = m_notifier->state();
    Footer next = Footer::none;
    if (state.isLoadingMore) {
        next = Footer::loadingMore;
    } else if (!state.moments.isEmpty() && !state.hasMore) {
        next = Footer::allLoaded;
    }
    m_footerSpinner->setVisible(next == Footer::loadingMore);
    m_footerLabel->setText(footerText());
    if (next != m_footerState) {
        // Stored before the next two calls, because footerText and relayout both read
        // m_footerState and not the local value.
        m_footerState = next;
        m_footerLabel->setText(footerText());
        relayout();
    }
}

QString MomentsPage::footerText() const {
    switch (m_footerState) {
        case Footer::loadingMore:
            return pickText(u"Loading..."_s, u"加载中..."_s, u"載入中..."_s);
        case Footer::allLoaded:
            return pickText(u"— All moments loaded —"_s, u"— 已加载全部动态 —"_s, u"— 已載入全部動態 —"_s);
        case Footer::none:
            break;
    }
    return {};
}

void MomentsPage::_onScroll() {
    if (!m_notifier) {
        return;
    }
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const MomentState& state = m_notifier->state();
    // Asks for the next page before the end is reached: with a maximum of 5000, any value from
    // 5000 - kPagingDistance on qualifies. The page's own flag is checked beside the notifier's,
    // so that the many scroll steps in this zone start one request even if the state does not show
    // it yet.
    if (bar->value() >= bar->maximum() - kPagingDistance && !_isLoadingMore && !state.isLoadingMore &&
        state.hasMore && !state.moments.isEmpty()) {
        _isLoadingMore = true;
        fireAndForget(loadMore());
    }
}

QCoro::Task<void> MomentsPage::loadMore() {
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (notifier) {
        co_await whileAlive(this, notifier->loadMoreMoments());
    }
    // Cleared whatever the request brought, and also when there was no notifier, so that a later
    // scroll can ask again.
    _isLoadingMore = false;
}

void MomentsPage::_openDetail(const Moment& moment) {
    Haptics::selectionClick();
    // The embedded page hands the whole post to the desktop panel along with its id; otherwise the
    // detail opens as its own page.
    if (m_embedded) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::momentDetail, moment.id, std::nullopt, std::nullopt,
                                        std::nullopt, moment));
        return;
    }
    openMomentDetailPage(m_container, moment, false);
}

// ---- The bell ---------------------------------------------------------------------------------

QCoro::Task<void> MomentsPage::_loadLastReadTime() {
    try {
        const std::optional<qint64> stored = m_container.read(preferencesProvider).readInt(kLastReadKey);
        // Holds milliseconds since the epoch, as _markNotificationsAsRead writes them under the
        // same key. If nothing is stored or reading fails, _lastReadTime keeps its value, and
        // without one every item counts as new.
        if (stored) {
            _lastReadTime = QDateTime::fromMSecsSinceEpoch(*stored);
        }
    } catch (const std::exception& error) {
        feedLog(u"last read time unreadable: "_s + QString::fromUtf8(error.what()));
    }
    co_return;
}

QCoro::Task<void> MomentsPage::_loadNotificationCount() {
    api::ApiClient& client = m_container.read(apiClientProvider);
    QUrlQuery all;
    all.addQueryItem(u"type"_s, u"all"_s);
    // The two requests run one after the other. A refused answer yields an empty list in
    // feedItemsOf, so the other list still counts.
    const api::ApiResponse<QJsonValue> comments =
        co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/comments"_s, all));
    const api::ApiResponse<QJsonValue> likes =
        co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/received-likes"_s));
    QJsonArray items = feedItemsOf(comments);
    for (const QJsonValue& like : feedItemsOf(likes)) {
        items.append(like);
    }
    int count = 0;
    if (!_lastReadTime) {
        count = int(items.size());
    } else {
        const qint64 readMs = _lastReadTime->toMSecsSinceEpoch();
        for (const QJsonValue& item : std::as_const(items)) {
            const std::optional<Timestamp> created =
                Timestamp::parseIso8601(item.toObject().value(u"created_at"_s).toString());
            // Strictly later than the last reading: with a read time of 1000, an item made at 1001
            // counts and one made at 1000 does not. An item whose date cannot be parsed is left
            // out here, though it counts while no read time is known.
            if (created && created->millisecondsSinceEpoch() > readMs) {
                ++count;
            }
        }
    }
    // The bell shows no number, only a dot as soon as the count is above zero.
    _notificationCount = count;
    static_cast<FeedBarButton*>(m_bell)->setDot(_notificationCount > 0);
}

QCoro::Task<void> MomentsPage::_markNotificationsAsRead() {
    const qint64 now = Clock::current().now().millisecondsSinceEpoch();
    try {
        // Written first and remembered second: if writing throws, the time in memory stays as it
        // was and matches what is stored.
        writePreferenceInt(m_container.read(preferencesProvider), kLastReadKey, now);
        _lastReadTime = QDateTime::fromMSecsSinceEpoch(now);
    } catch (const std::exception& error) {
        feedLog(u"last read time not stored: "_s + QString::fromUtf8(error.what()));
    }
    co_return;
}

// Opening the list counts as reading it, so the time is set and the dot is cleared before the list
// appears, even if the time could not be stored.
QCoro::Task<void> MomentsPage::_openNotifications() {
    co_await whileAlive(this, _markNotificationsAsRead());
    _notificationCount = 0;
    static_cast<FeedBarButton*>(m_bell)->setDot(false);
    if (m_embedded) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::momentNotifications, u"notifications"_s));
        co_return;
    }
    // The route builds its page through this function, which therefore holds the container and
    // only a guarded pointer to this page.
    ProviderContainer* c = &m_container;
    const QPointer<MomentsPage> self(this);
    pushPageRoute(m_container.read(appRouterProvider), u"momentNotifications"_s, [c, self]() -> QWidget* {
        auto* page = new MomentNotificationsPage(*c, false);
        if (self) {
            // Closing the page loads the count again.
            connect(page, &QObject::destroyed, self.data(), [self] {
                if (self) {
                    fireAndForget(self->_loadNotificationCount());
                }
            });
        }
        return page;
    });
}

// ---- Publishing and search --------------------------------------------------------------------

QCoro::Task<bool> MomentsPage::_canPublishMoment() {
    SystemSettingsService& settings = m_container.read(systemSettingsServiceProvider);
    const SystemSettingsService::Read read = co_await whileAlive(this, settings.readSettings(true));
    if (read.source == SystemSettingsService::Source::Fallback ||
        read.source == SystemSettingsService::Source::Defaults) {
        // Reading failed: posting stays allowed.
        feedLog(u"settings unreadable, posting allowed"_s);
        co_return true;
    }
    // The setting decides only when it was really read; the two sources above are excluded before
    // this point.
    co_return read.settings.enableMomentPost();
}

// The permission is read on each press and not kept, so a page that stays open follows a changed
// setting. A refusal is told in a snack bar and opens nothing.
QCoro::Task<void> MomentsPage::_openPublish() {
    const bool allowed = co_await whileAlive(this, _canPublishMoment());
    if (!allowed) {
        PlainSnackBar::show(
            this, pickText(u"Posting is disabled. Browse only."_s, u"广场发布功能已关闭，仅支持浏览"_s,
                           u"廣場發佈功能已關閉，僅支援瀏覽"_s));
        co_return;
    }
    if (m_embedded) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::momentPublish, u"publish"_s));
        co_return;
    }
    _showPublishSheet();
}

void MomentsPage::_showPublishSheet() {
    ProviderContainer* c = &m_container;
    // The brightness is taken at the moment of the press, and the builder below gets this value
    // instead of the page.
    const bool dark = isDark();
    router::Page page;
    page.kind = router::PageKind::fullScreenDialog;
    page.view = [c, dark](const router::RouterState&) -> QWidget* {
        return new MomentPublishPage(*c, dark, false);
    };
    m_container.read(appRouterProvider).pushPage(u"momentPublish"_s, page);
}

void MomentsPage::_openSearch() {
    if (m_embedded) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::momentSearch, u"search"_s));
        return;
    }
    ProviderContainer* c = &m_container;
    pushPageRoute(m_container.read(appRouterProvider), u"momentSearch"_s,
                  [c]() -> QWidget* { return new MomentSearchPage(*c, false); });
}

// ---- The card menu ----------------------------------------------------------------------------

QPoint MomentsPage::menuPosition(QPoint press, QSize window) {
    // The detail's menu follows the same rule.
    return MomentDetailPage::menuPosition(press, window);
}

bool MomentsPage::isOwn(const Moment& moment) const {
    const AuthState& auth = m_container.read(authServiceProvider).state();
    // The check for an empty id matters: without it, a user with an empty id would own each post
    // whose author id is empty too.
    return auth.user && !auth.user->id.isEmpty() && auth.user->id == moment.user_id;
}

// The open menu has no field of its own. It is looked up by object name beside the barrier, so
// barrier and menu must share the same parent, and without a barrier no menu counts as open.
GlassPopupMenu* MomentsPage::currentMenu() const {
    if (!m_menuBarrier || !m_menuBarrier->parentWidget()) {
        return nullptr;
    }
    return m_menuBarrier->parentWidget()->findChild<GlassPopupMenu*>(u"moment_glass_menu"_s,
                                                                     Qt::FindDirectChildrenOnly);
}

void MomentsPage::_showCardPopupMenu(const Moment& moment, QPoint globalPosition) {
    // The barrier and the menu lie on the pages' layer, beneath the lock gate.
    QWidget* host = overlayLayerFor(this);
    // One menu at a time: the barrier stands for an open menu, and a second long press is ignored
    // until dismiss has cleared it.
    if (!host || m_menuBarrier) {
        return;
    }
    // The press arrives in screen coordinates, while the menu is placed within the overlay layer.
    const QPoint place = menuPosition(host->mapFromGlobal(globalPosition), host->size());
    const QPointer<MomentsPage> self(this);
    // Shared by the barrier and the menu's choices. The menu is looked up first, because that goes
    // through the barrier. Both are hidden at once but deleted later, since this may be running
    // inside a callback of the very widget it removes.
    const auto dismiss = [self] {
        if (!self) {
            return;
        }
        if (GlassPopupMenu* shown = self->currentMenu()) {
            shown->hide();
            shown->deleteLater();
        }
        if (self->m_menuBarrier) {
            self->m_menuBarrier->hide();
            self->m_menuBarrier->deleteLater();
            self->m_menuBarrier = nullptr;
        }
    };
    auto* barrier = new MomentMenuBarrier(dismiss, host);
    barrier->setObjectName(u"moments_menu_barrier"_s);
    barrier->setGeometry(host->rect());
    barrier->show();
    barrier->raise();
    m_menuBarrier = barrier;
    auto* menu = new GlassPopupMenu(
        isDark(), isOwn(moment),
        [self, dismiss, moment](const QString& code) {
            if (!self) {
                return;
            }
            // The menu closes before the action starts, so that a dialog or a snack bar does not
            // appear beneath it.
            dismiss();
            fireAndForget(self->_handleMenuAction(code, moment));
        },
        host);
    menu->placeCardAt(place);
    // Enters over 150 ms.
    auto* effect = new MomentMenuEntrance(menu);
    menu->setGraphicsEffect(effect);
    auto* entrance = new ClockAnimation(150ms, QEasingCurve::Linear, menu);
    connect(entrance, &ClockAnimation::valueChanged, effect, [effect](qreal t) { effect->setProgress(t); });
    // Removing the effect also deletes it, as QWidget owns its graphics effect. From then on the
    // menu paints directly.
    connect(entrance, &ClockAnimation::finished, menu, [menu] { menu->setGraphicsEffect(nullptr); });
    menu->show();
    // Raised after the barrier, which would otherwise cover the menu and take its clicks.
    menu->raise();
    entrance->animateTo(1);
}

void MomentsPage::showText(const QString& text) {
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this, text, options);
}

// Code and post are taken by value: the coroutine continues after the caller has returned, when
// references into the menu's callback would be gone.
QCoro::Task<void> MomentsPage::_handleMenuAction(QString code, Moment moment) {
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    const QString failed = pickText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s);
    // The codes are the ones the menu reports. Each request waits for its answer before a text is
    // shown, deleting and reporting open a dialog first, and an unknown code does nothing.
    if (code == u"private"_s) {
        const bool ok = co_await whileAlive(this, notifier->setPrivate(moment.id));
        showText(ok ? pickText(u"Set to private"_s, u"已设为私密"_s, u"已設為私密"_s) : failed);
    } else if (code == u"delete"_s) {
        _confirmDelete(moment);
    } else if (code == u"hide"_s) {
        const bool ok = co_await whileAlive(this, notifier->blockMoment(moment.id));
        showText(ok ? pickText(u"Blocked this moment"_s, u"已屏蔽该动态"_s, u"已封鎖此動態"_s) : failed);
    } else if (code == u"block"_s) {
        const QString name = moment.user_name;
        const bool ok = co_await whileAlive(this, notifier->blockUser(moment.user_id));
        showText(ok ? pickText(u"Blocked "_s + name + u"'s moments"_s, u"已屏蔽 "_s + name + u" 的动态"_s,
                               u"已封鎖 "_s + name + u" 的動態"_s)
                    : failed);
    } else if (code == u"report"_s) {
        _showReportDialog(moment);
    }
}

// Only asks; the request is sent by deleteConfirmed from the button's action. The dialog belongs
// to the window and can outlast this page, so the action checks the page before using it.
void MomentsPage::_confirmDelete(const Moment& moment) {
    const QPointer<MomentsPage> self(this);
    auto* dialog = new RootDialog(
        pickText(u"Delete Moment"_s, u"确认删除"_s, u"確認刪除"_s),
        pickText(u"This cannot be undone. Delete this moment?"_s,
                 u"删除后将无法恢复，确定要删除这条动态吗？"_s, u"刪除後將無法恢復，確定要刪除此動態嗎？"_s),
        {RootDialog::Button{u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
         RootDialog::Button{.objectName = u"delete"_s,
                            .text = pickText(u"Delete"_s, u"删除"_s, u"刪除"_s),
                            .action =
                                [self, moment] {
                                    if (self) {
                                        fireAndForget(self->deleteConfirmed(moment));
                                    }
                                },
                            .destructive = true}},
        true, window());
    dialog->setObjectName(u"moments_delete_dialog"_s);
    dialog->show();
}

// Takes the post by value for the same reason as _handleMenuAction. The card is not removed here:
// it leaves with the notifier's next list.
QCoro::Task<void> MomentsPage::deleteConfirmed(Moment moment) {
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    // Said only once the service accepted.
    const bool ok = co_await whileAlive(this, notifier->deleteMoment(moment.id));
    showText(ok ? pickText(u"Moment deleted"_s, u"动态已删除"_s, u"動態已刪除"_s)
                : pickText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s));
}

// The reasons are rows in the dialog's content, and its only button cancels. Picking a row reports
// at once, with no further confirmation.
void MomentsPage::_showReportDialog(const Moment& moment) {
    const QString cancel = pickText(u"Cancel"_s, u"取消"_s, u"取消"_s);
    auto* dialog = new RootDialog(pickText(u"Report Moment"_s, u"举报动态"_s, u"檢舉動態"_s), QString(),
                                  {RootDialog::Button{u"cancel"_s, cancel, {}}}, true, window());
    dialog->setObjectName(u"moments_report_dialog"_s);
    auto* reasons = new QWidget;
    auto* column = new QVBoxLayout(reasons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<MomentsPage> self(this);
    const QPointer<RootDialog> shown(dialog);
    const QStringList feedReasons{
        pickText(u"Explicit or Inappropriate"_s, u"色情低俗"_s, u"色情低俗"_s),
        pickText(u"Illegal or Violating Rules"_s, u"违法违规"_s, u"違法違規"_s),
        pickText(u"Scam or Fraud"_s, u"诈骗信息"_s, u"詐騙資訊"_s),
        pickText(u"Harassment or Abuse"_s, u"人身攻击"_s, u"人身攻擊"_s),
        pickText(u"Other"_s, u"其他"_s, u"其他"_s),
    };
    for (const QString& reason : feedReasons) {
        column->addWidget(new ReportOption(reason, [self, shown, moment, reason] {
            // The dialog is closed before the request starts, so a second row cannot be picked
            // while it runs. Dialog and page are checked separately, because either may be gone
            // without the other.
            if (shown) {
                shown->close();
            }
            if (self) {
                fireAndForget(self->_submitReport(moment, reason));
            }
        }));
    }
    dialog->setContent(reasons);
    dialog->show();
}

// Sends the same request as the menu's hide action, whichever reason was picked; only the texts
// shown afterwards differ.
QCoro::Task<void> MomentsPage::_submitReport(Moment moment, QString reason) {
    // The service has no report request: hiding the post is what a report does.
    Q_UNUSED(reason);
    const QPointer<MomentNotifier> notifier = m_notifier;
    if (!notifier) {
        co_return;
    }
    const bool ok = co_await whileAlive(this, notifier->blockMoment(moment.id));
    showText(ok ? pickText(u"Report submitted. Thanks for your feedback."_s, u"举报已提交，感谢您的反馈"_s,
                           u"檢舉已提交，感謝您的回饋"_s)
                : pickText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s));
}

}  // namespace zuvaro::app

#include "moc_moments_page.cpp"
