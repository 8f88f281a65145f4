#pragma once

#include "framework/json.h"

#include <QString>
#include <QStringView>

#include <QCoroTask>

#include <initializer_list>
#include <optional>

namespace zuvaro::app {

// What the system's incoming-call display is given for a call announced by a push message.
struct AndroidIncomingCallParams {
    enum class Kind { audio = 0, video = 1 };

    QString id;
    QString callerName;
    QString appName;
    std::optional<QString> avatar;
    QString handle;
    Kind type = Kind::audio;
    int durationMs = 0;  // ringing time
    QString textAccept;
    QString textDecline;
    json::OrderedJson extra;    // handed back on a tap
    json::OrderedJson headers;  // an empty map
    // Neither is set: the display shows no missed-call or calling notification of its own.
    std::optional<json::OrderedJson> missedCallNotification;
    std::optional<json::OrderedJson> callingNotification;
    bool isCustomNotification = false;
    bool isShowLogo = false;
    bool isShowCallId = false;
    QString ringtonePath;
    QString backgroundColor;
    QString backgroundUrl;
    QString actionColor;
    QString textColor;
    QString incomingCallNotificationChannelName;
    QString missedCallNotificationChannelName;
    bool isShowFullLockedScreen = false;
    bool isImportant = false;

    friend bool operator==(const AndroidIncomingCallParams&, const AndroidIncomingCallParams&) = default;
};

// The system's full-screen incoming-call display. The desktop has none: its layer does nothing.
class IncomingCallDisplay {
public:
    virtual ~IncomingCallDisplay();
    virtual QCoro::Task<void> showCallkitIncoming(AndroidIncomingCallParams params) = 0;
};

class NoIncomingCallDisplay final : public IncomingCallDisplay {
public:
    QCoro::Task<void> showCallkitIncoming(AndroidIncomingCallParams params) override;
};

// Readers of a push payload (an object; any other value has no members).
// The first of `keys` whose value, as text and trimmed, is not empty; null counts as absent.
QString _stringValue(const json::OrderedJson& payload, std::initializer_list<QStringView> keys);
// True for the boolean true, or a value whose text in lower case is "true".
bool _boolValue(const json::OrderedJson& value);

// A copy of `payload` with the call keys set in their order: a key that was there keeps its
// place with the new value, new keys are appended. "call_id" is null when neither id is given.
json::OrderedJson normalizeIncomingCallPayload(const json::OrderedJson& payload);
// Whether the normalised payload is an incoming call with an id, a caller id, a caller name and
// a channel name.
bool isIncomingCallPayload(const json::OrderedJson& payload);
// "call-" and the call id, so that pushes for one call replace one another; a random UUID
// without an id. `normalized` is a normalised payload.
QString _stableAndroidCallKitId(const json::OrderedJson& normalized);
AndroidIncomingCallParams buildAndroidIncomingCallParams(const json::OrderedJson& payload);

// Shows a valid payload on `display` and waits for it; an invalid one is only logged, by its
// type and keys (never its values).
QCoro::Task<void> showAndroidIncomingCallFromPayload(json::OrderedJson payload, IncomingCallDisplay& display);

}  // namespace zuvaro::app
