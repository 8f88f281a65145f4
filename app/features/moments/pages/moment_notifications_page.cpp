/*
 * Shows the user's own moments, the moments they liked, and the comments and likes they received,
 * on three tabs filled by one load. _loadData fetches the answers one after another into
 * m_myMoments, m_myLikes and m_received, rebuildPages turns those lists into rows of tiles, and
 * refreshChrome picks between spinner and pages. The three lists are the shared state, so code
 * that changes one has to rebuild its page and refresh the chrome afterwards. A visibility change
 * or a deletion goes to the service and then loads again instead of patching a list, as does
 * closing a detail page. Clearing works on the received list alone.
 */
#include "app/features/moments/pages/moment_notifications_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notification_tiles.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/overlay_layer.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Least horizontal travel, in logical pixels between press and release, that counts as a tab swipe
// in eventFilter.
constexpr int kSwipeDistance = 80;

Brightness notificationsBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// A task that is already finished. The refresh callback in rebuildPage returns it when the page is
// gone, because both branches there must yield the same task type.
QCoro::Task<void> noNotificationsLoad() {
    co_return;
}

void notificationsLog(const QString& line) {
    debugPrint(u"[Moment] "_s + line);
}

// The items of a list answer: data "list", empty when absent; a "list" of another kind is an
// error of the load.
QList<QJsonObject> itemsOf(const api::ApiResponse<QJsonValue>& response) {
    QList<QJsonObject> items;
    // An answer without an object as its data counts as an empty list, not as an error.
    if (!response.data() || !response.data()->isObject()) {
        return items;
    }
    const QJsonObject data = response.data()->toObject();
    if (!data.contains(u"list"_s) || data.value(u"list"_s).isNull()) {
        return items;
    }
    const QJsonValue list = data.value(u"list"_s);
    if (!list.isArray()) {
        // Caught in _loadData, where it also skips the requests that have not been sent yet.
        throw std::runtime_error("list is not a list");
    }
    for (const QJsonValue& element : list.toArray()) {
        // Elements that are not objects are skipped, so the result can be shorter than the array
        // in the answer.
        if (element.isObject()) {
            items.append(element.toObject());
        }
    }
    return items;
}

// Turns a JSON value into text so that ids, types and stamps compare alike whether they came as a
// string or as a number. Whole numbers lose their fraction: 4.0 gives "4", the same as the string
// "4", while 2.5 gives "2.5". Null, booleans, arrays, objects and absent values give an empty
// string.
QString itemText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because QString::number on a double keeps six
        // significant digits by default: 12345678 would become "1.23457e+07" and no longer work as
        // an id.
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number);
    }
    return {};
}

// One tab of the strip: the chosen one sits on a raised pill with a bolder label.
class NotificationTabButton : public QAbstractButton {
public:
    NotificationTabButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        // Exclusive among the buttons with the same parent, so all tabs must be children of the
        // strip. Checking one then unchecks the one before it.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(34);
    }
    QSize sizeHint() const override { return {100, 34}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The theme at the time of painting.
        const Brightness b = AppColors::brightnessOf(this);
        const bool dark = b == Brightness::dark;
        if (isChecked()) {
            const QRectF pill = QRectF(rect()).adjusted(2, 2, -2, -2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, dark ? 60 : 20));
            // The shadow: the same pill one pixel lower, drawn first so that the card-coloured
            // pill covers all but its lower edge.
            painter.drawRoundedRect(pill.translated(0, 1), 10, 10);
            painter.setBrush(AppColors::cardFor(b));
            painter.drawRoundedRect(pill, 10, 10);
        }
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(isChecked() ? AppColors::textPrimaryFor(b) : AppColors::textSecondaryFor(b));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A row of the action sheet: an optional icon and a label.
class SheetRow : public QAbstractButton {
public:
    // With `centred` set the label fills the middle of the row and the icon is not drawn, even if
    // one is given.
    SheetRow(std::optional<MomentIcon> icon, const QString& text, const QColor& color, bool centred,
             QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_color(color), m_centred(centred) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
    }
    QSize sizeHint() const override { return {300, 52}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(m_color);
        if (m_centred) {
            painter.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        qreal x = 20;
        if (m_icon) {
            paintMomentIcon(painter, QRectF(x, height() / 2.0 - 11, 22, 22), *m_icon, m_color);
            // The label starts after the icon and a gap: 20 + 22 + 14 = 56 pixels from the left,
            // or at 20 without an icon.
            x += 22 + 14;
        }
        painter.setPen(m_color);
        painter.drawText(QRectF(x, 0, width() - x - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    std::optional<MomentIcon> m_icon;
    QColor m_color;
    bool m_centred;
};

// The clear dialog's barrier on the pages' layer of `context` (beneath the lock gate): 30 % black;
// a click outside the card closes it.
class ClearDialogBarrier : public QWidget {
public:
    ClearDialogBarrier(QWidget* context, std::function<void()> onOutside)
        : QWidget(overlayLayerFor(context)), m_onOutside(std::move(onOutside)) {
        // The parent is the overlay layer, not the page, so closing the page does not delete the
        // barrier by itself; the page's destructor does that.
        QWidget* host = parentWidget();
        setObjectName(u"notification_clear_barrier"_s);
        setAccessibleName(pickText(u"Clear notifications"_s, u"清除通知"_s, u"清除通知"_s));
        setGeometry(host->rect());
        // The barrier is in no layout, so it watches its host for resizes and copies the new size
        // in eventFilter.
        host->installEventFilter(this);
    }
    void setCard(QWidget* card) { m_card = card; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 77));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Presses reach this handler from the bare barrier and also from card areas that ignore
        // them, hence the geometry test: only a point outside the card closes the dialog. Without
        // a card a press is just swallowed.
        if (m_card && !m_card->geometry().contains(event->position().toPoint()) && m_onOutside) {
            m_onOutside();
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parentWidget()) {
            setGeometry(parentWidget()->rect());
            placeCard();
        }
        // The host's event is observed and passed on; returning true would keep the host from
        // handling its own resize.
        return false;
    }
    void resizeEvent(QResizeEvent*) override { placeCard(); }

private:
    // Centres the card at 80 % of the barrier's width: a barrier 400 wide gives a card 320 wide at
    // x = 40. The height follows from that width because the message wraps; heightForWidth gives
    // no positive value when the content does not depend on the width, and then the size hint is
    // used. Without a card it does nothing.
    void placeCard() {
        if (!m_card) {
            return;
        }
        const int w = qRound(width() * 0.8);
        const int h = m_card->heightForWidth(w) > 0 ? m_card->heightForWidth(w) : m_card->sizeHint().height();
        m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    std::function<void()> m_onOutside;
    // Guarded because the card is a child widget that may be deleted before the barrier's last
    // resize or press.
    QPointer<QWidget> m_card;
};

// The card's entrance: grows from its centre with an overshooting ease-out.
class ClearCardEntrance : public QGraphicsEffect {
public:
    explicit ClearCardEntrance(QObject* parent) : QGraphicsEffect(parent) {}
    void setProgress(qreal t) {
        m_t = t;
        update();
    }

protected:
    // Draws the card from a pixmap of itself, scaled about its centre. The progress comes in
    // linear and is shaped here: OutBack rises past 1 before settling there, so the card briefly
    // grows beyond its real size. The opacity runs twice as fast and is full from t = 0.5; at t =
    // 0.25 it is 0.5.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const qreal scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_t);
        const QRectF box(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setOpacity(qBound(0.0, m_t * 2, 1.0));
        // Moving the centre to the origin, scaling and moving back keeps the centre still; scaling
        // alone would make the card grow out of the painter's origin.
        painter->translate(box.center());
        painter->scale(scale, scale);
        painter->translate(-box.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    // Starts at 0, where scale and opacity are both 0, so the card is invisible until the first
    // progress value arrives.
    qreal m_t = 0;
};

// The red broom in its tinted circle.
class BroomBadge : public QWidget {
public:
    explicit BroomBadge(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red(0xE5, 0x39, 0x35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(red, 0.1));
        painter.drawEllipse(QRectF(rect()));
        paintMomentIcon(painter, QRectF(14, 14, 28, 28), MomentIcon::broom, red);
    }
};

}  // namespace

// Builds the bar, the tab strip and a body of two layers: the spinner at index 0 and the three tab
// pages above it. refreshChrome relies on that index. The order of the last calls matters:
// applyColours, rebuildPages and refreshChrome use widgets created before them, and _loadData runs
// up to its first wait at once, so it comes last.
MomentNotificationsPage::MomentNotificationsPage(ProviderContainer& container, bool desktop, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_desktop(desktop)
    , m_notifier(&container.read(momentProvider)) {
    setObjectName(u"MomentNotificationsPage"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    column->addWidget(buildTabStrip());
    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"notification_body"_s);
    auto* loadingView = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingView);
    m_loadingSpinner = new MomentSpinner(32, QColor(), loadingView);
    loadingLayout->addWidget(m_loadingSpinner, 0, Qt::AlignCenter);
    m_body->addWidget(loadingView);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(u"notification_pages"_s);
    // Each tab has a permanent host in the stack, and rebuildPage swaps only the content inside
    // it. The tab index and the current tab therefore survive a rebuild.
    for (int tab = 0; tab < 3; ++tab) {
        m_pageHosts[tab] = new QWidget;
        auto* host = new QVBoxLayout(m_pageHosts[tab]);
        host->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(m_pageHosts[tab]);
    }
    m_body->addWidget(m_pages);
    column->addWidget(m_body, 1);
    // The tiles and the empty views take their colours when they are built, so a theme change
    // needs the pages rebuilt and not just the palette changed.
    new ThemeFollower(this, [this] {
        applyColours();
        rebuildPages();
        refreshChrome();
    });
    applyColours();
    rebuildPages();
    refreshChrome();
    fireAndForget(_loadData());
}

// The sheet and the clear dialog live on the window and its overlay layer instead of under this
// page, so they have to be closed here or they would stay on screen after it. Both pointers are
// guarded, and deleting a null one does nothing.
MomentNotificationsPage::~MomentNotificationsPage() {
    if (m_sheet) {
        m_sheet->dismiss();
    }
    delete m_clearDialog.data();
}

ModalBottomSheet* MomentNotificationsPage::actionSheet() const {
    return m_sheet.data();
}

bool MomentNotificationsPage::isDark() const {
    return AppColors::brightnessOf(this) == Brightness::dark;
}

QWidget* MomentNotificationsPage::buildBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"notification_bar"_s);
    bar->setFixedHeight(56);
    auto* back = new MomentIconButton(MomentIcon::back, 40, 24, bar);
    back->setObjectName(u"notification_back"_s);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    connect(back, &QAbstractButton::clicked, this, [this] {
        // On desktop the page sits in a side panel, not on the route stack, so going back empties
        // the panel; elsewhere it pops the route.
        if (m_desktop) {
            m_container.read(desktopProfileProvider).set(noDesktopPanel());
        } else {
            m_container.read(appRouterProvider).pop();
        }
    });
    m_back = back;
    m_title = new QLabel(pickText(u"Moment Notifications"_s, u"动态通知"_s, u"動態通知"_s), bar);
    m_title->setObjectName(u"notification_title"_s);
    m_title->setAlignment(Qt::AlignCenter);
    auto* clear = new MomentIconButton(MomentIcon::broom, 40, 22, bar);
    clear->setObjectName(u"notification_clear"_s);
    clear->setToolTip(pickText(u"Clear all"_s, u"清除全部"_s, u"清除全部"_s));
    connect(clear, &QAbstractButton::clicked, this, [this] { _showClearConfirmDialog(); });
    m_clear = clear;
    // The title stays centred whatever sits beside it.
    class BarLayout : public QLayout {
    public:
        // Takes plain widget pointers and owns none of them; they are children of the bar. It
        // reports no items to Qt, so nothing but setGeometry below positions them.
        BarLayout(QWidget* back, QWidget* title, QWidget* clear, QWidget* parent)
            : QLayout(parent), m_back(back), m_title(title), m_clear(clear) {}
        ~BarLayout() override = default;
        void addItem(QLayoutItem*) override {}
        int count() const override { return 0; }
        QLayoutItem* itemAt(int) const override { return nullptr; }
        QLayoutItem* takeAt(int) override { return nullptr; }
        QSize sizeHint() const override { return {320, 56}; }
        void setGeometry(const QRect& r) override {
            QLayout::setGeometry(r);
            m_back->setGeometry(r.left() + 4, r.top() + 8, 40, 40);
            m_clear->setGeometry(r.right() - 4 - 40, r.top() + 8, 40, 40);
            // The title gives up 56 pixels on both sides, also when the clear button is hidden. In
            // a bar 360 wide it spans 56 to 304 and is centred on 180, so it does not jump when
            // the button comes or goes.
            m_title->setGeometry(r.left() + 56, r.top(), r.width() - 112, r.height());
        }

    private:
        QWidget* m_back;
        QWidget* m_title;
        QWidget* m_clear;
    };
    new BarLayout(back, m_title, clear, bar);
    return bar;
}

QWidget* MomentNotificationsPage::buildTabStrip() {
    // The buttons are children of this frame, which makes them one exclusive group. The style
    // sheet in applyColours selects the frame by its object name, so the two must stay the same.
    auto* strip = new QFrame(this);
    strip->setObjectName(u"notification_tabs"_s);
    m_tabStrip = strip;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    const QStringList labels{pickText(u"My Moments"_s, u"我的动态"_s, u"我的動態"_s),
                             pickText(u"My Likes"_s, u"我的点赞"_s, u"我的按讚"_s),
                             pickText(u"Received"_s, u"收到的"_s, u"收到的"_s)};
    for (int tab = 0; tab < 3; ++tab) {
        auto* button = new NotificationTabButton(labels.at(tab), strip);
        button->setObjectName(u"notification_tab_"_s + QString::number(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setCurrentTab(tab); });
        m_tabs[tab] = button;
        row->addWidget(button, 1);
    }
    // Matches the stack, which shows the first page added to it until told otherwise.
    m_tabs[0]->setChecked(true);
    auto* holder = new QWidget(this);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(16, 4, 16, 8);
    margins->addWidget(strip);
    return holder;
}

int MomentNotificationsPage::currentTab() const {
    return m_pages->currentIndex();
}

// The one place where page and button change together, for clicks and for swipes. An index outside
// 0 to 2 is ignored, so a swipe past the first or last tab leaves everything as it is.
void MomentNotificationsPage::setCurrentTab(int tab) {
    if (tab < 0 || tab > 2) {
        return;
    }
    m_pages->setCurrentIndex(tab);
    // Sets the button for a swipe; after a click it is already checked. setChecked does not emit
    // clicked, so this cannot call back into setCurrentTab.
    m_tabs[tab]->setChecked(true);
}

bool MomentNotificationsPage::pagesShown() const {
    return m_body->currentWidget() == m_pages;
}

// The content of a tab is either a refresh indicator around a list or a plain empty view; the cast
// tells them apart. Null means that the tab has no list now, and rebuildPage uses that to decide
// whether there is one to keep.
LazyListView* MomentNotificationsPage::list(int tab) const {
    auto* refresh = qobject_cast<FancyRefreshIndicator*>(m_pageContent[tab]);
    return refresh ? qobject_cast<LazyListView*>(refresh->child()) : nullptr;
}

FancyRefreshIndicator* MomentNotificationsPage::refreshIndicator(int tab) const {
    return qobject_cast<FancyRefreshIndicator*>(m_pageContent[tab]);
}

// Null while the tab shows a list or before its first build.
QLabel* MomentNotificationsPage::emptyLabel(int tab) const {
    if (!m_pageContent[tab] || qobject_cast<FancyRefreshIndicator*>(m_pageContent[tab])) {
        return nullptr;
    }
    return m_pageContent[tab]->findChild<QLabel*>(u"notification_empty_text"_s);
}

void MomentNotificationsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show clears the unread count; showing the page again after it was hidden does
    // not.
    if (!m_clearedOnce) {
        m_clearedOnce = true;
        // After the first frame.
        const QPointer<MomentNotifier> notifier = m_notifier;
        // Queued, so it runs once control is back in the event loop instead of inside the show
        // event. With `this` as context the call is dropped if the page goes first, and the
        // notifier has its own guard.
        QMetaObject::invokeMethod(
            this,
            [notifier] {
                if (notifier) {
                    notifier->clearUnreadCount();
                }
            },
            Qt::QueuedConnection);
    }
}

// Watches the empty views and the viewports of the lists. A press stores the start and a release
// measures the way from it, in global coordinates, so the result does not depend on which widget
// reported it.
bool MomentNotificationsPage::eventFilter(QObject* watched, QEvent* event) {
    // A horizontal drag over a page switches to the tab beside it.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        m_dragStart = press->globalPosition().toPoint();
        m_dragging = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
        m_dragging = false;
        const QPoint delta = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragStart;
        // Far enough and clearly sideways, so that scrolling does not switch tabs. A move of -100
        // by 30 passes (100 > 60) and goes to the next tab; -100 by 50 does not (100 > 100 is
        // false). Moving left goes forward, moving right goes back.
        if (qAbs(delta.x()) >= kSwipeDistance && qAbs(delta.x()) > 2 * qAbs(delta.y())) {
            setCurrentTab(currentTab() + (delta.x() < 0 ? 1 : -1));
            // The watched widget does not get a release that was taken as a swipe.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Joins both lists with the newest first. The stamps are compared as text, which gives the order
// in time as long as all items use one format of fixed width: a stamp ending in "10:30" comes
// before the same day's "09:45". An item without a stamp has an empty text and goes to the end.
QList<QJsonObject> MomentNotificationsPage::mergeReceived(const QList<QJsonObject>& comments,
                                                          const QList<QJsonObject>& likes) {
    QList<QJsonObject> merged = comments;
    merged.append(likes);
    // Stable, so items with equal stamps keep their order from the joined list: comments before
    // likes, each in the order the service sent.
    std::stable_sort(merged.begin(), merged.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return itemText(a.value(u"created_at")) > itemText(b.value(u"created_at"));
    });
    return merged;
}

// The id used in the request paths: "id" when present and not null, else "uuid", else empty. With
// "id" null and "uuid" "ab" the result is "ab".
QString MomentNotificationsPage::momentItemId(const QJsonObject& item) {
    if (item.contains(u"id"_s) && !item.value(u"id"_s).isNull()) {
        return itemText(item.value(u"id"_s));
    }
    if (item.contains(u"uuid"_s) && !item.value(u"uuid"_s).isNull()) {
        return itemText(item.value(u"uuid"_s));
    }
    return {};
}

bool MomentNotificationsPage::isPrivateItem(const QJsonObject& item) {
    const QJsonValue visibility = item.value(u"visibility"_s);
    if (visibility.isUndefined() || visibility.isNull()) {
        return false;  // 1 when absent
    }
    // 4 is the value that _toggleMomentVisibility sends for private. Going through itemText
    // accepts it as a number or as a string; any other value counts as not private.
    return itemText(visibility) == u"4"_s;
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<void> MomentNotificationsPage::_loadData() {
    m_loading = true;
    refreshChrome();
    api::ApiClient& client = m_container.read(apiClientProvider);
    try {
        const api::ApiResponse<QJsonValue> own =
            co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/moments"_s));
        if (own.code() == 0) {
            m_myMoments = itemsOf(own);
        }
        const api::ApiResponse<QJsonValue> liked =
            co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/likes"_s));
        if (liked.code() == 0) {
            m_myLikes = itemsOf(liked);
        }
        QUrlQuery all;
        all.addQueryItem(u"type"_s, u"all"_s);
        const api::ApiResponse<QJsonValue> comments =
            co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/comments"_s, all));
        // Unlike the first two lists, a refused answer here counts as empty, so the received tab
        // is replaced with whichever half did arrive.
        const QList<QJsonObject> commentItems =
            comments.code() == 0 ? itemsOf(comments) : QList<QJsonObject>();
        const api::ApiResponse<QJsonValue> likes =
            co_await whileAlive(this, client.get<QJsonValue>(u"/moment/my/received-likes"_s));
        const QList<QJsonObject> likeItems = likes.code() == 0 ? itemsOf(likes) : QList<QJsonObject>();
        // Assigned after both halves are in, so an exception in either request leaves the old
        // received list whole.
        m_received = mergeReceived(commentItems, likeItems);
    } catch (const std::exception& error) {
        notificationsLog(u"加载失败: "_s + QString::fromUtf8(error.what()));
    }
    // Placed after the catch so that a failed load also ends the spinner. The pages are rebuilt
    // before refreshChrome brings them back into view.
    m_loading = false;
    rebuildPages();
    refreshChrome();
}

void MomentNotificationsPage::applyColours() {
    const Brightness b = notificationsBrightness(isDark());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(b));
    setPalette(palette);
    // The casts rely on buildBar having created both buttons as MomentIconButton; changing the
    // type there means changing it here.
    static_cast<MomentIconButton*>(m_back)->setColors(AppColors::textPrimaryFor(b));
    static_cast<MomentIconButton*>(m_clear)->setColors(AppColors::textPrimaryFor(b));
    styleMomentLabel(m_title, 17, 600, AppColors::textPrimaryFor(b));
    // The selector with the object name limits the background and the rounded corners to the
    // strip; without it, frames inside would inherit them.
    m_tabStrip->setStyleSheet(u"QFrame#notification_tabs { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::inputBackgroundFor(b).name()));
    m_loadingSpinner->setColor(AppColors::primaryFor(b));
}

void MomentNotificationsPage::refreshChrome() {
    // The clear button depends on the received items alone and not on the tab in view, because
    // those are what it clears.
    m_clear->setVisible(!m_received.isEmpty());
    // While loading, the whole body shows the spinner. The pages are only hidden, not destroyed,
    // so the lists keep their place.
    m_body->setCurrentWidget(m_loading ? m_body->widget(0) : m_pages);
}

void MomentNotificationsPage::rebuildPages() {
    for (int tab = 0; tab < 3; ++tab) {
        rebuildPage(tab);
    }
}

// Brings one tab in line with its items. There are three outcomes: an empty view, a new list, or
// new rows handed to the list already there. It reads the item lists and the theme as they are
// now, so both must be up to date before the call.
void MomentNotificationsPage::rebuildPage(int tab) {
    const bool dark = isDark();
    const Brightness b = notificationsBrightness(dark);
    const QList<QJsonObject>& items = tab == myMomentsTab ? m_myMoments
                                      : tab == myLikesTab ? m_myLikes
                                                          : m_received;
    // A tab that shows a list and still has items keeps its list, and with it where it was
    // scrolled to: only the rows whose item or theme changed are built again.
    LazyListView* kept = items.isEmpty() ? nullptr : list(tab);
    // The old content goes when it is an empty view or when no items are left. It is hidden at
    // once so that it takes no space beside its successor, and deleted later because this can run
    // from a callback of that very content, such as a pull to refresh.
    if (QWidget* old = m_pageContent[tab]; old && !kept) {
        old->hide();
        old->deleteLater();
        m_pageContent[tab] = nullptr;
    }
    QWidget* content = nullptr;
    if (items.isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(u"notification_empty"_s);
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto* icon = new MomentIconButton(tab == receivedTab ? MomentIcon::bellOff : MomentIcon::article, 72,
                                          64, empty);
        // Used as a plain picture: mouse events pass through it to the empty view, so a swipe may
        // start on it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setColors(AppColors::textTertiaryFor(b));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        const QString text = tab == myMomentsTab ? pickText(u"No moments yet"_s, u"暂无动态"_s, u"暫無動態"_s)
                             : tab == myLikesTab
                                 ? pickText(u"No likes yet"_s, u"暂无点赞"_s, u"暫無按讚"_s)
                                 : pickText(u"No notifications yet"_s, u"暂无通知"_s, u"暫無通知"_s);
        auto* label = new QLabel(text, empty);
        label->setObjectName(u"notification_empty_text"_s);
        label->setAlignment(Qt::AlignCenter);
        styleMomentLabel(label, 15, 400, AppColors::textTertiaryFor(b));
        column->addWidget(label);
        column->addStretch(2);
        // Lets a swipe over an empty tab switch tabs too; a list gets the same filter on its
        // viewport below.
        empty->installEventFilter(this);
        content = empty;
    } else {
        QList<LazyListView::Row> rows;
        const QPointer<MomentNotificationsPage> self(this);
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i);
            LazyListView::Row row;
            // The key is the position, such as "0:3" for the fourth row of My Moments. When an
            // item is added at the top, the rows below hold different items under their old keys
            // and are told apart by the revision.
            row.key = QString::number(tab) + u':' + QString::number(i);
            // The low bit carries the theme and the rest the hash of the item's JSON: a hash of 21
            // gives 42 in light and 43 in dark. A change to either gives a new revision, so the
            // row is rebuilt. QJsonObject keeps its keys sorted, so equal items give equal text
            // whatever order they were sent in.
            row.revision = qHash(QJsonDocument(item).toJson(QJsonDocument::Compact)) * 2 + (dark ? 1 : 0);
            row.estimatedHeight = tab == receivedTab ? 110 : 160;
            // Called by the list when it needs the row, possibly long after this method returned.
            // It therefore holds copies of the item and theme and a guarded pointer to the page
            // instead of references.
            row.build = [self, item, tab, dark](QWidget* parent) -> QWidget* {
                auto* holder = new QWidget(parent);
                auto* margins = new QVBoxLayout(holder);
                margins->setContentsMargins(16, 6, 16, 6);
                QWidget* tile = nullptr;
                if (tab == receivedTab) {
                    const auto open = [self, item] {
                        if (self) {
                            fireAndForget(self->_openCommentDetail(item));
                        }
                    };
                    // Only the type "like" gets the like tile; a missing or different type is
                    // shown as a comment.
                    if (itemText(item.value(u"type"_s)) == u"like"_s) {
                        tile = new NotificationLikeTile(item, dark, open, holder);
                    } else {
                        tile = new NotificationCommentTile(item, dark, open, holder);
                    }
                } else {
                    const auto open = [self, item] {
                        if (self) {
                            self->_openMomentDetail(item);
                        }
                    };
                    // Stays empty for My Likes: those moments belong to others, so no actions are
                    // offered.
                    std::function<void()> more;
                    if (tab == myMomentsTab) {
                        more = [self, item] {
                            if (self) {
                                self->_showMomentActions(item);
                            }
                        };
                    }
                    tile = new NotificationMomentTile(item, dark, open, more, tab == myMomentsTab, holder);
                }
                margins->addWidget(tile);
                return holder;
            };
            rows.append(row);
        }
        if (kept) {
            kept->setRows(rows);
            // The kept list already sits in its host's layout, so the steps below that add new
            // content must not run for it.
            return;
        }
        auto* list = new LazyListView(400);
        list->setObjectName(u"notification_list"_s);
        setAccessibleNameTexts(list, u"Notifications"_s, u"通知"_s, u"通知"_s);
        list->setFrameShape(QFrame::NoFrame);
        list->setRows(rows);
        // Mouse events of a scroll area arrive at its viewport, so the filter goes there and not
        // on the list itself.
        list->viewport()->installEventFilter(this);
        content = new FancyRefreshIndicator(
            list, [self]() -> QCoro::Task<void> { return self ? self->_loadData() : noNotificationsLoad(); },
            8);
    }
    m_pageContent[tab] = content;
    m_pageHosts[tab]->layout()->addWidget(content);
}

// ---- Opening ----------------------------------------------------------------------------------

void MomentNotificationsPage::watchDetail(QWidget* detail) {
    const QPointer<MomentNotificationsPage> self(this);
    connect(detail, &QObject::destroyed, this, [self] {
        if (self) {
            fireAndForget(self->_loadData());
        }
    });
}

// Opens the moment from the item already in hand, without a request. If the item cannot be read as
// a moment, the reason is logged and the lists are loaded again.
void MomentNotificationsPage::_openMomentDetail(const QJsonObject& item) {
    Haptics::selectionClick();
    QString problem;
    const std::optional<Moment> moment = Moment::fromJson(QJsonValue(item), &problem);
    if (!moment) {
        notificationsLog(u"cannot open the moment: "_s + problem);
        fireAndForget(_loadData());
        return;
    }
    ProviderContainer* c = &m_container;
    const QPointer<MomentNotificationsPage> self(this);
    const Moment shown = *moment;
    // The builder captures a copy of the moment and a guarded page, so it does not depend on the
    // tile or on this page still existing. The container is captured by address and has to outlive
    // the route.
    pushPageRoute(m_container.read(appRouterProvider), u"momentDetail"_s, [c, shown, self]() -> QWidget* {
        auto* page = new MomentDetailPage(*c, shown, false, false);
        if (self) {
            self->watchDetail(page);
        }
        return page;
    });
}

// A received item names its moment only by "moment_id", so the moment is fetched before it can be
// shown. The item is taken by value because the coroutine outlives the caller's row, which a
// reload may rebuild during the wait.
QCoro::Task<void> MomentNotificationsPage::_openCommentDetail(QJsonObject item) {
    Haptics::selectionClick();
    const QString momentId = itemText(item.value(u"moment_id"_s));
    bool opened = false;
    if (!momentId.isEmpty()) {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(
            this, client.get<QJsonValue>(u"/moment/"_s + api::pathSegment(momentId) + u"/detail"_s));
        if (response.code() == 0 && response.data() && !response.data()->isNull()) {
            QString problem;
            const std::optional<Moment> moment = Moment::fromJson(*response.data(), &problem);
            if (moment) {
                ProviderContainer* c = &m_container;
                const QPointer<MomentNotificationsPage> self(this);
                const Moment shown = *moment;
                pushPageRoute(m_container.read(appRouterProvider), u"momentDetail"_s,
                              [c, shown, self]() -> QWidget* {
                                  auto* page = new MomentDetailPage(*c, shown, true, false);
                                  if (self) {
                                      self->watchDetail(page);
                                  }
                                  return page;
                              });
                opened = true;
            } else {
                notificationsLog(u"打开动态失败: "_s + problem);
            }
        } else if (response.code() != 0) {
            notificationsLog(u"打开动态失败: "_s + response.message());
        }
    }
    // Covers each way of not opening: no moment id, a refused request, empty data or an unreadable
    // moment. The lists are loaded again, as the item may be out of date.
    if (!opened) {
        fireAndForget(_loadData());
    }
}

// ---- Own moment actions -----------------------------------------------------------------------

void MomentNotificationsPage::_showMomentActions(const QJsonObject& item) {
    // At most one sheet at a time: an earlier one is dismissed before m_sheet is pointed at the
    // new one.
    if (m_sheet) {
        m_sheet->dismiss();
    }
    const Brightness b = notificationsBrightness(isDark());
    const QString id = momentItemId(item);
    const bool isPrivate = isPrivateItem(item);
    auto* content = new QWidget;
    content->setObjectName(u"notification_actions"_s);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(b));
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    auto* handle = new QFrame(content);
    handle->setObjectName(u"notification_actions_handle"_s);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(b).name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    const QColor red(0xE5, 0x39, 0x35);
    // Icon and label name the state the tap leads to, not the current one: a private moment shows
    // the globe and "Set Public".
    auto* visibility = new SheetRow(isPrivate ? MomentIcon::globe : MomentIcon::lock,
                                    isPrivate ? pickText(u"Set Public"_s, u"设为公开"_s, u"設為公開"_s)
                                              : pickText(u"Set Private"_s, u"设为私密"_s, u"設為私密"_s),
                                    AppColors::textPrimaryFor(b), false, content);
    visibility->setObjectName(u"notification_action_visibility"_s);
    auto* remove = new SheetRow(MomentIcon::trash, pickText(u"Delete Moment"_s, u"删除动态"_s, u"刪除動態"_s),
                                red, false, content);
    remove->setObjectName(u"notification_action_delete"_s);
    auto* cancel = new SheetRow(std::nullopt, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s),
                                AppColors::textSecondaryFor(b), true, content);
    cancel->setObjectName(u"notification_action_cancel"_s);
    column->addWidget(visibility);
    column->addWidget(remove);
    column->addWidget(cancel);
    auto* sheet = new ModalBottomSheet(window(), content);
    sheet->setObjectName(u"notification_actions_sheet"_s);
    m_sheet = sheet;
    const QPointer<MomentNotificationsPage> self(this);
    const QPointer<ModalBottomSheet> guard(sheet);
    // The sheet is dismissed before the action starts, so a result message or the delete dialog
    // does not appear beneath it. The sheet has its own guard because it can be gone before the
    // page is.
    connect(visibility, &QAbstractButton::clicked, this, [self, guard, id, isPrivate] {
        if (guard) {
            guard->dismiss();
        }
        if (self) {
            fireAndForget(self->_toggleMomentVisibility(id, isPrivate));
        }
    });
    connect(remove, &QAbstractButton::clicked, this, [self, guard, id] {
        if (guard) {
            guard->dismiss();
        }
        if (self) {
            self->_confirmDeleteMoment(id);
        }
    });
    connect(cancel, &QAbstractButton::clicked, this, [guard] {
        if (guard) {
            guard->dismiss();
        }
    });
    sheet->open();
}

// `isPrivate` is the state before the change, so the request sends the opposite: 1 for a private
// moment, 4 for any other. The id is taken by value because it is used inside a coroutine.
QCoro::Task<void> MomentNotificationsPage::_toggleMomentVisibility(QString id, bool isPrivate) {
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QJsonObject body{{u"visibility"_s, isPrivate ? 1 : 4}};
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, client.put<QJsonValue>(u"/moment/"_s + api::pathSegment(id), body));
    if (response.code() == 0) {
        showText(isPrivate ? pickText(u"Set to public"_s, u"已设为公开"_s, u"已設為公開"_s)
                           : pickText(u"Set to private"_s, u"已设为私密"_s, u"已設為私密"_s));
        // The tile is not changed by hand. The new load brings the new visibility, which changes
        // the row's revision and so rebuilds the tile.
        fireAndForget(_loadData());
    } else if (response.code() < 0) {
        // A failure on this side: the fixed text; what went wrong goes to the log.
        notificationsLog(u"visibility change failed: "_s + response.message());
        showText(pickText(u"Action failed"_s, u"操作失败"_s, u"操作失敗"_s));
    } else {
        // A positive code comes with the service's own message, which is localized; the texts
        // given here are the fallback.
        showText(
            localizeServerMessage(response.message(), {u"Action failed"_s, u"操作失败"_s, u"操作失敗"_s}));
    }
}

// Asks first; the request goes out from the delete button's action alone. The dialog belongs to
// the window and may outlast the page, hence the guard inside the action.
void MomentNotificationsPage::_confirmDeleteMoment(const QString& id) {
    const QPointer<MomentNotificationsPage> self(this);
    auto* dialog =
        new RootDialog(pickText(u"Confirm Delete"_s, u"确认删除"_s, u"確認刪除"_s),
                       pickText(u"This item cannot be restored after deletion. Delete it?"_s,
                                u"删除后无法恢复，确定要删除吗？"_s, u"刪除後無法恢復，確定要刪除嗎？"_s),
                       {RootDialog::Button{u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
                        RootDialog::Button{.objectName = u"delete"_s,
                                           .text = pickText(u"Delete"_s, u"删除"_s, u"刪除"_s),
                                           .action =
                                               [self, id] {
                                                   if (self) {
                                                       fireAndForget(self->_deleteMoment(id));
                                                   }
                                               },
                                           .destructive = true}},
                       true, window());
    dialog->setObjectName(u"notification_delete_dialog"_s);
    dialog->show();
}

QCoro::Task<void> MomentNotificationsPage::_deleteMoment(QString id) {
    api::ApiClient& client = m_container.read(apiClientProvider);
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, client.del<QJsonValue>(u"/moment/"_s + api::pathSegment(id)));
    if (response.code() == 0) {
        showText(pickText(u"Deleted successfully"_s, u"删除成功"_s, u"刪除成功"_s));
        fireAndForget(_loadData());
        // The moments held by the notifier are separate from the lists of this page, so they are
        // refreshed as well. The pointer is checked because a wait lies between the request and
        // this line.
        if (m_notifier) {
            fireAndForget(m_notifier->refresh());
        }
    } else if (response.code() < 0) {
        notificationsLog(u"delete failed: "_s + response.message());
        showText(pickText(u"Delete failed"_s, u"删除失败"_s, u"刪除失敗"_s));
    } else {
        showText(
            localizeServerMessage(response.message(), {u"Delete failed"_s, u"删除失败"_s, u"刪除失敗"_s}));
    }
}

void MomentNotificationsPage::showText(const QString& text) {
    PlainSnackBar::show(this, text);
}

// ---- Clearing ---------------------------------------------------------------------------------

void MomentNotificationsPage::_showClearConfirmDialog() {
    // A second tap while the dialog is open does nothing. `close` resets the pointer, so the
    // dialog can be opened again straight after closing.
    if (m_clearDialog) {
        return;
    }
    const Brightness b = notificationsBrightness(isDark());
    const QPointer<MomentNotificationsPage> self(this);
    QPointer<QWidget> barrierGuard;
    // Shared by the barrier, the cancel button and the confirm button. It hides at once but
    // deletes later, because it runs inside an event handler of the barrier or of one of its
    // children. With the pointer already null a repeated call does nothing.
    const auto close = [self] {
        if (self && self->m_clearDialog) {
            self->m_clearDialog->hide();
            self->m_clearDialog->deleteLater();
            self->m_clearDialog = nullptr;
        }
    };
    auto* barrier = new ClearDialogBarrier(this, close);
    auto* card = new QFrame(barrier);
    card->setObjectName(u"notification_clear_dialog"_s);
    card->setStyleSheet(u"QFrame#notification_clear_dialog { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::surfaceFor(b).name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(new BroomBadge(card), 0, Qt::AlignHCenter);
    auto* title =
        new QLabel(pickText(u"Clear All Notifications"_s, u"清除全部通知"_s, u"清除全部通知"_s), card);
    title->setObjectName(u"notification_clear_title"_s);
    title->setAlignment(Qt::AlignCenter);
    styleMomentLabel(title, 18, 600, AppColors::textPrimaryFor(b));
    column->addWidget(title);
    auto* text = new QLabel(
        pickText(u"Clear all received notifications?"_s, u"确定要清除所有收到的通知吗？"_s,
                 u"確定要清除所有收到的通知嗎？"_s) +
            u'\n' +
            pickText(u"This action cannot be undone."_s, u"此操作不可撤销。"_s, u"此操作不可撤銷。"_s),
        card);
    text->setObjectName(u"notification_clear_text"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    styleMomentLabel(text, 14, 400, AppColors::textSecondaryFor(b));
    column->addWidget(text);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), card);
    cancel->setObjectName(u"notification_clear_cancel"_s);
    cancel->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
        "padding: 10px; font-size: 15px; }"_s.arg(AppColors::inputBackgroundFor(b).name(),
                                                  AppColors::textPrimaryFor(b).name()));
    auto* confirm = new QPushButton(pickText(u"Clear"_s, u"清除"_s, u"清除"_s), card);
    confirm->setObjectName(u"notification_clear_confirm"_s);
    confirm->setStyleSheet(
        u"QPushButton { background: #E53935; color: white; border: none; border-radius: 10px; "
        "padding: 10px; font-size: 15px; font-weight: 600; }"_s);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, close);
    // Closes the dialog first and then clears, so the card is out of sight when the page behind it
    // changes.
    connect(confirm, &QPushButton::clicked, this, [self, close] {
        close();
        if (self) {
            self->_clearAllNotifications();
        }
    });
    // The barrier sizes and centres the card when it is resized or shown, so it must know the card
    // before show().
    barrier->setCard(card);
    m_clearDialog = barrier;
    barrier->setGeometry(barrier->parentWidget()->rect());
    auto* effect = new ClearCardEntrance(card);
    card->setGraphicsEffect(effect);
    // A linear run from 0 to 1 in 200 ms; the overshoot is added in ClearCardEntrance::draw, and
    // easing here as well would apply two curves. The animation is a child of the card and ends
    // with it if the dialog is closed early.
    auto* entrance = new ClockAnimation(200ms, QEasingCurve::Linear, card);
    connect(entrance, &ClockAnimation::valueChanged, effect, [effect](qreal t) { effect->setProgress(t); });
    // Setting the effect to null also deletes it. From then on the card paints directly and no
    // longer through a pixmap on each repaint.
    connect(entrance, &ClockAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
    barrier->show();
    barrier->raise();
    entrance->animateTo(1);
}

void MomentNotificationsPage::_clearAllNotifications() {
    // Only the screen's copy: the next load shows the received items again.
    m_received.clear();
    Haptics::mediumImpact();
    // Must follow the clearing: with no items left, rebuildPage swaps the list for the empty view,
    // and refreshChrome then hides the clear button.
    rebuildPage(receivedTab);
    refreshChrome();
}

}  // namespace zuvaro::app

#include "moc_moment_notifications_page.cpp"
