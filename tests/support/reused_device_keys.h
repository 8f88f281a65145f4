#pragma once
// A device key pair for each account made once in a test process and put in a test's secure
// store before its sign-in, so that a case does not search for 2,048-bit primes again (most of
// a second in the Check build). The sign-in then reads the pair and registers it as usual.

#include "app/core/services/e2ee/e2ee_crypto.h"
#include "tests/support/api_fixture.h"

#include <QHash>
#include <QString>

#include <utility>

namespace zuvaro::testing {

// The pair of `userId`, stored under both names the client may key its store by (the user's
// uuid and the id).
inline void seedReusedDeviceKeys(ApiEnvironment& env, qint64 userId) {
    static QHash<qint64, std::pair<QString, QString>> made;
    auto pair = made.constFind(userId);
    if (pair == made.cend()) {
        const app::e2ee::PKey key = app::e2ee::generateRsaKeyPair();
        pair = made.insert(userId,
                           {app::e2ee::publicKeyToJwk(key.get()), app::e2ee::privateKeyToJwk(key.get())});
    }
    const QString uuid = env.service.store().user(userId).value(QStringLiteral("uuid")).toString();
    for (const QString& account : {QString::number(userId), uuid}) {
        if (account.isEmpty())
            continue;
        env.secureStore.values.insert(QStringLiteral("e2ee_public_key_") + account, pair->first);
        env.secureStore.values.insert(QStringLiteral("e2ee_private_key_") + account, pair->second);
    }
}

}  // namespace zuvaro::testing
