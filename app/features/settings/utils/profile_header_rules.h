#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro::app {

struct User;
struct PickerChoice;
struct CustomEmojiItem;

// The rules of the profile header at the top of the settings hub.
namespace profile_header {

// The header's background: a gradient from top to bottom, an optional picture over it, whether
// it is light (and wants dark text), and the opacity of the pattern over it.
struct Background {
    QList<QColor> colors;
    std::optional<QString> imageUrl;
    bool light = false;
    double patternOpacity = 0;

    friend bool operator==(const Background&, const Background&) = default;
};

// The eight preset gradients of the header, by index.
constexpr int kPresetCount = 8;
const QList<QList<QColor>>& presetGradients();

// The "bg:" index of a name-colour value ("bg:5,name:2"): the first item that begins with
// "bg:" (items are not trimmed), nothing when there is none or its rest is no integer.
std::optional<int> readBackgroundIndex(const std::optional<QString>& nicknameColor);
// An http(s) address as it is; anything else made an address on the media host.
QString normalizeMediaUrl(const QString& url);
// The first of the user's three background fields that looks like a picture, normalized.
std::optional<QString> readBackgroundImage(const User& user);
// The background for the user (or nobody) at a VIP level (0: none).
Background resolveBackground(const User* user, qint64 vipLevel);

// The level the header draws: 0 unless the status is known, active and at least 1.
qint64 headerVipLevel(bool statusKnown, bool active, qint64 level);

// The colours drawn over a background.
struct Foreground {
    QColor name;      // the name, the pattern and the emoji icon
    QColor username;  // the "@" line
    QColor button;    // the button labels and icons
};
Foreground foregroundFor(const Background& background);

// The name shown: the nickname, else the username, else "Not signed in" in the current language.
QString displayName(const User* user);

// An own upload address in the short form the profile keeps: trimmed, "\" made "/", an
// "uploads/..." path made absolute, and an address whose path is under "/uploads/" cut to that
// path. Anything else stays.
QString compactOwnUploadUrl(const QString& text);

// The emoji-status value of a picker choice, or nothing when the choice sends nothing (the
// delete key; a remote sticker without an address). `customEmojis` is the stored list.
std::optional<QString> emojiStatusValue(const PickerChoice& choice,
                                        const QList<CustomEmojiItem>& customEmojis);

}  // namespace profile_header

}  // namespace zuvaro::app
