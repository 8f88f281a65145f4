#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include "app/core/theme/brightness.h"
#include "app/features/vip/providers/vip_providers.h"
#include "framework/state/provider_container.h"

#include <QColor>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;
class VipBadge;
class WalletPageBar;

// The signed-in user's membership purchases in the service's order, 20 a page, the next page
// loaded near the end of the list. The list lives in the membership state: it survives leaving
// the page, and opening the page loads the first page again.
class VipOrdersPage : public QWidget {
    Q_OBJECT

public:
    enum class Body { spinner, empty, rows };
    Q_ENUM(Body)

    static constexpr int kLoadMoreDistance = 180;

    // _OrderRow: one order on its card. Rows do not react to taps.
    class OrderRow : public QWidget, public PaintedAccessible {
    public:
        static constexpr int kHeight = 84;
        static constexpr int kGap = 1;  // between cards

        explicit OrderRow(const VipOrder& order, QWidget* parent = nullptr);

        QString planName() const { return m_name; }
        QString orderNoText() const { return m_orderNo; }
        QString timeText() const { return m_time; }
        QString amountText() const { return m_amount; }
        QString statusText() const { return m_statusText; }
        QColor statusColor() const { return m_statusColor; }
        VipBadge* badge() const { return m_badge; }

        QSize sizeHint() const override { return {320, kHeight + kGap}; }

        // Read as drawn: the plan with its price and status first (what a reader says of the
        // row), then the order number and the time.
        PaintedAccessibleFace accessibleFace() const override {
            return {QAccessible::ListItem, joinAccessibleParts({m_name, m_amount, m_statusText}),
                    joinAccessibleParts({m_orderNo, m_time})};
        }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        QString m_name;
        QString m_orderNo;
        QString m_time;
        QString m_amount;
        QString m_statusText;
        QColor m_statusColor;
        VipBadge* m_badge;
    };

    explicit VipOrdersPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~VipOrdersPage() override;

    // The pill of an order's status word, compared exactly.
    static QColor statusColor(const QString& status);
    static QString statusText(const QString& status);
    static QString orderNoText(const QString& orderNo);
    static QString formatTime(const std::optional<Timestamp>& createdAt);

    // What tests read.
    Body body() const;
    QString emptyText() const;
    LazyListView* list() const { return m_list; }
    FancyRefreshIndicator* listRefresh() const { return m_listRefresh; }
    FancyRefreshIndicator* emptyRefresh() const { return m_emptyRefresh; }
    WalletPageBar* bar() const { return m_bar; }
    QList<OrderRow*> builtRows() const;
    bool showsLoadingRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyState();
    void applyTexts();
    void _onScroll();
    QCoro::Task<void> refresh();
    void close();

    ProviderContainer& m_container;
    Subscription<VipOrdersNotifier> m_orders;
    QMetaObject::Connection m_ordersChanged;
    QVBoxLayout* m_layout;
    WalletPageBar* m_bar = nullptr;
    QStackedWidget* m_body;
    QWidget* m_spinnerView;
    QWidget* m_emptyGap;
    QLabel* m_receipt;
    QLabel* m_emptyLabel;
    FancyRefreshIndicator* m_emptyRefresh;
    LazyListView* m_list;
    FancyRefreshIndicator* m_listRefresh;
    Brightness m_brightness;
    bool m_rebuildQueued = false;
};

}  // namespace zuvaro::app
