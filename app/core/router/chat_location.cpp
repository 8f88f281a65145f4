/*
 * Builds a chat address piece by piece, encoding each value separately so that a "/" in an id or
 * an "&" in a name cannot alter its structure.
 */
#include "app/core/router/chat_location.h"

#include "framework/router/location.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString buildChatLocation(const QString& chatId, const QString& name, QStringView type,
                          const std::optional<QString>& avatar) {
    QString location = u"/chat/"_s + router::encodePathSegment(chatId) + u"?name="_s +
                       router::encodeQueryComponent(name) + u"&type="_s +
                       router::encodeQueryComponent(type.toString());
    // An empty avatar is omitted just like an absent one.
    if (avatar && !avatar->isEmpty()) {
        location += u"&avatar="_s + router::encodeQueryComponent(*avatar);
    }
    return location;
}

}  // namespace zuvaro::app
