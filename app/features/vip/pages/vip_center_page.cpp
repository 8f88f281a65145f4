/*
 * Shows the user's membership status and the plans on sale, and runs the purchase of a plan. Two
 * watched providers feed the page: a change in either leads to a rebuild function that compares
 * the new input with the one last built and swaps in a new widget only when they differ. A change
 * of language or theme forces all the parts to be built again. A tap on a plan row passes through
 * the page's checks to a coroutine that asks for confirmation, buys, and reports the result. The
 * coroutines can outlive the page, so they hold guarded pointers and look at them after waiting.
 */
#include "app/features/vip/pages/vip_center_page.h"

#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/vip/pages/vip_page_parts.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/router/router.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QColor kCenterGold(0xFF, 0xE4, 0xA8);
const QColor kCenterGoldInk(0x9B, 0x65, 0x00);

QString centerLoadingName(bool status) {
    return status ? u"vipStatusLoading"_s : u"vipPlansLoading"_s;
}

// _LoadingBlock: a card 92 high with a small spinner in its middle.
QWidget* centerLoadingBlock(bool status, QWidget* parent) {
    auto* card = new VipCard(parent);
    card->setObjectName(centerLoadingName(status));
    card->setFixedHeight(92);
    auto* layout = new QHBoxLayout(card);
    layout->addStretch();
    layout->addWidget(new WalletSpinner(20, QColor(), card));
    layout->addStretch();
    return card;
}

// _ErrorBlock: a card 92 high with one centred text.
QWidget* centerErrorBlock(const QString& name, const QString& text, QWidget* parent) {
    auto* card = new VipCard(parent);
    card->setObjectName(name);
    card->setFixedHeight(92);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 0, 16, 0);
    QLabel* label = vipLabel(text, 14, QFont::Normal, AppColors::textSecondaryFor(parent), card);
    label->setObjectName(u"vipBlockText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return card;
}

// _InfoRow: a label at the start, a value at the end on one line, and an action in the
// primary colour when it has one.
QWidget* centerInfoRow(const QString& name, const QString& label, const QString& value, const QString& action,
                       std::function<void()> onAction, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    QLabel* start = vipLabel(label, 15, QFont::Normal, AppColors::textPrimaryFor(parent), row);
    start->setObjectName(u"infoLabel"_s);
    layout->addWidget(start);
    auto* end = new VipElidedLabel(value, row);
    end->setObjectName(u"infoValue"_s);
    end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    styleVipLabel(end, 14, QFont::Normal, AppColors::textSecondaryFor(parent));
    layout->addWidget(end, 1);
    // The button needs both a text and a callback; with one of them missing the row is plain
    // information, as the benefits row is.
    if (!action.isEmpty() && onAction) {
        auto* button = new QPushButton(action, row);
        button->setObjectName(u"infoAction"_s);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            u"QPushButton { border: none; background: transparent; padding: 0; font-size: 14px;"
            " font-weight: 600; color: %1; }"_s.arg(AppColors::primaryFor(parent).name()));
        // The row is the context of the connection, so the callback goes away with the row when
        // the section is rebuilt.
        QObject::connect(button, &QPushButton::clicked, row, std::move(onAction));
        layout->addWidget(button);
    }
    return row;
}

QString centerStatusTitle(const VipStatus& status) {
    // Without an active membership the title is the free name in the current language, whatever
    // level_name the status carries.
    return status.is_active ? status.level_name : pickText(u"Free"_s, u"普通用户"_s, u"普通使用者"_s);
}

QString centerStatusSubtitle(const VipStatus& status) {
    if (status.is_active && status.expired_at) {
        // The day is taken in local time: an expiry at 20:00 UTC on 31 January reads as 1 February
        // for a user at UTC+8.
        const QString date = status.expired_at->toLocalDateTime().toString(u"yyyy-MM-dd"_s);
        return pickText(u"Expires "_s + date, date + u" 到期"_s, date + u" 到期"_s);
    }
    return pickText(u"Activate VIP to create groups and raise limits"_s, u"开通后可创建群聊并提升容量"_s,
                    u"開通後可建立群聊並提升容量"_s);
}

// The chips of a plan's benefits, in their order.
QStringList centerPlanChips(const VipEntitlements& benefits) {
    QStringList chips;
    const QString groups = QString::number(benefits.max_owned_groups);
    chips.append(pickText(groups + u" groups"_s, u"建群 "_s + groups, u"建群 "_s + groups));
    // The channel chip appears only where the plan allows channels, so a plan gives three chips or
    // four. With 5 groups, no channels, 200 members and 100 MB the English chips are "5 groups",
    // "200 members" and "100MB files".
    if (benefits.can_create_channel) {
        const QString channels = QString::number(benefits.max_owned_channels);
        chips.append(pickText(channels + u" channels"_s, u"频道 "_s + channels, u"頻道 "_s + channels));
    }
    const QString members = QString::number(benefits.max_group_members);
    chips.append(pickText(members + u" members"_s, u"群上限 "_s + members, u"群上限 "_s + members));
    const QString files = QString::number(benefits.upload_file_limit_mb);
    chips.append(pickText(files + u"MB files"_s, u"文件 "_s + files + u"MB"_s, u"檔案 "_s + files + u"MB"_s));
    return chips;
}

// _PlanRow: reacts to a tap unless its plan is being bought or is below the user's level.
class CenterPlanRow : public QWidget {
public:
    CenterPlanRow(const VipPlan& plan, bool purchasing, bool higherActive, VipCenterPage* page,
                  std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_page(page), m_onTap(std::move(onTap)), m_tappable(!purchasing && !higherActive) {
        setObjectName(u"vipPlanRow"_s);
        // planRow() finds a row by this property, so it has to hold the plan's id unchanged.
        setProperty("planId", plan.id);
        setProperty("tappable", m_tappable);
        if (m_tappable) {
            setCursor(Qt::PointingHandCursor);
        }
        const QColor primaryText = AppColors::textPrimaryFor(parent);
        const QColor secondary = AppColors::textSecondaryFor(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);

        // The name, the badge and what the row's end shows.
        auto* first = new QHBoxLayout();
        first->setSpacing(8);
        auto* name = new VipElidedLabel(plan.name, this);
        name->setObjectName(u"planName"_s);
        styleVipLabel(name, 16, QFont::DemiBold, primaryText);
        first->addWidget(name);
        auto* badge =
            new VipBadge(plan.level, plan.benefits.badge, plan.benefits.badge_icon, 20, false, this);
        badge->setObjectName(u"planBadge"_s);
        first->addWidget(badge);
        first->addStretch(1);
        // The end of the row shows one thing: the spinner wins over the note about a higher level,
        // and the chevron is left for the rows that take taps. This matches m_tappable, which is
        // true only in the chevron case.
        if (purchasing) {
            auto* spinner = new WalletSpinner(16, QColor(), this);
            spinner->setObjectName(u"planSpinner"_s);
            first->addWidget(spinner);
        } else if (higherActive) {
            QLabel* higher = vipLabel(pickText(u"Higher active"_s, u"当前等级更高"_s, u"目前等級更高"_s), 12,
                                      QFont::Normal, secondary, this);
            higher->setObjectName(u"planHigher"_s);
            first->addWidget(higher);
        } else {
            auto* chevron = new QLabel(this);
            chevron->setObjectName(u"planChevron"_s);
            chevron->setPixmap(vipGlyphPixmap(WalletGlyph::chevronRight, secondary, 16));
            first->addWidget(chevron);
        }
        column->addLayout(first);

        // The price, a higher original price struck through, and the days.
        auto* second = new QHBoxLayout();
        second->setSpacing(8);
        QLabel* price =
            vipLabel(formatMoney(plan.price), 18, QFont::Bold, AppColors::primaryFor(parent), this);
        price->setObjectName(u"planPrice"_s);
        second->addWidget(price);
        // Only a real reduction is shown: a price of 30 with an original of 50 gives both, while
        // equal prices or an original of 0 give the price alone.
        if (plan.original_price > plan.price) {
            QLabel* original = vipLabel(formatMoney(plan.original_price), 13, QFont::Normal, secondary, this);
            original->setObjectName(u"planOriginalPrice"_s);
            QFont font = original->font();
            font.setStrikeOut(true);
            original->setFont(font);
            original->setStyleSheet(original->styleSheet() + u" text-decoration: line-through;"_s);
            second->addWidget(original);
        }
        second->addStretch();
        QLabel* days =
            vipLabel(QString::number(plan.duration_days) + u"天"_s, 13, QFont::Normal, secondary, this);
        days->setObjectName(u"planDuration"_s);
        second->addWidget(days);
        column->addLayout(second);

        // _MiniBenefit chips.
        column->addWidget(new VipChipWrap(centerPlanChips(plan.benefits), this));

        // A description of nothing but spaces adds no label, which would otherwise leave an empty
        // line and its spacing at the bottom of the row.
        if (!plan.description.trimmed().isEmpty()) {
            QLabel* description = vipLabel(plan.description, 12, QFont::Normal, secondary, this);
            description->setObjectName(u"planDescription"_s);
            description->setWordWrap(true);
            column->addWidget(description);
        }
    }

protected:
    // takePress() is called on every press, before the button and m_tappable are looked at,
    // because the call also uses up the page's mark for a swallowed press. The event is accepted
    // even when it is no tap, so it does not travel on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        // The page decides first: a press that closed its dialog is not a tap on this row.
        const bool accepted = m_page && m_page->takePress();
        m_pressed = accepted && m_tappable && event->button() == Qt::LeftButton;
        event->accept();
    }

    // A tap needs an accepted press on this row and a release still inside it; dragging off the
    // row cancels it. m_pressed is cleared before the callback runs, and the callback comes last,
    // so nothing of the row is used after the page has reacted.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tap && m_onTap) {
            m_onTap();
        }
    }

private:
    // Becomes null when the page is destroyed, and a press then counts as not accepted.
    QPointer<VipCenterPage> m_page;
    std::function<void()> m_onTap;
    bool m_tappable;
    bool m_pressed = false;
};

}  // namespace

VipCenterPage::VipCenterPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_brightness(AppColors::brightnessOf(this)) {
    setObjectName(u"VipCenterPage"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuildBar();

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"vipCenterScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"vipCenterContent"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 32);
    m_column->setSpacing(12);
    // Three empty widgets hold the places of the status, the title and the plans. The rebuild
    // functions replace what stands there and take the new widget's parent from the old one, so
    // these pointers must be set before the first rebuild.
    m_statusView = new QWidget(content);
    m_column->addWidget(m_statusView);
    m_plansTitle = new QWidget(content);
    m_column->addWidget(m_plansTitle);
    m_planView = new QWidget(content);
    m_column->addWidget(m_planView);
    m_column->addStretch();
    scroll->setWidget(content);
    // The viewport and the content stay unfilled so that the background drawn in paintEvent()
    // shows through them.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_refresh = new FancyRefreshIndicator(
        scroll, [this]() -> QCoro::Task<void> { return _refresh(); }, 16, this);
    m_layout->addWidget(m_refresh, 1);

    // The status comes first. Its call to rebuildPlans() returns at once, as the plans are not
    // watched yet; watchPlans() then builds them with both inputs at hand.
    watchStatus();
    watchPlans();
    // A new service (a new REST client) builds the values anew: follow the new ones.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &vipStatusProvider) {
            // Queued, so the provider is watched again from the event loop, after the container
            // has finished sending this signal, and not in the middle of it.
            QMetaObject::invokeMethod(
                this, [this] { watchStatus(); }, Qt::QueuedConnection);
        } else if (provider == &vipPlansProvider) {
            QMetaObject::invokeMethod(
                this, [this] { watchPlans(); }, Qt::QueuedConnection);
        }
    });
    // The texts are picked while the widgets are built, so a new language needs new widgets even
    // though no data has changed.
    connect(&container.read(languageProvider), &NotifierBase::stateChanged, this, [this] { rebuildAll(); });
    new ThemeFollower(this, [this] { rebuildAll(); });
    rebuildAll();
}

VipCenterPage::~VipCenterPage() = default;

// Follows the status notifier of the moment. The old connection is cut before the handle is
// replaced, so a former notifier cannot trigger rebuilds any more. Both sections are refreshed at
// the end, since the new notifier may already hold a different state.
void VipCenterPage::watchStatus() {
    disconnect(m_statusChanged);
    m_status = m_container.watch(vipStatusProvider);
    m_statusChanged = connect(&m_status.get(), &NotifierBase::stateChanged, this, [this] {
        rebuildStatus(false);
        // The plan rows depend on the status too: the user's level decides which plans are marked
        // as lower and take no taps.
        rebuildPlans(false);
    });
    rebuildStatus(false);
    rebuildPlans(false);
}

void VipCenterPage::watchPlans() {
    disconnect(m_plansChanged);
    m_plans = m_container.watch(vipPlansProvider);
    m_plansChanged =
        connect(&m_plans.get(), &NotifierBase::stateChanged, this, [this] { rebuildPlans(false); });
    rebuildPlans(false);
}

// Takes one leading "Exception:" and the spaces around the rest off an error text: "Exception:
// Balance too low" becomes "Balance too low". The match is exact in case and only at the very
// start. A text of the prefix alone becomes empty, which _purchasePlan() replaces with a general
// message.
QString VipCenterPage::cleanError(const QString& error) {
    QString text = error;
    static const QString prefix = u"Exception:"_s;
    if (text.startsWith(prefix)) {
        text = text.mid(prefix.size());
        qsizetype at = 0;
        while (at < text.size() && text.at(at).isSpace()) {
            ++at;
        }
        text = text.mid(at);
    }
    return text.trimmed();
}

QString VipCenterPage::benefitSummary(const VipEntitlements& entitlements) {
    const QString groups = QString::number(entitlements.max_owned_groups);
    // Channels are tested first, and then the line names both limits without looking at
    // can_create_group. With 5 groups and 2 channels it reads "5 groups / 2 channels"; with groups
    // alone, "5 groups"; with neither permission, "Not active".
    if (entitlements.can_create_channel) {
        const QString channels = QString::number(entitlements.max_owned_channels);
        return pickText(groups + u" groups / "_s + channels + u" channels"_s,
                        groups + u"群 / "_s + channels + u"频道"_s,
                        groups + u"群 / "_s + channels + u"頻道"_s);
    }
    if (entitlements.can_create_group) {
        return pickText(groups + u" groups"_s, u"最多 "_s + groups + u" 个群聊"_s,
                        u"最多 "_s + groups + u" 個群聊"_s);
    }
    return pickText(u"Not active"_s, u"未开通"_s, u"未開通"_s);
}

void VipCenterPage::rebuildBar() {
    auto* bar = new WalletPageBar(pickText(u"VIP"_s, u"VIP会员"_s, u"VIP會員"_s),
                                  AppColors::backgroundFor(this), AppColors::textPrimaryFor(this), this);
    connect(bar, &WalletPageBar::backRequested, this, &VipCenterPage::close);
    // The first call, from the constructor, puts the bar at the top of the layout. Later calls
    // swap it in the same place; the old bar is hidden now and deleted from the event loop, so it
    // stays valid for any of its own handlers still running.
    if (m_bar) {
        m_layout->replaceWidget(m_bar, bar);
        m_bar->hide();
        m_bar->deleteLater();
    } else {
        m_layout->insertWidget(0, bar);
    }
    // Shown at once: while it waited for the next turn, the list below took its height and lost
    // its place.
    if (isVisible())
        bar->show();
    m_bar = bar;
}

// Builds the bar, the title and both sections again for a new language or theme. The sections are
// forced, because their data is usually equal to what was last built and the comparison would
// otherwise keep the old texts and colours.
void VipCenterPage::rebuildAll() {
    m_brightness = AppColors::brightnessOf(this);
    // The page stays where it was scrolled to while its parts are built again.
    auto* scroll = findChild<QScrollArea*>(u"vipCenterScroll"_s);
    const int position = scroll ? scroll->verticalScrollBar()->value() : 0;
    rebuildBar();
    QWidget* title =
        vipSectionTitle(pickText(u"Plans"_s, u"选择套餐"_s, u"選擇套餐"_s), m_plansTitle->parentWidget());
    title->setObjectName(u"vipPlansTitle"_s);
    replaceVipWidget(m_column, m_plansTitle, title);
    // The next rebuild replaces this one: the one replaced here is deleted.
    m_plansTitle = title;
    rebuildStatus(true);
    rebuildPlans(true);
    if (scroll && position > 0) {
        // The layout and the content's size are brought up to date before the position is set,
        // because a scroll bar limits a value to its present range: with a range still ending at
        // 120, a position of 300 would land on 120.
        m_column->activate();
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(position);
    }
    update();
}

// Builds the status section from the notifier's state, unless it equals the state last built and
// `force` is off. Does nothing before the status is watched.
void VipCenterPage::rebuildStatus(bool force) {
    if (!m_status.isActive()) {
        return;
    }
    VipAsyncValue<VipStatus> state = m_status->state();
    // Reloading is left out of the comparison, so a refresh that keeps the old value does not
    // rebuild the card, and one that ends with an equal value changes nothing on screen.
    state.isReloading = false;
    if (!force && m_builtStatus == state) {
        return;
    }
    m_builtStatus = state;
    QWidget* parent = m_statusView->parentWidget();
    QWidget* view = nullptr;
    if (state.isLoading()) {
        m_statusShown = Section::loading;
        view = centerLoadingBlock(true, parent);
    } else if (state.hasError()) {
        m_statusShown = Section::error;
        view = centerErrorBlock(
            u"vipStatusError"_s,
            pickText(u"Failed to load VIP status"_s, u"会员状态加载失败"_s, u"會員狀態載入失敗"_s), parent);
    } else {
        m_statusShown = Section::value;
        // The value is read only here, after loading and error have been ruled out. The reference
        // points into the local `state`, which lives until the end of the function.
        const VipStatus& status = *state.value;
        // _StatusGroup
        auto* card = new VipCard(parent);
        card->setObjectName(u"vipStatusGroup"_s);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QWidget(card);
        header->setObjectName(u"vipStatusHeader"_s);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(16, 16, 16, 16);
        headerRow->setSpacing(12);
        // Level 2 and above get the gold tile; levels 0 and 1 get a tint of the primary colour, a
        // little stronger on a dark theme. The badge beside the title starts at level 1.
        const bool gold = status.level >= 2;
        const bool dark = AppColors::brightnessOf(parent) == Brightness::dark;
        auto* tile = new VipIconTile(
            44, 12, 24, gold ? kCenterGold : AppColors::primaryWithOpacity(parent, dark ? 0.18 : 0.12),
            gold ? kCenterGoldInk : AppColors::primaryFor(parent), header);
        tile->setObjectName(u"vipStatusTile"_s);
        headerRow->addWidget(tile, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto* title = new VipElidedLabel(centerStatusTitle(status), header);
        title->setObjectName(u"vipStatusTitle"_s);
        styleVipLabel(title, 18, QFont::Bold, AppColors::textPrimaryFor(parent));
        titleRow->addWidget(title, 0);
        if (status.level >= 1) {
            auto* badge = new VipBadge(status.level, status.badge, status.badge_icon, 20, false, header);
            badge->setObjectName(u"vipStatusBadge"_s);
            titleRow->addWidget(badge);
        }
        titleRow->addStretch();
        texts->addLayout(titleRow);
        QLabel* subtitle = vipLabel(centerStatusSubtitle(status), 13, QFont::Normal,
                                    AppColors::textSecondaryFor(parent), header);
        subtitle->setObjectName(u"vipStatusSubtitle"_s);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        headerRow->addLayout(texts, 1);
        column->addWidget(header);

        column->addWidget(new VipDivider(16, card));
        column->addWidget(centerInfoRow(u"vipBenefitsRow"_s,
                                        pickText(u"Benefits"_s, u"当前权益"_s, u"目前權益"_s),
                                        benefitSummary(status.entitlements), QString(), {}, card));
        column->addWidget(new VipDivider(16, card));
        // The callback captures a pointer to the container and not the page, as the router is all
        // it needs.
        ProviderContainer* container = &m_container;
        column->addWidget(centerInfoRow(
            u"vipHistoryRow"_s, pickText(u"History"_s, u"购买记录"_s, u"購買記錄"_s), QString(),
            pickText(u"View"_s, u"查看"_s, u"查看"_s),
            [container] {
                if (container->exists(appRouterProvider)) {
                    container->read(appRouterProvider).push(u"/vip/orders"_s);
                }
            },
            card));
        view = card;
    }
    replaceVipWidget(m_column, m_statusView, view);
    m_statusView = view;
}

// True only when the user's membership is active and its level is strictly higher than the plan's.
// An active level 2 blocks a level 1 plan but leaves levels 2 and 3 open. While the status has no
// value, or is inactive, no plan is blocked. The status must already be watched; rebuildPlans()
// checks that before any row exists.
bool VipCenterPage::isBelowUserLevel(const VipPlan& plan) const {
    const VipAsyncValue<VipStatus>& status = m_status->state();
    return status.hasValue() && status.value->is_active && plan.level < status.value->level;
}

void VipCenterPage::rebuildPlans(bool force) {
    if (!m_status.isActive() || !m_plans.isActive()) {
        return;
    }
    // All that the plan rows are drawn from is gathered in one value: the plans, the status and
    // the plan being bought. Comparing it with the last one tells whether a rebuild is needed, so
    // a new input to the rows has to be added here as well, or its changes would not show.
    PlanInputs inputs{m_plans->state(), std::nullopt, _purchasingPlanId};
    inputs.plans.isReloading = false;
    // A status still loading or failed stays empty here and does not hold the plans back.
    if (m_status->state().hasValue()) {
        inputs.status = m_status->state().value;
    }
    if (!force && m_builtPlans == inputs) {
        return;
    }
    m_builtPlans = inputs;
    QWidget* parent = m_planView->parentWidget();
    QWidget* view = nullptr;
    const VipAsyncValue<QList<VipPlan>>& plans = inputs.plans;
    if (plans.isLoading()) {
        m_plansShown = Section::loading;
        view = centerLoadingBlock(false, parent);
    } else if (plans.hasError()) {
        m_plansShown = Section::error;
        view = centerErrorBlock(u"vipPlansError"_s,
                                pickText(u"Failed to load plans"_s, u"套餐加载失败"_s, u"套餐載入失敗"_s),
                                parent);
    } else if (plans.value->isEmpty()) {
        m_plansShown = Section::error;
        view = centerErrorBlock(u"vipPlansEmpty"_s,
                                pickText(u"No plans"_s, u"暂无可用套餐"_s, u"暫無可用套餐"_s), parent);
    } else {
        m_plansShown = Section::value;
        // _PlanGroup
        auto* card = new VipCard(parent);
        card->setObjectName(u"vipPlanGroup"_s);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        bool first = true;
        for (const VipPlan& plan : *plans.value) {
            // A divider goes in before each row except the first, so three plans have two
            // dividers.
            if (!first) {
                column->addWidget(new VipDivider(16, card));
            }
            first = false;
            const bool purchasing = _purchasingPlanId && *_purchasingPlanId == plan.id;
            // The tap callback keeps its own copy of the plan, because the loop variable refers to
            // a list that is gone once this function returns.
            column->addWidget(new CenterPlanRow(
                plan, purchasing, isBelowUserLevel(plan), this, [this, plan] { onPlanTapped(plan); }, card));
        }
        view = card;
    }
    replaceVipWidget(m_column, m_planView, view);
    m_planView = view;
}

QWidget* VipCenterPage::planRow(qint64 planId) const {
    for (QWidget* row : planRows()) {
        if (row->property("planId").toLongLong() == planId) {
            return row;
        }
    }
    return nullptr;
}

QList<QWidget*> VipCenterPage::planRows() const {
    QList<QWidget*> rows;
    // The rows are direct children of the plan card, created in the order of the plans, and come
    // back in that order. While the section shows a spinner, an error or the empty text there are
    // none, and planRow() gives null.
    for (QWidget* child : m_planView->findChildren<QWidget*>(u"vipPlanRow"_s, Qt::FindDirectChildrenOnly)) {
        rows.append(child);
    }
    return rows;
}

// Tells a row whether its press may become a tap. The swallow mark covers a single press and is
// cleared by the call that reports it; apart from that, presses are refused while the confirmation
// is open.
bool VipCenterPage::takePress() {
    if (m_swallowPress) {
        m_swallowPress = false;
        return false;
    }
    return !m_confirming;
}

void VipCenterPage::onPlanTapped(const VipPlan& plan) {
    // Checked again at the moment of the tap: during a purchase the other rows keep their chevron
    // and still call this, and only this test stops them.
    if (_purchasingPlanId || m_confirming || isBelowUserLevel(plan)) {
        return;
    }
    fireAndForget(_purchasePlan(plan));
}

// Asks for confirmation, buys the plan and reports the outcome. The plan is taken by value, since
// the coroutine outlasts its caller: a rebuild during a wait may delete the row and the callback
// that held the original.
QCoro::Task<void> VipCenterPage::_purchasePlan(VipPlan plan) {
    if (_purchasingPlanId || m_confirming) {
        co_return;  // one purchase at a time
    }
    // The page may be destroyed during either wait. After each one this pointer is tested before
    // any member is touched.
    const QPointer<VipCenterPage> self(this);
    Haptics::selectionClick();
    const QString price = formatAmount(plan.price);
    QList<RootDialog::Button> buttons{
        {u"vipConfirmCancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"vipConfirmOk"_s, pickText(u"Confirm"_s, u"确认"_s, u"確認"_s), {}},
    };
    auto* dialog = new RootDialog(pickText(u"Confirm"_s, u"确认开通"_s, u"確認開通"_s),
                                  pickText(u"Activate "_s + plan.name + u" for ¥"_s + price + u"?"_s,
                                           u"确认开通 "_s + plan.name + u"（¥"_s + price + u"）？"_s,
                                           u"確認開通 "_s + plan.name + u"（¥"_s + price + u"）？"_s),
                                  buttons, true, window());
    dialog->setObjectName(u"vipConfirmDialog"_s);
    // Set before the dialog is shown and cleared as soon as it has closed, whatever the choice, so
    // a second confirmation cannot open on top of the first.
    m_confirming = true;
    dialog->show();
    const QString chosen = co_await dialog->waitClosed();
    if (!self) {
        co_return;
    }
    m_confirming = false;
    // Anything but the confirm button ends here, before the purchase has begun. An empty result
    // means that no button was chosen; a mouse button still held down at that point shows that a
    // press did the closing.
    if (chosen != u"vipConfirmOk") {
        // Closed by a press outside it: that press is not also a tap on what lies beneath.
        if (chosen.isEmpty() && QGuiApplication::mouseButtons() != Qt::NoButton) {
            m_swallowPress = true;
            // The press may land on something other than a plan row, and then nobody calls
            // takePress(). Clearing the mark from the event loop keeps it from eating the user's
            // next real tap.
            QMetaObject::invokeMethod(
                this, [this] { m_swallowPress = false; }, Qt::QueuedConnection);
        }
        co_return;
    }
    _purchasingPlanId = plan.id;
    // No force is needed: the id is part of the compared inputs, so setting it is enough to
    // rebuild the rows and put the spinner on this one.
    rebuildPlans(false);
    const VipPurchaseOutcome outcome = co_await purchaseVipPlan(m_container, plan.id);
    if (!self) {
        co_return;
    }
    if (outcome.succeeded) {
        PlainSnackBar::show(this, pickText(u"VIP activated"_s, u"会员已开通"_s, u"會員已開通"_s));
    } else {
        QString text = cleanError(outcome.errorMessage);
        if (text.isEmpty()) {
            text = pickText(u"Failed to activate VIP"_s, u"开通会员失败"_s, u"開通會員失敗"_s);
        }
        PlainSnackBar::Options options;
        options.background = PlainSnackBar::failureBackground();
        PlainSnackBar::show(this, text, options);
    }
    // Cleared on success and on failure alike. Until then onPlanTapped() turns every tap away; the
    // rebuild after it brings the chevron back in place of the spinner.
    _purchasingPlanId.reset();
    rebuildPlans(false);
}

QCoro::Task<void> VipCenterPage::_refresh() {
    // Both are asked again at once; the pull ends once each has a value or an error.
    const QPointer<VipStatusNotifier> status(&m_status.get());
    const QPointer<VipPlansNotifier> plans(&m_plans.get());
    const auto settled = std::make_shared<Completion>();
    // The context of the connections below. It belongs to the coroutine, so they are all cut when
    // the coroutine ends and later state changes no longer reach `check`.
    auto context = std::make_unique<QObject>();
    const auto check = [status, plans, settled] {
        const auto done = [](const auto& notifier) {
            // A notifier that has been destroyed counts as done, as it will send no more changes.
            // Reloading is tested beside loading because a notifier that keeps its old value while
            // asking again has not finished either.
            return !notifier || (!notifier->state().isLoading() && !notifier->state().isReloading);
        };
        // Several signals can lead here after both have settled, so the completion is tested first
        // and completed once.
        if (done(status) && done(plans) && !settled->isDone()) {
            settled->complete();
        }
    };
    const auto finish = [settled] {
        if (!settled->isDone()) {
            settled->complete();
        }
    };
    connect(status.data(), &NotifierBase::stateChanged, context.get(), check);
    connect(plans.data(), &NotifierBase::stateChanged, context.get(), check);
    connect(status.data(), &QObject::destroyed, context.get(), check);
    connect(plans.data(), &QObject::destroyed, context.get(), check);
    // If the page goes away, the wait ends whatever the state of the two notifiers. The callbacks
    // capture no page pointer, so they can run during its destruction.
    connect(this, &QObject::destroyed, context.get(), finish);
    status->invalidate();
    plans->invalidate();
    // Covers the case where both have already settled by now and no further signal would come.
    check();
    Completion::Awaiter done = settled->wait();
    co_await done;
}

void VipCenterPage::close() {
    popWalletPage(m_container);
}

void VipCenterPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void VipCenterPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) {
        return;
    }
    // One theme change can send several of these events. The flag lets only the first queue a
    // rebuild, and a palette or style change that leaves the brightness as it was queues none.
    if (AppColors::brightnessOf(this) == m_brightness || m_rebuildQueued) {
        return;
    }
    // A new theme: the views read their colours again, once the change has gone through.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            // Compared once more when the queued call runs: the theme follower may have called
            // rebuildAll() in between, which updates m_brightness, and a second rebuild would be
            // wasted.
            if (AppColors::brightnessOf(this) != m_brightness) {
                rebuildAll();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app

#include "moc_vip_center_page.cpp"
