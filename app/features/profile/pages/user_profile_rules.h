#pragma once
// The user profile screen's rules that depend on nothing but their inputs: the header's colours
// and the online status line.

#include "app/core/i18n/app_language.h"
#include "app/features/vip/models/vip_profile_summary.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::app {

// The text of `key` in a profile object or frame (any kind as text); none when absent or null.
std::optional<QString> profileTextOf(const QJsonObject& object, const QString& key);

// The background chosen by the first "bg:" part of a name colour value ("name:3,bg:5"): its
// number clamped to 0..7, an unreadable number as 0; none without such a part. Parts are not
// trimmed, so " bg:3" chooses nothing.
std::optional<int> profileBackgroundChoice(const std::optional<QString>& nameColor);

// The colours of the profile header.
struct UserHeaderLook {
    int effectiveLevel = 0;    // the VIP level when active and at least 1, else 0
    QList<QColor> gradient;    // top to bottom
    QColor foreground;         // icons, name, status while online, action buttons
    QColor secondary;          // status while offline
    qreal patternOpacity = 0;  // of the tinted pattern over the gradient

    friend bool operator==(const UserHeaderLook&, const UserHeaderLook&) = default;
};

// Silver at VIP 1 and gold from VIP 2 while the membership is active; else the chosen background;
// else the user's avatar colour and the same colour at 80 %.
UserHeaderLook userHeaderLook(const VipProfileSummary& vip, const std::optional<QString>& nameColor,
                              const QString& userId);

// The profile backgrounds 0 to 7, top to bottom.
QList<QColor> profileBackgroundGradient(int choice);

// The status line: loading, online, offline without a last-seen time, then how long ago the
// user was online in whole minutes, hours or days (English with blanks between its words, the
// Chinese forms without), and from seven days the long-ago text.
QString onlineStatusText(AppLanguage language, bool loading, bool online,
                         const std::optional<QDateTime>& lastSeen, const QDateTime& now);

}  // namespace zuvaro::app
