#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace zuvaro::testing {

// How the double answers POST /api/v1/message/voice/transcribe for one message id
// (service.familyState<VoiceTranscriptState>().answers). Without an entry it answers code 0
// and the transcript "transcribed <msg_id>". Delays, held answers and 401s come from the
// service's scripts and expireToken; every request is in its log.
struct VoiceTranscriptAnswer {
    std::optional<QString> transcript;  // none: the data has no "transcript"
    int code = 0;                       // not 0: a refusal with `message`
    QString message;
};

struct VoiceTranscriptState {
    QHash<QString, VoiceTranscriptAnswer> answers;
};

}  // namespace zuvaro::testing
