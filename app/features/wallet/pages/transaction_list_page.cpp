/*
 * Draws the wallet's history as a list of cards and decides which of four bodies the page shows:
 * spinner, empty text, failure text or rows. Data comes one way, from the wallet notifier's state:
 * its change signal runs applyState, which turns the transactions into keyed row descriptions from
 * which the list builds widgets. Requests go the other way: the constructor queues the first page,
 * a pull asks for it again, and scrolling near the end asks for the next one. A row works out its
 * texts when it is built and paints from them afterwards.
 */
#include "app/features/wallet/pages/transaction_list_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/utils/transaction_display.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/pull_to_refresh.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

bool transactionPageIsDark(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark;
}

// Folds what a row is drawn from into one number, so a transaction whose amount or remark changes
// under the same key gets another revision. A missing remark counts as an empty one, since the row
// draws both alike.
quint64 transactionRevision(const Transaction& transaction) {
    return qHashMulti(0, int(transaction.type), transaction.amount, transaction.remark.value_or(QString()),
                      transaction.created_at.instant.microsecondsSinceEpoch(), transaction.id);
}

// The spinner row at the end while a further page loads.
class TransactionLoadingRow : public QWidget {
public:
    explicit TransactionLoadingRow(QWidget* parent) : QWidget(parent) {
        setObjectName(u"transactionLoadingRow"_s);
        auto* layout = new QHBoxLayout(this);
        // 16 above and below the spinner's 20 make 52, the fixed height applyState declares for
        // this row; change them together.
        layout->setContentsMargins(0, 16, 0, 16);
        layout->addStretch();
        layout->addWidget(new WalletSpinner(20, QColor(), this));
        layout->addStretch();
    }
};

}  // namespace

// ---- Row ---------------------------------------------------------------------------------------

TransactionRow::TransactionRow(const Transaction& transaction, QWidget* parent)
    : QWidget(parent)
    , m_type(transaction.type)
    , m_income(transaction.isIncome())
    , m_remark(transaction.remark.value_or(QString()))
    , m_amount(transactionAmountText(transaction))
    , m_time(transactionTimeText(transaction.created_at, Clock::current().now())) {
    // The texts are worked out once, the time against the clock at this moment, and painting just
    // reads them. Another transaction therefore needs another row widget.
    setObjectName(u"transactionRow"_s);
    const TransactionLook look = transactionLook(transaction.type);
    m_label = look.label;
    m_iconColor = look.color;
    // The gap is part of the widget: 72 for the card and 1 for the gap give 73, the same sum
    // applyState hands to the list.
    setFixedHeight(kHeight + kGap);
}

QColor TransactionRow::labelColor() const {
    return transactionPageIsDark(this) ? QColor(Qt::white) : QColor(0x1D, 0x1D, 0x1F);
}

// Income is green in both themes; other amounts take the label's colour and so turn white on a
// dark card.
QColor TransactionRow::amountColor() const {
    return m_income ? QColor(0x07, 0xC1, 0x60) : labelColor();
}

// The right column is measured before the middle is laid out, because the label and remark get
// what it leaves. At a width of 320 with an 80 pixel amount, the middle starts at 68 and is 304 -
// 80 - 12 - 68 = 144 wide.
void TransactionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = transactionPageIsDark(this);
    // The card starts below the gap, so the top pixel line stays unpainted and the page colour
    // shows there as the separator.
    const QRect card(0, kGap, width(), kHeight);
    painter.fillRect(card, dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white));

    // The type's tile.
    const QRectF tile(16, card.top() + (kHeight - 40) / 2.0, 40, 40);
    QColor tint = m_iconColor;
    tint.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(tile, 10, 10);
    // 9 off each side of the 40 pixel tile leaves the glyph a 22 pixel square.
    paintWalletGlyph(painter, tile.adjusted(9, 9, -9, -9), transactionLook(m_type).glyph, m_iconColor);

    // The amount and the time at the right.
    QFont amountFont = font();
    amountFont.setPixelSize(16);
    amountFont.setWeight(QFont::DemiBold);
    QFont timeFont = font();
    timeFont.setPixelSize(12);
    const int right = width() - 16;
    const QFontMetrics amountMetrics(amountFont);
    const QFontMetrics timeMetrics(timeFont);
    // Both texts use the wider one's width, so the middle column clears the longer of the two.
    const int rightWidth =
        qMax(amountMetrics.horizontalAdvance(m_amount), timeMetrics.horizontalAdvance(m_time));
    const QColor secondary = dark ? QColor(0x8E, 0x8E, 0x93) : QColor(0x86, 0x86, 0x8B);
    painter.setFont(amountFont);
    painter.setPen(amountColor());
    painter.drawText(QRect(right - rightWidth, card.top() + 14, rightWidth, 22),
                     Qt::AlignRight | Qt::AlignVCenter, m_amount);
    painter.setFont(timeFont);
    painter.setPen(secondary);
    painter.drawText(QRect(right - rightWidth, card.top() + 38, rightWidth, 18),
                     Qt::AlignRight | Qt::AlignVCenter, m_time);

    // The label and the remark in the middle.
    const int left = int(tile.right()) + 12;
    // A very narrow row would make this negative; 0 keeps the boxes and the eliding valid.
    const int middleWidth = qMax(0, right - rightWidth - 12 - left);
    QFont labelFont = font();
    labelFont.setPixelSize(15);
    labelFont.setWeight(QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(labelColor());
    const bool hasRemark = !m_remark.isEmpty();
    // With a remark the label sits on the amount's line; without one its box is the whole card,
    // which centres it vertically.
    const QRect labelBox(left, hasRemark ? card.top() + 14 : card.top(), middleWidth,
                         hasRemark ? 22 : kHeight);
    painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, middleWidth));
    if (hasRemark) {
        QFont remarkFont = font();
        remarkFont.setPixelSize(12);
        painter.setFont(remarkFont);
        painter.setPen(secondary);
        // simplified() turns line breaks and runs of blanks into single spaces, so a remark of
        // several lines still fits its one line.
        painter.drawText(
            QRect(left, card.top() + 38, middleWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(remarkFont).elidedText(m_remark.simplified(), Qt::ElideRight, middleWidth));
    }
}

// ---- Page --------------------------------------------------------------------------------------

TransactionListPage::TransactionListPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_wallet(container.watch(walletProvider)) {
    setObjectName(u"TransactionListPage"_s);
    const bool dark = transactionPageIsDark(this);
    m_pageColor = dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF5, 0xF5, 0xF5);
    // The page fills itself with m_pageColor; the list's viewport does not fill, so this colour
    // shows between the cards.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_pageColor);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new WalletPageBar(pickText(u"Transaction History"_s, u"交易记录"_s, u"交易記錄"_s),
                              dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white),
                              dark ? QColor(Qt::white) : QColor(Qt::black), this);
    // The signal goes out before the page is popped, while the page is still in place for its
    // listeners.
    connect(m_bar, &WalletPageBar::backRequested, this, [this] {
        Q_EMIT closeRequested();
        popWalletPage(m_container);
    });
    layout->addWidget(m_bar);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    // Loading with nothing to show: a spinner fills the page.
    m_spinnerView = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerView);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(new WalletSpinner(28, QColor(), m_spinnerView), 0, Qt::AlignHCenter);
    spinnerLayout->addStretch();
    m_body->addWidget(m_spinnerView);

    // Nothing to show: the receipt over the empty text; it cannot be pulled.
    m_emptyView = new QWidget(m_body);
    m_emptyView->setObjectName(u"transactionEmptyView"_s);
    auto* emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->addStretch();
    auto* receipt = new QLabel(m_emptyView);
    {
        // Painted at 128 pixels and shown at 64, for sharp edges on dense screens. The ratio is
        // set after painting: a painter opened on a pixmap of ratio 2 would scale the 128 square
        // to twice the pixmap's size.
        QPixmap pixmap(128, 128);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintWalletGlyph(painter, QRectF(0, 0, 128, 128), WalletGlyph::receipt, QColor(0xC7, 0xC7, 0xCC));
        painter.end();
        pixmap.setDevicePixelRatio(2.0);
        receipt->setPixmap(pixmap);
    }
    emptyLayout->addWidget(receipt, 0, Qt::AlignHCenter);
    m_emptyLabel = new QLabel(pickText(u"No transaction history yet"_s, u"暂无交易记录"_s, u"暫無交易記錄"_s),
                              m_emptyView);
    m_emptyLabel->setStyleSheet(u"color: #8E8E93; font-size: 15px;"_s);
    emptyLayout->addWidget(m_emptyLabel, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(m_emptyView);

    // A first page that did not arrive: its reason, in a column that can be pulled to try again.
    auto* failureArea = new QScrollArea();
    failureArea->setObjectName(u"transactionFailureView"_s);
    failureArea->setFrameShape(QFrame::NoFrame);
    // The content grows to the viewport's height, which gives the two stretches room to centre the
    // text.
    failureArea->setWidgetResizable(true);
    auto* failureContent = new QWidget(failureArea);
    failureContent->setAutoFillBackground(false);
    auto* failureLayout = new QVBoxLayout(failureContent);
    failureLayout->addStretch();
    m_failureLabel = new QLabel(failureContent);
    m_failureLabel->setObjectName(u"transactionFailureText"_s);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setStyleSheet(u"color: #8E8E93; font-size: 15px;"_s);
    failureLayout->addWidget(m_failureLabel);
    failureLayout->addStretch();
    failureArea->setWidget(failureContent);
    failureArea->viewport()->setAutoFillBackground(false);
    // A pull here runs the same load as a pull on the list, so both renew m_firstPageFailed.
    m_failureRefresh = new FancyRefreshIndicator(
        failureArea, [this]() -> QCoro::Task<void> { return loadFirstPage(); }, 16, m_body);
    m_body->addWidget(m_failureRefresh);

    // The rows.
    m_list = new LazyListView(600);
    m_list->setObjectName(u"transactionList"_s);
    setAccessibleNameTexts(m_list, u"Transactions"_s, u"交易记录"_s, u"交易記錄"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_listRefresh = new FancyRefreshIndicator(
        m_list, [this]() -> QCoro::Task<void> { return loadFirstPage(); }, 16, m_body);
    m_body->addWidget(m_listRefresh);
    connect(m_list, &LazyListView::offsetChanged, this, &TransactionListPage::_onScroll);

    connect(&m_wallet.get(), &NotifierBase::stateChanged, this, &TransactionListPage::applyState);
    // The signal reports later changes; this call shows what the shared state already holds.
    applyState();
    // After the first frame: the first page, in place of whatever the state held.
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(loadFirstPage()); }, Qt::QueuedConnection);
}

TransactionListPage::~TransactionListPage() = default;

// Asks for the first page and records whether it arrived. The page can be closed while the request
// runs, so members are touched after the wait only if the guarded pointer still holds.
QCoro::Task<void> TransactionListPage::loadFirstPage() {
    const QPointer<TransactionListPage> self(this);
    WalletNotifier& wallet = m_wallet.get();
    if (wallet.state().isTransactionsLoading) {
        co_return;  // the page under way answers for this one
    }
    const bool arrived = co_await wallet.loadTransactions(false);
    if (!self) {
        co_return;
    }
    // The state's own signals may have run applyState during the wait, when the flag still had its
    // old value, so it is run again once the flag is right.
    m_firstPageFailed = !arrived;
    applyState();
}

// Runs on each change of the offset, so the loading flag is what keeps one approach to the end
// from sending several requests. With a maxOffset of 1000 the next page is asked for from 800 on.
void TransactionListPage::_onScroll() {
    const WalletState& state = m_wallet->state();
    if (m_list->offset() >= m_list->maxOffset() - kLoadMoreDistance && !state.isTransactionsLoading &&
        state.hasMoreTransactions) {
        fireAndForget(m_wallet->loadTransactions(true));
    }
}

// Read from the stack itself, so the answer cannot drift from what is shown.
TransactionListPage::Body TransactionListPage::body() const {
    const QWidget* current = m_body->currentWidget();
    if (current == m_spinnerView) {
        return Body::spinner;
    }
    if (current == m_emptyView) {
        return Body::empty;
    }
    if (current == m_failureRefresh) {
        return Body::failed;
    }
    return Body::rows;
}

QString TransactionListPage::failureText() const {
    return m_failureLabel->text();
}

QString TransactionListPage::emptyText() const {
    return m_emptyLabel->text();
}

QList<TransactionRow*> TransactionListPage::builtRows() const {
    QList<TransactionRow*> rows;
    for (int i = 0; i < m_list->rowCount(); ++i) {
        // The cast drops places without a built widget as well as the loading row, which is no
        // TransactionRow.
        if (auto* row = qobject_cast<TransactionRow*>(m_list->builtWidget(i))) {
            rows.append(row);
        }
    }
    return rows;
}

bool TransactionListPage::showsLoadingRow() const {
    // The key must stay the one applyState gives the loading row.
    return m_list->indexOfKey(u"loading-more"_s) >= 0;
}

// Chooses the body from the state. With no transactions, loading comes first, then failure, then
// the empty view; with some, the rows stay up during a reload and after a failed one. A failure
// needs both the flag and an error text, because the wallet page shows the same error field when
// its balance does not load.
void TransactionListPage::applyState() {
    const WalletState& state = m_wallet->state();
    if (state.transactions.isEmpty()) {
        if (state.isTransactionsLoading) {
            m_body->setCurrentWidget(m_spinnerView);
        } else if (m_firstPageFailed && state.error) {
            m_failureLabel->setText(*state.error);
            m_body->setCurrentWidget(m_failureRefresh);
        } else {
            m_body->setCurrentWidget(m_emptyView);
        }
        // Drops the old rows, so builtRows and showsLoadingRow do not report a list that is no
        // longer shown.
        m_list->setRows({});
        return;
    }
    QList<LazyListView::Row> rows;
    rows.reserve(state.transactions.size() + 1);
    for (qsizetype i = 0; i < state.transactions.size(); ++i) {
        const Transaction transaction = state.transactions[i];
        LazyListView::Row row;
        // Position and id together, such as "3:57", keep keys distinct even if an id occurs twice.
        // A transaction that moves to another position gets a new key.
        row.key = QString::number(i) + u':' + QString::number(transaction.id);
        row.revision = transactionRevision(transaction);
        row.estimatedHeight = TransactionRow::kHeight + TransactionRow::kGap;
        row.fixedHeight = true;
        // The transaction is captured by value, because the list may call the builder after the
        // state's own list has been replaced.
        row.build = [transaction](QWidget* parent) -> QWidget* {
            return new TransactionRow(transaction, parent);
        };
        rows.append(std::move(row));
    }
    // Reached just when there are rows, so a reload of the first page shows this row too, not the
    // full-page spinner.
    if (state.isTransactionsLoading) {
        LazyListView::Row loading;
        loading.key = u"loading-more"_s;
        loading.estimatedHeight = 52;
        loading.fixedHeight = true;
        loading.build = [](QWidget* parent) -> QWidget* { return new TransactionLoadingRow(parent); };
        rows.append(std::move(loading));
    }
    m_list->setRows(std::move(rows));
    m_body->setCurrentWidget(m_listRefresh);
}

}  // namespace zuvaro::app

#include "moc_transaction_list_page.cpp"
