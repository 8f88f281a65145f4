/*
 * Builds the wallet top-up page and keeps its widgets in step with its state: payment method,
 * amount, proof picture, online channels and balance. The constructor creates the fixed widgets,
 * and after a change of state refresh() writes the fields back to them. The card with the payment
 * details is different: rebuildPaymentInfo() replaces its whole content, and runs before refresh()
 * so that the label pointers are current. The amount has two sources, a preset tile or the text
 * field, and _amount() decides between them. Coroutines that need the system settings wait on one
 * completion, which watchSystemSettings() completes once they have loaded.
 */
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/recharge_page_parts.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/router/platform_utils.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/upload/picked_file.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/settings/pages/bind_phone_page.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/utils/online_pay_launcher.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/zoomable_picture_page.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/shared_flag.h"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Order matters here. The widgets come first, then the provider connections, then the first
// rebuildPaymentInfo() and refresh(), and the loading last. refresh() uses almost all of the
// widget pointers without a null check, so nothing that can lead to it may run before they are
// set.
RechargePage::RechargePage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_wallet(container.watch(walletProvider))
    , m_settings(container.watch(walletSettingsProvider))
    , m_systemSettingsRead(std::make_unique<Completion>()) {
    setObjectName(u"RechargePage"_s);
    // A child widget paints the Window colour of its palette only with this flag on; without it
    // the palette set below would have no visible effect when the page sits inside another widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);
    const QString secondary = AppColors::textSecondaryFor(this).name();
    const QString primaryText = AppColors::textPrimaryFor(this).name();
    const QString primary = AppColors::primaryFor(this).name();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new WalletPageBar(pickText(u"Recharge"_s, u"充值"_s, u"充值"_s), AppColors::backgroundFor(this),
                              AppColors::textPrimaryFor(this), this);
    connect(m_bar, &WalletPageBar::backRequested, this, &RechargePage::close);
    layout->addWidget(m_bar);
    // The spinner and the scroll area are both added to the page layout with stretch 1, and
    // refresh() shows just one of them, depending on _loading. A hidden widget takes no room in a
    // layout, so the visible one gets the whole area under the bar.
    m_loadingSpinner = new WalletSpinner(28, AppColors::primaryFor(this), this);
    layout->addWidget(m_loadingSpinner, 1, Qt::AlignCenter);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);

    // 3. The notice.
    m_notice = new QWidget(content);
    m_notice->setObjectName(u"rechargeNotice"_s);
    m_notice->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name so that the border and background stay on this box. A
    // bare declaration would pass down to the icon and text labels inside and draw a frame around
    // them too.
    m_notice->setStyleSheet(
        u"#rechargeNotice { background: #FFF7E6; border: 1px solid #FFD591; border-radius: 12px; }"_s);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    auto* noticeIcon = new QLabel(m_notice);
    noticeIcon->setPixmap(rechargeGlyphPixmap(WalletGlyph::info, QColor(0xD4, 0x8B, 0x06), 18));
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setWordWrap(true);
    // The text arrives at run time through _rechargeNotice. With the default format a QLabel
    // guesses whether a string is rich text, so a notice containing tags would be rendered instead
    // of shown as written.
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setStyleSheet(u"font-size: 13px; color: #AD6800;"_s);
    noticeRow->addWidget(m_noticeText, 1);
    column->addWidget(m_notice);

    // The failure that stands where the methods would.
    m_failure = rechargeCard(content);
    auto* failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(16, 12, 12, 12);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(u"rechargeLoadFailure"_s);
    m_failureText->setWordWrap(true);
    m_failureText->setStyleSheet(u"font-size: 13px; color: #F44336;"_s);
    m_retry = new QPushButton(AppLocalizations::current().retry(), m_failure);
    m_retry->setObjectName(u"rechargeRetry"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFlat(true);
    m_retry->setStyleSheet(
        u"QPushButton { border: none; background: transparent; color: %1; font-weight: 600; }"_s.arg(
            primary));
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(_loadData()); });
    failureRow->addWidget(m_failureText, 1);
    failureRow->addWidget(m_retry);
    column->addWidget(m_failure);

    // 4. The method selector.
    m_methodSection = new QWidget(content);
    auto* methodColumn = new QVBoxLayout(m_methodSection);
    methodColumn->setContentsMargins(0, 0, 0, 0);
    methodColumn->setSpacing(8);
    methodColumn->addWidget(rechargeCaption(
        pickText(u"Select Recharge Method"_s, u"选择充值方式"_s, u"選擇充值方式"_s), m_methodSection));
    QWidget* selectorCard = rechargeCard(m_methodSection);
    auto* selectorLayout = new QVBoxLayout(selectorCard);
    selectorLayout->setContentsMargins(8, 4, 8, 4);
    auto* selector = new RechargeMethodRow(RechargeMethodRow::Form::selector, selectorCard);
    selector->setObjectName(u"rechargeMethodSelector"_s);
    connect(selector, &QPushButton::clicked, this, &RechargePage::openMethodPicker);
    m_selector = selector;
    selectorLayout->addWidget(selector);
    methodColumn->addWidget(selectorCard);
    column->addWidget(m_methodSection);

    // 5. The payment information of the chosen method.
    m_infoCard = rechargeCard(content);
    m_infoLayout = new QVBoxLayout(m_infoCard);
    m_infoLayout->setContentsMargins(16, 14, 16, 14);
    column->addWidget(m_infoCard);

    // 6. The amount.
    column->addWidget(rechargeCaption(pickText(u"Recharge Amount"_s, u"充值金额"_s, u"充值金額"_s), content));
    QWidget* amountCard = rechargeCard(content);
    auto* amountColumn = new QVBoxLayout(amountCard);
    amountColumn->setContentsMargins(16, 14, 16, 14);
    amountColumn->setSpacing(12);
    m_tileGrid = new QGridLayout();
    m_tileGrid->setSpacing(kRechargeTileGap);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    // The position in m_tiles is the same as the position in _presetAmounts. refresh() labels the
    // tiles by that index and selectPreset() stores it, so both lists must keep the same length
    // and order.
    for (int i = 0; i < _presetAmounts.size(); ++i) {
        auto* tile = new QPushButton(amountCard);
        tile->setObjectName(u"rechargePreset_"_s + QString::number(_presetAmounts.at(i)));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFixedHeight(44);
        // The index is captured by value, since the loop variable is gone by the time a tile is
        // clicked.
        connect(tile, &QPushButton::clicked, this, [this, i] { selectPreset(i); });
        m_tiles.append(tile);
        // Three tiles to a row, filled from the left: index 4 goes to row 4 / 3 = 1 and column 4 %
        // 3 = 1, the middle of the second row. placeTiles() divides by the same three, so a change
        // of the column count has to be made in both places.
        m_tileGrid->addWidget(tile, i / 3, i % 3);
    }
    amountColumn->addLayout(m_tileGrid);
    auto* customRow = new QWidget(amountCard);
    customRow->setObjectName(u"rechargeCustomRow"_s);
    customRow->setFixedHeight(48);
    customRow->setAttribute(Qt::WA_StyledBackground);
    customRow->setStyleSheet(u"#rechargeCustomRow { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name()));
    auto* customLayout = new QHBoxLayout(customRow);
    customLayout->setContentsMargins(14, 0, 14, 0);
    m_currencyMark = new QLabel(customRow);
    m_currencyMark->setStyleSheet(u"font-size: 18px; font-weight: 600; color: %1;"_s.arg(primaryText));
    customLayout->addWidget(m_currencyMark);
    _amountController = new QLineEdit(customRow);
    _amountController->setObjectName(u"rechargeAmount"_s);
    _amountController->setFrame(false);
    _amountController->setPlaceholderText(
        pickText(u"Enter another amount"_s, u"输入其他金额"_s, u"輸入其他金額"_s));
    _amountController->setAccessibleName(_amountController->placeholderText());
    // This only suggests a suitable on-screen keyboard. It doesn't check anything, so letters can
    // still be typed or pasted, and onAmountEdited() filters them.
    _amountController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _amountController->setStyleSheet(
        u"QLineEdit { border: none; background: transparent; font-size: 16px; color: %1; }"_s.arg(
            primaryText));
    connect(_amountController, &QLineEdit::textChanged, this, &RechargePage::onAmountEdited);
    customLayout->addWidget(_amountController, 1);
    amountColumn->addWidget(customRow);
    column->addWidget(amountCard);

    // 7. Online payment.
    m_onlineSection = new QWidget(content);
    auto* onlineColumn = new QVBoxLayout(m_onlineSection);
    onlineColumn->setContentsMargins(0, 0, 0, 0);
    onlineColumn->setSpacing(8);
    onlineColumn->addWidget(
        rechargeCaption(pickText(u"Online Payment (WeChat / Alipay)"_s, u"在线支付（微信 / 支付宝）"_s,
                                 u"線上支付（微信 / 支付寶）"_s),
                        m_onlineSection));
    QWidget* onlineCard = rechargeCard(m_onlineSection);
    auto* onlineCardColumn = new QVBoxLayout(onlineCard);
    onlineCardColumn->setContentsMargins(16, 14, 16, 14);
    onlineCardColumn->setSpacing(12);
    m_onlineHint = new QLabel(
        pickText(u"Go directly to the official cashier for Windows; a payment password must be set."_s,
                 u"直达官方收银台，适用于 "_s + PlatformUtils::platformName() + u"；需已设置支付密码"_s,
                 u"直達官方收銀台，適用於 Windows；需已設定支付密碼"_s),
        onlineCard);
    m_onlineHint->setObjectName(u"rechargeOnlineHint"_s);
    m_onlineHint->setWordWrap(true);
    m_onlineHint->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(secondary));
    onlineCardColumn->addWidget(m_onlineHint);
    auto* onlineRow = new QHBoxLayout();
    onlineRow->setSpacing(10);
    // Both channel buttons get stretch 1, so they share the row equally. When refresh() hides one
    // of them, the other takes the full width. The lambda captures by reference, which is fine
    // because it's called only inside this constructor.
    const auto onlineButton = [&](const QString& name, const QString& text, const QColor& color) {
        auto* button = new QPushButton(text, onlineCard);
        button->setObjectName(name);
        button->setFixedHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { border: none; border-radius: 22px; background: %1; color: white;"
            " font-size: 15px; font-weight: 600; }"
            "QPushButton:disabled { background: %2; color: %3; }"_s.arg(
                color.name(), AppColors::dividerFor(this).name(), secondary));
        onlineRow->addWidget(button, 1);
        return button;
    };
    m_wechat = onlineButton(u"rechargeWechat"_s, pickText(u"WeChat Pay"_s, u"微信支付"_s, u"微信支付"_s),
                            QColor(0x07, 0xC1, 0x60));
    connect(m_wechat, &QPushButton::clicked, this, [this] { startOnlinePay(u"wechat"_s); });
    m_alipay = onlineButton(u"rechargeAlipay"_s, pickText(u"Alipay"_s, u"支付宝"_s, u"支付寶"_s),
                            QColor(0x16, 0x77, 0xFF));
    connect(m_alipay, &QPushButton::clicked, this, [this] { startOnlinePay(u"alipay"_s); });
    onlineCardColumn->addLayout(onlineRow);
    onlineColumn->addWidget(onlineCard);
    column->addWidget(m_onlineSection);

    // 8. The proof and the note.
    m_proofSection = new QWidget(content);
    auto* proofColumn = new QVBoxLayout(m_proofSection);
    proofColumn->setContentsMargins(0, 0, 0, 0);
    proofColumn->setSpacing(8);
    proofColumn->addWidget(
        rechargeCaption(pickText(u"Payment Proof"_s, u"付款凭证"_s, u"付款憑證"_s), m_proofSection));
    QWidget* proofCard = rechargeCard(m_proofSection);
    auto* proofCardColumn = new QVBoxLayout(proofCard);
    proofCardColumn->setContentsMargins(16, 14, 16, 14);
    proofCardColumn->setSpacing(12);
    m_proofButton = new QPushButton(proofCard);
    m_proofButton->setObjectName(u"rechargeProof"_s);
    m_proofButton->setFixedHeight(64);
    m_proofButton->setCursor(Qt::PointingHandCursor);
    m_proofButton->setFlat(true);
    m_proofButton->setStyleSheet(
        u"QPushButton { border: 1px dashed %1; border-radius: 12px; background: %2; }"_s.arg(
            AppColors::dividerFor(this).name(), AppColors::inputBackgroundFor(this).name()));
    connect(m_proofButton, &QPushButton::clicked, this, &RechargePage::pickProofImage);
    // The button has no text or icon of its own. A layout inside it holds the prompt and the
    // spinner, and refresh() shows one or the other.
    auto* proofRow = new QHBoxLayout(m_proofButton);
    proofRow->setContentsMargins(12, 0, 12, 0);
    m_proofPrompt = new QWidget(m_proofButton);
    // The prompt covers most of the button. Without this flag its labels would lie between the
    // pointer and the button; with it, mouse events skip the prompt and its children and reach the
    // button below.
    m_proofPrompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* promptRow = new QHBoxLayout(m_proofPrompt);
    promptRow->setContentsMargins(0, 0, 0, 0);
    auto* addIcon = new QLabel(m_proofPrompt);
    addIcon->setPixmap(rechargeGlyphPixmap(WalletGlyph::addPhoto, AppColors::primaryFor(this), 28));
    promptRow->addWidget(addIcon);
    auto* promptTexts = new QVBoxLayout();
    promptTexts->setSpacing(2);
    auto* promptTitle = new QLabel(
        pickText(u"Upload Payment Screenshot"_s, u"上传付款截图"_s, u"上傳付款截圖"_s), m_proofPrompt);
    promptTitle->setStyleSheet(u"font-size: 14px; color: %1;"_s.arg(primaryText));
    auto* promptFormats = new QLabel(
        pickText(u"Supports JPG and PNG"_s, u"支持 jpg、png 格式"_s, u"支援 jpg、png 格式"_s), m_proofPrompt);
    promptFormats->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(secondary));
    promptTexts->addWidget(promptTitle);
    promptTexts->addWidget(promptFormats);
    promptRow->addLayout(promptTexts, 1);
    proofRow->addWidget(m_proofPrompt, 1);
    m_proofSpinner = new WalletSpinner(20, AppColors::primaryFor(this), m_proofButton);
    proofRow->addWidget(m_proofSpinner, 0, Qt::AlignCenter);
    proofCardColumn->addWidget(m_proofButton);
    m_proofShown = new QWidget(proofCard);
    m_proofShown->setFixedHeight(160);
    CachedImageOptions proofOptions;
    proofOptions.fit = BoxFit::cover;
    proofOptions.borderRadius = 12;
    // Draws the default placeholder first and the broken-picture glyph over it. The 36 by 36
    // square starts 18 left of and 18 above the centre of the box, so it stays centred at any box
    // size.
    proofOptions.error = [](QPainter& painter, const QRectF& box, const QWidget* view) {
        CachedImageOptions::defaultPlaceholder(painter, box, view);
        const QRectF icon(box.center().x() - 18, box.center().y() - 18, 36, 36);
        paintWalletGlyph(painter, icon, WalletGlyph::brokenImage, AppColors::textTertiaryFor(view));
    };
    // Starts with an empty address, as there is no proof yet. refresh() sets the real one when
    // _proofImageUrl has a value.
    m_proofImage = new CachedNetworkImage(QString(), proofOptions, m_proofShown);
    m_proofImage->setObjectName(u"rechargeProofImage"_s);
    // The address is read at the time of the tap, not captured, because the proof can be replaced
    // or removed while this image widget lives on. The check covers the state in which no proof is
    // held.
    new RechargeTapFilter(m_proofImage, [this] {
        if (_proofImageUrl) {
            _previewImage(api::ApiConfig::getMediaUrl(*_proofImageUrl));
        }
    });
    m_proofClear = makeWalletGlyphButton(WalletGlyph::close, Qt::white, 14, m_proofShown);
    setAccessibleNameTexts(m_proofClear, u"Remove picture"_s, u"移除图片"_s, u"移除圖片"_s);
    m_proofClear->setObjectName(u"rechargeProofClear"_s);
    m_proofClear->setFixedSize(26, 26);
    m_proofClear->setStyleSheet(
        u"QPushButton { background: rgba(0, 0, 0, 140); border-radius: 13px; border: none; }"_s);
    // Only forgets the address held by the page; no request is sent from here. refresh() then
    // hides the picture and brings the upload button back.
    connect(m_proofClear, &QPushButton::clicked, this, [this] {
        _proofImageUrl.reset();
        refresh();
    });
    // The picture and its remove button share the one grid cell, so the button lies over the top
    // right corner. It was created after the picture with the same parent, which puts it higher in
    // the stacking order; creating them the other way round would hide it behind the picture.
    auto* overlay = new QGridLayout(m_proofShown);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(m_proofImage, 0, 0);
    overlay->addWidget(m_proofClear, 0, 0, Qt::AlignTop | Qt::AlignRight);
    proofCardColumn->addWidget(m_proofShown);
    auto* noteRow = new QWidget(proofCard);
    noteRow->setObjectName(u"rechargeNoteRow"_s);
    noteRow->setAttribute(Qt::WA_StyledBackground);
    noteRow->setStyleSheet(u"#rechargeNoteRow { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name()));
    auto* noteLayout = new QHBoxLayout(noteRow);
    noteLayout->setContentsMargins(12, 0, 12, 0);
    auto* noteIcon = new QLabel(noteRow);
    noteIcon->setPixmap(rechargeGlyphPixmap(WalletGlyph::note, AppColors::textSecondaryFor(this), 18));
    noteLayout->addWidget(noteIcon);
    _remarkController = new QLineEdit(noteRow);
    _remarkController->setObjectName(u"rechargeRemark"_s);
    _remarkController->setFrame(false);
    _remarkController->setFixedHeight(44);
    _remarkController->setPlaceholderText(
        pickText(u"Transfer note (optional)"_s, u"转账备注（选填）"_s, u"轉帳備註（選填）"_s));
    _remarkController->setAccessibleName(_remarkController->placeholderText());
    _remarkController->setStyleSheet(
        u"QLineEdit { border: none; background: transparent; font-size: 14px; color: %1; }"_s.arg(
            primaryText));
    noteLayout->addWidget(_remarkController, 1);
    proofCardColumn->addWidget(noteRow);
    proofColumn->addWidget(proofCard);
    column->addWidget(m_proofSection);

    // 9. The balance, 10. the submit button.
    m_balance = new QLabel(content);
    m_balance->setObjectName(u"rechargeBalance"_s);
    m_balance->setAlignment(Qt::AlignCenter);
    m_balance->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(secondary));
    column->addWidget(m_balance);
    m_submit = new QPushButton(content);
    m_submit->setObjectName(u"rechargeSubmit"_s);
    m_submit->setFixedHeight(50);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(rechargeButtonStyle(this));
    connect(m_submit, &QPushButton::clicked, this, &RechargePage::submit);
    // The spinner sits inside the submit button. While _submitting is set, refresh() empties the
    // button text so that the two are not drawn on top of each other.
    auto* submitLayout = new QHBoxLayout(m_submit);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = new WalletSpinner(20, AppColors::onPrimaryFor(this), m_submit);
    submitLayout->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    column->addWidget(m_submit);
    column->addStretch();
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // This must come after setWidget(), because QScrollArea turns autoFillBackground on for the
    // widget it's given. Cleared earlier, it would be switched back on, and the content would
    // paint its own background over that of the page.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    connect(&m_wallet.get(), &NotifierBase::stateChanged, this, &RechargePage::refresh);
    // The currency symbol comes from the wallet settings and is part of the payment card, so a
    // change here rebuilds that card before the rest is refreshed. The wallet connection above
    // needs no rebuild, since the card shows nothing from the wallet state.
    connect(&m_settings.get(), &NotifierBase::stateChanged, this, [this] {
        rebuildPaymentInfo();
        refresh();
    });
    watchSystemSettings();
    // The signal reports every invalidated provider, hence the comparison by address. The new
    // watch is queued so that it runs from the event loop, after the container has finished
    // emitting, and not in the middle of its invalidation. With this page as the context object,
    // the queued call is dropped if the page is destroyed first.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &systemSettingsProvider) {
            // New settings rebuild the notifier: follow the new one.
            QMetaObject::invokeMethod(
                this, [this] { watchSystemSettings(); }, Qt::QueuedConnection);
        }
    });
    rebuildPaymentInfo();
    refresh();
    // At creation, not after the first frame.
    fireAndForget(_loadData());
}

// A dialog still open stays with the window; what it runs holds this page only by a guard.
RechargePage::~RechargePage() {
    // The rows of the sheet are connected with this page as their context, so those connections
    // end with the page. A sheet left open would stay on screen with rows that no longer react.
    if (m_picker) {
        m_picker->dismiss();
    }
}

// The tiles have fixed widths, so the grid can't stretch them by itself; they are measured again
// on each resize.
void RechargePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

// Can be called repeatedly: the constructor calls it once, and each invalidation of the settings
// provider calls it again. The old connection is dropped first so that the page listens to one
// notifier only. The completion is separate from this and is completed at most once, so settings
// that go back to loading later don't make new waiters wait again.
void RechargePage::watchSystemSettings() {
    disconnect(m_systemSettingsChanged);
    m_systemSettings = m_container.watch(systemSettingsProvider);
    const auto check = [this] {
        // Loading is the only state that holds the completion back. A state that has finished
        // without usable settings releases the waiters too, so they aren't stuck after a failure
        // and can't take the return as proof that the settings are there.
        if (!m_systemSettings->state().isLoading() && !m_systemSettingsRead->isDone()) {
            m_systemSettingsRead->complete();
        }
    };
    m_systemSettingsChanged = connect(&m_systemSettings.get(), &NotifierBase::stateChanged, this, check);
    // The settings may have loaded before this page was opened, and then no stateChanged signal
    // would follow. Checking once by hand covers that case.
    check();
}

// Returns at once when the settings have already been read. Otherwise it suspends until
// watchSystemSettings() completes the completion. Nothing after the suspension here touches a
// member of the page, but a caller that resumes afterwards has to make sure itself that the page
// still exists.
QCoro::Task<void> RechargePage::waitForSystemSettings() {
    if (m_systemSettingsRead->isDone()) {
        co_return;
    }
    Completion::Awaiter done = m_systemSettingsRead->wait();
    co_await done;
}

QString RechargePage::currency() const {
    return walletCurrencyOf(m_settings->state());
}

// A chosen tile wins over the field; the typed text counts only when the index is outside the
// list, normally -1. If the tile at index 2 is chosen, the result is _presetAmounts.at(2) whatever
// the field holds. The other methods keep the two sources apart: selectPreset() clears the field,
// and typing resets the index.
double RechargePage::_amount() const {
    if (_selectedPresetIndex >= 0 && _selectedPresetIndex < _presetAmounts.size()) {
        return _presetAmounts.at(_selectedPresetIndex);
    }
    return rechargeAmountOf(_amountController->text());
}

void RechargePage::openMethodPicker() {
    _showMethodPicker();
}

void RechargePage::_showMethodPicker() {
    // A second tap while a sheet is up is ignored, so sheets can't stack. With no methods there
    // would be nothing to choose, and no empty sheet is opened.
    if (m_picker || _methods.isEmpty()) {
        return;
    }
    auto* content = new QWidget();
    content->setObjectName(u"rechargeMethodPicker"_s);
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        u"#rechargeMethodPicker { background: %1; border-top-left-radius: 20px;"
        " border-top-right-radius: 20px; }"_s.arg(AppColors::surfaceFor(this).name()));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 24);
    auto* handle = new QWidget(content);
    handle->setObjectName(u"rechargePickerHandle"_s);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(this).name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title =
        new QLabel(pickText(u"Select Recharge Method"_s, u"选择充值方式"_s, u"選擇充值方式"_s), content);
    title->setObjectName(u"rechargePickerTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size: 17px; font-weight: 600; padding: 10px;"_s);
    column->addWidget(title);
    auto* sheet = new ModalBottomSheet(this, content);
    m_picker = sheet;
    for (const RechargeMethod& method : _methods) {
        auto* row = new RechargeMethodRow(RechargeMethodRow::Form::pickerRow, content);
        row->setObjectName(u"rechargePickerRow_"_s + QString::number(method.id));
        // The mark goes by id and not by object, because _selectedMethod is a copy and not a
        // reference into _methods.
        row->setMethod(method, _selectedMethod && _selectedMethod->id == method.id);
        // The method is captured by value, so the row still selects what it shows if _methods is
        // replaced while the sheet is open. The selection is stored before the sheet is dismissed,
        // which means the page underneath is already up to date when it comes into view.
        connect(row, &QPushButton::clicked, this, [this, method, sheet] {
            Haptics::lightImpact();
            selectMethod(method);
            sheet->dismiss();
        });
        column->addWidget(row);
    }
    sheet->open();
}

void RechargePage::selectMethod(const RechargeMethod& method) {
    // The amount and the proof stay.
    _selectedMethod = method;
    // The rebuild goes first: it replaces m_limit and the other pointers into the card, and
    // refresh() then writes to the new label instead of the one about to be deleted.
    rebuildPaymentInfo();
    refresh();
}

void RechargePage::selectPreset(int index) {
    _selectedPresetIndex = index;
    {
        // Clearing the field is not typing: the tile stays chosen.
        const QSignalBlocker blocker(_amountController);
        _amountController->clear();
    }
    refresh();
}

// Runs for every change of the field, typed or pasted. It puts the filtered text back if something
// was removed, lets the typed amount replace a chosen tile, and updates the buttons through
// refresh(). That can't loop, since refresh() never writes to the field.
void RechargePage::onAmountEdited(const QString& text) {
    const QString kept = filterRechargeAmount(text);
    if (kept != text) {
        // setText() moves the cursor to the end, so the position is read before it and restored
        // after it. It's capped at the new length: if the filter shortens "12x" to "12" with the
        // cursor at 3, the cursor ends at min(3, 2) = 2.
        const int cursor = qMin(_amountController->cursorPosition(), int(kept.size()));
        // Without the blocker, setText() would emit textChanged and enter this method again from
        // within itself.
        const QSignalBlocker blocker(_amountController);
        _amountController->setText(kept);
        _amountController->setCursorPosition(cursor);
    }
    // Only text that survives the filter takes the choice away from a tile. If a tile is chosen
    // and a rejected character is typed into the empty field, nothing is kept and the tile stays
    // chosen.
    if (!kept.isEmpty()) {
        _selectedPresetIndex = -1;
    }
    refresh();
}

void RechargePage::_copy(const QString& text, const QString& label) {
    QGuiApplication::clipboard()->setText(text);
    Haptics::lightImpact();
    _msg(pickText(label + u" copied"_s, label + u" 已复制"_s, label + u" 已複製"_s));
}

// Throws away the content of the payment card and builds it again from _selectedMethod: title,
// code picture where there is one, account rows and limit. With no method it stops after the
// clearing, and refresh() hides the empty card.
void RechargePage::rebuildPaymentInfo() {
    if (m_infoContent) {
        // deleteLater() removes the old content only when control returns to the event loop.
        // Hiding it now takes it out of the layout, so the old and the new content are never shown
        // one below the other.
        m_infoContent->hide();
        m_infoContent->deleteLater();
    }
    // The pointers are cleared before the early return below, because they refer to children of
    // the content just scheduled for deletion. refresh(), limitText(), paymentInfoTitle() and
    // codeHintShown() read null as "not shown".
    m_infoContent = nullptr;
    m_infoTitle = nullptr;
    m_limit = nullptr;
    m_codeHint = nullptr;
    m_codeImage = nullptr;
    m_chips.clear();
    m_rows.clear();
    if (!_selectedMethod) {
        return;
    }
    const RechargeMethod method = *_selectedMethod;
    const AppLanguage language = AppLocalizations::currentLanguage();
    const QString symbol = currency();
    m_infoContent = new QWidget(m_infoCard);
    auto* column = new QVBoxLayout(m_infoContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_infoTitle =
        rechargeCaption(pickText(language, localizedRechargeMethodName(method, language) + u" Payment Info"_s,
                                 method.name + u" 收款信息"_s, method.name + u" 收款資訊"_s),
                        m_infoContent);
    m_infoTitle->setObjectName(u"rechargeInfoTitle"_s);
    column->addWidget(m_infoTitle);
    const QString code = method.qrcode_url.value_or(QString());
    // Both conditions are needed: a method of this type without an address would give an empty
    // box, and an address on a method of another type is ignored. The account rows below are added
    // in either case.
    if (method.type == u"qrcode" && !code.isEmpty()) {
        const QString address = api::ApiConfig::getMediaUrl(code);
        auto* box = new QWidget(m_infoContent);
        box->setObjectName(u"rechargeCodeBox"_s);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(u"#rechargeCodeBox { background: white; border-radius: 12px; }"_s);
        // The fixed box leaves a white rim around the code: 8 + 180 + 8 = 196 in each direction.
        // The picture is placed by setGeometry() and not by a layout, so the two sizes have to be
        // changed together. The box stays white in a dark theme, which keeps the contrast a code
        // needs to be scanned.
        box->setFixedSize(196, 196);
        CachedImageOptions options;
        options.fit = BoxFit::contain;
        options.error = [](QPainter& painter, const QRectF& area, const QWidget* view) {
            QFont small = view ? view->font() : QFont();
            small.setPixelSize(13);
            painter.setFont(small);
            painter.setPen(QColor(0x99, 0x99, 0x99));
            painter.drawText(area, Qt::AlignCenter, pickText(u"Load failed"_s, u"加载失败"_s, u"載入失敗"_s));
        };
        m_codeImage = new CachedNetworkImage(address, options, box);
        m_codeImage->setObjectName(u"rechargeCodeImage"_s);
        m_codeImage->setGeometry(8, 8, 180, 180);
        // The address is captured by value. It can't go stale, because a change of method builds a
        // new picture with a new filter.
        new RechargeTapFilter(m_codeImage, [this, address] { _previewImage(address); });
        column->addWidget(box, 0, Qt::AlignHCenter);
        m_codeHint = new QLabel(pickText(u"Tap to view full image"_s, u"点击查看大图"_s, u"點擊查看大圖"_s),
                                m_infoContent);
        m_codeHint->setObjectName(u"rechargeCodeHint"_s);
        m_codeHint->setAlignment(Qt::AlignCenter);
        m_codeHint->setStyleSheet(
            u"font-size: 12px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
        column->addWidget(m_codeHint);
    }
    m_rows = rechargeAccountRows(method.account_info.value_or(QString()), language);
    for (int i = 0; i < m_rows.size(); ++i) {
        const RechargeAccountRow row = m_rows.at(i);
        auto* line = new QWidget(m_infoContent);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        auto* label = new QLabel(row.label, line);
        label->setFixedWidth(68);
        label->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
        auto* value = new QLabel(row.value, line);
        value->setObjectName(u"rechargeAccountValue"_s);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setStyleSheet(u"font-size: 14px; color: %1;"_s.arg(AppColors::textPrimaryFor(this).name()));
        auto* chip = new QPushButton(pickText(u"Copy"_s, u"复制"_s, u"複製"_s), line);
        chip->setObjectName(u"rechargeCopy_"_s + QString::number(i));
        chip->setCursor(Qt::PointingHandCursor);
        // The soft background is written with its alpha channel, as #AARRGGBB. The plain name()
        // would drop the alpha and turn a translucent tint into a solid colour.
        chip->setStyleSheet(
            u"QPushButton { border: none; border-radius: 10px; padding: 3px 10px; background: %1;"
            " color: %2; font-size: 12px; }"_s.arg(AppColors::emphasisSoftFor(this).name(QColor::HexArgb),
                                                   AppColors::linkFor(this).name()));
        // Captures a copy of the row instead of its index, so the button copies exactly the value
        // displayed beside it, even after m_rows has been refilled by a rebuild.
        connect(chip, &QPushButton::clicked, this, [this, row] { _copy(row.value, row.label); });
        lineLayout->addWidget(label, 0, Qt::AlignTop);
        lineLayout->addWidget(value, 1);
        lineLayout->addWidget(chip, 0, Qt::AlignTop);
        m_chips.append(chip);
        column->addWidget(line);
    }
    m_limit =
        new QLabel(pickText(u"Limit "_s, u"限额 "_s, u"限額 "_s) + symbol + rechargeWhole(method.min_amount) +
                       u" - "_s + symbol + rechargeWhole(method.max_amount),
                   m_infoContent);
    m_limit->setObjectName(u"rechargeLimit"_s);
    m_limit->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
    column->addWidget(m_limit);
    m_infoLayout->addWidget(m_infoContent);
}

void RechargePage::placeTiles() {
    const int windowWidth = window() ? window()->width() : width();
    // Each tile gets a third of what remains of the window width after 84, but at least 40. A
    // window 360 wide gives (360 - 84) / 3 = 92; one 180 wide would give 32 and is raised to 40.
    const int tileWidth = qMax(40, (windowWidth - 84) / 3);
    for (QPushButton* tile : std::as_const(m_tiles)) {
        tile->setFixedWidth(tileWidth);
    }
}

// Writes the current state to the widgets and changes none of the state fields it reads, so
// calling it more often than needed does no harm. Code that changes one of those fields has to
// call it afterwards, as nothing else here brings the widgets up to date.
void RechargePage::refresh() {
    const WalletState& wallet = m_wallet->state();
    const QString symbol = currency();
    const double amount = _amount();
    m_loadingSpinner->setVisible(_loading);
    m_scroll->setVisible(!_loading);
    m_notice->setVisible(!_rechargeNotice.isEmpty());
    m_noticeText->setText(_rechargeNotice);
    m_failure->setVisible(m_loadFailure.has_value());
    m_failureText->setText(m_loadFailure.value_or(QString()));
    m_methodSection->setVisible(!_methods.isEmpty());
    // The cast holds because the constructor stores a RechargeMethodRow in m_selector. The whole
    // optional is passed on, so the row is also told when no method is chosen.
    static_cast<RechargeMethodRow*>(m_selector)->setMethod(_selectedMethod, false);
    m_infoCard->setVisible(_selectedMethod.has_value());
    // The label exists only while a payment card has been built, so both the pointer and the
    // method are tested. Writing the text again here picks up a changed currency symbol without a
    // rebuild; the format must match the one in rebuildPaymentInfo().
    if (m_limit && _selectedMethod) {
        m_limit->setText(pickText(u"Limit "_s, u"限额 "_s, u"限額 "_s) + symbol +
                         rechargeWhole(_selectedMethod->min_amount) + u" - "_s + symbol +
                         rechargeWhole(_selectedMethod->max_amount));
    }
    placeTiles();
    const QString link = AppColors::linkFor(this).name();
    for (int i = 0; i < m_tiles.size(); ++i) {
        QPushButton* tile = m_tiles.at(i);
        tile->setText(symbol + QString::number(_presetAmounts.at(i)));
        const bool chosen = i == _selectedPresetIndex;
        tile->setProperty("chosen", chosen);
        // The look is chosen by giving each tile one of two complete style sheets. The "chosen"
        // property set above isn't used as a selector in either of them.
        tile->setStyleSheet(
            chosen ? u"QPushButton { background: %1; border: 1.5px solid %2; border-radius: 10px; color: %3;"
                     " font-size: 15px; font-weight: 600; }"_s.arg(
                         AppColors::emphasisSoftFor(this).name(QColor::HexArgb),
                         AppColors::primaryFor(this).name(), link)
                   : u"QPushButton { background: %1; border: 1px solid transparent; border-radius: 10px;"
                     " color: %2; font-size: 15px; }"_s.arg(AppColors::inputBackgroundFor(this).name(),
                                                            AppColors::textPrimaryFor(this).name()));
    }
    m_currencyMark->setText(symbol);
    // The general switch alone isn't enough: if it's on but both channels are off, the section is
    // hidden too, so no card with an empty button row appears.
    m_onlineSection->setVisible(_onlineEnabled && (_wechatEnabled || _alipayEnabled));
    m_wechat->setVisible(_wechatEnabled);
    m_alipay->setVisible(_alipayEnabled);
    // One condition governs both online buttons and the submit button, so a running submission
    // locks all three ways to pay. It looks only at the amount and _submitting; the limit of the
    // chosen method plays no part in it.
    const bool canPay = amount > 0 && !_submitting;
    m_wechat->setEnabled(canPay);
    m_alipay->setEnabled(canPay);
    m_proofSection->setVisible(!_methods.isEmpty());
    // The proof area has three looks. With nothing chosen, the button shows its prompt; during an
    // upload the button is disabled and shows the spinner; once an address is held, the button
    // gives way to the picture.
    m_proofButton->setEnabled(!_uploadingProof);
    m_proofButton->setVisible(!_proofImageUrl);
    m_proofPrompt->setVisible(!_uploadingProof);
    m_proofSpinner->setVisible(_uploadingProof);
    m_proofShown->setVisible(_proofImageUrl.has_value());
    if (_proofImageUrl) {
        m_proofImage->setUrl(api::ApiConfig::getMediaUrl(*_proofImageUrl));
    }
    // Until a wallet has been loaded the balance is shown as zero, not left blank.
    m_balance->setText(pickText(u"Current Balance "_s, u"当前余额 "_s, u"目前餘額 "_s) + symbol +
                       formatAmount(wallet.wallet ? wallet.wallet->balance : 0.0));
    m_submit->setEnabled(canPay);
    m_submitSpinner->setVisible(_submitting);
    m_submit->setText(_submitting ? QString() : submitText());
}

// Uses the same test as refresh(), amount > 0, so the figure appears on the button exactly when
// there is an amount to pay. At zero the label is the bare word.
QString RechargePage::submitText() const {
    const double amount = _amount();
    return amount > 0 ? pickText(u"Recharge "_s, u"充值 "_s, u"充值 "_s) + currency() + formatAmount(amount)
                      : pickText(u"Recharge"_s, u"充值"_s, u"充值"_s);
}

// Gives an empty string while no method is chosen, because the title exists only as part of a
// built payment card. limitText() below works the same way.
QString RechargePage::paymentInfoTitle() const {
    return m_infoTitle ? m_infoTitle->text() : QString();
}

QString RechargePage::limitText() const {
    return m_limit ? m_limit->text() : QString();
}

QString RechargePage::balanceText() const {
    return m_balance->text();
}

bool RechargePage::codeHintShown() const {
    return m_codeHint != nullptr;
}

void RechargePage::close() {
    // The signal is sent before the page is popped, so listeners are called while the page is
    // still in place.
    Q_EMIT closeRequested();
    popWalletPage(m_container);
}

}  // namespace zuvaro::app

#include "moc_recharge_page.cpp"
