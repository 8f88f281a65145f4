#include "app/features/settings/pages/device_login_confirm_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

DeviceLoginConfirmPage::DeviceLoginConfirmPage(ProviderContainer& container, QString ticket, PageCloser close,
                                               QWidget* parent)
    : QWidget(parent), m_container(container), m_ticket(std::move(ticket)), m_close(std::move(close)) {
    setObjectName(u"DeviceLoginConfirmPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 48, 24, 32);
    column->setSpacing(16);
    auto* title = new QLabel(pickText(u"Desktop Login"_s, u"桌面端登录"_s, u"桌面端登入"_s), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column->addWidget(title);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(u"device_login_status"_s);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);
    column->addStretch();
    m_confirm = new QPushButton(pickText(u"Confirm Login"_s, u"确认登录"_s, u"確認登入"_s), this);
    m_confirm->setObjectName(u"device_login_confirm"_s);
    m_cancel = new QPushButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), this);
    m_cancel->setObjectName(u"device_login_cancel"_s);
    column->addWidget(m_confirm);
    column->addWidget(m_cancel);
    connect(m_confirm, &QPushButton::clicked, this, [this] { fireAndForget(_confirmLogin()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWith(false); });
    refresh();
    fireAndForget(_loadTicketInfo());
}

DeviceLoginConfirmPage::~DeviceLoginConfirmPage() = default;

void DeviceLoginConfirmPage::closeWith(std::optional<bool> result) {
    if (!m_close)
        return;
    m_close(result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt);
}

void DeviceLoginConfirmPage::refresh() {
    QString text;
    if (m_loading)
        text = pickText(u"Loading…"_s, u"加载中…"_s, u"載入中…"_s);
    else if (m_error)
        text = *m_error;
    else if (m_status == u"pending"_s || m_status == u"scanned"_s)
        text = pickText(u"A desktop is asking to sign in with your account."_s,
                        u"桌面端正在请求登录你的账号"_s, u"桌面端正在請求登入你的帳號"_s);
    else if (m_status == u"confirmed"_s)
        text =
            pickText(u"Desktop device login confirmed"_s, u"已确认登录桌面设备"_s, u"已確認登入桌面裝置"_s);
    else
        text = pickText(u"This QR code has expired."_s, u"二维码已过期"_s, u"QR 碼已過期"_s);
    m_statusLabel->setText(text);
    const bool pending = m_status == u"pending"_s || m_status == u"scanned"_s;
    m_confirm->setEnabled(!m_loading && !m_confirming && !m_error && pending);
}

QCoro::Task<void> DeviceLoginConfirmPage::_loadTicketInfo() {
    m_loading = true;
    m_error.reset();
    refresh();
    try {
        // The ticket as one segment and nothing else: no secret, no device id.
        QString path = u"/auth/qr-login/status/"_s + api::pathSegment(m_ticket);
        QCoro::Task<api::ApiResponse<QJsonValue>> request =
            m_container.read(apiClientProvider).get<QJsonValue>(std::move(path));
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, std::move(request));
        if (response.isSuccess() && response.data() && response.data()->isObject()) {
            const QJsonValue status = response.data()->toObject().value(u"status"_s);
            m_status = status.isNull() || status.isUndefined() ? u"expired"_s : status.toVariant().toString();
        } else {
            m_error = localizeServerMessage(
                response.message(),
                {u"Failed to get login info"_s, u"获取登录信息失败"_s, u"取得登入資訊失敗"_s});
        }
    } catch (...) {
        m_error = pickText(u"Failed to get login info"_s, u"获取登录信息失败"_s, u"取得登入資訊失敗"_s);
    }
    m_loading = false;
    refresh();
}

QCoro::Task<void> DeviceLoginConfirmPage::_confirmLogin() {
    if (m_confirming)
        co_return;
    m_confirming = true;
    refresh();
    QString path = u"/auth/qr-login/confirm/"_s + api::pathSegment(m_ticket);
    QCoro::Task<api::ApiResponse<QJsonValue>> request =
        m_container.read(apiClientProvider).post<QJsonValue>(std::move(path));
    const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, std::move(request));
    m_confirming = false;
    if (response.isSuccess()) {
        m_status = u"confirmed"_s;
        refresh();
        PlainSnackBar::show(
            this,
            pickText(u"Desktop device login confirmed"_s, u"已确认登录桌面设备"_s, u"已確認登入桌面裝置"_s),
            {.background = PlainSnackBar::successBackground(), .duration = std::chrono::seconds(2)});
        closeWith(true);
        co_return;
    }
    m_error = localizeServerMessage(response.message(),
                                    {u"Failed to confirm login"_s, u"确认登录失败"_s, u"確認登入失敗"_s});
    refresh();
}

}  // namespace zuvaro::app
