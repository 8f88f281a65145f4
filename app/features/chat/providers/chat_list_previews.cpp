// (being written) - temporary bodies so that callers link until the real ones land.
#include "app/features/chat/providers/chat_list_previews.h"

namespace zuvaro::app {

QString _chatPreviewLabel(const QString& key) {
    return key;
}

QString _localizedCallPreview(const std::optional<QString>& text, const std::optional<QString>&,
                              const std::optional<QString>&, std::optional<qint64>, bool) {
    return text.value_or(QString());
}

}  // namespace zuvaro::app
