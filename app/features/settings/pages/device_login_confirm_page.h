#pragma once

#include "app/core/router/page_route.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The details of a desktop sign-in ticket as the status request gives them, read as text.
struct LoginTicketDetails {
    QString status;      // "expired" when absent or null
    QString deviceName;  // trimmed
    QString deviceType;  // lower-cased
    QString deviceIp;    // trimmed

    static LoginTicketDetails fromJson(const QJsonObject& data);
    friend bool operator==(const LoginTicketDetails&, const LoginTicketDetails&) = default;
};

// "Windows Device", "Mac Device", "Linux Device", else "Desktop Device", by the lower-cased type.
QString formatLoginDeviceType(const QString& type);
// The name when not blank, else the type's text.
QString formatLoginDeviceName(const QString& name, const QString& type);
// Whether the type gets the computer icon (windows, macos, linux) or the generic one.
bool isComputerLoginDevice(const QString& type);

// Approves the sign-in of a desktop that shows a sign-in QR code: reads the ticket's status and
// the requesting desktop's details once, and confirms on the user's word. Pushed through
// pushPageForResult by the QR scanner; it closes with true after a confirmation, with false from
// Cancel, Back and Close, and with nothing from the app bar's back.
class DeviceLoginConfirmPage : public QWidget {
    Q_OBJECT

public:
    enum class View { loading, error, expired, confirmed, confirm };

    // Without a closer (a page pushed another way) the page pops itself.
    DeviceLoginConfirmPage(ProviderContainer& container, QString ticket, PageCloser close = {},
                           QWidget* parent = nullptr);
    ~DeviceLoginConfirmPage() override;

    const QString& ticket() const { return m_ticket; }
    View view() const;
    bool isConfirming() const;
    QString errorText() const;
    const std::optional<LoginTicketDetails>& details() const;

    // The status request (also Retry's action).
    void loadTicketInfo();
    void confirmLogin();

Q_SIGNALS:
    void ticketInfoLoaded();
    void confirmFinished(bool confirmed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Ui;
    void fitCard();
    QCoro::Task<void> _loadTicketInfo();
    QCoro::Task<void> _confirmLogin();
    void closeWith(std::optional<bool> result);
    void rebuild();
    QWidget* buildBody();

    ProviderContainer& m_container;
    QString m_ticket;
    PageCloser m_close;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
