/*
 * Describes what is painted behind a chat and turns it into values Qt can draw or print. A
 * background is a type plus the optional field that goes with it, and the factory functions set
 * the two together. The gradients on offer come from a fixed colour table that is converted once,
 * on first use, and then shared. Type names convert both ways, with one function defined through
 * the other so that they cannot drift apart.
 */
#include "app/core/theme/chat_background.h"

#include <QDebug>

namespace zuvaro::app {

namespace {

// A row's position is its preset index, so inserting or reordering rows changes what an existing
// index selects. If the count is raised without adding rows, the new entries are filled with
// zeros, which are fully transparent.
constexpr QRgb kPresetColors[kChatGradientPresetCount][3] = {
    {0xFFF8FAFC, 0xFFF3F4F6, 0xFFE5E7EB}, {0xFFF6F7F9, 0xFFEDEFF3, 0xFFDADDE3},
    {0xFFE5E7EB, 0xFFD1D5DB, 0xFF9CA3AF}, {0xFF111827, 0xFF27272A, 0xFF3F3F46},
    {0xFFEFF6FF, 0xFFE2E8F0, 0xFFCBD5E1}, {0xFFE0F2FE, 0xFFBAE6FD, 0xFF94A3B8},
    {0xFF0F172A, 0xFF1E293B, 0xFF334155}, {0xFF020617, 0xFF111827, 0xFF374151},
    {0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7}, {0xFFE0F7FA, 0xFFB2EBF2, 0xFF9CA3AF},
    {0xFFFFF8E1, 0xFFFFECB3, 0xFFE5E7EB}, {0xFFFFF1F2, 0xFFFFE4E6, 0xFFD1D5DB},
    {0xFF2C3E50, 0xFF4B5563, 0xFF9CA3AF}, {0xFF0F2027, 0xFF203A43, 0xFF2C5364},
    {0xFF064E3B, 0xFF0F766E, 0xFF99F6E4}, {0xFF78350F, 0xFFD97706, 0xFFFDE68A},
    {0xFFF1F5F9, 0xFFE2E8F0, 0xFFCBD5E1}, {0xFFE3F2FD, 0xFFBBDEFB, 0xFF90CAF9},
    {0xFFFEF3C7, 0xFFFDE68A, 0xFFFCD34D}, {0xFFFFEDD5, 0xFFFED7AA, 0xFFFB923C},
    {0xFF111827, 0xFF374151, 0xFF6B7280}, {0xFF059669, 0xFF34D399, 0xFFA7F3D0},
    {0xFFD97706, 0xFFFBBF24, 0xFFFDE68A}, {0xFF334155, 0xFF64748B, 0xFFCBD5E1},
};

// chatBackgroundTypeFromName() searches only this list, so a new type must be added here as well
// as to the switch below.
constexpr ChatBackgroundType kTypes[] = {ChatBackgroundType::solid, ChatBackgroundType::gradient,
                                         ChatBackgroundType::image, ChatBackgroundType::pattern};

}  // namespace

QString chatBackgroundTypeName(ChatBackgroundType type) {
    switch (type) {
        case ChatBackgroundType::solid:
            return QStringLiteral("solid");
        case ChatBackgroundType::gradient:
            return QStringLiteral("gradient");
        case ChatBackgroundType::image:
            return QStringLiteral("image");
        case ChatBackgroundType::pattern:
            return QStringLiteral("pattern");
    }
    // Reached only by a value outside the enum, for example one cast from a number.
    return QStringLiteral("gradient");
}

std::optional<ChatBackgroundType> chatBackgroundTypeFromName(QStringView name) {
    for (const ChatBackgroundType type : kTypes) {
        // The comparison is exact and case-sensitive: "solid" is found, while "Solid" and an empty
        // name give nullopt.
        if (name == chatBackgroundTypeName(type)) {
            return type;
        }
    }
    return std::nullopt;
}

QLinearGradient ChatGradient::toLinearGradient(const QRectF& area) const {
    // Turns a fraction of the area into a point in it: with left 10 and width 200, x = 0.5 gives
    // 110. The result is fixed to this area, so a resized one needs a new gradient.
    const auto at = [&area](QPointF relative) {
        return QPointF(area.left() + relative.x() * area.width(), area.top() + relative.y() * area.height());
    };
    QLinearGradient linear(at(begin), at(end));
    const qsizetype count = colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour is handled apart
        // because count - 1 would divide by zero. With no colours no stop is set, and Qt falls
        // back to black to white.
        linear.setColorAt(count == 1 ? 0.0 : qreal(i) / qreal(count - 1), colors[i]);
    }
    return linear;
}

ChatBackground ChatBackground::solid(const QColor& color) {
    ChatBackground background;
    background.type = ChatBackgroundType::solid;
    background.color = color;
    return background;
}

ChatBackground ChatBackground::fromGradient(const ChatGradient& gradient) {
    ChatBackground background;
    background.type = ChatBackgroundType::gradient;
    background.gradient = gradient;
    return background;
}

ChatBackground ChatBackground::image(const QString& path) {
    ChatBackground background;
    background.type = ChatBackgroundType::image;
    // Only stores the path; nothing here opens the file or checks that it exists.
    background.imagePath = path;
    return background;
}

ChatBackground ChatBackground::defaults() {
    return fromGradient(chatGradientPreset(kDefaultChatGradientIndex));
}

const QList<ChatGradient>& chatGradientPresets() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<ChatGradient> presets = [] {
        QList<ChatGradient> list;
        for (const auto& colors : kPresetColors) {
            ChatGradient gradient;
            for (const QRgb rgba : colors) {
                gradient.colors.append(QColor::fromRgba(rgba));
            }
            list.append(gradient);
        }
        return list;
    }();
    return presets;
}

ChatGradient chatGradientPreset(int index) {
    // Out-of-range indices are clamped, since at() requires a valid one: -1 gives the first
    // preset, a too large number the last.
    return chatGradientPresets().at(qBound(0, index, kChatGradientPresetCount - 1));
}

QDebug operator<<(QDebug debug, const ChatBackground& background) {
    // Restores the stream's spacing and number base on return, so nospace() and hex do not leak
    // into the caller's output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatBackground(" << chatBackgroundTypeName(background.type);
    if (background.color) {
        debug << ", color " << Qt::hex << background.color->rgba();
    }
    // Each part is printed when its field is set, whatever the type says, so a value whose type
    // and fields disagree shows up in the log.
    if (background.gradient) {
        debug << ", gradient";
        for (const QColor& color : background.gradient->colors) {
            debug << ' ' << Qt::hex << color.rgba();
        }
    }
    if (background.imagePath) {
        debug << ", image " << *background.imagePath;
    }
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
