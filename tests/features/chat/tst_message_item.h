/*
 * Declares the Qt Test class that checks how message items are built, stored and copied, with the
 * helpers its cases share. Qt Test runs the private slots in declaration order between
 * initTestCase and cleanupTestCase, and a slot ending in _data fills the table for the slot of the
 * same name without that ending. The stored-row cases start from storedRow, change the fields
 * under test and compare the resulting item, while at supplies their fixed times.
 */
#pragma once

// The message view model's test: a virtual clock, a media address from real endpoint settings,
// and the server messages and stored rows the cases turn into items.
#include "app/core/i18n/app_localizations.h"
#include "app/core/models/message.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_opener.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/message_item.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "tests/features/chat/optional_debug.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/optional_metatypes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using storage::MessageModel;
using storage::MsgStatus;
using storage::MsgType;

// Table columns are looked up by metatype, which lets QTest::addColumn and QFETCH carry these
// types.
Q_DECLARE_METATYPE(zuvaro::app::MessageItemType)
Q_DECLARE_METATYPE(zuvaro::app::MessageStatus)
Q_DECLARE_METATYPE(std::optional<double>)

inline const QString kMe = u"uuid-me"_s;

// Dereferences the parse result unchecked, so the text must be a valid ISO 8601 time.
inline Timestamp at(const char* iso) {
    return *Timestamp::parseIso8601(QString::fromLatin1(iso));
}

// A stored row with the fields every test shares.
inline MessageModel storedRow(MsgType type, const QString& content) {
    // Fields not set here keep the model's defaults; tests assign the ones they need afterwards.
    MessageModel row;
    row.accountId = kMe;
    row.id = u"m-1"_s;
    row.chatId = u"c-9"_s;
    row.senderId = u"uuid-lina"_s;
    row.senderName = u"Lina"_s;
    row.type = type;
    row.content = content;
    row.seq = 42;
    row.isOutgoing = false;
    row.status = MsgStatus::delivered;
    row.createdAt = at("2024-05-01T08:00:00.123456Z");
    row.cachedAt = at("2024-05-01T09:00:00Z");
    return row;
}

class MessageItemTest : public QObject {
    Q_OBJECT

private:
    // Reaction times that are absent or unreadable become this clock's now, so tests can expect an
    // exact value.
    VirtualClock m_clock{at("2024-06-01T00:00:00Z")};
    // Declared after m_clock, so it is destroyed first, while the clock still exists.
    std::unique_ptr<ScopedClock> m_scopedClock;
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<api::EndpointManager> m_endpoints;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function, and for a table after each row.
    void cleanup();

    void enumsFollowTheStoredOrder();

    // ---- from the wire ----------------------------------------------------------------
    void wireTypes_data();
    void wireTypes();
    void wireStatuses_data();
    void wireStatuses();
    void mediaBodies();
    void voiceBodies();
    void fileBody();
    void locationBody_data();
    void locationBody();
    void locationWithoutBody();
    void stickerBodies();
    void contactCard();
    void callRecords_data();
    void callRecords();
    void sharedFields();

    // ---- from a stored row ------------------------------------------------------------
    void storedReactions_data();
    void storedReactions();
    void storedLocations_data();
    void storedLocations();
    void storedReplies_data();
    void storedReplies();
    void storedRowFields();

    // ---- back to a row, through a real database ------------------------------------
    void rowsThroughSqlite();

    // ---- reactions ----------------------------------------------------------------
    void reactionJson();

    // ---- copyWith -------------------------------------------------------------------
    void copyWithKeepsWhatIsNotGiven();
    void copyWithBurnCountdown();
    void copyWithReplacesEachArgument();
};
