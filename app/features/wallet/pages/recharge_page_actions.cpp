/*
 * Carries out the recharge screen's slow work: loading its data, uploading a payment screenshot,
 * sending a manual request and starting an online payment. The public actions start a coroutine
 * and return at once; the coroutine changes the page's fields, calls refresh() and reports through
 * a snack bar or a dialog. The page can be destroyed while a coroutine is suspended, so those that
 * touch it after a wait hold a QPointer to it and check that first. Manual and online payment
 * share _submitting, so one request is in flight at a time. A flag raised before a wait has to be
 * lowered on each way out that leaves the page alive, including the catch blocks.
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

// Serves the first load and Retry alike. On the first run _loading is already true from its
// initializer, so the extra refresh() is skipped.
QCoro::Task<void> RechargePage::_loadData() {
    // The coroutine frame can outlive the page. This pointer turns null when the page is
    // destroyed, and no member may be touched after a co_await until it has been checked.
    const QPointer<RechargePage> self(this);
    if (!_loading) {
        // Retry: the spinner while it runs.
        _loading = true;
        refresh();
    }
    try {
        // 1. The system settings first, whatever they gave.
        co_await waitForSystemSettings();
        if (!self) {
            co_return;
        }
        // 2. The three at once.
        WalletService& service = m_container.read(walletServiceProvider);
        // QCoro tasks start running when called, so all three requests are under way before the
        // first is awaited. Awaiting each call directly would run them one after another.
        auto settingsTask = service.getWalletSettings();
        auto methodsTask = service.getRechargeMethods();
        auto optionsTask = service.getOnlinePayOptions();
        const api::ApiResponse<WalletSettings> settings = co_await std::move(settingsTask);
        const api::ApiResponse<QList<RechargeMethod>> methods = co_await std::move(methodsTask);
        const api::ApiResponse<QJsonObject> options = co_await std::move(optionsTask);
        // One check is enough for the three awaits above, since nothing between them touches the
        // page.
        if (!self) {
            co_return;
        }
        // 3. In one change.
        if (settings.code() == 0 && settings.data()) {
            _rechargeNotice = settings.data()->recharge_notice;
        }
        // Cleared before the results are judged, so a retry that succeeds removes the earlier
        // failure.
        m_loadFailure.reset();
        if (methods.code() == 0 && methods.data()) {
            _methods = *methods.data();
            if (!_methods.isEmpty()) {
                // Each successful load with a non-empty list selects its first entry, so a retry
                // replaces whatever was selected before.
                _selectedMethod = _methods.first();
            }
        } else {
            debugPrint(u"[Wallet] Recharge methods not loaded: "_s + methods.message());
            m_loadFailure = localizeServerMessage(
                methods.message(), ServerMessageFallbacks{u"Failed to load recharge methods"_s,
                                                          u"加载充值方式失败"_s, u"載入充值方式失敗"_s});
        }
        if (options.code() == 0 && options.data()) {
            const QJsonObject& data = *options.data();
            const auto on = [&data](const QString& key) {
                const QJsonValue value = data.value(key);
                // Only a JSON boolean counts. A value of 1 or the string "true" leaves the option
                // off, as does a missing key.
                return value.isBool() && value.toBool();
            };
            _onlineEnabled = on(u"enabled"_s);
            _wechatEnabled = on(u"wechat_enabled"_s);
            _alipayEnabled = on(u"alipay_enabled"_s);
            _requirePhoneBind = on(u"require_phone_bind"_s);
        } else {
            debugPrint(u"[Wallet] Online payment options not loaded: "_s + options.message());
            // The methods' failure takes precedence; if both requests fail, the options' message
            // goes to the log alone.
            if (!m_loadFailure) {
                m_loadFailure = localizeServerMessage(
                    options.message(), ServerMessageFallbacks{u"Failed to load recharge methods"_s,
                                                              u"加载充值方式失败"_s, u"載入充值方式失敗"_s});
            }
        }
        // Lowered before the rebuild and the refresh, so both work from the finished state.
        _loading = false;
        rebuildPaymentInfo();
        refresh();
    } catch (...) {
        // 4.
        if (self) {
            _loading = false;
            refresh();
        }
    }
}

void RechargePage::pickProofImage() {
    fireAndForget(_pickProofImage());
}

// Picks an image, uploads it and keeps the address the server returns. The address, not the local
// file, is what _submit() later sends as proof.
QCoro::Task<void> RechargePage::_pickProofImage() {
    const QPointer<RechargePage> self(this);
    if (_uploadingProof) {
        co_return;
    }
    ImagePickOptions options;
    options.imageQuality = 80;
    const std::optional<QString> picked = co_await ImagePicker::pickImage(options);
    // Nothing picked ends the flow without a message, before the uploading flag is raised.
    if (!self || !picked) {
        co_return;
    }
    _uploadingProof = true;
    refresh();
    const QPointer<UploadService> upload(&m_container.read(uploadServiceProvider));
    std::optional<QString> address;
    try {
        address = co_await upload->uploadImage(PickedFile::fromPath(*picked));
    } catch (...) {
        // An exception is turned into a missing address, so it shares the failure path below with
        // an empty one.
        address.reset();
    }
    // A result after the page closed is dropped.
    if (!self) {
        co_return;
    }
    _uploadingProof = false;
    if (address && !address->isEmpty()) {
        _proofImageUrl = *address;
    } else {
        _msg(pickText(u"Upload failed"_s, u"上传失败"_s, u"上傳失敗"_s));
    }
    refresh();
}

// Opens the picture as a route of its own, and does nothing when the container holds no router.
void RechargePage::_previewImage(const QString& url) {
    if (!m_container.exists(appRouterProvider)) {
        return;
    }
    router::Router& router = m_container.read(appRouterProvider);
    const QPointer<router::Router> target(&router);
    router::Page page;
    page.kind = router::PageKind::fade;
    page.opaque = false;
    // The builder runs later, so it captures the address by value; a captured reference could
    // outlive the caller's string. The router is held weakly because the close callback may run
    // after it has gone.
    page.view = [target, url](const router::RouterState&) -> QWidget* {
        return new RechargePreview(url, [target] {
            if (target) {
                target->pop();
            }
        });
    };
    router.pushPage(u"rechargePreview"_s, std::move(page));
}

void RechargePage::submit() {
    fireAndForget(_submit());
}

// Sends a manual recharge request. The checks run in order and each has its own message: amount,
// then selection, then whether there is any method at all.
QCoro::Task<void> RechargePage::_submit() {
    const QPointer<RechargePage> self(this);
    if (_submitting) {
        co_return;
    }
    // 1.
    const double amount = _amount();
    // Written as a negation so that NaN is refused along with zero and negative amounts; every
    // comparison with NaN is false, so amount <= 0 would let it through.
    if (!(amount > 0)) {
        _msg(pickText(u"Enter a recharge amount"_s, u"请输入充值金额"_s, u"請輸入充值金額"_s));
        co_return;
    }
    // 2.
    if (!_methods.isEmpty() && !_selectedMethod) {
        _msg(pickText(u"Select a recharge method"_s, u"请选择充值方式"_s, u"請選擇充值方式"_s));
        co_return;
    }
    // 3.
    _submitting = true;
    refresh();
    // 4. A list that never arrived is not an empty list.
    if (_methods.isEmpty() || !_selectedMethod) {
        _submitting = false;
        refresh();
        // With an empty list, a recorded load failure is shown in place of the advice to contact
        // the administrator. If nothing failed, the server really offered no methods.
        _msg(m_loadFailure.value_or(
            pickText(u"No recharge methods are available. Contact the administrator."_s,
                     u"暂无可用充值方式，请联系管理员配置"_s, u"暫無可用充值方式，請聯絡管理員設定"_s)));
        co_return;
    }
    // 5.
    const qint64 methodId = _selectedMethod->id;
    const std::optional<QString> proof = _proofImageUrl;
    const QString remark = _remarkController->text().trimmed();
    try {
        WalletService& service = m_container.read(walletServiceProvider);
        const api::ApiResponse<QJsonObject> response =
            co_await service.createRechargeOrder(methodId, amount, proof, remark);
        if (!self) {
            co_return;
        }
        // 6.
        _submitting = false;
        refresh();
        if (response.code() != 0) {
            const QString message = response.message();
            // The server's own message is preferred; the general text stands in when it is empty.
            _msg(message.isEmpty() ? pickText(u"Submit failed"_s, u"提交失败"_s, u"提交失敗"_s) : message);
            co_return;
        }
        _showSuccess();
    } catch (...) {
        // 7.
        if (self) {
            _submitting = false;
            refresh();
            _msg(pickText(u"Submit failed"_s, u"提交失败"_s, u"提交失敗"_s));
        }
    }
}

// Shows the confirmation after the server accepts a request. The balance is not reloaded here,
// since the money arrives only after approval.
void RechargePage::_showSuccess() {
    const QPointer<RechargePage> self(this);
    // The dialog is created on the window rather than on this page, so its button may be pressed
    // after the page has gone; the weak pointer covers that.
    QList<RootDialog::Button> buttons{{u"rechargeDone"_s, pickText(u"Done"_s, u"完成"_s, u"完成"_s), [self] {
                                           if (self) {
                                               self->close();
                                           }
                                       }}};
    auto* dialog = new RootDialog(QString(), QString(), buttons, false, window());
    dialog->setObjectName(u"rechargeSuccessDialog"_s);
    m_dialog = dialog;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto* check = new QLabel(content);
    {
        // Drawn at twice the display size: 144 pixels at a ratio of 2 show as 72 units. The glyph
        // is centred, as 36 + 72 + 36 = 144.
        QPixmap pixmap(144, 144);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x34, 0xC7, 0x59, 40));
        painter.drawEllipse(QRectF(0, 0, 144, 144));
        paintWalletGlyph(painter, QRectF(36, 36, 72, 72), WalletGlyph::checkCircle, QColor(0x34, 0xC7, 0x59));
        painter.end();
        // Set after painting because the coordinates above are raw pixels. With the ratio set
        // first, the painter would work in a 72-unit space and most of the drawing would fall
        // outside it.
        pixmap.setDevicePixelRatio(2.0);
        check->setPixmap(pixmap);
    }
    column->addWidget(check, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(
        pickText(u"Recharge request submitted"_s, u"充值申请已提交"_s, u"充值申請已提交"_s), content);
    heading->setObjectName(u"rechargeSubmittedText"_s);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(u"font-size: 17px; font-weight: 600;"_s);
    column->addWidget(heading);
    auto* text = new QLabel(
        pickText(u"Waiting for admin approval. The balance will update automatically after approval."_s,
                 u"等待管理员审核，通过后自动到账"_s, u"等待管理員審核，通過後自動到帳"_s),
        content);
    text->setObjectName(u"rechargeApprovalText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    dialog->setContent(content);
    if (QPushButton* done = dialog->button(u"rechargeDone"_s)) {
        done->setMinimumWidth(240);
    }
    dialog->show();
}

void RechargePage::startOnlinePay(const QString& channel) {
    fireAndForget(_startOnlinePay(channel));
}

// Opens the phone binding page and waits for it to close. No member is used after the wait, so no
// check of the page is needed here; the caller does its own.
QCoro::Task<bool> RechargePage::bindPhone() {
    if (!m_container.exists(appRouterProvider)) {
        co_return false;
    }
    router::Router& router = m_container.read(appRouterProvider);
    // Shared between this coroutine and the signal handler, because the binding page that sets it
    // may already be gone when it is read.
    const auto bound = std::make_shared<SharedFlag>(false);
    ProviderContainer* container = &m_container;
    // Captures the container's address instead of this, so building the page does not depend on
    // the recharge page still existing.
    auto builder = [container, bound](PageCloser) -> QWidget* {
        auto* page = new BindPhonePage(*container);
        // Using the new page as context drops the connection along with it. Closing the page
        // without binding leaves the flag false.
        QObject::connect(page, &BindPhonePage::bound, page, [bound] { *bound = true; });
        return page;
    };
    co_await pushPageForResult(router, u"bindPhone"_s, builder);
    co_return bound->value();
}

// Creates an online order and hands it to the launcher, after the phone check. The channel is
// taken by value because a reference parameter could dangle once the coroutine suspends.
QCoro::Task<void> RechargePage::_startOnlinePay(QString channel) {
    const QPointer<RechargePage> self(this);
    if (_submitting) {
        co_return;
    }
    // 1. The phone-binding gate.
    const SystemSettingsState& systemState = m_systemSettings->state();
    const std::optional<SystemSettings> system = systemState.settings;
    // Either source can demand a phone. If the payment options say false but the system settings
    // say true, a user without a phone is still stopped; if the system settings are absent, the
    // options decide alone.
    const bool required = _requirePhoneBind || (system && system->requirePhoneBind());
    AuthService& auth = m_container.read(authServiceProvider);
    const std::optional<User>& user = auth.state().user;
    // A missing user, a missing phone and a phone of blanks all count as having none.
    const bool hasPhone = user && !user->phone.value_or(QString()).trimmed().isEmpty();
    if (required && !hasPhone) {
        // 2.
        const bool smsReady = system && system->smsBindReady();
        // The buttons carry no callbacks; the choice is read from waitClosed() below by its
        // identifier.
        QList<RootDialog::Button> buttons{{u"bindCancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}}};
        if (smsReady) {
            buttons.append({u"bindNow"_s, pickText(u"Bind Now"_s, u"去绑定"_s, u"去綁定"_s), {}});
        }
        const QString text =
            smsReady
                ? pickText(
                      u"Based on system settings, you must bind a phone number before using online payment."_s,
                      u"根据系统设置，使用在线支付前需先绑定手机号。"_s,
                      u"根據系統設定，使用線上支付前需先綁定手機號。"_s)
                : pickText(
                      u"Online payment requires a bound phone number, but SMS service is not ready. "
                      u"Contact the administrator."_s,
                      u"系统要求绑定手机号后才能在线支付，但短信服务未就绪，请联系管理员开启短信网关。"_s,
                      u"系統要求綁定手機號後才能線上支付，但簡訊服務尚未就緒，請聯絡管理員開啟簡訊網關。"_s);
        auto* dialog =
            new RootDialog(pickText(u"Phone Binding Required"_s, u"需要绑定手机"_s, u"需要綁定手機"_s), text,
                           buttons, true, window());
        dialog->setObjectName(u"rechargeBindDialog"_s);
        m_dialog = dialog;
        dialog->show();
        const QString chosen = co_await dialog->waitClosed();
        // Anything other than the bind button ends the attempt. The page is checked first because
        // it may have closed with the dialog open.
        if (!self || chosen != u"bindNow") {
            co_return;
        }
        const bool bound = co_await bindPhone();
        if (!self || !bound) {
            co_return;
        }
        // The phone check reads the user held by the auth service, so that user is fetched again
        // after binding. The payment itself is not resumed: the user has to tap again.
        co_await auth.getCurrentUser();
        co_return;
    }
    // 3.
    const double amount = _amount();
    _submitting = true;
    refresh();
    try {
        WalletService& service = m_container.read(walletServiceProvider);
        const api::ApiResponse<QJsonObject> response = co_await service.createOnlinePay(channel, amount);
        // 4.
        if (!self) {
            co_return;
        }
        // The flag covers creating the order, not the launcher step below, so the controls are
        // released before the payment is handed over.
        _submitting = false;
        refresh();
        // 5.
        if (response.code() != 0 || !response.data()) {
            const QString message = response.message();
            _msg(message.isEmpty()
                     ? pickText(u"Failed to start payment"_s, u"支付发起失败"_s, u"支付發起失敗"_s)
                     : message);
            co_return;
        }
        // 6.
        const QPointer<WalletNotifier> wallet(&m_wallet.get());
        OnlinePaidCallback paid = [wallet]() -> QCoro::Task<void> {
            if (wallet) {
                co_await wallet->loadWallet(true);
            }
        };
        // Passing this is valid because the page was checked after the last wait. It is checked
        // again afterwards, since it may close while the launcher is working.
        const bool launched = co_await launchOnlinePayPayload(this, *response.data(), paid);
        if (!launched && self) {
            _msg(pickText(u"Failed to start payment"_s, u"支付发起失败"_s, u"支付發起失敗"_s));
        }
    } catch (...) {
        // 7.
        if (self) {
            _submitting = false;
            refresh();
            _msg(pickText(u"Failed to start payment"_s, u"支付发起失败"_s, u"支付發起失敗"_s));
        }
    }
}

// Uses the page itself as the place to show the text, so a coroutine must confirm the page still
// exists before calling this after a wait.
void RechargePage::_msg(const QString& text) {
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    PlainSnackBar::show(this, text, options);
}

}  // namespace zuvaro::app
