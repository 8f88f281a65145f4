// A REST answer body: decoded as the HTTP layer decodes JSON bodies, read as the envelope
// {"code","message","data"} by ApiResponse, then its "data" handed to every wire model's reader
// as the services do: the object itself, each object of a list, and each object of a list
// member ({"list": [...]}, {"items": [...]}).
#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/models/message.h"
#include "app/core/models/message_content.h"
#include "app/core/services/api/api_response.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/features/vip/models/vip_profile_summary.h"
#include "app/features/vip/services/vip_records.h"
#include "app/features/wallet/models/red_packet_records.h"
#include "app/features/wallet/models/wallet_records.h"
#include "framework/json.h"
#include "fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace zuvaro::app;

namespace {

// The result and the error text are dropped: the call only has to return or throw whatever the
// object holds. T needs a static fromJson that takes an object and a QString pointer.
template <typename T>
void readObject(const QJsonObject& object) {
    QString error;
    T::fromJson(object, &error);
}

// The counterpart for readers that take a bare QJsonValue, so they also meet null, numbers,
// strings and lists and must tell the kinds apart themselves.
template <typename T>
void readValue(const QJsonValue& value) {
    QString error;
    T::fromJson(value, &error);
}

// Each reader gets the same object, whichever record it was meant for, so most of them see missing
// or mistyped fields. An exception from one reader skips the rest for this input.
void readRecords(const QJsonObject& object) {
    readObject<Message>(object);
    readObject<MessageContent>(object);
    readObject<MediaInfo>(object);
    readObject<VoiceInfo>(object);
    readObject<FileInfo>(object);
    readObject<LocationInfo>(object);
    readObject<ContactCardInfo>(object);
    readObject<StickerInfo>(object);
    readObject<ReplyInfo>(object);
    readObject<ReactionInfo>(object);
    readObject<Chat>(object);
    readObject<UserChat>(object);
    readObject<ChatMember>(object);
    readObject<MuteStatus>(object);
    readObject<SearchMessageItem>(object);
}

// The value readers run first, on data of any kind; the record readers follow for objects only.
// Data of {"list": [{"id": 1}, 5]} runs readRecords on the outer object and once more on {"id":
// 1}, while the 5 is passed over. The search goes no deeper than that.
void readData(const QJsonValue& data) {
    readValue<MeetingActiveInfo>(data);
    readValue<MeetingJoinResult>(data);
    readValue<MeetingDetail>(data);
    readValue<MeetingCreateResult>(data);
    readValue<WalletInfo>(data);
    readValue<WalletSettings>(data);
    readValue<RechargeMethod>(data);
    readValue<WithdrawMethod>(data);
    readValue<Transaction>(data);
    readValue<RedPacketInfo>(data);
    readValue<TransferInfo>(data);
    readValue<VipPlan>(data);
    readValue<VipStatus>(data);
    readValue<VipOrder>(data);
    readValue<VipPurchaseResult>(data);
    QString error;
    readVipPlans(data, &error);
    readVipOrders(data, &error);
    VipProfileSummary::fromJson(data);
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        readRecords(object);
        // Member names are not compared, so an array under any key is read like "list" or "items".
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (member->isArray()) {
                const QJsonArray list = member->toArray();
                for (const QJsonValue& element : list) {
                    if (element.isObject()) {
                        readRecords(element.toObject());
                    }
                }
            }
        }
    } else if (data.isArray()) {
        // The named copy keeps the array alive for the loop, and being const it is iterated
        // without detaching.
        const QJsonArray list = data.toArray();
        for (const QJsonValue& element : list) {
            if (element.isObject()) {
                readRecords(element.toObject());
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(zuvaro::fuzz::inputBytes(data, size), &parseError);
    // Valid JSON is not enough: [1] parses without an error but has no envelope, so it ends here,
    // as empty input does.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return 0;
    }
    try {
        // QJsonValue as the type leaves "data" in whatever kind it came, for readData to sort out.
        const zuvaro::api::ApiResponse<QJsonValue> response =
            zuvaro::api::ApiResponse<QJsonValue>::fromJson(document.object(), {}, QStringLiteral("invalid"));
        // An envelope without data skips the readers, but the typed form below still runs.
        if (response.data()) {
            readData(*response.data());
        }
        // The typed forms that need no converter.
        zuvaro::api::ApiResponse<QJsonObject>::fromJson(document.object(), {}, QString());
    } catch (const std::exception&) {
        // A wrong kind of "data" is refused by an exception, which the client turns into a failure.
    }
    return 0;
}
