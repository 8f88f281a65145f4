#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;
class QToolButton;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class AuthService;
class DeviceService;
class SpinnerRing;
class QrCodeView;

// The login screen's QR sign-in: asks the service for a ticket, draws its QR text, polls the
// ticket every 2 s until a signed-in phone has confirmed it, then signs in with the token the
// service hands out. The ticket's secret stays in memory only.
class DesktopQrLoginSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 2000;

    explicit DesktopQrLoginSection(ProviderContainer& container, QWidget* parent = nullptr);
    ~DesktopQrLoginSection() override;

    // The QR button of the password form: shows the section, and creates a ticket when the
    // agreement is ticked.
    void openSection(bool agreed);
    // The link under the card: forgets the ticket; the password form shows again.
    void closeSection();
    // The agreement tick changed.
    void setAgreement(bool agreed);
    // The refresh button.
    void refresh();

    bool isShown() const { return m_shown; }
    bool isCreating() const { return m_creating; }
    bool isSigningIn() const { return m_signingIn; }
    bool isPolling() const;
    const QString& status() const { return m_status; }
    const QString& ticket() const { return m_ticket; }
    const QString& qrText() const { return m_qrText; }
    const QString& qrError() const { return m_qrError; }
    // The one status line under the code.
    QString statusLine() const;

    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* closeButton() const { return m_close; }
    QrCodeView* codeView() const { return m_code; }

    void applyTexts();

Q_SIGNALS:
    // The link under the card was pressed.
    void closeRequested();
    // A confirmed ticket signed this desktop in.
    void signedIn();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _createDesktopQrLogin();
    void _startDesktopQrPolling();
    QCoro::Task<void> _pollDesktopQrStatus();
    void cancelPolling();
    void forgetTicket();
    void render();

    api::ApiClient& m_client;
    AuthService& m_auth;
    DeviceService& m_device;
    ClockTimer* m_pollTimer;

    bool m_shown = false;
    bool m_agreed = false;
    bool m_creating = false;
    bool m_signingIn = false;
    QString m_status = QStringLiteral("idle");
    QString m_ticket;
    QString m_secret;
    QString m_qrText;
    QString m_qrError;
    // Moves on with every new ticket request and every reset, so that a late answer for a
    // ticket the screen has already let go of changes nothing.
    quint64 m_generation = 0;

    QWidget* m_card;
    QLabel* m_heading;
    QToolButton* m_refresh;
    QLabel* m_instruction;
    QWidget* m_square;
    QLabel* m_placeholder;
    SpinnerRing* m_ring;
    QrCodeView* m_code;
    QLabel* m_statusLine;
    QPushButton* m_close;
};

}  // namespace zuvaro::app
