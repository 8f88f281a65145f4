#pragma once

#include "app/core/theme/brightness.h"
#include "app/features/vip/providers/vip_providers.h"
#include "framework/state/provider_container.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace zuvaro::app {

class FancyRefreshIndicator;
class WalletPageBar;

// The membership centre: the signed-in user's status with its benefits and the way to the
// purchase history, then the plans on sale, each bought after a confirmation. The status and
// the plans are the shared membership values; the page keeps only the plan being bought.
class VipCenterPage : public QWidget {
    Q_OBJECT

public:
    // What a section shows.
    enum class Section { loading, error, value };
    Q_ENUM(Section)

    explicit VipCenterPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~VipCenterPage() override;

    // The error's text without one leading "Exception:" and the white space after it, trimmed.
    static QString cleanError(const QString& error);
    // What the entitlements allow, in one line: "Not active", the groups, or groups and channels.
    static QString benefitSummary(const VipEntitlements& entitlements);

    // What tests read.
    Section statusSection() const { return m_statusShown; }
    Section planSection() const { return m_plansShown; }
    std::optional<qint64> purchasingPlanId() const { return _purchasingPlanId; }
    WalletPageBar* bar() const { return m_bar; }
    FancyRefreshIndicator* refreshIndicator() const { return m_refresh; }
    // The status card and the plans card (or their blocks), as shown now.
    QWidget* statusView() const { return m_statusView; }
    QWidget* planView() const { return m_planView; }
    // The row of the plan with `planId`, or null.
    QWidget* planRow(qint64 planId) const;
    QList<QWidget*> planRows() const;

    // For the plan rows: whether a press may start a tap; a press that closed a confirmation
    // from outside it is used up here.
    bool takePress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watchStatus();
    void watchPlans();
    void rebuildBar();
    void rebuildStatus(bool force);
    void rebuildPlans(bool force);
    void rebuildAll();
    bool isBelowUserLevel(const VipPlan& plan) const;
    void onPlanTapped(const VipPlan& plan);
    QCoro::Task<void> _purchasePlan(VipPlan plan);
    QCoro::Task<void> _refresh();
    void close();

    ProviderContainer& m_container;
    Subscription<VipStatusNotifier> m_status;
    Subscription<VipPlansNotifier> m_plans;
    QMetaObject::Connection m_statusChanged;
    QMetaObject::Connection m_plansChanged;

    // _VipCenterPageState
    std::optional<qint64> _purchasingPlanId;

    // A confirmation is open; taps on the page only close it.
    bool m_confirming = false;
    // The press that closed a confirmation from outside it: the row beneath does not take it.
    bool m_swallowPress = false;

    QVBoxLayout* m_layout;
    WalletPageBar* m_bar = nullptr;
    FancyRefreshIndicator* m_refresh;
    QVBoxLayout* m_column;
    QWidget* m_statusView = nullptr;
    QWidget* m_plansTitle = nullptr;
    QWidget* m_planView = nullptr;
    Section m_statusShown = Section::loading;
    Section m_plansShown = Section::loading;
    // What the sections were last built from, so that a mere reload mark rebuilds nothing.
    std::optional<VipAsyncValue<VipStatus>> m_builtStatus;
    struct PlanInputs {
        VipAsyncValue<QList<VipPlan>> plans;
        std::optional<VipStatus> status;
        std::optional<qint64> purchasing;
        friend bool operator==(const PlanInputs&, const PlanInputs&) = default;
    };
    std::optional<PlanInputs> m_builtPlans;
    Brightness m_brightness;
    bool m_rebuildQueued = false;
};

}  // namespace zuvaro::app
