#pragma once

#include <QString>

namespace zuvaro::api {

// One of three literals by the app's current interface language (read when the text is
// made, since REST code has no view to ask): English for en, traditional Chinese for zhTW,
// simplified Chinese otherwise.
QString pickText(const QString& zhCN, const QString& zhTW, const QString& en);

}  // namespace zuvaro::api
