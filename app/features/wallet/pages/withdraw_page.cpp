/*
 * Runs the withdrawal form from loading the payout methods to sending the request. Construction
 * builds the fixed widgets and starts the load, which selects the first enabled method; selecting
 * one clears the entered values, prepares its patterns and rebuilds its input fields. Edits are
 * filtered into maps keyed by field, and refresh then derives the visible state from those maps,
 * the amount text and the two watched notifiers. Submitting passes through the readiness test, the
 * field checks and the password dialog before the wallet notifier is called. Each coroutine checks
 * that the page still exists after a wait before touching it again.
 */
#include "app/features/wallet/pages/withdraw_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/utils/bounded_pattern.h"
#include "app/features/wallet/widgets/pay_password_input.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The symbol of a method by its icon word: a wallet on blue, a chat bubble on green, a bank on
// orange, else a card on the primary colour; white on a rounded square with a soft shadow.
void paintWithdrawMethodIcon(QPainter& painter, const QRectF& box, const QString& icon,
                             const QColor& primary) {
    // An icon word outside the three below keeps these defaults, so a method with an unfamiliar
    // icon still gets a symbol.
    QColor color = primary;
    WalletGlyph glyph = WalletGlyph::card;
    if (icon == u"alipay"_s) {
        color = QColor(0x16, 0x77, 0xFF);
        glyph = WalletGlyph::wallet;
    } else if (icon == u"wechat"_s) {
        color = QColor(0x07, 0xC1, 0x60);
        glyph = WalletGlyph::chatBubble;
    } else if (icon == u"bank"_s) {
        color = QColor(0xFF, 0x6B, 0x00);
        glyph = WalletGlyph::bank;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three faint layers, widest first, each grown by i and shifted down by 2. At i = 3 the layer
    // reaches 3 past the sides, 1 above and 5 below. Where all three overlap, next to the box, the
    // opacity adds up to about 0.22, which makes the edge look soft.
    for (int i = 3; i >= 1; --i) {
        QColor shadow = color;
        shadow.setAlphaF(0.08);
        painter.setBrush(shadow);
        painter.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
    }
    painter.setBrush(color);
    painter.drawRoundedRect(box, 10, 10);
    painter.restore();
    // For the 40 wide icon of a method row this is 8.8 on each side, leaving a glyph of 22.4.
    const qreal inset = box.width() * 0.22;
    paintWalletGlyph(painter, box.adjusted(inset, inset, -inset, -inset), glyph, Qt::white);
}

// A text field: filled, a primary border while focused, red borders while invalid.
QString withdrawFieldStyle(const QWidget* context, bool invalid) {
    // The border is 1 pixel wide in every state and merely transparent when idle, so the text does
    // not shift when the field gains focus or turns invalid. Red also replaces the focus colour,
    // so an invalid field stays red while it is being corrected.
    const QString red = u"#F44336"_s;
    return u"QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 10px 12px; "
           u"color: %3; }"
           "QLineEdit:focus { border: 1px solid %4; }"_s.arg(
               AppColors::inputBackgroundFor(context).name(), invalid ? red : u"transparent"_s,
               AppColors::textPrimaryFor(context).name(),
               invalid ? red : AppColors::primaryFor(context).name());
}

// Rounds to the nearest whole unit, halves away from zero: 99.4 gives 99 and 99.5 gives 100. It
// serves the limits line only; _canSubmit compares the unrounded limits.
QString wholeAmountText(double amount) {
    return QString::number(std::llround(amount));
}

QLabel* withdrawCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        u"font-size: 15px; font-weight: 600; color: %1;"_s.arg(AppColors::textPrimaryFor(parent).name()));
    return label;
}

QWidget* withdrawCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(u"withdrawCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the rule to the card itself. A style sheet without a selector would
    // also give the background and rounded corners to the labels and fields inside it.
    card->setStyleSheet(
        u"#withdrawCard { background: %1; border-radius: 16px; }"_s.arg(AppColors::cardFor(parent).name()));
    return card;
}

// The method box, and a row of the picker: the icon, the display name and the fee text.
class WithdrawMethodRow : public QPushButton {
public:
    // box is the framed control on the page, with a chevron and a prompt while nothing is chosen;
    // pickerRow is an unframed entry of the sheet that can carry a check mark.
    enum class Form { box, pickerRow };

    WithdrawMethodRow(Form form, QWidget* parent) : QPushButton(parent), m_form(form) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(form == Form::box ? 64 : 68);
    }

    // Keeps its own copy of the method, so the row does not depend on the list it came from. An
    // empty optional makes the row paint the prompt instead of a name and fee.
    void setMethod(const std::optional<WithdrawMethodConfig>& method, bool checked) {
        m_method = method;
        m_checked = checked;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pulled in by one so that the border, up to 1.5 wide and centred on the rectangle's edge,
        // is not cut off by the widget's bounds.
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor primary = AppColors::primaryFor(this);
        if (m_form == Form::box) {
            painter.setBrush(AppColors::inputBackgroundFor(this));
            painter.setPen(m_method ? QPen(AppColors::withOpacity(primary, 0.3), 1.5)
                                    : QPen(AppColors::dividerFor(this), 1));
            painter.drawRoundedRect(area, 12, 12);
        }
        // Centred vertically for either height: the top is at 12 in the 64 high box and at 14 in
        // the 68 high row.
        const QRectF icon(12, (height() - 40) / 2.0, 40, 40);
        QFont nameFont = font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::Medium);
        QFont feeFont = font();
        feeFont.setPixelSize(12);
        const int textLeft = int(icon.right()) + 12;
        // The end mark starts 36 from the right edge, so stopping the text at 44 leaves a gap of 8
        // before it.
        const int textRight = width() - 44;
        if (!m_method) {
            paintWalletGlyph(painter, icon.adjusted(8, 8, -8, -8), WalletGlyph::walletOutline,
                             AppColors::textSecondaryFor(this));
            painter.setFont(nameFont);
            painter.setPen(AppColors::textSecondaryFor(this));
            painter.drawText(
                QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
                pickText(u"Please select a withdrawal method"_s, u"请选择提现方式"_s, u"請選擇提現方式"_s));
        } else {
            paintWithdrawMethodIcon(painter, icon, m_method->icon, primary);
            painter.setFont(nameFont);
            painter.setPen(AppColors::textPrimaryFor(this));
            // The two lines sit around the middle: in a height of 64 the name fills 12 to 32 and
            // stands on its bottom edge, while the fee text starts at 34.
            painter.drawText(QRect(textLeft, height() / 2 - 20, textRight - textLeft, 20),
                             Qt::AlignBottom | Qt::AlignLeft,
                             localizedWithdrawMethodName(*m_method, AppLocalizations::currentLanguage()));
            painter.setFont(feeFont);
            painter.setPen(AppColors::textSecondaryFor(this));
            painter.drawText(QRect(textLeft, height() / 2 + 2, textRight - textLeft, 18),
                             Qt::AlignTop | Qt::AlignLeft, m_method->feeText);
        }
        const QRectF end(width() - 36, (height() - 22) / 2.0, 22, 22);
        // A picker row that is not checked draws nothing here, but its text keeps the same right
        // edge, so names line up in all rows.
        if (m_form == Form::box) {
            paintWalletGlyph(painter, end, WalletGlyph::chevronDown, AppColors::textSecondaryFor(this));
        } else if (m_checked) {
            paintWalletGlyph(painter, end, WalletGlyph::checkCircleFilled, primary);
        }
    }

private:
    Form m_form;
    std::optional<WithdrawMethodConfig> m_method;
    bool m_checked = false;
};

}  // namespace

// Builds everything that stays for the page's life; only the method's input fields are created
// later, by rebuildFields. Colours and captions are read once here and written into the style
// sheets, while changing values such as the balance, limits and button text are left to refresh.
WithdrawPage::WithdrawPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_wallet(container.watch(walletProvider))
    , m_settings(container.watch(walletSettingsProvider)) {
    setObjectName(u"WithdrawPage"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new WalletPageBar(pickText(u"Withdraw"_s, u"提现"_s, u"提現"_s), AppColors::backgroundFor(this),
                              AppColors::textPrimaryFor(this), this);
    connect(m_bar, &WalletPageBar::backRequested, this, &WithdrawPage::close);
    layout->addWidget(m_bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"withdrawContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    const QString secondary = AppColors::textSecondaryFor(this).name();
    const QString primaryText = AppColors::textPrimaryFor(this).name();

    // The balance card.
    QWidget* balanceCard = withdrawCard(content);
    auto* balanceRow = new QHBoxLayout(balanceCard);
    balanceRow->setContentsMargins(16, 14, 12, 14);
    auto* walletIcon = new QLabel(balanceCard);
    {
        // 64 pixels at ratio 2 show as a 32 unit icon.
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintWalletGlyph(painter, QRectF(0, 0, 64, 64), WalletGlyph::wallet, AppColors::primaryFor(this));
        painter.end();
        pixmap.setDevicePixelRatio(2.0);
        walletIcon->setPixmap(pixmap);
    }
    balanceRow->addWidget(walletIcon);
    auto* balanceTexts = new QVBoxLayout();
    auto* balanceCaption =
        new QLabel(pickText(u"Available Balance"_s, u"可提现余额"_s, u"可提現餘額"_s), balanceCard);
    balanceCaption->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(secondary));
    m_balance = new QLabel(balanceCard);
    m_balance->setObjectName(u"withdrawBalance"_s);
    m_balance->setStyleSheet(u"font-size: 22px; font-weight: 700; color: %1;"_s.arg(primaryText));
    balanceTexts->addWidget(balanceCaption);
    balanceTexts->addWidget(m_balance);
    balanceRow->addLayout(balanceTexts, 1);
    m_withdrawAll = new QPushButton(pickText(u"Withdraw All"_s, u"全部提现"_s, u"全部提現"_s), balanceCard);
    m_withdrawAll->setObjectName(u"withdrawAll"_s);
    m_withdrawAll->setFlat(true);
    m_withdrawAll->setCursor(Qt::PointingHandCursor);
    m_withdrawAll->setProperty("buttonStyle", u"text"_s);
    m_withdrawAll->setStyleSheet(
        u"QPushButton { border: none; background: transparent; color: %1; font-size: 14px; font-weight: 600; }"_s
            .arg(AppColors::primaryFor(this).name()));
    // setText runs the amount field's textChanged handler, so the balance passes through the same
    // filter as typed text. Without a loaded wallet the amount becomes that of a zero balance,
    // which _canSubmit turns down.
    connect(m_withdrawAll, &QPushButton::clicked, this, [this] {
        const WalletState& state = m_wallet->state();
        m_amount->setText(formatAmount(state.wallet ? state.wallet->balance : 0.0));
        // setText signals nothing when the text is already the same, so the view is refreshed here
        // in either case.
        refresh();
    });
    balanceRow->addWidget(m_withdrawAll);
    column->addWidget(balanceCard);

    // The amount card.
    QWidget* amountCard = withdrawCard(content);
    auto* amountColumn = new QVBoxLayout(amountCard);
    amountColumn->setContentsMargins(16, 14, 16, 14);
    amountColumn->addWidget(
        withdrawCaption(pickText(u"Withdrawal Amount"_s, u"提现金额"_s, u"提現金額"_s), amountCard));
    auto* amountRow = new QHBoxLayout();
    m_currencyMark = new QLabel(amountCard);
    m_currencyMark->setStyleSheet(u"font-size: 28px; font-weight: 700; color: %1;"_s.arg(primaryText));
    m_amount = new QLineEdit(amountCard);
    m_amount->setObjectName(u"withdrawAmount"_s);
    m_amount->setPlaceholderText(u"0.00"_s);
    m_amount->setAccessibleName(m_amount->placeholderText());
    m_amount->setFrame(false);
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setStyleSheet(
        u"QLineEdit { border: none; background: transparent; font-size: 30px; font-weight: 700; color: %1; }"_s
            .arg(primaryText));
    // Typed, pasted and programmatic text all arrive here, so whatever refresh and _amount read
    // has been through filterWithdrawAmount.
    connect(m_amount, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = filterWithdrawAmount(text);
        if (kept != text) {
            // Writing the filtered text back would emit textChanged again and re-enter this
            // handler; with signals blocked, the single refresh below covers the change.
            const QSignalBlocker blocker(m_amount);
            m_amount->setText(kept);
        }
        refresh();
    });
    amountRow->addWidget(m_currencyMark);
    amountRow->addWidget(m_amount, 1);
    amountColumn->addLayout(amountRow);
    m_limits = new QLabel(amountCard);
    m_limits->setObjectName(u"withdrawLimits"_s);
    m_limits->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(secondary));
    amountColumn->addWidget(m_limits);
    column->addWidget(amountCard);

    // The method card and the chosen method's form.
    QWidget* methodCard = withdrawCard(content);
    auto* methodColumn = new QVBoxLayout(methodCard);
    methodColumn->setContentsMargins(16, 14, 16, 14);
    methodColumn->setSpacing(10);
    methodColumn->addWidget(
        withdrawCaption(pickText(u"Withdrawal Method"_s, u"提现方式"_s, u"提現方式"_s), methodCard));
    auto* box = new WithdrawMethodRow(WithdrawMethodRow::Form::box, methodCard);
    box->setObjectName(u"withdrawMethodBox"_s);
    connect(box, &QPushButton::clicked, this, &WithdrawPage::openMethodPicker);
    // refresh casts this pointer back to WithdrawMethodRow with static_cast, so no other kind of
    // button may be stored in it.
    m_methodBox = box;
    methodColumn->addWidget(box);
    // Holds the message and the retry button together, so refresh can show or hide both by one
    // widget, depending on m_methodsFailure.
    m_methodFailure = new QWidget(methodCard);
    auto* failureRow = new QHBoxLayout(m_methodFailure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    m_methodFailureText = new QLabel(m_methodFailure);
    m_methodFailureText->setObjectName(u"withdrawMethodsFailure"_s);
    m_methodFailureText->setWordWrap(true);
    m_methodFailureText->setStyleSheet(u"font-size: 13px; color: #F44336;"_s);
    m_retry = new QPushButton(AppLocalizations::current().retry(), m_methodFailure);
    m_retry->setObjectName(u"withdrawMethodsRetry"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFlat(true);
    m_retry->setProperty("buttonStyle", u"text"_s);
    m_retry->setStyleSheet(
        u"QPushButton { border: none; background: transparent; color: %1; font-weight: 600; }"_s.arg(
            AppColors::primaryFor(this).name()));
    // Retry runs the same loader as the first load; the loader's own guard makes presses during a
    // running load harmless.
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(_loadMethodsFromServer()); });
    failureRow->addWidget(m_methodFailureText, 1);
    failureRow->addWidget(m_retry);
    methodColumn->addWidget(m_methodFailure);
    // The divider and the caption stay in this section for good. rebuildFields adds its holder
    // below them and replaces only that holder, and it hides the whole section while no method is
    // selected.
    m_formSection = new QWidget(methodCard);
    m_fieldsLayout = new QVBoxLayout(m_formSection);
    m_fieldsLayout->setContentsMargins(0, 6, 0, 0);
    m_fieldsLayout->setSpacing(10);
    auto* divider = new QWidget(m_formSection);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(this).name()));
    m_fieldsLayout->addWidget(divider);
    m_fieldsLayout->addWidget(
        withdrawCaption(pickText(u"Payout Info"_s, u"收款信息"_s, u"收款資訊"_s), m_formSection));
    methodColumn->addWidget(m_formSection);
    column->addWidget(methodCard);

    // The submit button and the fee line.
    m_submit = new QPushButton(content);
    m_submit->setObjectName(u"withdrawSubmit"_s);
    m_submit->setFixedHeight(50);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(
        u"QPushButton { border: none; border-radius: 25px; background: %1; color: %2;"
        " font-size: 16px; font-weight: 600; }"
        "QPushButton:disabled { background: %3; color: %4; }"_s.arg(
            AppColors::primaryFor(this).name(), AppColors::onPrimaryFor(this).name(),
            AppColors::dividerFor(this).name(), secondary));
    connect(m_submit, &QPushButton::clicked, this, &WithdrawPage::submit);
    // A layout inside the button keeps the spinner centred at any button width. refresh empties
    // the button's text while the spinner shows, so the two do not overlap.
    auto* submitLayout = new QHBoxLayout(m_submit);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = new WalletSpinner(20, AppColors::onPrimaryFor(this), m_submit);
    submitLayout->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    column->addWidget(m_submit);
    m_feeLine = new QLabel(content);
    m_feeLine->setObjectName(u"withdrawFeeLine"_s);
    m_feeLine->setAlignment(Qt::AlignCenter);
    m_feeLine->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(secondary));
    column->addWidget(m_feeLine);
    column->addStretch();
    scroll->setWidget(content);
    // Must follow setWidget, which switches automatic background filling on for the content.
    // Turned off again, both layers let the page's own background show between the cards.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Connected only once all widgets exist, because refresh writes to nearly all of them. A new
    // balance or currency setting then reaches the page without reloading the methods.
    connect(&m_wallet.get(), &NotifierBase::stateChanged, this, &WithdrawPage::refresh);
    connect(&m_settings.get(), &NotifierBase::stateChanged, this, &WithdrawPage::refresh);
    // With no method selected yet this only hides the form section.
    rebuildFields();
    refresh();
    // Comes last: the coroutine runs at once up to its first wait and calls refresh on the way, so
    // the widgets must be ready. Its result is not awaited, as a constructor cannot wait.
    fireAndForget(_loadMethodsFromServer());
}

// A picker still open is dismissed with the page, since its rows call back into the page.
WithdrawPage::~WithdrawPage() {
    if (m_picker) {
        m_picker->dismiss();
    }
}

QString WithdrawPage::currency() const {
    return walletCurrencyOf(m_settings->state());
}

// The amount is never stored; each call parses the field's text again, so the limit test, the
// button text and the request all work from one source.
double WithdrawPage::_amount() const {
    return withdrawAmountOf(m_amount->text());
}

// Fetches the methods and selects the first enabled one. A failure leaves the earlier list and
// selection untouched and fills m_methodsFailure, which makes refresh show the message with its
// retry button.
QCoro::Task<void> WithdrawPage::_loadMethodsFromServer() {
    // Taken before the wait, because the page can be destroyed while the request runs. After
    // co_await no member may be used until this pointer has been tested.
    const QPointer<WithdrawPage> self(this);
    // Only one load runs at a time, so an older reply cannot overwrite the result of a newer one.
    if (m_loadingMethods) {
        co_return;
    }
    m_loadingMethods = true;
    // Cleared and shown before the request starts, so an old failure message disappears as soon as
    // a retry begins.
    m_methodsFailure.reset();
    refresh();
    WalletService& service = m_container.read(walletServiceProvider);
    const api::ApiResponse<QList<WithdrawMethod>> response = co_await service.getWithdrawMethods();
    if (!self) {
        co_return;
    }
    m_loadingMethods = false;
    // Success needs both code 0 and a body: a reply with code 0 but no data takes the failure path
    // too. Only negative codes are also written to the debug output.
    if (response.code() != 0 || !response.data()) {
        if (response.code() < 0) {
            debugPrint(u"[Withdraw] Load methods error: "_s + response.message());
        }
        m_methodsFailure = localizeServerMessage(
            response.message(), ServerMessageFallbacks{u"Failed to load withdrawal methods"_s,
                                                       u"加载提现方式失败"_s, u"載入提現方式失敗"_s});
        refresh();
        co_return;
    }
    QList<WithdrawMethodConfig> methods;
    for (const WithdrawMethod& method : *response.data()) {
        methods.append(withdrawMethodConfigFrom(method));
    }
    // Stored in full, disabled methods included; the loop below and the picker each skip those
    // themselves.
    _methods = methods;
    // The order of the list decides the default: with A disabled and B and C enabled, B is
    // selected. _selectMethod ends with its own refresh, so returning straight after it leaves
    // nothing undone.
    for (const WithdrawMethodConfig& method : _methods) {
        if (method.enabled) {
            _selectMethod(method);
            co_return;
        }
    }
    refresh();
}

// Starts the form afresh for a method: typed values, choices and errors are all dropped, also when
// the method is the one already selected. The maps, the method and the patterns must be set before
// rebuildFields, which creates the widgets from them, and before refresh, which tests them.
void WithdrawPage::_selectMethod(const WithdrawMethodConfig& config) {
    _fieldControllers.clear();
    _selectValues.clear();
    // Each key gets an empty entry at once, so the map covers every field of the method even if
    // the user never touches some of them.
    for (const FormFieldConfig& field : config.fields) {
        _fieldControllers.insert(field.key, QString());  // a later field of the same key replaces it
    }
    m_fieldErrors.clear();
    _selectedMethod = config;
    m_patterns.clear();
    // One entry per field in the same order, null where the field has no expression.
    // validateFields looks patterns up by the field's index, so fields with an expression, none
    // and an expression must give pattern, null, pattern; leaving out the null would shift the
    // third to the wrong field.
    for (const FormFieldConfig& field : config.fields) {
        m_patterns.push_back(field.regex ? std::make_unique<BoundedPattern>(*field.regex) : nullptr);
    }
    rebuildFields();
    refresh();
}

// Replaces the input widgets of the selected method. Values come from the maps rather than from
// the old widgets, so the maps alone decide what the new fields show.
void WithdrawPage::rebuildFields() {
    if (m_fieldsHolder) {
        // deleteLater removes the old holder only when control returns to the event loop; hiding
        // it first keeps the old fields from showing beside the new ones until then.
        m_fieldsHolder->hide();
        m_fieldsHolder->deleteLater();
        m_fieldsHolder = nullptr;
    }
    // These maps hold plain pointers into the holder just given up, so they are emptied before
    // anything can look a field up, and also when no method is selected.
    m_edits.clear();
    m_combos.clear();
    m_errorLabels.clear();
    m_formSection->setVisible(_selectedMethod.has_value());
    if (!_selectedMethod) {
        return;
    }
    m_fieldsHolder = new QWidget(m_formSection);
    auto* holder = new QVBoxLayout(m_fieldsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(12);
    const AppLanguage language = AppLocalizations::currentLanguage();
    const QString fill = AppColors::inputBackgroundFor(this).name();
    const QString text = AppColors::textPrimaryFor(this).name();
    const QString secondary = AppColors::textSecondaryFor(this).name();
    for (const FormFieldConfig& field : _selectedMethod->fields) {
        // English goes through the localized label; in the other languages the label that came
        // with the field is shown as it is.
        auto* label = new QLabel(
            language == AppLanguage::en ? localizedWithdrawFieldLabel(field, language) : field.label,
            m_fieldsHolder);
        label->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(secondary));
        holder->addWidget(label);
        const QString hint = localizedWithdrawFieldHint(field, language);
        const bool invalid = m_fieldErrors.contains(field.key);
        const QString border = invalid ? u"#F44336"_s : u"transparent"_s;
        if (field.type == FormFieldType::select) {
            auto* combo = new QComboBox(m_fieldsHolder);
            combo->setObjectName(u"field_"_s + field.key);
            combo->setPlaceholderText(hint);
            const QStringList options = field.options.value_or(QStringList());
            combo->addItems(options);
            combo->setEnabled(!options.isEmpty());  // without options it cannot be opened
            // Index -1 shows the placeholder, so no option counts as chosen until the user picks
            // one.
            combo->setCurrentIndex(-1);
            // A stored choice that is not among the options gives indexOf -1, which is the
            // placeholder again.
            if (const std::optional<QString> chosen = _selectValues.value(field.key)) {
                combo->setCurrentIndex(options.indexOf(*chosen));
            }
            combo->setStyleSheet(
                u"QComboBox { background: %1; border: 1px solid %2; border-radius: 10px;"
                " padding: 10px 12px; color: %3; }"_s.arg(fill, border, text));
            // activated is emitted only when the user picks an item, not by setCurrentIndex above,
            // so restoring a choice does not write it back. The choice goes into both maps:
            // validateFields reads _selectValues, while _canSubmit and the form data read
            // _fieldControllers.
            connect(combo, &QComboBox::activated, this, [this, combo, key = field.key](int index) {
                const QString choice = combo->itemText(index);
                _selectValues.insert(key, choice);
                _fieldControllers.insert(key, choice);
                refresh();
            });
            m_combos.insert(field.key, combo);
            holder->addWidget(combo);
        } else {
            auto* edit = new QLineEdit(m_fieldsHolder);
            edit->setObjectName(u"field_"_s + field.key);
            edit->setPlaceholderText(hint);
            edit->setAccessibleName(edit->placeholderText());
            edit->setText(_fieldControllers.value(field.key));
            // The hint only suggests a digit keyboard on touch devices and blocks nothing; what
            // the field may contain is decided by the filter in onFieldEdited.
            if (field.type == FormFieldType::phone || field.type == FormFieldType::number ||
                field.type == FormFieldType::bankCard) {
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
            }
            edit->setStyleSheet(withdrawFieldStyle(this, invalid));
            // The lambda keeps its own copy of the field, so it does not refer into
            // _selectedMethod, which is overwritten when another method is chosen.
            connect(edit, &QLineEdit::textChanged, this,
                    [this, edit, field](const QString&) { onFieldEdited(field.key, edit, field); });
            // A list, because a method may name the same key in more than one field; onFieldEdited
            // uses it to keep those fields equal.
            m_edits[field.key].append(edit);
            holder->addWidget(edit);
        }
        auto* error = new QLabel(m_fieldErrors.value(field.key), m_fieldsHolder);
        error->setObjectName(u"fieldError_"_s + field.key);
        error->setStyleSheet(u"font-size: 12px; color: #F44336;"_s);
        error->setVisible(invalid);
        m_errorLabels.insert(field.key, error);
        holder->addWidget(error);
    }
    m_fieldsLayout->addWidget(m_fieldsHolder);
}

// Filters the new text, stores it under the key and then corrects the widgets. The loop includes
// the edited field itself, so characters the filter dropped vanish from it too. The value is
// stored before refresh, because _canSubmit reads the map and not the widgets.
void WithdrawPage::onFieldEdited(const QString& key, QLineEdit* edit, const FormFieldConfig& field) {
    const QString kept = filterWithdrawFieldText(field, edit->text());
    _fieldControllers.insert(key, kept);
    // Fields of one key share their text.
    for (QLineEdit* other : m_edits.value(key)) {
        if (other->text() != kept) {
            // Without the blocker each corrected field would signal its own change and start this
            // method again.
            const QSignalBlocker blocker(other);
            other->setText(kept);
        }
    }
    refresh();
}

// The quick test behind the submit button, run at each refresh. It asks for a method, an amount
// within its limits and some text in each required field; patterns are left to validateFields, so
// a badly formed entry shows its message on submit instead of leaving the button grey.
bool WithdrawPage::_canSubmit() const {
    if (!_selectedMethod) {
        return false;
    }
    const double amount = _amount();
    // Both limits are inclusive: with 10 and 500, the amounts 10 and 500 pass and 9.99 does not.
    // Writing the first test as a negation also rejects a value that is not a number, for which
    // every comparison is false.
    if (!(amount > 0) || amount < _selectedMethod->minAmount || amount > _selectedMethod->maxAmount) {
        return false;
    }
    for (const FormFieldConfig& field : _selectedMethod->fields) {
        // Covers select fields as well, since their choice is copied into _fieldControllers when
        // it is made.
        if (field.required && _fieldControllers.value(field.key).isEmpty()) {
            return false;
        }
    }
    return true;
}

// Checks each field and shows the messages beneath them; true means no errors. Needs a selected
// method, which _submit ensures by calling _canSubmit first. Messages are worked out only here, so
// those on show stay during editing until the next submit or a change of method.
bool WithdrawPage::validateFields() {
    m_fieldErrors.clear();
    const AppLanguage language = AppLocalizations::currentLanguage();
    const QList<FormFieldConfig>& fields = _selectedMethod->fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FormFieldConfig& field = fields[i];
        // Used in the English messages only; the Chinese ones are built from the field's own
        // label.
        const QString english = localizedWithdrawFieldLabel(field, AppLanguage::en);
        QString message;
        if (field.type == FormFieldType::select) {
            // A select field is judged by the recorded choice, and a key without one counts as
            // empty.
            if (field.required && _selectValues.value(field.key).value_or(QString()).isEmpty()) {
                message = pickText(language, u"Please select "_s + english, u"请选择"_s + field.label,
                                   u"請選擇"_s + field.label);
            }
        } else {
            const QString value = _fieldControllers.value(field.key);
            if (field.required && value.isEmpty()) {
                message = pickText(language, u"Please enter "_s + english, u"请输入"_s + field.label,
                                   u"請輸入"_s + field.label);
            } else if (!value.isEmpty() && m_patterns[size_t(i)] && !m_patterns[size_t(i)]->accepts(value)) {
                message = pickText(language, english + u" format is invalid"_s, field.label + u"格式不正确"_s,
                                   field.label + u"格式不正確"_s);
            }
        }
        // The first message for a key is kept, so of two failing fields with the same key the
        // earlier one decides the text.
        if (!message.isEmpty() && !m_fieldErrors.contains(field.key)) {
            m_fieldErrors.insert(field.key, message);
        }
    }
    // Goes over all labels and not just the failing ones, so a message from an earlier attempt is
    // emptied and hidden once its field passes.
    for (auto it = m_errorLabels.cbegin(); it != m_errorLabels.cend(); ++it) {
        it.value()->setText(m_fieldErrors.value(it.key()));
        it.value()->setVisible(m_fieldErrors.contains(it.key()));
    }
    // The red border is part of the style sheet, so each text field is restyled, which also takes
    // the red off corrected ones.
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        for (QLineEdit* edit : it.value()) {
            edit->setStyleSheet(withdrawFieldStyle(this, m_fieldErrors.contains(it.key())));
        }
    }
    return m_fieldErrors.isEmpty();
}

// A plain slot for the button's click, which starts the coroutine without waiting for it.
void WithdrawPage::submit() {
    fireAndForget(_submit());
}

// Takes one withdrawal from the checks to its outcome. Up to the password nothing is changed apart
// from the field messages, so leaving the dialog returns the user to the form as it was.
QCoro::Task<void> WithdrawPage::_submit() {
    const QPointer<WithdrawPage> self(this);
    // Both conditions are tested again here instead of relying on the button being disabled, and
    // validateFields below depends on the selected method this guarantees.
    if (_isSubmitting || !_canSubmit()) {
        co_return;
    }
    if (!validateFields()) {
        co_return;
    }
    // Copied before the wait, so the method and amount shown in the dialog are the same ones that
    // are sent, whatever happens to the page's selection meanwhile.
    const WithdrawMethodConfig method = *_selectedMethod;
    const double amount = _amount();
    const QString amountText = currency() + formatAmount(amount);
    const QString title = pickText(u"Confirm Withdrawal"_s, u"确认提现"_s, u"確認提現"_s);
    const QString subtitle =
        pickText(u"Withdraw to "_s + localizedWithdrawMethodName(method, AppLanguage::en),
                 u"提现至"_s + method.name, u"提現至"_s + method.name);
    const std::optional<QString> password = co_await showPayPasswordDialog(this, title, subtitle, amountText);
    // No password means the dialog was left without one, and nothing is sent. The page is tested
    // first because the dialog can outlast it.
    if (!self || !password) {
        co_return;
    }
    // Set only once a password is there, so a cancelled dialog has nothing to undo. The refresh
    // disables the button and shows the spinner until the reply arrives.
    _isSubmitting = true;
    refresh();
    const QString formData = buildWithdrawFormData(method.fields, _fieldControllers);
    // The id is held as text but sent as a number: "42" gives 42, and text that is not a whole
    // number gives 0.
    bool idRead = false;
    const qint64 read = method.id.toLongLong(&idRead);
    const qint64 methodId = idRead ? read : 0;
    // A guarded pointer, because the notifier is used again after the wait to read its error and
    // may be gone by then.
    const QPointer<WalletNotifier> wallet(&m_wallet.get());
    const bool sent = co_await wallet->createWithdrawRequest(methodId, amount, formData, *password);
    if (!self) {
        co_return;
    }
    // Reset before the outcome is looked at, so the button works again after a failure as well as
    // after a success.
    _isSubmitting = false;
    refresh();
    if (sent) {
        _showSuccessDialog();
        co_return;
    }
    // The call reports only success or failure; the reason is read from the notifier's state. If
    // there is none, or the notifier is gone, the general message below is shown.
    const std::optional<QString> error = wallet ? wallet->state().error : std::nullopt;
    if (!error) {
        debugPrint(u"[Withdraw] Submit error: no reason given"_s);
    }
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    options.background = PlainSnackBar::failureBackground();
    PlainSnackBar::show(
        this, error.value_or(pickText(u"Withdrawal request failed"_s, u"提现申请失败"_s, u"提現申請失敗"_s)),
        options);
}

// Shows the confirmation, whose Done button closes the page. The form is left as it is, since the
// page is expected to go away next.
void WithdrawPage::_showSuccessDialog() {
    const QString fee = _selectedMethod ? _selectedMethod->feeText : QString();
    // The dialog belongs to the window and can outlive the page, so the button holds a guarded
    // pointer and does nothing once the page is gone.
    QList<RootDialog::Button> buttons{
        {u"withdrawDone"_s, pickText(u"Done"_s, u"完成"_s, u"完成"_s), [self = QPointer<WithdrawPage>(this)] {
             if (self) {
                 self->close();
             }
         }}};
    // Title and message stay empty because the widget handed over through setContent carries the
    // symbol and the texts.
    auto* dialog = new RootDialog(QString(), QString(), buttons, false, window());
    dialog->setObjectName(u"withdrawSuccessDialog"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* check = new QLabel(content);
    {
        // 144 pixels at ratio 2 show as a 72 unit disc. The glyph takes the middle 72 pixels, half
        // the disc's width, on the same green at an opacity of 40 out of 255, about 16 percent.
        QPixmap pixmap(144, 144);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x34, 0xC7, 0x59, 40));
        painter.drawEllipse(QRectF(0, 0, 144, 144));
        paintWalletGlyph(painter, QRectF(36, 36, 72, 72), WalletGlyph::checkCircle, QColor(0x34, 0xC7, 0x59));
        painter.end();
        pixmap.setDevicePixelRatio(2.0);
        check->setPixmap(pixmap);
    }
    column->addWidget(check, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(
        pickText(u"Withdrawal request submitted"_s, u"提现申请已提交"_s, u"提現申請已提交"_s), content);
    heading->setObjectName(u"withdrawSubmittedText"_s);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(u"font-size: 17px; font-weight: 600;"_s);
    column->addWidget(heading);
    auto* estimate = new QLabel(pickText(u"Estimated "_s, u"预计"_s, u"預計"_s) + fee, content);
    estimate->setObjectName(u"withdrawEstimateText"_s);
    estimate->setAlignment(Qt::AlignCenter);
    column->addWidget(estimate);
    dialog->setContent(content);
    dialog->show();
}

void WithdrawPage::openMethodPicker() {
    _showMethodPicker();
}

// Builds a new sheet each time it is opened, so the rows reflect the methods and the selection of
// that moment.
void WithdrawPage::_showMethodPicker() {
    // A second press while the sheet is up must not stack another one over it.
    if (m_picker) {
        return;
    }
    auto* content = new QWidget();
    content->setObjectName(u"withdrawMethodPicker"_s);
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        u"#withdrawMethodPicker { background: %1; border-top-left-radius: 20px;"
        " border-top-right-radius: 20px; }"_s.arg(AppColors::surfaceFor(this).name()));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 24);
    auto* handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(this).name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title =
        new QLabel(pickText(u"Select Withdrawal Method"_s, u"选择提现方式"_s, u"選擇提現方式"_s), content);
    title->setObjectName(u"withdrawPickerTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size: 17px; font-weight: 600; padding: 10px;"_s);
    column->addWidget(title);
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(this).name()));
    column->addWidget(divider);
    auto* sheet = new ModalBottomSheet(this, content);
    m_picker = sheet;
    for (const WithdrawMethodConfig& method : _methods) {
        // Disabled methods are left out entirely instead of being shown greyed.
        if (!method.enabled) {
            continue;
        }
        auto* row = new WithdrawMethodRow(WithdrawMethodRow::Form::pickerRow, content);
        row->setObjectName(u"withdrawPickerRow_"_s + method.id);
        // Compared by id, because _selectedMethod is a copy and not an element of _methods.
        row->setMethod(method, _selectedMethod && _selectedMethod->id == method.id);
        // The row keeps its own copy of the method, so a reload that replaces _methods while the
        // sheet is open cannot pull it away. The page is the connection's context, so the click is
        // cut off when the page is destroyed. Dismissing comes last because the clicked row sits
        // inside the sheet.
        connect(row, &QPushButton::clicked, this, [this, method, sheet] {
            Haptics::lightImpact();
            _selectMethod(method);
            sheet->dismiss();
        });
        column->addWidget(row);
    }
    // Opened only after all rows are added, so the sheet appears with its full content.
    sheet->open();
}

// Brings the fixed widgets in line with the current state and is called after each change. It
// writes neither the amount nor the method's input fields, so it can run from their textChanged
// handlers without looping or disturbing the cursor.
void WithdrawPage::refresh() {
    const WalletState& state = m_wallet->state();
    const QString symbol = currency();
    m_balance->setText(symbol + formatAmount(state.wallet ? state.wallet->balance : 0.0));
    m_currencyMark->setText(symbol);
    // The check mark is drawn for picker rows only, so the box always passes false.
    static_cast<WithdrawMethodRow*>(m_methodBox)->setMethod(_selectedMethod, false);
    m_methodFailure->setVisible(m_methodsFailure.has_value());
    m_methodFailureText->setText(m_methodsFailure.value_or(QString()));
    // Without a method the old texts may stay in the labels, since both are hidden below.
    if (_selectedMethod) {
        // With the symbol $ and limits of 10 and 5000 the English line reads "Per transaction
        // limit: $10 - $5000".
        m_limits->setText(pickText(u"Per transaction limit: "_s, u"单笔限额："_s, u"單筆限額："_s) + symbol +
                          wholeAmountText(_selectedMethod->minAmount) + u" - "_s + symbol +
                          wholeAmountText(_selectedMethod->maxAmount));
        m_feeLine->setText(_selectedMethod->feeText);
    }
    m_limits->setVisible(_selectedMethod.has_value());
    m_feeLine->setVisible(_selectedMethod.has_value());
    // This is where typing an amount or filling the last required field makes the button usable.
    m_submit->setEnabled(!_isSubmitting && _canSubmit());
    m_submitSpinner->setVisible(_isSubmitting);
    m_submit->setText(_isSubmitting ? QString() : submitText());
}

// Shows the bare word until the amount is above zero, then adds the currency and the formatted
// amount, so the button states what will be requested.
QString WithdrawPage::submitText() const {
    const double amount = _amount();
    const QString word = pickText(u"Withdraw"_s, u"提现"_s, u"提現"_s);
    return amount > 0 ? word + u' ' + currency() + formatAmount(amount) : word;
}

QString WithdrawPage::methodFailureText() const {
    return m_methodsFailure.value_or(QString());
}

QString WithdrawPage::balanceText() const {
    return m_balance->text();
}

// isVisibleTo ignores whether the page itself is on screen; it asks whether the label would show
// if the page did. The text is thus readable before the page is shown, and empty only when refresh
// has hidden the label.
QString WithdrawPage::limitsText() const {
    return m_limits->isVisibleTo(this) ? m_limits->text() : QString();
}

QString WithdrawPage::feeLineText() const {
    return m_feeLine->isVisibleTo(this) ? m_feeLine->text() : QString();
}

// Of several fields with the same key the last is returned; onFieldEdited keeps their texts equal.
// An unknown key, or that of a select field, gives null.
QLineEdit* WithdrawPage::fieldEdit(const QString& key) const {
    const QList<QLineEdit*> edits = m_edits.value(key);
    return edits.isEmpty() ? nullptr : edits.last();
}

// Null for a key that has no select field in the current form. The pointer is good only until the
// next rebuildFields.
QComboBox* WithdrawPage::fieldCombo(const QString& key) const {
    return m_combos.value(key);
}

QString WithdrawPage::fieldError(const QString& key) const {
    return m_fieldErrors.value(key);
}

// Serves both ways of showing the page: a host reacts to the signal, and the router pops the page
// if it can. The signal goes first, while the page is certainly still there to send it.
void WithdrawPage::close() {
    Q_EMIT closeRequested();
    popWalletPage(m_container);
}

}  // namespace zuvaro::app

#include "moc_withdraw_page.cpp"
