/*
 * Builds the wallet's main screen: the balance header with its three actions, the notice, the
 * top-up orders and the security card. The widgets are made once, in the constructor; afterwards
 * refresh rewrites texts and visibility, rebuildOrders replaces the order cards, and applyColours
 * redoes the theme's colours. Balance and password status come from the wallet notifier and the
 * currency from the settings notifier, while the notice and the orders are fetched by the page and
 * held in its own members. Dismissed order ids are kept in the preferences, so those orders stay
 * hidden at later loads.
 */
#include "app/features/wallet/pages/wallet_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/set_pay_password_page.h"
#include "app/features/wallet/pages/transaction_list_page.h"
#include "app/features/wallet/pages/wallet_order_card.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/pages/withdraw_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "framework/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Draws at twice the size and marks the pixmap with ratio 2: a size of 22 gives 44 by 44 pixels
// shown at 22. The ratio comes last, because a painter opened after it would scale the coordinates
// a second time.
QPixmap walletGlyphPixmap(WalletGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintWalletGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, color);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// One of the header's three actions: a glyph over its word, in white.
QPushButton* walletHeaderAction(const QString& objectName, WalletGlyph glyph, const QString& text,
                                QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(68);
    button->setFlat(true);
    button->setStyleSheet(
        u"QPushButton { border: none; border-radius: 12px; background: rgba(255, 255, 255, 36); }"
        "QPushButton:hover { background: rgba(255, 255, 255, 56); }"_s);
    // A push button sets its icon beside its text, so the glyph over the word is made of two
    // labels in a layout of the button's own.
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    auto* icon = new QLabel(button);
    // Both labels let the mouse through, so that a press on the glyph or the word is a press on
    // the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(walletGlyphPixmap(glyph, Qt::white, 22));
    auto* word = new QLabel(text, button);
    word->setAttribute(Qt::WA_TransparentForMouseEvents);
    word->setStyleSheet(u"color: white; font-size: 13px; font-weight: 500;"_s);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(word, 0, Qt::AlignHCenter);
    return button;
}

// Draws a tile of the security card in the colours of its theme.
void colourWalletTile(QPushButton* tile) {
    // The glyph's pixmap cannot be recoloured, so it is drawn anew from the number walletTile
    // stored in this property. The labels are found by the object names given there; the names
    // have to match in both places.
    const auto glyph = WalletGlyph(tile->property("walletGlyph").toInt());
    if (auto* icon = tile->findChild<QLabel*>(u"walletTileIcon"_s)) {
        icon->setPixmap(walletGlyphPixmap(glyph, AppColors::primaryFor(tile), 20));
    }
    if (auto* text = tile->findChild<QLabel*>(u"walletTileTitle"_s)) {
        text->setStyleSheet(u"font-size: 15px; color: %1;"_s.arg(AppColors::textPrimaryFor(tile).name()));
    }
    if (auto* chevron = tile->findChild<QLabel*>(u"walletTileChevron"_s)) {
        chevron->setPixmap(
            walletGlyphPixmap(WalletGlyph::chevronRight, AppColors::textSecondaryFor(tile), 16));
    }
}

// A tile of the security card: a glyph, its title, a value at its right and a chevron.
QPushButton* walletTile(const QString& objectName, WalletGlyph glyph, const QString& title, QLabel** value,
                        QWidget* parent) {
    auto* tile = new QPushButton(parent);
    tile->setObjectName(objectName);
    // Kept on the tile so that colourWalletTile can redraw the glyph after a change of theme.
    tile->setProperty("walletGlyph", int(glyph));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setFixedHeight(54);
    tile->setFlat(true);
    tile->setStyleSheet(u"QPushButton { border: none; background: transparent; text-align: left; }"_s);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setObjectName(u"walletTileIcon"_s);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = new QLabel(title, tile);
    text->setObjectName(u"walletTileTitle"_s);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(text, 1);
    // With a null `value` the tile has no value label. Otherwise the caller gets a pointer to a
    // label that belongs to the tile, and writes its text later.
    if (value) {
        *value = new QLabel(tile);
        (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(*value);
    }
    auto* chevron = new QLabel(tile);
    chevron->setObjectName(u"walletTileChevron"_s);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    // Comes after the icon, title and chevron exist and are named; the function skips what it does
    // not find.
    colourWalletTile(tile);
    return tile;
}

// The header block: the primary colour with rounded lower corners.
class WalletHeader : public QWidget {
public:
    explicit WalletHeader(QWidget* parent) : QWidget(parent) {}

protected:
    // The upper corners stay square to meet the bar. The lower ones are curves of 24 whose control
    // point is the corner itself. The colour is looked up at each paint, so a repaint is enough
    // after a change of theme.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryFor(this));
        const QRectF area(rect());
        QPainterPath path;
        const qreal radius = 24;
        path.moveTo(area.topLeft());
        path.lineTo(area.topRight());
        path.lineTo(area.right(), area.bottom() - radius);
        path.quadTo(area.bottomRight(), QPointF(area.right() - radius, area.bottom()));
        path.lineTo(area.left() + radius, area.bottom());
        path.quadTo(area.bottomLeft(), QPointF(area.left(), area.bottom() - radius));
        path.closeSubpath();
        painter.drawPath(path);
    }
};

void colourWalletSectionCard(QWidget* card) {
    // The rule names the card by its object name, which keeps the background and the round corners
    // off the labels and tiles inside it.
    card->setStyleSheet(u"#%1 { background: %2; border-radius: 16px; }"_s.arg(
        card->objectName(), AppColors::cardFor(card).name()));
}

QWidget* walletSectionCard(const QString& name, QWidget* parent) {
    auto* card = new QWidget(parent);
    // The name must be set before colouring, because the style rule is built from it.
    card->setObjectName(name);
    // Has a plain QWidget paint the background its style sheet gives it.
    card->setAttribute(Qt::WA_StyledBackground);
    colourWalletSectionCard(card);
    return card;
}

}  // namespace

// Watches the wallet and settings notifiers first, since the slots and the first refresh below
// read both states.
WalletPage::WalletPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_wallet(container.watch(walletProvider))
    , m_settings(container.watch(walletSettingsProvider)) {
    setObjectName(u"WalletPage"_s);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new WalletPageBar(pickText(u"Wallet"_s, u"钱包"_s, u"錢包"_s), QColor(), Qt::white, this);
    connect(m_bar, &WalletPageBar::backRequested, this, &WalletPage::close);
    layout->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(u"walletContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The header block.
    auto* header = new WalletHeader(content);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 12, 20, 24);
    headerColumn->setSpacing(10);
    auto* captionRow = new QHBoxLayout();
    auto* caption = new QLabel(pickText(u"Balance"_s, u"账户余额"_s, u"帳戶餘額"_s), header);
    caption->setStyleSheet(u"color: rgba(255, 255, 255, 210); font-size: 14px;"_s);
    captionRow->addWidget(caption);
    m_eye = makeWalletGlyphButton(WalletGlyph::eye, Qt::white, 18, header);
    m_eye->setObjectName(u"walletEye"_s);
    m_eye->setFixedSize(30, 30);
    // Flips just what is shown; the balance in the state is untouched. refresh then draws the
    // text, the icon and the accessible name from the same flag.
    connect(m_eye, &QPushButton::clicked, this, [this] {
        Haptics::lightImpact();
        m_balanceVisible = !m_balanceVisible;
        refresh();
    });
    captionRow->addWidget(m_eye);
    captionRow->addStretch();
    headerColumn->addLayout(captionRow);
    auto* balanceRow = new QHBoxLayout();
    // Spinner, balance and error share this row, and refresh shows exactly one of them at a time.
    m_balanceSpinner = new WalletSpinner(22, Qt::white, header);
    balanceRow->addWidget(m_balanceSpinner);
    m_balance = new QLabel(header);
    m_balance->setObjectName(u"walletBalance"_s);
    m_balance->setStyleSheet(u"color: white; font-size: 34px; font-weight: 700;"_s);
    balanceRow->addWidget(m_balance);
    m_balanceError = new QLabel(header);
    m_balanceError->setObjectName(u"walletBalanceError"_s);
    m_balanceError->setWordWrap(true);
    m_balanceError->setStyleSheet(u"color: white; font-size: 13px;"_s);
    // The stretch gives the wrapped error text the width of the row to break its lines in.
    balanceRow->addWidget(m_balanceError, 1);
    balanceRow->addStretch();
    headerColumn->addLayout(balanceRow);
    headerColumn->addSpacing(6);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    m_topUp = walletHeaderAction(u"walletTopUp"_s, WalletGlyph::plus,
                                 pickText(u"Top Up"_s, u"充值"_s, u"充值"_s), header);
    m_withdraw = walletHeaderAction(u"walletWithdraw"_s, WalletGlyph::arrowUp,
                                    pickText(u"Withdraw"_s, u"提现"_s, u"提現"_s), header);
    m_transactions = walletHeaderAction(u"walletTransactions"_s, WalletGlyph::receipt,
                                        pickText(u"Transactions"_s, u"账单"_s, u"帳單"_s), header);
    // The page builders capture this pointer and not the page, so what they build does not depend
    // on this page.
    ProviderContainer* c = &m_container;
    connect(m_topUp, &QPushButton::clicked, this,
            [this, c] { pushPage(u"recharge"_s, [c] { return new RechargePage(*c); }); });
    connect(m_withdraw, &QPushButton::clicked, this,
            [this, c] { pushPage(u"withdraw"_s, [c] { return new WithdrawPage(*c); }); });
    connect(m_transactions, &QPushButton::clicked, this,
            [this, c] { pushPage(u"transactions"_s, [c] { return new TransactionListPage(*c); }); });
    actions->addWidget(m_topUp, 1);
    actions->addWidget(m_withdraw, 1);
    actions->addWidget(m_transactions, 1);
    headerColumn->addLayout(actions);
    column->addWidget(header);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(12);
    // The notice.
    m_noticeCard = walletSectionCard(u"walletNoticeCard"_s, content);
    auto* noticeRow = new QHBoxLayout(m_noticeCard);
    noticeRow->setContentsMargins(14, 12, 14, 12);
    noticeRow->setSpacing(10);
    auto* speaker = new QLabel(m_noticeCard);
    speaker->setPixmap(walletGlyphPixmap(WalletGlyph::speaker, QColor(0xE6, 0xA2, 0x3C), 18));
    noticeRow->addWidget(speaker, 0, Qt::AlignTop);
    m_noticeLabel = new QLabel(m_noticeCard);
    m_noticeLabel->setObjectName(u"walletNotice"_s);
    m_noticeLabel->setWordWrap(true);
    // The notice is text from the service; as plain text any tags in it are shown as written and
    // not interpreted.
    m_noticeLabel->setTextFormat(Qt::PlainText);
    noticeRow->addWidget(m_noticeLabel, 1);
    body->addWidget(m_noticeCard);
    // The orders.
    m_ordersBox = new QWidget(content);
    m_ordersLayout = new QVBoxLayout(m_ordersBox);
    m_ordersLayout->setContentsMargins(0, 0, 0, 0);
    m_ordersLayout->setSpacing(10);
    body->addWidget(m_ordersBox);
    // The security card.
    QWidget* security = walletSectionCard(u"walletSecurityCard"_s, content);
    m_securityCard = security;
    auto* securityColumn = new QVBoxLayout(security);
    securityColumn->setContentsMargins(0, 4, 0, 4);
    securityColumn->setSpacing(0);
    m_passwordTile = walletTile(u"walletPasswordTile"_s, WalletGlyph::lockClosed,
                                pickText(u"Payment Password"_s, u"支付密码"_s, u"支付密碼"_s),
                                &m_passwordStatus, security);
    // Whether a password exists is read at the press, not when the tile is built, since the wallet
    // loads later. The answer decides whether the next page asks for the current password first,
    // three steps, or starts with the new one, two steps. With no wallet loaded it counts as not
    // set.
    connect(m_passwordTile, &QPushButton::clicked, this, [this, c] {
        Haptics::lightImpact();
        const WalletState& state = m_wallet->state();
        const bool hasPassword = state.wallet && state.wallet->has_pay_password;
        pushPage(u"setPayPassword"_s, [c, hasPassword] { return new SetPayPasswordPage(*c, hasPassword); });
    });
    securityColumn->addWidget(m_passwordTile);
    m_divider = new QWidget(security);
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    securityColumn->addWidget(m_divider);
    m_aboutTile = walletTile(u"walletAboutTile"_s, WalletGlyph::info,
                             pickText(u"About Wallet"_s, u"关于钱包"_s, u"關於錢包"_s), nullptr, security);
    connect(m_aboutTile, &QPushButton::clicked, this, &WalletPage::showAbout);
    securityColumn->addWidget(m_aboutTile);
    body->addWidget(security);
    column->addLayout(body);
    column->addSpacing(40);
    column->addStretch();
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget, which switches the content's own background fill on. With both fills
    // off, the page's colour shows between the cards.
    content->setAutoFillBackground(false);

    // The pull reloads the wallet and the first page of the history, not the notice or the orders.
    const QPointer<WalletNotifier> wallet(&m_wallet.get());
    // The guarded pointer makes the pull do nothing if the notifier is gone by then.
    m_refresh = new FancyRefreshIndicator(
        m_scroll,
        [wallet]() -> QCoro::Task<void> {
            if (wallet) {
                co_await wallet->refresh();
            }
        },
        16, this);
    layout->addWidget(m_refresh, 1);

    connect(&m_wallet.get(), &NotifierBase::stateChanged, this, &WalletPage::refresh);
    // The order cards carry the currency symbol in their titles and take it at construction, so a
    // change of settings needs new cards as well as a new balance text.
    connect(&m_settings.get(), &NotifierBase::stateChanged, this, [this] {
        rebuildOrders();
        refresh();
    });
    // Has to follow the building of the cards, tiles and divider, which it uses without a check.
    applyColours();
    new ThemeFollower(this, [this] { applyColours(); });
    // With no orders loaded yet this hides the empty orders box, so that it leaves no gap in the
    // column.
    rebuildOrders();
    refresh();
    // After the first frame, the three at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QPointer<WalletNotifier> shared(&m_wallet.get());
            // The three loads do not wait for one another: a slow or failed notice holds back
            // neither the balance nor the orders.
            fireAndForget(shared->loadWallet(false));
            fireAndForget(loadNotice());
            fireAndForget(loadOrders());
        },
        Qt::QueuedConnection);
}

WalletPage::~WalletPage() = default;

// Redoes the colours that are fixed in palettes, style sheets and pixmaps and so do not follow the
// theme by themselves. It can be run repeatedly, since it replaces the earlier values.
void WalletPage::applyColours() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);
    colourWalletSectionCard(m_noticeCard);
    colourWalletSectionCard(m_securityCard);
    m_noticeLabel->setStyleSheet(
        u"font-size: 13px; color: %1;"_s.arg(AppColors::textPrimaryFor(this).name()));
    // The margin of 48 lines the divider up with the tile titles: 16 of tile margin, 20 of glyph
    // and 12 of spacing.
    m_divider->setStyleSheet(u"background: %1; margin-left: 48px;"_s.arg(AppColors::dividerFor(this).name()));
    colourWalletTile(m_passwordTile);
    colourWalletTile(m_aboutTile);
    // Asks for a repaint, as the bar has no style set here.
    m_bar->update();
}

// Takes the first of the three keys that is present and not null: with a null "id" and an
// "order_id" of 7, the 7 is used. An empty result means the order has no id, a case that
// loadOrders and _dismissOrder treat separately.
QString WalletPage::_getOrderId(const QJsonObject& order) {
    for (const QString& key : {u"id"_s, u"order_id"_s, u"uuid"_s}) {
        const QJsonValue value = order.value(key);
        if (!value.isUndefined() && !value.isNull()) {
            return json::asText(value);
        }
    }
    return QString();
}

QString WalletPage::currency() const {
    return walletCurrencyOf(m_settings->state());
}

QCoro::Task<void> WalletPage::loadNotice() {
    const QPointer<WalletPage> self(this);
    WalletService& service = m_container.read(walletServiceProvider);
    const api::ApiResponse<WalletSettings> response = co_await service.getWalletSettings();
    // The page may have been closed during the wait, so it is checked before members are touched.
    // On a failure, a code other than 0 or no data, the notice stays as it was and no error is
    // shown.
    if (!self || response.code() != 0 || !response.data()) {
        co_return;
    }
    m_notice = response.data()->wallet_notice;
    refresh();
}

QCoro::Task<void> WalletPage::loadOrders() {
    const QPointer<WalletPage> self(this);
    const QStringList stored = m_container.read(preferencesProvider).getStringList(dismissedOrdersKey());
    // Read before the request and kept even if that fails: _dismissOrder writes the whole set
    // back, so ids missing here would be lost from the preferences.
    m_dismissedIds = QSet<QString>(stored.begin(), stored.end());
    WalletService& service = m_container.read(walletServiceProvider);
    const api::ApiResponse<QList<QJsonObject>> response = co_await service.getRechargeOrders();
    // A failed load leaves the present orders and their cards alone.
    if (!self || response.code() != 0 || !response.data()) {
        co_return;
    }
    QList<QJsonObject> kept;
    for (const QJsonObject& order : *response.data()) {
        const QString id = _getOrderId(order);
        // An id-less order is never kept as dismissed: hiding one hides only that card.
        if (id.isEmpty() || !m_dismissedIds.contains(id)) {
            kept.append(order);
        }
    }
    m_orders = kept;
    rebuildOrders();
}

// Removes an order for good if it has an id. The index refers to m_orders, not to the cards, which
// can be fewer.
void WalletPage::_dismissOrder(int index) {
    if (index < 0 || index >= m_orders.size()) {
        return;
    }
    const QString id = _getOrderId(m_orders.at(index));
    // Without an id there is nothing to remember, so the order goes from this page's list and
    // nothing is written to the preferences.
    if (id.isEmpty()) {
        m_orders.removeAt(index);
        rebuildOrders();
        return;
    }
    m_dismissedIds.insert(id);
    // Takes out every order with this id, as loadOrders would at the next load; `id` is a copy, so
    // it outlives the order it came from.
    m_orders.removeIf([&id](const QJsonObject& order) { return _getOrderId(order) == id; });
    rebuildOrders();
    QStringList ids(m_dismissedIds.begin(), m_dismissedIds.end());
    // A QSet has no fixed order; sorting makes the stored list the same for the same ids.
    ids.sort();
    m_container.read(preferencesProvider).setStringList(dismissedOrdersKey(), ids);
}

// Throws the cards away and makes new ones from m_orders. A drag under way on an old card is lost
// with it.
void WalletPage::rebuildOrders() {
    for (WalletOrderCard* card : std::as_const(m_cards)) {
        // This can run inside a card's own `dismissed` signal, by way of _dismissOrder, so the
        // card must not be deleted on the spot. Hiding takes it out of the layout at once, and
        // deleteLater frees it when control is back in the event loop.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    const QString symbol = currency();
    // The limit counts cards, not orders, so skipped orders take up no place. After a dismissal
    // the next order in line moves up into view.
    for (int index = 0; index < m_orders.size() && m_cards.size() < kShownOrders; ++index) {
        const QJsonObject& order = m_orders.at(index);
        const QString status = json::asText(order.value(u"status"_s));
        // Skipped here because WalletOrderCard would give an unknown status the pending look.
        if (status != u"pending" && status != u"approved" && status != u"rejected") {
            continue;
        }
        auto* card = new WalletOrderCard(order, symbol, m_ordersBox);
        card->setObjectName(u"order_"_s + _getOrderId(order));
        // The card goes with its order: find it again by identity when the gap has closed.
        connect(card, &WalletOrderCard::dismissed, this, [this, card] {
            // A rebuild may have replaced this card while it was closing; one that is no longer
            // listed has nothing to dismiss.
            const qsizetype at = m_cards.indexOf(card);
            if (at < 0) {
                return;
            }
            // A copy of the order, compared by its whole content, because positions in m_orders
            // can have changed since the card was made. Of two equal orders the first goes, which
            // makes no visible difference.
            const QJsonObject gone = card->order();
            for (int i = 0; i < m_orders.size(); ++i) {
                if (m_orders.at(i) == gone) {
                    _dismissOrder(i);
                    // Must leave the loop: _dismissOrder has just changed the list it runs over.
                    return;
                }
            }
        });
        m_ordersLayout->addWidget(card);
        m_cards.append(card);
    }
    m_ordersBox->setVisible(!m_cards.isEmpty());
}

void WalletPage::pushPage(const QString& name, std::function<QWidget*()> builder) {
    Haptics::lightImpact();
    // With no router in the container a press has no effect beyond the haptic, and the builder is
    // not run.
    if (!m_container.exists(appRouterProvider)) {
        return;
    }
    pushPageRoute(m_container.read(appRouterProvider), name, std::move(builder));
}

void WalletPage::showAbout() {
    QList<RootDialog::Button> buttons{
        {u"walletAboutOk"_s, pickText(u"Got It"_s, u"我知道了"_s, u"我知道了"_s), {}}};
    // The dialog's parent is the top-level window, not this page inside its scroll layout.
    auto* dialog = new RootDialog(QString(), QString(), buttons, true, window());
    dialog->setObjectName(u"walletAboutDialog"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);
    auto* icon = new QLabel(content);
    icon->setPixmap(walletGlyphPixmap(WalletGlyph::wallet, AppColors::primaryFor(this), 44));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(pickText(u"Zuvaro Wallet"_s, u"Zuvaro钱包"_s, u"Zuvaro錢包"_s), content);
    title->setObjectName(u"walletAboutTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size: 18px; font-weight: 700;"_s);
    column->addWidget(title);
    auto* version = new QLabel(u"v1.0.0"_s, content);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
    column->addWidget(version);
    auto* note = new QLabel(
        pickText(
            u"This wallet is only for in-app virtual points and does not involve real-money transactions."_s,
            u"本钱包仅用于应用内虚拟积分收发，不涉及真实资金交易。"_s,
            u"本錢包僅用於應用內虛擬積分收發，不涉及真實資金交易。"_s),
        content);
    note->setObjectName(u"walletAboutNote"_s);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    dialog->setContent(content);
    // Looked up by the name given to the button above; the two must stay the same.
    if (QPushButton* ok = dialog->button(u"walletAboutOk"_s)) {
        ok->setMinimumWidth(260);
    }
    dialog->show();
}

// Brings the widgets in line with the two states, the notice and the eye flag. It rewrites them in
// full, so it can be called after any change and in any order with the loads.
void WalletPage::refresh() {
    const WalletState& state = m_wallet->state();
    const QString symbol = currency();
    // Spins just while no wallet is known; a reload over a known wallet keeps the old balance on
    // show.
    const bool spinning = state.isLoading && !state.wallet;
    // A failed first load is not a zero balance.
    const bool failedFirst = !state.wallet && !state.isLoading && state.error.has_value();
    m_balanceSpinner->setVisible(spinning);
    m_balanceError->setVisible(!spinning && failedFirst);
    m_balanceError->setText(state.error.value_or(QString()));
    m_balance->setVisible(!spinning && !failedFirst);
    // The mask has a fixed length, so it does not give away how long the amount is. With no
    // wallet, no load under way and no error, as before the first load, the amount reads as 0.
    m_balance->setText(m_balanceVisible ? symbol + formatAmount(state.wallet ? state.wallet->balance : 0.0)
                                        : u"****"_s);
    m_eye->setIcon(
        QIcon(walletGlyphPixmap(m_balanceVisible ? WalletGlyph::eye : WalletGlyph::eyeOff, Qt::white, 18)));
    // Its name says what a press does, as the icon shows it to a sighted user.
    m_eye->setAccessibleName(m_balanceVisible ? pickText(u"Hide balance"_s, u"隐藏余额"_s, u"隱藏餘額"_s)
                                              : pickText(u"Show balance"_s, u"显示余额"_s, u"顯示餘額"_s));
    // An empty notice hides the whole card, speaker included.
    m_noticeCard->setVisible(!m_notice.isEmpty());
    m_noticeLabel->setText(m_notice);
    const bool hasPassword = state.wallet && state.wallet->has_pay_password;
    m_passwordStatus->setText(hasPassword ? pickText(u"Set"_s, u"已设置"_s, u"已設置"_s)
                                          : pickText(u"Not Set"_s, u"未设置"_s, u"未設置"_s));
    m_passwordStatus->setStyleSheet(
        u"font-size: 14px; color: %1;"_s.arg(hasPassword ? u"#34C759"_s : u"#FF9500"_s));
}

// Gives the text the balance row shows: empty while the spinner turns, the error after a failed
// first load, otherwise the amount or its mask. isVisibleTo asks about visibility within this
// page, so the answer holds even while the page itself is not on screen.
QString WalletPage::balanceText() const {
    if (m_balanceSpinner->isVisibleTo(this)) {
        return QString();
    }
    return m_balanceError->isVisibleTo(this) ? m_balanceError->text() : m_balance->text();
}

bool WalletPage::isBalanceSpinning() const {
    return m_balanceSpinner->isVisibleTo(this);
}

bool WalletPage::isNoticeShown() const {
    return m_noticeCard->isVisibleTo(this);
}

QString WalletPage::noticeText() const {
    return m_noticeLabel->text();
}

QString WalletPage::passwordStatusText() const {
    return m_passwordStatus->text();
}

void WalletPage::close() {
    popWalletPage(m_container);
}

}  // namespace zuvaro::app

#include "moc_wallet_page.cpp"
