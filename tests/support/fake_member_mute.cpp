// A member's mute set by a test, on the chat records the members and mute-status reads serve
// (fake_chat_routes.cpp).
#include "tests/support/fake_member_mute.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Works on copies: the chat object, its members array and the member are all values, so a change
// reaches the store only once each is put back into its parent and updateChat is called. Only the
// first entry with a matching id changes.
bool changeMemberMute(FakeService& service, qint64 chatId, qint64 userId, bool muted, const QJsonValue& end) {
    FakeStore& store = service.store();
    if (!store.hasChat(chatId)) {
        return false;
    }
    QJsonObject chat = store.chat(chatId);
    QJsonArray members = chat.value(u"members").toArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        QJsonObject member = members.at(i).toObject();
        if (trimmedIdOf(member.value(u"user_id")) != userId) {
            continue;
        }
        member.insert(u"is_muted"_s, muted);
        member.insert(u"mute_end_time"_s, end);
        members.replace(i, member);
        chat.insert(u"members"_s, members);
        return store.updateChat(chatId, chat);
    }
    return false;
}

}  // namespace

bool setMemberMute(FakeService& service, qint64 chatId, qint64 userId, std::optional<QDateTime> end) {
    // No end still sets "is_muted" true, with a null "mute_end_time". A given end is turned to UTC
    // first, so 10:00 at +02:00 is written as 08:00.
    return changeMemberMute(service, chatId, userId, true,
                            end ? QJsonValue(isoUtc(end->toUTC())) : QJsonValue(QJsonValue::Null));
}

bool clearMemberMute(FakeService& service, qint64 chatId, qint64 userId) {
    // The null overwrites any end time left by an earlier mute.
    return changeMemberMute(service, chatId, userId, false, QJsonValue::Null);
}

}  // namespace zuvaro::testing
