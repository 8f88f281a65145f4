/*
 * Shows the result of one online payment order and follows it until it is paid. The constructor
 * builds the widgets and queues the first query; _loadOrder stores the answer or an error, and
 * refresh redraws the page from that state. An order that is not paid starts a poll timer, which
 * queries again every three seconds. A paid one stops the polling, counts down three seconds to
 * the transaction history and reloads the wallet. Queries are numbered, because a poll and the
 * refresh button can overlap and their answers may arrive out of order.
 */
#include "app/features/wallet/pages/payment_result_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/utils/money_text.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/router/router.h"
#include "framework/timestamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kPollMs = 3000;
// One tick takes one second off _countdown, so the number shown is in seconds only as long as this
// stays 1000.
constexpr int kRedirectTickMs = 1000;

QString resultButtonStyle(const QColor& background, const QColor& foreground, const QColor& border) {
    // Background and border are written with their alpha. Qt::transparent by its plain name would
    // be "#000000", an opaque black.
    return u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
           " font-size: 15px; font-weight: 600; }"_s.arg(background.name(QColor::HexArgb), foreground.name(),
                                                         border.name(QColor::HexArgb));
}

// Text and style are left to the caller, because two of the three buttons change theirs with the
// payment state in refresh.
QPushButton* resultButton(const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFixedHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// An absent order number and one of blanks both become the empty text, which _loadOrder answers
// with an error instead of a query.
PaymentResultPage::PaymentResultPage(ProviderContainer& container, const std::optional<QString>& outTradeNo,
                                     QWidget* parent)
    : QWidget(parent), m_container(container), _outTradeNo(outTradeNo.value_or(QString()).trimmed()) {
    setObjectName(u"PaymentResultPage"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new WalletPageBar(pickText(u"Payment Result"_s, u"支付结果"_s, u"支付結果"_s),
                              AppColors::backgroundFor(this), AppColors::textPrimaryFor(this), this);
    // The arrow replaces the location: the page may be the only one shown.
    connect(m_bar, &WalletPageBar::backRequested, this, [this] { go(u"/wallet"_s); });
    layout->addWidget(m_bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 24);
    auto* card = new QWidget(content);
    card->setObjectName(u"paymentResultCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(420);
    // The id selector keeps this background on the card itself, so the widgets inside do not
    // inherit it.
    card->setStyleSheet(u"#paymentResultCard { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::cardFor(this).name()));
    // The card takes the available width up to its maximum of 420 and the stretches share the
    // rest. In a view 400 wide it gets 368 after the margins; in one 900 wide it stays at 420,
    // centred.
    centre->addStretch();
    centre->addWidget(card, 1, Qt::AlignTop);
    centre->addStretch();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 24, 20, 20);
    column->setSpacing(0);
    m_spinner = new WalletSpinner(28, AppColors::primaryFor(this), card);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);

    // Everything but the spinner sits in this one widget, so refresh can swap the two by showing
    // one and hiding the other.
    m_body = new QWidget(card);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_icon = new QLabel(m_body);
    m_icon->setObjectName(u"paymentStatusIcon"_s);
    m_icon->setFixedSize(72, 72);
    body->addWidget(m_icon, 0, Qt::AlignHCenter);
    body->addSpacing(16);
    m_headline = new QLabel(m_body);
    m_headline->setObjectName(u"paymentHeadline"_s);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setWordWrap(true);
    m_headline->setStyleSheet(
        u"font-size: 20px; font-weight: 700; color: %1;"_s.arg(AppColors::textPrimaryFor(this).name()));
    body->addWidget(m_headline);
    body->addSpacing(8);
    m_description = new QLabel(m_body);
    m_description->setObjectName(u"paymentDescription"_s);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setStyleSheet(
        u"font-size: 14px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
    body->addWidget(m_description);
    m_countdownLine = new QLabel(m_body);
    m_countdownLine->setObjectName(u"paymentCountdown"_s);
    m_countdownLine->setAlignment(Qt::AlignCenter);
    body->addSpacing(10);
    body->addWidget(m_countdownLine);
    body->addSpacing(18);
    m_details = new QWidget(m_body);
    m_details->setObjectName(u"paymentDetails"_s);
    m_details->setAttribute(Qt::WA_StyledBackground);
    m_details->setStyleSheet(u"#paymentDetails { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name()));
    m_detailRows = new QVBoxLayout(m_details);
    m_detailRows->setContentsMargins(14, 12, 14, 12);
    m_detailRows->setSpacing(10);
    body->addWidget(m_details);
    body->addSpacing(20);
    m_history = resultButton(u"paymentHistory"_s, m_body);
    connect(m_history, &QPushButton::clicked, this, [this] { go(u"/wallet/transactions"_s); });
    body->addWidget(m_history);
    body->addSpacing(10);
    m_refresh = resultButton(u"paymentRefresh"_s, m_body);
    m_refresh->setText(pickText(u"Refresh Status"_s, u"刷新状态"_s, u"重新整理狀態"_s));
    m_refresh->setStyleSheet(
        resultButtonStyle(Qt::transparent, AppColors::primaryFor(this), AppColors::primaryFor(this)));
    // Passing true brings the spinner back and clears an old error. The button does not wait for a
    // poll still under way; the query numbers settle which answer counts.
    connect(m_refresh, &QPushButton::clicked, this, [this] { fireAndForget(_loadOrder(true)); });
    body->addWidget(m_refresh);
    body->addSpacing(10);
    m_done = resultButton(u"paymentDone"_s, m_body);
    m_done->setStyleSheet(
        resultButtonStyle(Qt::transparent, AppColors::textPrimaryFor(this), AppColors::dividerFor(this)));
    connect(m_done, &QPushButton::clicked, this, [this] { go(u"/wallet"_s); });
    body->addWidget(m_done);
    column->addWidget(m_body);

    scroll->setWidget(content);
    // These two calls must follow setWidget, which switches the content's background filling on;
    // otherwise it would cover the page colour.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Touches the spinner, the labels, the detail box and the buttons, so it can run only once
    // they exist.
    refresh();
    // After the first frame.
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(_loadOrder(true)); }, Qt::QueuedConnection);
}

// The timers are children: they go with the page, so nothing navigates afterwards.
PaymentResultPage::~PaymentResultPage() = default;

// Runs one query and applies its answer. `initial` is true for the first load and the refresh
// button, and false for polls, which leave the present view up while they wait.
QCoro::Task<void> PaymentResultPage::_loadOrder(bool initial) {
    // The page can be destroyed while the query is awaited. After the await no member may be
    // touched until this pointer has been checked.
    const QPointer<PaymentResultPage> self(this);
    // 1. Nothing to ask about.
    if (_outTradeNo.isEmpty()) {
        // Ends the spinner so that the error can be seen. No timer is started, since there is
        // nothing to poll for.
        _loading = false;
        _error = pickText(u"Missing order number. Please return to Wallet and check transaction history."_s,
                          u"缺少订单号，请返回钱包查看交易记录"_s, u"缺少訂單號，請返回錢包查看交易記錄"_s);
        refresh();
        co_return;
    }
    // 2.
    if (initial) {
        _loading = true;
        _error.reset();
        refresh();
    }
    // 3.
    const quint64 number = ++m_lastIssued;
    // Counts queries still waiting for an answer; onPollTick skips its turn while this is above
    // zero.
    ++m_outstanding;
    WalletService& service = m_container.read(walletServiceProvider);
    const api::ApiResponse<QJsonObject> response = co_await service.getOnlinePayOrder(_outTradeNo);
    if (!self) {
        co_return;
    }
    // Lowered before the check for stale answers, so that a dropped answer counts as finished too.
    // Otherwise the count would stay above zero and polling would stall for good.
    --m_outstanding;
    // An answer older than one already shown would undo a newer state.
    if (number <= m_lastApplied) {
        // Suppose a poll is query 4 and the refresh button sends query 5. If 5 is answered first,
        // m_lastApplied is 5 and the answer to 4 ends here without changing anything.
        co_return;
    }
    m_lastApplied = number;
    // 4.
    if (response.code() != 0 || !response.data()) {
        // The last order is kept, so its details stay visible beside the error. A poll timer
        // already running goes on and may clear the error with its next answer; after a failed
        // first query there is no timer yet, and the refresh button asks again.
        _loading = false;
        _error = localizeServerMessage(
            response.message(),
            ServerMessageFallbacks{u"Failed to query order"_s, u"订单查询失败"_s, u"訂單查詢失敗"_s});
        refresh();
        co_return;
    }
    // 5.
    _loading = false;
    _error.reset();
    // Must be stored before the check below, because status() reads it from here.
    _order = *response.data();
    if (status() == u"paid") {
        // 6.
        stopPolling();
        // Comes before refresh because it sets _countdown to 3, which refresh writes into the
        // countdown line. If the redirect is already running, the count goes on from where it is.
        _startSuccessRedirect();
        refresh();
        // The balance is reloaded last, after the page has been redrawn, and the countdown runs on
        // meanwhile. Nothing after this await uses the page, so no further check of `self` is
        // needed.
        const QPointer<WalletNotifier> wallet(&m_container.read(walletProvider));
        co_await wallet->loadWallet(true);
        co_return;
    }
    // 7.
    stopRedirect();
    // Undoes a countdown that had begun, in case an order shown as paid is now reported otherwise.
    _countdown = 3;
    // Reached for any status but "paid", "failed" and "closed" included, so a later change to paid
    // is still noticed.
    _startPolling();
    refresh();
}

void PaymentResultPage::_startPolling() {
    // Called after each applied answer that is not paid. The guard keeps the one timer and its
    // rhythm instead of stacking a second.
    if (_pollTimer) {
        return;
    }
    auto* timer = new ClockTimer(this);
    timer->setInterval(kPollMs);
    connect(timer, &ClockTimer::timeout, this, &PaymentResultPage::onPollTick);
    _pollTimer = timer;
    timer->start();
}

void PaymentResultPage::onPollTick() {
    if (status() == u"paid") {
        // _loadOrder already stops the timer on storing a paid order; this keeps a tick from
        // querying again in any case.
        stopPolling();
        return;
    }
    // One query at a time: a tick waits for the answer of the last one.
    if (m_outstanding > 0) {
        return;
    }
    // False leaves the spinner hidden, so the page does not flicker every three seconds.
    fireAndForget(_loadOrder(false));
}

void PaymentResultPage::_startSuccessRedirect() {
    // A second paid answer, say after the refresh button, must not start the count over.
    if (_redirectTimer) {
        return;
    }
    _countdown = 3;
    auto* timer = new ClockTimer(this);
    timer->setInterval(kRedirectTickMs);
    connect(timer, &ClockTimer::timeout, this, &PaymentResultPage::onRedirectTick);
    _redirectTimer = timer;
    timer->start();
}

void PaymentResultPage::onRedirectTick() {
    // From 3, the first tick shows 2, the second shows 1 and the third leaves the page, which
    // makes three seconds in all.
    if (_countdown > 1) {
        --_countdown;
        refresh();
        return;
    }
    // Stopped before navigating: go does nothing without a router, and a live timer would then try
    // again every second.
    stopRedirect();
    go(u"/wallet/transactions"_s);
}

void PaymentResultPage::stopPolling() {
    if (_pollTimer) {
        _pollTimer->stop();
        // onPollTick can call this from the timer's own timeout signal, so the timer must not be
        // deleted on the spot. Clearing the pointer lets _startPolling create a new one.
        _pollTimer->deleteLater();
        _pollTimer = nullptr;
    }
}

void PaymentResultPage::stopRedirect() {
    if (_redirectTimer) {
        _redirectTimer->stop();
        // Deleted later for the same reason as the poll timer: onRedirectTick runs inside this
        // timer's signal.
        _redirectTimer->deleteLater();
        _redirectTimer = nullptr;
    }
}

bool PaymentResultPage::isPolling() const {
    return _pollTimer && _pollTimer->isActive();
}

bool PaymentResultPage::isRedirecting() const {
    return _redirectTimer && _redirectTimer->isActive();
}

QString PaymentResultPage::status() const {
    // No order yet gives the empty text, which _statusMeta shows as processing.
    return _order ? json::asText(_order->value(u"status"_s)) : QString();
}

PaymentResultPage::StatusMeta PaymentResultPage::_statusMeta() const {
    const QString current = status();
    if (current == u"paid") {
        // The "3 seconds" in this description is fixed text. It has to be changed together with
        // the start value of _countdown and the tick length.
        return {
            QColor::fromRgba(0xFF07C160), int(WalletGlyph::checkCircle),
            pickText(u"Payment Successful"_s, u"支付成功"_s, u"支付成功"_s),
            pickText(u"The recharge amount has arrived. Redirecting to transaction history in 3 seconds."_s,
                     u"充值金额已到账，3 秒后将自动跳转到交易记录。"_s,
                     u"充值金額已到帳，3 秒後將自動跳轉到交易記錄。"_s)};
    }
    if (current == u"failed") {
        return {
            QColor::fromRgba(0xFFE5484D), int(WalletGlyph::crossCircle),
            pickText(u"Payment Failed"_s, u"支付失败"_s, u"支付失敗"_s),
            pickText(u"The payment was not successful. Please return to the recharge page and try again."_s,
                     u"订单支付未成功，请返回充值页重新发起。"_s,
                     u"訂單支付未成功，請返回充值頁重新發起。"_s)};
    }
    if (current == u"closed") {
        return {
            AppColors::textSecondaryFor(this), int(WalletGlyph::minusCircle),
            pickText(u"Order Closed"_s, u"订单已关闭"_s, u"訂單已關閉"_s),
            pickText(
                u"This order has been closed. Create a new payment order if you still need to recharge."_s,
                u"该订单已关闭，如仍需充值请重新创建支付订单。"_s,
                u"該訂單已關閉，如仍需充值請重新建立支付訂單。"_s)};
    }
    // The fallback for whatever the words above do not match: an order still waiting, an
    // unfamiliar status, or no order at all.
    return {
        QColor::fromRgba(0xFFF59E0B), int(WalletGlyph::hourglass),
        pickText(u"Processing Payment"_s, u"支付处理中"_s, u"支付處理中"_s),
        pickText(
            u"The app has returned from Alipay. The system is confirming the payment result. Please wait."_s,
            u"支付宝已返回应用，系统正在确认支付结果，请稍候。"_s,
            u"支付寶已返回應用，系統正在確認支付結果，請稍候。"_s)};
}

QString PaymentResultPage::_channelLabel(const QJsonObject& order) {
    const QString channel = json::asText(order.value(u"channel"_s));
    if (channel == u"alipay") {
        return pickText(u"Alipay"_s, u"支付宝"_s, u"支付寶"_s);
    }
    if (channel == u"wechat") {
        return pickText(u"WeChat Pay"_s, u"微信支付"_s, u"微信支付"_s);
    }
    // A channel without a translation is shown by its own word, and a missing one as a dash.
    return channel.isEmpty() ? u"-"_s : channel;
}

QString PaymentResultPage::_displayAmountLabel(const QJsonObject& order) {
    const QJsonValue amount = order.value(u"amount"_s);
    // Only a JSON number is formatted. An amount sent as a text, such as "12.50", shows a dash,
    // while a numeric 0 is shown as an amount.
    return amount.isDouble() ? u"\u00a5"_s + formatAmount(amount.toDouble()) : u"-"_s;
}

QString PaymentResultPage::_timeLabel(const QJsonObject& order, const QString& key) {
    const QString text = json::asText(order.value(key));
    if (text.isEmpty()) {
        return u"-"_s;
    }
    const std::optional<Timestamp> instant = Timestamp::parseIso8601(text);
    if (!instant) {
        // A time that does not parse is shown as it was received, so the user still sees
        // something.
        return text;
    }
    // Converted to the device's zone: "2024-05-01T08:30:00Z" reads 2024-05-01 16:30:00 at UTC+8.
    return instant->toLocalDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString PaymentResultPage::headlineText() const {
    return m_headline->text();
}

QString PaymentResultPage::descriptionText() const {
    return m_description->text();
}

QString PaymentResultPage::countdownText() const {
    // Visibility is asked relative to the page, so the answer also holds before the page itself is
    // on screen. While the spinner hides the body, it is empty.
    return m_countdownLine->isVisibleTo(this) ? m_countdownLine->text() : QString();
}

QColor PaymentResultPage::statusColor() const {
    return _statusMeta().color;
}

QList<QPair<QString, QString>> PaymentResultPage::detailRows() const {
    QList<QPair<QString, QString>> rows;
    if (!_order) {
        // The empty list makes refresh hide the whole detail box.
        return rows;
    }
    const QJsonObject& order = *_order;
    // The number comes from the page's own argument, not from the answer.
    rows.append({pickText(u"Order No."_s, u"订单号"_s, u"訂單號"_s), _outTradeNo});
    rows.append({pickText(u"Payment Method"_s, u"支付方式"_s, u"支付方式"_s), _channelLabel(order)});
    rows.append({pickText(u"Recharge Amount"_s, u"充值金额"_s, u"充值金額"_s), _displayAmountLabel(order)});
    rows.append(
        {pickText(u"Created At"_s, u"创建时间"_s, u"建立時間"_s), _timeLabel(order, u"created_at"_s)});
    // This row is left out until there is a payment time, whereas a missing creation time keeps
    // its row and shows a dash.
    if (!json::asText(order.value(u"paid_at"_s)).isEmpty()) {
        rows.append({pickText(u"Paid At"_s, u"支付时间"_s, u"支付時間"_s), _timeLabel(order, u"paid_at"_s)});
    }
    rows.append({pickText(u"Current Status"_s, u"当前状态"_s, u"目前狀態"_s), _statusMeta().title});
    return rows;
}

void PaymentResultPage::go(const QString& location) {
    // Without a router in the container the navigation is silently skipped.
    if (m_container.exists(appRouterProvider)) {
        m_container.read(appRouterProvider).go(location);
    }
}

// Redraws the page from _loading, _error, _order and _countdown. It does not watch them, so code
// that changes one has to call it afterwards.
void PaymentResultPage::refresh() {
    m_spinner->setVisible(_loading);
    m_body->setVisible(!_loading);
    // The body is hidden now and keeps its old content; the call that ends the loading fills it
    // anew.
    if (_loading) {
        return;
    }
    const StatusMeta meta = _statusMeta();
    const bool paid = status() == u"paid";
    {
        const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        // The pixmap is sized in device pixels and drawn in logical ones. At a ratio of 2 it holds
        // 144 by 144 pixels, while the painter still works in 72 by 72, which keeps the icon
        // sharp.
        QPixmap pixmap(QSize(72, 72) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor tint = meta.color;
        tint.setAlphaF(0.12);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(0, 0, 72, 72));
        // The glyph is half as wide as the disc, so an inset of (72 - 36) / 2 = 18 centres it.
        paintWalletGlyph(painter, QRectF(18, 18, 36, 36), WalletGlyph(meta.glyph), meta.color);
        // Painting has to end before the label takes its copy of the pixmap.
        painter.end();
        m_icon->setPixmap(pixmap);
    }
    // An error replaces the headline and description, but the icon still follows the last known
    // status; with no order yet that is the hourglass.
    m_headline->setText(_error ? pickText(u"Unable to confirm payment result for now"_s,
                                          u"暂时无法确认支付结果"_s, u"暫時無法確認支付結果"_s)
                               : meta.title);
    m_description->setText(_error.value_or(meta.description));
    // A paid order with an error on show hides the countdown, so the two messages do not
    // contradict each other.
    const bool showCountdown = !_error && paid;
    m_countdownLine->setVisible(showCountdown);
    if (showCountdown) {
        const QString seconds = QString::number(_countdown);
        m_countdownLine->setText(
            pickText(u"Redirecting to transaction history in "_s + seconds + u" seconds"_s,
                     seconds + u" 秒后自动跳转到交易记录"_s, seconds + u" 秒後自動跳轉到交易記錄"_s));
        m_countdownLine->setStyleSheet(
            u"font-size: 13px; font-weight: 600; color: %1;"_s.arg(meta.color.name()));
    }

    // The detail box, built anew.
    while (QLayoutItem* item = m_detailRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only once control is back in the event loop. Hidden at once, the
            // old rows cannot be painted over the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget,
        // which is why the two are disposed of separately.
        delete item;
    }
    const QList<QPair<QString, QString>> rows = detailRows();
    m_details->setVisible(!rows.isEmpty());
    const QString secondary = AppColors::textSecondaryFor(this).name();
    const QString primaryText = AppColors::textPrimaryFor(this).name();
    for (const auto& [label, value] : rows) {
        auto* row = new QWidget(m_details);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(label, row);
        name->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(secondary));
        auto* shown = new QLabel(value, row);
        shown->setObjectName(u"paymentDetailValue"_s);
        // Some values come straight from the service's answer; as plain text, anything that looks
        // like markup is shown literally.
        shown->setTextFormat(Qt::PlainText);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shown->setWordWrap(true);
        shown->setStyleSheet(u"font-size: 13px; font-weight: 500; color: %1;"_s.arg(primaryText));
        line->addWidget(name);
        line->addWidget(shown, 1);
        m_detailRows->addWidget(row);
    }

    // Both buttons are set in both branches, because the state can change while the page is open
    // and a redraw must leave nothing from the previous one.
    if (paid) {
        m_history->setText(
            pickText(u"View Transaction History Now"_s, u"立即查看交易记录"_s, u"立即查看交易記錄"_s));
        m_history->setStyleSheet(resultButtonStyle(meta.color, Qt::white, meta.color));
        m_done->setText(pickText(u"Done"_s, u"完成"_s, u"完成"_s));
    } else {
        m_history->setText(pickText(u"View Transaction History"_s, u"查看交易记录"_s, u"查看交易記錄"_s));
        m_history->setStyleSheet(resultButtonStyle(AppColors::primaryFor(this), AppColors::onPrimaryFor(this),
                                                   AppColors::primaryFor(this)));
        m_done->setText(pickText(u"Back to Wallet"_s, u"返回钱包"_s, u"返回錢包"_s));
    }
}

}  // namespace zuvaro::app

#include "moc_payment_result_page.cpp"
