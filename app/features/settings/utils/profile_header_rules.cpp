/*
 * Works out the profile header's background, text colours, name and emoji status through functions
 * that keep no state beyond constants. resolveBackground combines the stored index, the stored
 * picture and the VIP level, and foregroundFor chooses colours to suit its result. Separately,
 * emojiStatusValue turns a picker choice into text, passing most kinds through
 * compactOwnUploadUrl.
 */
#include "app/features/settings/utils/profile_header_rules.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/auth/user.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/emoji_store_service.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app::profile_header {

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores; the
// translucent username colour in foregroundFor depends on it.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

const QString kUploadsPath = u"/uploads/"_s;

}  // namespace

const QList<QList<QColor>>& presetGradients() {
    // The list must hold kPresetCount entries, because resolveBackground clamps to that count
    // before calling at().
    static const QList<QList<QColor>> presets = {
        {argb(0xFF74BDF5), argb(0xFF4EA5E8)}, {argb(0xFF43C6AC), argb(0xFF1D976C)},
        {argb(0xFFFFB347), argb(0xFFFF8008)}, {argb(0xFFFF6B6B), argb(0xFFEE0979)},
        {argb(0xFFA18CD1), argb(0xFF6A3093)}, {argb(0xFF4ECDC4), argb(0xFF009688)},
        {argb(0xFFFF9A9E), argb(0xFFFECFEF)}, {argb(0xFF8E9AAF), argb(0xFF5C6B7A)},
    };
    return presets;
}

std::optional<int> readBackgroundIndex(const std::optional<QString>& nicknameColor) {
    const QString text = nicknameColor.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QStringList items = text.split(u',');
    for (const QString& item : items) {
        if (!item.startsWith(u"bg:"_s)) {
            continue;
        }
        bool ok = false;
        const int index = item.mid(3).toInt(&ok);
        // The first "bg:" item decides alone: "bg:x,bg:3" gives nothing, not 3. The range is not
        // checked here, so "bg:12" gives 12.
        if (!ok) {
            return std::nullopt;
        }
        return index;
    }
    return std::nullopt;
}

QString normalizeMediaUrl(const QString& url) {
    const QString text = url.trimmed();
    if (text.startsWith(u"http://"_s) || text.startsWith(u"https://"_s)) {
        return text;
    }
    return api::ApiConfig::getMediaUrl(text);
}

std::optional<QString> readBackgroundImage(const User& user) {
    for (const std::optional<QString>& field :
         {user.profileBackgroundUrl, user.profileBackground, user.profileCardBackground}) {
        const QString candidate = field.value_or(QString()).trimmed();
        if (candidate.isEmpty()) {
            continue;
        }
        // A value that fails this test, such as a plain word, does not end the search; the next
        // field is tried.
        const bool looksLikePicture = candidate.startsWith(u"http://"_s) ||
                                      candidate.startsWith(u"https://"_s) || candidate.startsWith(u'/') ||
                                      candidate.contains(u".jpg"_s) || candidate.contains(u".jpeg"_s) ||
                                      candidate.contains(u".png"_s) || candidate.contains(u".webp"_s);
        if (looksLikePicture) {
            return normalizeMediaUrl(candidate);
        }
    }
    return std::nullopt;
}

Background resolveBackground(const User* user, qint64 vipLevel) {
    const std::optional<int> index = user ? readBackgroundIndex(user->nicknameColor) : std::nullopt;
    const std::optional<QString> image = user ? readBackgroundImage(*user) : std::nullopt;
    // Clamping keeps a stored index inside the list: -3 becomes 0 and 12 becomes 7.
    const auto preset = [](int i) { return presetGradients().at(qBound(0, i, kPresetCount - 1)); };
    // A picture wins over both index and VIP level. The gradient is still filled in beneath it,
    // and the pattern is switched off by opacity 0.
    if (image) {
        return {preset(index.value_or(0)), image, false, 0};
    }
    // A stored index beats the VIP colours, so "bg:0" at level 2 still gives the first preset.
    if (index) {
        return {preset(*index), std::nullopt, false, 0.18};
    }
    if (vipLevel >= 2) {
        return {{argb(0xFF18130C), argb(0xFF5B4521), argb(0xFFD2B06A)}, std::nullopt, false, 0.1};
    }
    if (vipLevel == 1) {
        return {{argb(0xFFDDE7F2), argb(0xFFA9BCD2), argb(0xFF7F9BB9)}, std::nullopt, true, 0.1};
    }
    return {preset(0), std::nullopt, false, 0.18};
}

qint64 headerVipLevel(bool statusKnown, bool active, qint64 level) {
    if (!statusKnown || !active || level < 1) {
        return 0;
    }
    return level;
}

Foreground foregroundFor(const Background& background) {
    // Dark text is used only when the light gradient itself shows; a picture always gets white
    // text. The username's alpha 0xB3 is 179 of 255, about 70%.
    if (background.light && !background.imageUrl) {
        return {argb(0xFF24394F), argb(0xB324394F), argb(0xFF24394F)};
    }
    QColor username = Qt::white;
    username.setAlphaF(0.8f);
    return {Qt::white, username, argb(0xFF1D3557)};
}

QString displayName(const User* user) {
    if (user && !user->nickname.isEmpty()) {
        return user->nickname;
    }
    if (user && !user->username.isEmpty()) {
        return user->username;
    }
    return pickText(u"Not signed in"_s, u"未登录"_s, u"未登入"_s);
}

QString compactOwnUploadUrl(const QString& text) {
    QString value = text.trimmed();
    value.replace(u'\\', u'/');
    if (value.isEmpty() || value.startsWith(kUploadsPath)) {
        return value;
    }
    if (value.startsWith(u"uploads/"_s)) {
        return u'/' + value;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && url.path().startsWith(kUploadsPath)) {
        return url.path();
    }
    return value;
}

std::optional<QString> emojiStatusValue(const PickerChoice& choice,
                                        const QList<CustomEmojiItem>& customEmojis) {
    const QString value = choice.value.trimmed();
    switch (choice.kind) {
        case PickerChoice::Kind::deleteKey:
            return std::nullopt;
        case PickerChoice::Kind::remoteSticker: {
            // A sticker whose address cannot be read sends nothing rather than clearing the status.
            const QString url = EmojiStoreService::canonicalRemoteStickerUrl(value);
            if (url.isEmpty()) {
                return std::nullopt;
            }
            return url;
        }
        case PickerChoice::Kind::builtInSticker:
            return value;
        case PickerChoice::Kind::customEmojiUrl:
            return compactOwnUploadUrl(value);
        case PickerChoice::Kind::customEmojiFile:
            // The choice carries a local path, so the stored list is searched for its uploaded
            // address. With no match, or an empty address, the path itself is sent behind a marker
            // prefix.
            for (const CustomEmojiItem& item : customEmojis) {
                if (item.path == value && item.remoteUrl && !item.remoteUrl->isEmpty()) {
                    return compactOwnUploadUrl(*item.remoteUrl);
                }
            }
            return u"__custom_emoji__:"_s + value;
        // Leaves the switch for the shared return below, where a plain emoji passes through
        // unchanged because it is no upload address.
        case PickerChoice::Kind::emoji:
            break;
    }
    return compactOwnUploadUrl(value);
}

}  // namespace zuvaro::app::profile_header
