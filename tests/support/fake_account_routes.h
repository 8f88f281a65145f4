#pragma once

#include <QJsonArray>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeStore;

// The account family's own state beside the store (FakeService::familyState<AccountState>()):
// device locks, the SMS codes the double "sent" and the registration rules. Tests read the
// codes from here as a user would read them off the phone.
struct AccountState {
    // Why a code was sent.
    enum class Purpose { DeviceLock, PasswordReset, PhoneBind, PasswordChange, AccountDeletion };

    struct SentCode {
        Purpose purpose = Purpose::DeviceLock;
        QString target;  // the phone number, or the device-lock ticket
        QString code;
        bool used = false;  // a code verifies once
    };

    struct Ticket {
        qint64 userId = 0;
        QString deviceId;
        QString code;
    };

    // Users whose sign-in from a device not yet trusted asks for an SMS code (code 1001).
    QSet<qint64> deviceLocked;
    QHash<qint64, QSet<QString>> trustedDevices;
    QHash<QString, Ticket> tickets;
    // Every code sent, oldest first.
    QList<SentCode> sentCodes;
    // Set: registration requires one of these invite codes.
    std::optional<QSet<QString>> inviteCodes;
    // Accounts that asked for their deletion code.
    QSet<qint64> deletionRequested;
    // Every PUT "/user/push-settings" as (user, "show_preview"), oldest first.
    struct PushSettings {
        qint64 userId = 0;
        bool showPreview = false;
    };
    QList<PushSettings> pushSettings;
    // What GET "/user/devices" lists for each user as its "devices" (empty when none is seeded).
    QHash<qint64, QJsonArray> devices;

    // The newest code sent for `purpose` to `target`, or empty.
    QString lastCode(Purpose purpose, const QString& target) const;
};

// Where the double sends the codes of a signed-in account: its phone, else "user:<id>".
QString accountCodeTarget(const FakeStore& store, qint64 userId);

}  // namespace zuvaro::testing
