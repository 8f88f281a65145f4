#pragma once

#include "app/core/services/storage/chat_collection.h"
#include "app/core/services/storage/message_collection.h"
#include "app/core/services/storage/storage_result.h"
#include "app/core/services/storage/user_collection.h"

#include <QString>

#include <functional>
#include <memory>

class QLockFile;

namespace zuvaro::storage {

// The open local database: the MessageModel, ChatModel and UserModel collections in one
// SQLite file. A connection belongs to the thread that opened it, so the database is used on
// that thread only (the UI thread in the app).
class IsarDatabase {
public:
    struct Private;

    ~IsarDatabase();
    IsarDatabase(const IsarDatabase&) = delete;
    IsarDatabase& operator=(const IsarDatabase&) = delete;

    // Opens `filePath` on the calling thread, creating it and bringing its schema up to date
    // when needed.
    static StorageResult<std::unique_ptr<IsarDatabase>> open(const QString& filePath);

    QString filePath() const;

    MessageCollection messageModels() { return MessageCollection(this); }
    ChatCollection chatModels() { return ChatCollection(this); }
    UserCollection userModels() { return UserCollection(this); }

    // Runs `body` in one write transaction: committed when it succeeds, rolled back when it
    // fails. Inside another one it becomes a nested step that rolls back on its own.
    StorageResult<void> writeTxn(const std::function<StorageResult<void>()>& body);

    // Keeps the instance lock of the database files for as long as the database is open.
    void keepLock(std::unique_ptr<QLockFile> lock);

    Private& impl() const { return *d; }

    // How many times a statement (or a transaction step) was run on the calling thread, over
    // every database of the process: what shows that the UI thread leaves the database alone.
    static quint64 callsOnCurrentThread();

private:
    explicit IsarDatabase(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
};

}  // namespace zuvaro::storage
