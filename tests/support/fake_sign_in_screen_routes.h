#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// What the sign-in screens' routes keep beside the store (FakeService::familyState): the
// agreement texts and the desktop QR sign-in tickets.
struct SignInScreenState {
    struct Agreement {
        QString title;
        QString content;  // Markdown
    };

    struct QrTicket {
        QString secret;
        QString deviceId;
        QString deviceType;
        QString deviceName;
        QString status = QStringLiteral("pending");  // "pending", "expired", "confirmed"
        qint64 confirmedBy = 0;
        QString token;  // issued when confirmed, handed out on every status request after
    };

    // "user-agreement" and "privacy-policy"; a missing one is answered as not found.
    QHash<QString, Agreement> agreements{
        {QStringLiteral("user-agreement"),
         {QStringLiteral("用户协议"),
          QStringLiteral("# User Agreement\n\nWelcome. By using the service you agree to these terms.\n\n"
                         "## 1. Your account\n\nKeep your password *private*.\n\n- One account per person\n"
                         "- No abuse\n\n---\n\n### Contact\n\nWrite to support.")}},
        {QStringLiteral("privacy-policy"),
         {QStringLiteral("隐私政策"),
          QStringLiteral("# Privacy Policy\n\nWe keep only what the service needs.\n\n## Messages\n\n"
                         "End-to-end encrypted messages cannot be read by us.")}},
    };
    QHash<QString, QrTicket> qrTickets;
    // Ticket ids, oldest first.
    QStringList qrOrder;

    QString lastQrTicket() const { return qrOrder.isEmpty() ? QString() : qrOrder.constLast(); }
};

// The phone side of the QR sign-in: a signed-in user confirms the ticket, and the double issues
// that user a token for the desktop. False for an unknown ticket, one not pending or an unknown user.
bool confirmQrLogin(FakeService& service, const QString& ticket, qint64 userId);
// The ticket runs out.
bool expireQrLogin(FakeService& service, const QString& ticket);

}  // namespace zuvaro::testing
