#pragma once

#include "app/core/router/page_route.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The approval of a desktop's sign-in from its QR ticket: it reads the ticket's status once
// (GET "/auth/qr-login/status/<ticket>", the ticket as one path segment and nothing else) and
// shows it; Confirm sends POST "/auth/qr-login/confirm/<ticket>" and on success shows "Desktop
// device login confirmed" and closes with true; Cancel closes with false; leaving otherwise gives
// no result. Pushed with pushPageForResult, which hands it `close`.
class DeviceLoginConfirmPage : public QWidget {
    Q_OBJECT

public:
    DeviceLoginConfirmPage(ProviderContainer& container, QString ticket, PageCloser close = {},
                           QWidget* parent = nullptr);
    ~DeviceLoginConfirmPage() override;

    const QString& ticket() const { return m_ticket; }
    bool isLoading() const { return m_loading; }
    bool isConfirming() const { return m_confirming; }
    // The ticket's status as last read ("pending" until then).
    const QString& status() const { return m_status; }
    const std::optional<QString>& error() const { return m_error; }

    QCoro::Task<void> _loadTicketInfo();
    QCoro::Task<void> _confirmLogin();

private:
    void refresh();
    void closeWith(std::optional<bool> result);

    ProviderContainer& m_container;
    QString m_ticket;
    PageCloser m_close;
    bool m_loading = true;
    bool m_confirming = false;
    QString m_status = QStringLiteral("pending");
    std::optional<QString> m_error;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace zuvaro::app
