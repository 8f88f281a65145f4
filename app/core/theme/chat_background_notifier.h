#pragma once

#include "app/core/theme/chat_background.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// Holds the conversation background and keeps the user's choice in the preferences
// ("chat_bg_type", "chat_bg_color", "chat_bg_image", "chat_bg_gradient_index").
// The stored background is read while the holder is built, so it can never land on top of a
// choice the user has just made.
class ChatBackgroundNotifier : public Notifier<ChatBackground> {
public:
    static QString typeKey();
    static QString colorKey();
    static QString imageKey();
    static QString gradientIndexKey();

    explicit ChatBackgroundNotifier(Preferences& preferences, QObject* parent = nullptr);

    // The preset last chosen or loaded, as stored (not clamped); 2 when none is stored.
    int gradientIndex() const { return m_gradientIndex; }

    // Publishes a solid background, then writes its type and colour.
    void setSolidColor(const QColor& color);
    // Publishes the gradient the picker shows for preset `index`, then writes the type and
    // the index.
    void setGradient(const ChatGradient& gradient, int index);
    // Publishes a picture background, then writes its type and path. The caller hands a file it
    // copied into the app's own chat-background folder; the views check the path again.
    void setImage(const QString& path);

    // Every later change is ignored. The container releases the holder itself.
    void dispose() { m_disposed = true; }
    bool isDisposed() const { return m_disposed; }

private:
    void load();

    Preferences& m_preferences;
    int m_gradientIndex = kDefaultChatGradientIndex;
    bool m_disposed = false;
};

extern const Provider<ChatBackgroundNotifier> chatBackgroundProvider;

}  // namespace zuvaro::app
