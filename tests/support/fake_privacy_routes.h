#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zuvaro::testing {

// The privacy family's state beside the store (FakeService::familyState<PrivacyState>()).
struct PrivacyState {
    // What GET "/user/privacy" answers per user; PUT merges into it.
    QHash<qint64, QJsonObject> privacy;
    // What GET "/user/blocked" lists per user as its "list"; DELETE "/user/blocked/{id}" takes
    // out the entries whose "user_id" (else "blocked_user_id") reads as that id.
    QHash<qint64, QJsonArray> blocked;
    // What POST "/user/two-step" stored per user.
    struct TwoStep {
        QString passwordHash;
        QString hint;
    };
    QHash<qint64, TwoStep> twoStep;
    // Every code DELETE "/user/account" received, decoded, oldest first.
    QStringList deletionCodes;
};

// The user id a blocked-list entry names: its "user_id", else "blocked_user_id" (text or number).
QString blockedEntryId(const QJsonObject& entry);

}  // namespace zuvaro::testing
