/*
 * Shows the signed-in user's membership orders as a lazily built list, with a spinner or a message
 * in its place while there are no orders. The page holds no orders itself: it watches a shared
 * notifier, and each state change runs applyState, which picks one of three stacked views and
 * hands the list its rows. Loads are started by the constructor, by a pull and by scrolling near
 * the end, and their results come back through that same signal. Texts and colours that are fixed
 * when a widget is made are renewed by applyTexts, so language and theme changes go through it.
 */
#include "app/features/vip/pages/vip_orders_page.h"

#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/vip/pages/vip_page_parts.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Where the name, order number and time begin: 16 margin, 42 tile, 12 gap, so x = 70.
constexpr int kOrderMiddleLeft = 16 + 42 + 12;
constexpr int kOrderPillHeight = 20;

// Hashes the id and every order field that OrderRow draws, so a changed status or amount gives the
// row another revision. The seed is fixed at 0, so equal orders give equal numbers. A field newly
// drawn by the row must be added here too.
quint64 orderRevision(const VipOrder& order) {
    return qHashMulti(0, order.id, order.order_no, order.plan_name, order.plan_level, order.amount,
                      order.status, order.created_at ? order.created_at->toIso8601Utc() : QString());
}

QFont orderFont(const QWidget* widget, int pixelSize, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The end column and the room left for the middle one.
struct OrderRowMetrics {
    // The x of the end column's right edge, not its width; amount and pill are both aligned to it.
    int right;
    int rightWidth;
    int middleWidth;
};

// Shared by resizeEvent, which places the badge, and paintEvent, which draws the texts, so both
// work from the same columns. The fonts measured here must match those used for painting.
OrderRowMetrics orderRowMetrics(const QWidget* row, const QString& amount, const QString& status) {
    const QFontMetrics amountMetrics(orderFont(row, 16, QFont::Bold));
    const QFontMetrics pillMetrics(orderFont(row, 11, QFont::Medium));
    const int right = row->width() - 16;
    // The wider of amount and pill decides; the 16 is the pill's padding, 8 on each side of its
    // text.
    const int rightWidth =
        qMax(amountMetrics.horizontalAdvance(amount), pillMetrics.horizontalAdvance(status) + 16);
    // With a row 375 wide, an amount of 60 and a status text of 40: right is 359, the end column
    // is max(60, 56) = 60, and 359 - 60 - 12 - 70 leaves 217. A very narrow row gives 0 instead of
    // a negative width.
    const int middleWidth = qMax(0, right - rightWidth - 12 - kOrderMiddleLeft);
    return {right, rightWidth, middleWidth};
}

// The spinner row after the last order while a page loads: 18 above and below.
class OrdersLoadingRow : public QWidget {
public:
    explicit OrdersLoadingRow(QWidget* parent) : QWidget(parent) {
        setObjectName(u"vipOrdersLoadingRow"_s);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 18, 0, 18);
        layout->addStretch();
        layout->addWidget(new WalletSpinner(20, QColor(), this));
        layout->addStretch();
    }
};

}  // namespace

// ---- Row ---------------------------------------------------------------------------------------

VipOrdersPage::OrderRow::OrderRow(const VipOrder& order, QWidget* parent)
    : QWidget(parent)
    , m_name(order.plan_name.trimmed())
    , m_orderNo(VipOrdersPage::orderNoText(order.order_no))
    , m_time(VipOrdersPage::formatTime(order.created_at))
    , m_amount(formatMoney(order.amount))
    , m_statusText(VipOrdersPage::statusText(order.status))
    , m_statusColor(VipOrdersPage::statusColor(order.status)) {
    setObjectName(u"vipOrderRow"_s);
    // A plan name that is empty or only white space gets a general one. All texts of the row are
    // picked once, here in the constructor, so a row keeps its language until it is built again.
    if (m_name.isEmpty()) {
        m_name = pickText(u"VIP plan"_s, u"会员套餐"_s, u"會員套餐"_s);
    }
    // Levels below 2 are labelled VIP, 2 and above SVIP.
    m_badge = new VipBadge(order.plan_level, order.plan_level < 2 ? u"VIP"_s : u"SVIP"_s, QString(), 18, true,
                           this);
    m_badge->setObjectName(u"orderBadge"_s);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The gap belongs to the row and lies above the card, which is why painting starts at kGap.
    // The sum must equal the fixed height that applyState announces to the list.
    setFixedHeight(kHeight + kGap);
}

void VipOrdersPage::OrderRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const OrderRowMetrics metrics = orderRowMetrics(this, m_amount, m_statusText);
    const QFontMetrics nameMetrics(orderFont(this, 15, QFont::Medium));
    const QSize badge = m_badge->sizeHint();
    // The name gives up the badge's width and 6 more for the space between them. With 217 for the
    // column and a badge 40 wide, the name may take 171.
    const int nameRoom = qMax(0, metrics.middleWidth - (badge.width() > 0 ? badge.width() + 6 : 0));
    const int nameWidth =
        nameMetrics.horizontalAdvance(nameMetrics.elidedText(m_name, Qt::ElideRight, nameRoom));
    // The badge follows the name as drawn, after eliding: a name 100 wide puts it at 70 + 100 + 6
    // = 176. A name using all 171 puts it at 247, so it ends at 287, just where the middle column
    // ends. Vertically it is centred on the name's line, which is 20 high and starts 14 below the
    // card's top.
    m_badge->setGeometry(
        QRect(QPoint(kOrderMiddleLeft + nameWidth + 6, kGap + 14 + (20 - badge.height()) / 2), badge));
}

void VipOrdersPage::OrderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect card(0, kGap, width(), kHeight);
    painter.fillRect(card, AppColors::cardFor(this));

    // The status tile.
    const QRectF tile(16, card.top() + (kHeight - 42) / 2.0, 42, 42);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(m_statusColor, 0.12));
    painter.drawRoundedRect(tile, 10, 10);
    // Half of 21 is 10.5, so the outline sits in the middle of the tile.
    paintVipMedalOutline(painter, QRectF(tile.center() - QPointF(10.5, 10.5), QSizeF(21, 21)), m_statusColor);

    // The amount and the status pill at the end.
    const OrderRowMetrics metrics = orderRowMetrics(this, m_amount, m_statusText);
    const QFont amountFont = orderFont(this, 16, QFont::Bold);
    painter.setFont(amountFont);
    painter.setPen(AppColors::textPrimaryFor(this));
    painter.drawText(QRect(metrics.right - metrics.rightWidth, card.top() + 16, metrics.rightWidth, 22),
                     Qt::AlignRight | Qt::AlignVCenter, m_amount);
    const QFont pillFont = orderFont(this, 11, QFont::Medium);
    // The pill is as wide as its own text needs, not as wide as the column: beside a 60 wide
    // amount, a 56 wide pill starts 4 further right.
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(m_statusText) + 16;
    const QRectF pill(metrics.right - pillWidth, card.top() + 44, pillWidth, kOrderPillHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withOpacity(m_statusColor, 0.10));
    painter.drawRoundedRect(pill, kOrderPillHeight / 2.0, kOrderPillHeight / 2.0);
    painter.setFont(pillFont);
    painter.setPen(m_statusColor);
    painter.drawText(pill, Qt::AlignCenter, m_statusText);

    // The name (the badge follows it), the order number and the time.
    const QFont nameFont = orderFont(this, 15, QFont::Medium);
    const QSize badge = m_badge->sizeHint();
    // The same sum as in resizeEvent. If the two differed, the badge would overlap the name or
    // stand apart from it.
    const int nameRoom = qMax(0, metrics.middleWidth - (badge.width() > 0 ? badge.width() + 6 : 0));
    painter.setFont(nameFont);
    painter.setPen(AppColors::textPrimaryFor(this));
    painter.drawText(QRect(kOrderMiddleLeft, card.top() + 14, nameRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, nameRoom));
    const QFont smallFont = orderFont(this, 12, QFont::Normal);
    painter.setFont(smallFont);
    painter.setPen(AppColors::textSecondaryFor(this));
    const QFontMetrics small(smallFont);
    painter.drawText(QRect(kOrderMiddleLeft, card.top() + 38, metrics.middleWidth, 16),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(m_orderNo, Qt::ElideRight, metrics.middleWidth));
    painter.drawText(QRect(kOrderMiddleLeft, card.top() + 56, metrics.middleWidth, 16),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(m_time, Qt::ElideRight, metrics.middleWidth));
}

// ---- Texts -------------------------------------------------------------------------------------

QColor VipOrdersPage::statusColor(const QString& status) {
    // The comparison is exact, including case. Whatever is not listed, "refunded" among it, falls
    // through to the grey at the end.
    if (status == u"paid") {
        return QColor(0x07, 0xC1, 0x60);
    }
    if (status == u"pending") {
        return QColor(0xFF, 0xA9, 0x40);
    }
    if (status == u"canceled" || status == u"failed") {
        return QColor(0xE5, 0x39, 0x35);
    }
    return QColor(0x8E, 0x8E, 0x93);
}

QString VipOrdersPage::statusText(const QString& status) {
    if (status == u"paid") {
        return pickText(u"Paid"_s, u"已支付"_s, u"已付款"_s);
    }
    if (status == u"pending") {
        return pickText(u"Pending"_s, u"待支付"_s, u"待付款"_s);
    }
    if (status == u"canceled") {
        return pickText(u"Canceled"_s, u"已取消"_s, u"已取消"_s);
    }
    if (status == u"failed") {
        return pickText(u"Failed"_s, u"失败"_s, u"失敗"_s);
    }
    if (status == u"refunded") {
        return pickText(u"Refunded"_s, u"已退款"_s, u"已退款"_s);
    }
    // An unknown status is shown as it came, so a new one stays readable without a translation.
    return status;
}

QString VipOrdersPage::orderNoText(const QString& orderNo) {
    // White space alone counts as no number and gives a dash.
    if (orderNo.trimmed().isEmpty()) {
        return pickText(u"Order -"_s, u"订单号 -"_s, u"訂單號 -"_s);
    }
    return pickText(u"Order "_s, u"订单号 "_s, u"訂單號 "_s) + orderNo;
}

QString VipOrdersPage::formatTime(const std::optional<Timestamp>& createdAt) {
    if (!createdAt) {
        return pickText(u"Time -"_s, u"时间 -"_s, u"時間 -"_s);
    }
    // Converted to the viewer's local time, with a 24-hour clock and no seconds.
    return createdAt->toLocalDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

// ---- Page --------------------------------------------------------------------------------------

VipOrdersPage::VipOrdersPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_orders(container.watch(vipOrdersProvider))
    , m_brightness(AppColors::brightnessOf(this)) {
    setObjectName(u"VipOrdersPage"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_body = new QStackedWidget(this);
    m_layout->addWidget(m_body, 1);

    // Loading with no orders: a spinner fills the page.
    m_spinnerView = new QWidget(m_body);
    m_spinnerView->setObjectName(u"vipOrdersSpinner"_s);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerView);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(new WalletSpinner(28, QColor(), m_spinnerView), 0, Qt::AlignHCenter);
    spinnerLayout->addStretch();
    m_body->addWidget(m_spinnerView);

    // No orders: the receipt and the reason in a column that can always be pulled.
    auto* emptyArea = new QScrollArea();
    emptyArea->setObjectName(u"vipOrdersEmptyView"_s);
    emptyArea->setFrameShape(QFrame::NoFrame);
    emptyArea->setWidgetResizable(true);
    auto* emptyContent = new QWidget(emptyArea);
    emptyContent->setAutoFillBackground(false);
    auto* emptyLayout = new QVBoxLayout(emptyContent);
    emptyLayout->setContentsMargins(24, 0, 24, 24);
    emptyLayout->setSpacing(12);
    // An empty spacer that pushes the receipt down; resizeEvent sets its height from the window's.
    m_emptyGap = new QWidget(emptyContent);
    m_emptyGap->setFixedHeight(0);
    emptyLayout->addWidget(m_emptyGap);
    m_receipt = new QLabel(emptyContent);
    m_receipt->setObjectName(u"vipOrdersReceipt"_s);
    emptyLayout->addWidget(m_receipt, 0, Qt::AlignHCenter);
    m_emptyLabel = new QLabel(emptyContent);
    m_emptyLabel->setObjectName(u"vipOrdersEmptyText"_s);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyLabel);
    emptyLayout->addStretch();
    emptyArea->setWidget(emptyContent);
    emptyArea->viewport()->setAutoFillBackground(false);
    m_emptyRefresh = new FancyRefreshIndicator(
        emptyArea, [this]() -> QCoro::Task<void> { return refresh(); }, 16, m_body);
    m_body->addWidget(m_emptyRefresh);

    // The orders.
    m_list = new LazyListView(600);
    m_list->setObjectName(u"vipOrdersList"_s);
    setAccessibleNameTexts(m_list, u"Purchase History"_s, u"购买记录"_s, u"購買記錄"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // The viewport does not fill itself, so the background painted by the page can show through.
    m_list->viewport()->setAutoFillBackground(false);
    m_listRefresh = new FancyRefreshIndicator(
        m_list, [this]() -> QCoro::Task<void> { return refresh(); }, 16, m_body);
    m_body->addWidget(m_listRefresh);
    connect(m_list, &LazyListView::offsetChanged, this, &VipOrdersPage::_onScroll);

    // The connection is kept because the notifier can be replaced later, and the old one then has
    // to be cut off.
    m_ordersChanged = connect(&m_orders.get(), &NotifierBase::stateChanged, this, &VipOrdersPage::applyState);
    // A new service (a new REST client) builds the order list anew: follow the new one.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider != &vipOrdersProvider) {
            return;
        }
        // Queued, so the notifier is watched again on a later turn of the event loop instead of in
        // the middle of the container's signal. With the page as context, the call is dropped if
        // the page is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The old connection goes first, since its handle is overwritten below. The new
                // notifier's present state was not signalled to this page, hence the direct call
                // of applyState at the end.
                disconnect(m_ordersChanged);
                m_orders = m_container.watch(vipOrdersProvider);
                m_ordersChanged =
                    connect(&m_orders.get(), &NotifierBase::stateChanged, this, &VipOrdersPage::applyState);
                applyState();
            },
            Qt::QueuedConnection);
    });
    connect(&container.read(languageProvider), &NotifierBase::stateChanged, this, [this] {
        applyTexts();
        // Neither the key nor the revision of a row depends on the language, so the same orders
        // would look unchanged. Emptying the list first makes applyState's rows new ones, built
        // with the new texts.
        m_list->setRows({});
        applyState();
    });
    // applyTexts comes first because it creates the bar and the receipt picture; applyState then
    // fills the body from whatever the notifier already holds.
    applyTexts();
    applyState();
    // After the first frame: page 1 again; what an earlier visit loaded stays meanwhile.
    const QPointer<VipOrdersNotifier> orders(&m_orders.get());
    QMetaObject::invokeMethod(
        this,
        [orders] {
            // The notifier may have been replaced and destroyed before this queued call runs; the
            // load is then skipped.
            if (orders) {
                fireAndForget(orders->load(true));
            }
        },
        Qt::QueuedConnection);
}

VipOrdersPage::~VipOrdersPage() = default;

// Makes everything whose colours or texts are fixed at creation: the bar, the receipt picture and
// the style of the empty label. The label's text is left to applyState. Recording the brightness
// here is what lets changeEvent see whether a theme change is still to be handled.
void VipOrdersPage::applyTexts() {
    m_brightness = AppColors::brightnessOf(this);
    auto* bar = new WalletPageBar(pickText(u"Purchase History"_s, u"购买记录"_s, u"購買記錄"_s),
                                  AppColors::backgroundFor(this), AppColors::textPrimaryFor(this), this);
    connect(bar, &WalletPageBar::backRequested, this, &VipOrdersPage::close);
    // The first call puts the bar above the body. Later calls swap it in the same place, and the
    // old one is hidden at once because deleteLater removes it only when control is back in the
    // event loop.
    if (m_bar) {
        m_layout->replaceWidget(m_bar, bar);
        m_bar->hide();
        m_bar->deleteLater();
    } else {
        m_layout->insertWidget(0, bar);
    }
    m_bar = bar;
    const QColor muted = AppColors::textTertiaryFor(this);
    QPixmap receipt(116, 116);
    receipt.fill(Qt::transparent);
    QPainter painter(&receipt);
    paintWalletGlyph(painter, QRectF(0, 0, 116, 116), WalletGlyph::receipt, muted);
    painter.end();
    // Set only after painting, so the glyph is drawn in plain pixels from 0 to 116. The label then
    // shows the picture at 58 by 58, sharp on a screen with a ratio of 2.
    receipt.setDevicePixelRatio(2.0);
    m_receipt->setPixmap(receipt);
    styleVipLabel(m_emptyLabel, 15, QFont::Normal, AppColors::textSecondaryFor(this));
    update();
}

// Run by a pull in either the empty view or the list. The task finishes when the load does, and it
// touches no member of the page after the wait.
QCoro::Task<void> VipOrdersPage::refresh() {
    const QPointer<VipOrdersNotifier> orders(&m_orders.get());
    if (orders) {
        co_await orders->load(true);
    }
}

void VipOrdersPage::_onScroll() {
    const VipOrderListState& state = m_orders->state();
    // Asks for more once the offset is within kLoadMoreDistance of the end. Were that 300 and the
    // largest offset 2000, it would start at 1700. Scrolling reports many offsets in that range;
    // isLoading keeps them from starting a load each, and hasMore stops the requests after the
    // last page.
    if (m_list->offset() >= m_list->maxOffset() - kLoadMoreDistance && !state.isLoading && state.hasMore) {
        fireAndForget(m_orders->load());
    }
}

// Read from the view on display rather than from the notifier's state, so it tells what applyState
// last chose.
VipOrdersPage::Body VipOrdersPage::body() const {
    const QWidget* current = m_body->currentWidget();
    if (current == m_spinnerView) {
        return Body::spinner;
    }
    return current == m_emptyRefresh ? Body::empty : Body::rows;
}

QString VipOrdersPage::emptyText() const {
    return m_emptyLabel->text();
}

QList<VipOrdersPage::OrderRow*> VipOrdersPage::builtRows() const {
    QList<OrderRow*> rows;
    for (int i = 0; i < m_list->rowCount(); ++i) {
        // The cast leaves out the loading row, and also any index for which the list has no widget
        // at the moment.
        if (auto* row = dynamic_cast<OrderRow*>(m_list->builtWidget(i))) {
            rows.append(row);
        }
    }
    return rows;
}

bool VipOrdersPage::showsLoadingRow() const {
    // Must be the same key that applyState gives the loading row. Order keys contain a colon, so
    // they cannot be mistaken for it.
    return m_list->indexOfKey(u"loading-more"_s) >= 0;
}

// Turns the notifier's state into a view. Without orders it is the spinner while loading,
// otherwise the error or the "nothing yet" text. With orders the list stays, even during a reload
// or after an error, and a load only adds a spinner row at its end.
void VipOrdersPage::applyState() {
    const VipOrderListState& state = m_orders->state();
    if (state.orders.isEmpty()) {
        if (state.isLoading) {
            m_body->setCurrentWidget(m_spinnerView);
        } else {
            const QString error = state.error.value_or(QString());
            m_emptyLabel->setText(!error.isEmpty() ? error
                                                   : pickText(u"No purchase history yet"_s, u"暂无购买记录"_s,
                                                              u"暫無購買記錄"_s));
            m_body->setCurrentWidget(m_emptyRefresh);
        }
        // Rows of an earlier state are dropped, so builtRows and showsLoadingRow report nothing
        // while another view is shown.
        m_list->setRows({});
        return;
    }
    QList<LazyListView::Row> rows;
    rows.reserve(state.orders.size() + 1);
    for (qsizetype i = 0; i < state.orders.size(); ++i) {
        // A copy, because the build function below captures it and may run long after the
        // notifier's state has changed.
        const VipOrder order = state.orders[i];
        LazyListView::Row row;
        // Position and id together: the third order with id 57 gets "2:57". The position keeps
        // keys distinct even if an id occurs twice.
        row.key = QString::number(i) + u':' + QString::number(order.id);
        row.revision = orderRevision(order);
        row.estimatedHeight = OrderRow::kHeight + OrderRow::kGap;
        row.fixedHeight = true;
        row.build = [order](QWidget* parent) -> QWidget* { return new OrderRow(order, parent); };
        rows.append(std::move(row));
    }
    if (state.isLoading) {
        LazyListView::Row loading;
        loading.key = u"loading-more"_s;
        // The height of OrdersLoadingRow: its margins of 18 and the spinner of 20, 56 in all.
        loading.estimatedHeight = 18 + 20 + 18;
        loading.fixedHeight = true;
        loading.build = [](QWidget* parent) -> QWidget* { return new OrdersLoadingRow(parent); };
        rows.append(std::move(loading));
    }
    m_list->setRows(std::move(rows));
    m_body->setCurrentWidget(m_listRefresh);
}

void VipOrdersPage::close() {
    popWalletPage(m_container);
}

void VipOrdersPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Taken from the top-level window, not from this page: a window 800 high gives a gap of 192.
    m_emptyGap->setFixedHeight(int(window()->height() * 0.24));
}

void VipOrdersPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void VipOrdersPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) {
        return;
    }
    // Palette and style events that leave the brightness as it was need no work, and several in a
    // row share one queued rebuild.
    if (AppColors::brightnessOf(this) == m_brightness || m_rebuildQueued) {
        return;
    }
    // A new theme: the bar and the texts take its colours; the rows paint with them.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            // Checked again, since the theme may have changed back while the call was waiting.
            if (AppColors::brightnessOf(this) != m_brightness) {
                applyTexts();
                // Rows ask for their theme colours each time they paint, so a repaint is enough
                // and none has to be rebuilt.
                m_list->viewport()->update();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app

#include "moc_vip_orders_page.cpp"
