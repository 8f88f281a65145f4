#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuvaro::testing {

// The catalog the double serves unless a test replaces it: two store packs, one that
// replaces the built-in "duck", and the bad entries a client must drop (no id, no sticker
// files, a repeated id).
QJsonArray defaultEmojiStoreCatalog();

// The emoji store of the double (service.familyState<EmojiStoreState>()).
struct EmojiStoreState {
    // Each user's cloud document: "installed_pack_ids", "favorite_codes", "custom_emojis",
    // "updated_at". A test may seed one, with a stamp of any ISO 8601 form.
    QHash<qint64, QJsonObject> documents;
    QJsonArray catalog = defaultEmojiStoreCatalog();
    int stamps = 0;

    // A fresh stamp: 2026-03-01T08:00:00.000Z plus one second per stamp given.
    QString nextStamp();
};

}  // namespace zuvaro::testing
