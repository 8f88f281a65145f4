#pragma once

#include "app/features/wallet/models/wallet_records.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/state/provider_container.h"

#include <QColor>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QStackedWidget;

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;
class WalletNotifier;
class WalletPageBar;

// One movement of the history on its card: the type's tile, label and remark at the left, the
// amount and the time at the right.
class TransactionRow : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kHeight = 72;
    static constexpr int kGap = 1;  // between cards

    TransactionRow(const Transaction& transaction, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString remark() const { return m_remark; }
    QString amountText() const { return m_amount; }
    QString timeText() const { return m_time; }
    QColor amountColor() const;
    QColor labelColor() const;
    QColor iconColor() const { return m_iconColor; }

    QSize sizeHint() const override { return {320, kHeight + kGap}; }

    // Read as it is drawn: the type, then the remark, the amount and the time.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::ListItem, m_label,
                joinAccessibleParts({m_remark.simplified(), m_amount, m_time})};
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransactionType m_type;
    bool m_income;
    QString m_label;
    QString m_remark;
    QString m_amount;
    QString m_time;
    QColor m_iconColor;
};

// The wallet's history, 20 movements a page, the next page loaded as the list nears its end.
// The list lives in the wallet state; opening the page reloads the first page.
class TransactionListPage : public QWidget {
    Q_OBJECT

public:
    // What the body shows.
    enum class Body { spinner, empty, failed, rows };
    Q_ENUM(Body)

    static constexpr int kLoadMoreDistance = 200;

    explicit TransactionListPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~TransactionListPage() override;

    Body body() const;
    LazyListView* list() const { return m_list; }
    FancyRefreshIndicator* listRefresh() const { return m_listRefresh; }
    FancyRefreshIndicator* failureRefresh() const { return m_failureRefresh; }
    QString failureText() const;
    QString emptyText() const;
    WalletPageBar* bar() const { return m_bar; }
    // The rows' widgets that are built now.
    QList<TransactionRow*> builtRows() const;
    bool showsLoadingRow() const;

Q_SIGNALS:
    void closeRequested();

private:
    void applyState();
    void _onScroll();
    QCoro::Task<void> loadFirstPage();

    ProviderContainer& m_container;
    Subscription<WalletNotifier> m_wallet;
    WalletPageBar* m_bar;
    QStackedWidget* m_body;
    QWidget* m_spinnerView;
    QWidget* m_emptyView;
    QLabel* m_emptyLabel;
    QLabel* m_failureLabel;
    FancyRefreshIndicator* m_failureRefresh;
    LazyListView* m_list;
    FancyRefreshIndicator* m_listRefresh;
    QColor m_pageColor;
    // The last first page this page asked for did not arrive.
    bool m_firstPageFailed = false;
};

}  // namespace zuvaro::app
