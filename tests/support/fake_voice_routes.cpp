#include "tests/support/fake_voice_routes.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

namespace zuvaro::testing {

// POST /api/v1/message/voice/transcribe {"chat_id", "msg_id"} (both text), with a bearer token:
// data {"transcript"} as the message's answer says (VoiceTranscriptState); a body without both
// ids as text is refused with code 400.
void registerVoiceRoutes(FakeService& service) {
    service.registerRoute(
        "POST", QStringLiteral("/api/v1/message/voice/transcribe"),
        requireAuth([&service](const FakeRequest& request) {
            const QJsonObject body = request.json.toObject();
            if (!body.value(QStringLiteral("chat_id")).isString() ||
                !body.value(QStringLiteral("msg_id")).isString())
                return FakeReply::failure(400, QStringLiteral("chat_id and msg_id are required"));
            const QString id = body.value(QStringLiteral("msg_id")).toString();
            const VoiceTranscriptState& state = service.familyState<VoiceTranscriptState>();
            const auto found = state.answers.constFind(id);
            if (found == state.answers.constEnd())
                return FakeReply::ok(QJsonObject{
                    {QStringLiteral("transcript"), QString(QStringLiteral("transcribed ") + id)}});
            if (found->code != 0)
                return FakeReply::failure(found->code, found->message);
            QJsonObject data;
            if (found->transcript)
                data.insert(QStringLiteral("transcript"), *found->transcript);
            return FakeReply::ok(data);
        }));
}

}  // namespace zuvaro::testing
