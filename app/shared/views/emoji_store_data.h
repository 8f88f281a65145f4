#pragma once

#include "framework/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::json {
class OrderedJson;
}

namespace zuvaro::app {

// One of the user's own custom emoji: an image copied into the custom-emoji folder and
// uploaded, or one that another device of the account added (then `path` may name a file of
// that device, or hold the remote address).
struct CustomEmojiItem {
    QString id;
    QString path;  // the local copy; the remote address when there is none
    std::optional<QString> remoteUrl;
    Timestamp createdAt;
    // Whether createdAt came with a zone designator; times made here are local, without one.
    bool createdAtUtc = false;

    // What a view may load: `path` when it is an http(s) address or a file whose canonical
    // path lies inside the custom-emoji folder (as that canonical path), else the remote
    // address, else "". A path named by the cloud document is never followed outside it.
    QString displayPath() const;
    // Kept by the loaders: a path or a remote address. The path text travels back to the
    // cloud document unchanged, even where this device cannot show it.
    bool isDisplayable() const;

    // Keys in order: "id", "path", "remote_url" (only when set and not empty), "created_at".
    json::OrderedJson toJson() const;
    // Lenient: missing texts read as "", an unreadable time as now.
    static CustomEmojiItem fromJson(const QJsonObject& json);

    friend bool operator==(const CustomEmojiItem&, const CustomEmojiItem&) = default;
};

// A snapshot of one account's store.
struct EmojiStoreData {
    QStringList installedPackIds;
    QStringList favoriteCodes;
    QList<CustomEmojiItem> customEmojis;
    QStringList recentEmojis;
    std::optional<QString> cloudUpdatedAt;

    friend bool operator==(const EmojiStoreData&, const EmojiStoreData&) = default;
};

// A store sticker chosen in the emoji panel, as its send text carries it.
struct RemoteStickerPayload {
    QString packId;
    QString stickerId;
    QString url;
    std::optional<QString> emoji;

    friend bool operator==(const RemoteStickerPayload&, const RemoteStickerPayload&) = default;
};

QDebug operator<<(QDebug debug, const CustomEmojiItem& item);
QDebug operator<<(QDebug debug, const EmojiStoreData& data);
QDebug operator<<(QDebug debug, const RemoteStickerPayload& payload);

}  // namespace zuvaro::app
