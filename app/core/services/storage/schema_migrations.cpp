#include "app/core/services/storage/schema_migrations.h"

#include "app/core/services/storage/isar_database_p.h"

#include <QSqlQuery>

#include <array>
#include <span>

namespace zuvaro::storage::detail {

namespace {

// Each migration's statements stay as they shipped; a later change is a new migration.
// Columns follow the property order of the collections; texts compare as whole values,
// letter case included (SQLite's binary collation).
constexpr std::array kVersion1 = {
    QLatin1StringView(R"(CREATE TABLE "MessageModel" (
        "isarId" INTEGER PRIMARY KEY NOT NULL,
        "accountId" TEXT, "burnAfterRead" INTEGER, "burnAfterSeconds" INTEGER, "cachedAt" INTEGER,
        "chatId" TEXT, "contactAvatar" TEXT, "contactName" TEXT, "contactUserId" TEXT,
        "contactUsername" TEXT, "content" TEXT, "createdAt" INTEGER, "editedAt" INTEGER,
        "fileName" TEXT, "forwardFrom" TEXT, "id" TEXT, "isDeleted" INTEGER, "isOutgoing" INTEGER,
        "isRead" INTEGER, "localPath" TEXT, "mediaDuration" INTEGER, "mediaHeight" INTEGER,
        "mediaSize" INTEGER, "mediaWidth" INTEGER, "reactions" TEXT, "remoteUrl" TEXT,
        "replyToId" TEXT, "replyToPreview" TEXT, "senderAvatar" TEXT, "senderEmojiAvatar" TEXT,
        "senderId" TEXT, "senderName" TEXT, "senderNicknameColor" TEXT, "seq" INTEGER,
        "status" INTEGER, "thumbnail" TEXT, "type" INTEGER))"),
    QLatin1StringView(
        R"(CREATE UNIQUE INDEX "MessageModel_accountId_id" ON "MessageModel" ("accountId", "id"))"),
    QLatin1StringView(R"(CREATE INDEX "MessageModel_id" ON "MessageModel" ("id"))"),
    QLatin1StringView(
        R"(CREATE INDEX "MessageModel_chatId_createdAt" ON "MessageModel" ("chatId", "createdAt"))"),
    QLatin1StringView(R"(CREATE INDEX "MessageModel_senderId" ON "MessageModel" ("senderId"))"),
    QLatin1StringView(R"(CREATE INDEX "MessageModel_createdAt" ON "MessageModel" ("createdAt"))"),
    QLatin1StringView(R"(CREATE TABLE "ChatModel" (
        "isarId" INTEGER PRIMARY KEY NOT NULL,
        "accountId" TEXT, "avatar" TEXT, "createdAt" INTEGER, "draft" TEXT, "hasMessageGap" INTEGER,
        "id" TEXT, "isArchived" INTEGER, "isMuted" INTEGER, "isPinned" INTEGER, "lastMessage" TEXT,
        "lastMessageMediaUrl" TEXT, "lastMessageSender" TEXT, "lastMessageSeq" INTEGER,
        "lastMessageTime" INTEGER, "lastMessageType" INTEGER, "lastSyncedAt" INTEGER,
        "lastSyncedSeq" INTEGER, "memberCount" INTEGER, "name" TEXT, "peerUserId" TEXT,
        "type" INTEGER, "unreadCount" INTEGER, "updatedAt" INTEGER))"),
    QLatin1StringView(R"(CREATE UNIQUE INDEX "ChatModel_accountId_id" ON "ChatModel" ("accountId", "id"))"),
    QLatin1StringView(R"(CREATE INDEX "ChatModel_id" ON "ChatModel" ("id"))"),
    QLatin1StringView(R"(CREATE INDEX "ChatModel_lastMessageTime" ON "ChatModel" ("lastMessageTime"))"),
    QLatin1StringView(R"(CREATE INDEX "ChatModel_isPinned" ON "ChatModel" ("isPinned"))"),
    QLatin1StringView(R"(CREATE INDEX "ChatModel_updatedAt" ON "ChatModel" ("updatedAt"))"),
    QLatin1StringView(R"(CREATE TABLE "UserModel" (
        "isarId" INTEGER PRIMARY KEY NOT NULL,
        "avatar" TEXT, "bio" TEXT, "createdAt" INTEGER, "emojiAvatar" TEXT, "id" TEXT,
        "isBlocked" INTEGER, "isContact" INTEGER, "isOnline" INTEGER, "lastSeen" INTEGER,
        "nickname" TEXT, "nicknameColor" TEXT, "phone" TEXT, "updatedAt" INTEGER, "username" TEXT,
        "accountId" TEXT))"),
    QLatin1StringView(R"(CREATE UNIQUE INDEX "UserModel_id" ON "UserModel" ("accountId", "id"))"),
    QLatin1StringView(R"(CREATE INDEX "UserModel_username" ON "UserModel" ("username"))"),
    QLatin1StringView(R"(CREATE INDEX "UserModel_phone" ON "UserModel" ("phone"))"),
};

// The message search walks the newest records first and tests each one's text: an index in
// time order that also holds the account, the burn flag and the text answers it without reading
// the table until a record matches. It starts with the time, so it also serves every ordering by
// time that the plain time index served.
constexpr std::array kVersion2 = {
    QLatin1StringView(R"(CREATE INDEX "MessageModel_createdAt_search" ON "MessageModel"
        ("createdAt", "accountId", "burnAfterRead", "content"))"),
    QLatin1StringView(R"(DROP INDEX "MessageModel_createdAt")"),
};

// A stored message row replaces the account's other rows of its chat with the same seq: an index
// on the chat, the account and the seq finds those rows without walking the whole chat.
constexpr std::array kVersion3 = {
    QLatin1StringView(R"(CREATE INDEX "MessageModel_chatId_accountId_seq" ON "MessageModel"
        ("chatId", "accountId", "seq"))"),
};

const std::array<std::span<const QLatin1StringView>, 3> kMigrations = {
    std::span<const QLatin1StringView>(kVersion1),
    std::span<const QLatin1StringView>(kVersion2),
    std::span<const QLatin1StringView>(kVersion3),
};

MigrationFailure failureOf(const QSqlError& error, const QString& step) {
    return {step + QStringLiteral(": ") + describe(error), isCorruptionError(error)};
}

}  // namespace

int latestSchemaVersion() {
    return int(kMigrations.size());
}

std::optional<MigrationFailure> migrate(QSqlDatabase& database) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        return failureOf(query.lastError(), QStringLiteral("cannot read the schema version"));
    }
    const int version = query.value(0).toInt();
    query.finish();
    if (version > latestSchemaVersion()) {
        return MigrationFailure{
            QStringLiteral("the database has schema version %1, newer than this client's %2")
                .arg(version)
                .arg(latestSchemaVersion())};
    }
    for (int next = version + 1; next <= latestSchemaVersion(); ++next) {
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            return failureOf(query.lastError(), QStringLiteral("cannot start migration %1").arg(next));
        }
        const auto rollback = [&](const QSqlError& error) {
            MigrationFailure failure = failureOf(error, QStringLiteral("migration %1 failed").arg(next));
            QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
            return failure;
        };
        for (const QLatin1StringView statement : kMigrations[std::size_t(next - 1)]) {
            if (!query.exec(QString(statement))) {
                return rollback(query.lastError());
            }
        }
        // The version is written in the same transaction as the statements it stands for.
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(next)) ||
            !query.exec(QStringLiteral("COMMIT"))) {
            return rollback(query.lastError());
        }
    }
    return std::nullopt;
}

}  // namespace zuvaro::storage::detail
