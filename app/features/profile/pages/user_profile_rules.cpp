/*
 * Turns a user's raw profile values into what the profile header shows. userHeaderLook() settles
 * the VIP level first and, only without one, asks profileBackgroundChoice() for a number that
 * profileBackgroundGradient() turns into two colours. onlineStatusText() goes from the most
 * immediate state to the oldest time and returns at the first that fits. profileTextOf() reads
 * single JSON values and also serves the realtime frame handlers.
 */
#include "app/features/profile/pages/user_profile_rules.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "framework/json.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

std::optional<QString> profileTextOf(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json::asText(value);
}

std::optional<int> profileBackgroundChoice(const std::optional<QString>& nameColor) {
    if (!nameColor || nameColor->isEmpty())
        return std::nullopt;
    const QStringList parts = nameColor->split(u',');
    for (const QString& part : parts) {
        if (!part.startsWith(u"bg:"_s))
            continue;
        bool ok = false;
        // mid(3) drops the "bg:" itself. "bg:12" gives 7, "bg:-4" gives 0, and a bare "bg:" fails
        // to parse and gives 0 too.
        const int number = part.mid(3).toInt(&ok);
        return std::clamp(ok ? number : 0, 0, 7);
    }
    return std::nullopt;
}

QList<QColor> profileBackgroundGradient(int choice) {
    static const QList<QList<QRgb>> kBackgrounds{
        {0xFF5B9EE1, 0xFF2575BC}, {0xFF43C6AC, 0xFF1D976C}, {0xFFFFB347, 0xFFFF8008},
        {0xFFFF6B6B, 0xFFEE0979}, {0xFFA18CD1, 0xFF6A3093}, {0xFF4ECDC4, 0xFF009688},
        {0xFFFF9A9E, 0xFFFECFEF}, {0xFF8E9AAF, 0xFF5C6B7A},
    };
    QList<QColor> colors;
    // Clamped again because a caller may pass any number and at() must stay within the list; the
    // bound 7 has to follow the table's eight rows.
    for (const QRgb rgba : kBackgrounds.at(std::clamp(choice, 0, 7)))
        colors.append(QColor::fromRgba(rgba));
    return colors;
}

UserHeaderLook userHeaderLook(const VipProfileSummary& vip, const std::optional<QString>& nameColor,
                              const QString& userId) {
    UserHeaderLook look;
    // An inactive level 3 becomes 0 here, so an expired member falls through to the chosen
    // background.
    look.effectiveLevel = vip.is_active && vip.level >= 1 ? int(vip.level) : 0;
    if (look.effectiveLevel == 1) {
        look.gradient = {QColor::fromRgba(0xFFDDE7F2), QColor::fromRgba(0xFFA9BCD2),
                         QColor::fromRgba(0xFF7F9BB9)};
    } else if (look.effectiveLevel >= 2) {
        look.gradient = {QColor::fromRgba(0xFF18130C), QColor::fromRgba(0xFF5B4521),
                         QColor::fromRgba(0xFFD2B06A)};
    } else if (const std::optional<int> choice = profileBackgroundChoice(nameColor)) {
        look.gradient = profileBackgroundGradient(*choice);
    } else {
        const QColor avatar = AppColors::getAvatarColor(userId);
        look.gradient = {avatar, AppColors::withOpacity(avatar, 0.8)};
    }
    // Level 1 has the light silver gradient and needs dark text; the other looks take white. The
    // alpha 0xB3 is 179 of 255, about 70 %, and the white one rounds 193.8 to 194.
    if (look.effectiveLevel == 1) {
        look.foreground = QColor::fromRgba(0xFF24394F);
        look.secondary = QColor::fromRgba(0xB324394F);
    } else {
        look.foreground = Qt::white;
        look.secondary = QColor(255, 255, 255, qRound(255 * 0.76));
    }
    look.patternOpacity = look.effectiveLevel == 0 ? 0.2 : look.effectiveLevel == 1 ? 0.1 : 0.11;
    return look;
}

QString onlineStatusText(AppLanguage language, bool loading, bool online,
                         const std::optional<QDateTime>& lastSeen, const QDateTime& now) {
    const AppLocalizations texts = AppLocalizations::current();
    if (loading)
        return texts.get(u"loading");
    if (online)
        return texts.get(u"online");
    if (!lastSeen || !lastSeen->isValid())
        return texts.get(u"offline");
    const QString gap = language == AppLanguage::en ? u" "_s : QString();
    // A last-seen time ahead of now, as with differing clocks, counts as 0 seconds and reads as
    // just now.
    const qint64 seconds = std::max<qint64>(0, lastSeen->secsTo(now));
    const QString onlineText = texts.get(u"online");
    if (seconds < 60)
        return texts.get(u"just_now") + gap + onlineText;
    // Each division drops the remainder: 7199 seconds are 119 minutes and so 1 hour, not 2.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + gap + texts.get(u"minutes_ago") + gap + onlineText;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + gap + texts.get(u"hours_ago") + gap + onlineText;
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + gap + texts.get(u"days_ago") + gap + onlineText;
    return texts.get(u"long_time_ago");
}

}  // namespace zuvaro::app
