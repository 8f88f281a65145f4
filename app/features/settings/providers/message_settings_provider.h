#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// How messages are shown. The conversation reads the font size (12 to 24); the switches are
// kept and shown by the chat settings screen.
struct MessageSettings {
    static constexpr double kDefaultFontSize = 16;

    bool showPreview = true;
    bool showLinkPreview = true;
    bool autoDownloadImages = true;
    bool autoDownloadVideos = false;
    bool autoPlayGif = true;
    double fontSize = kDefaultFontSize;

    // What copyWith replaces; an absent member keeps the current value.
    struct Change {
        std::optional<bool> showPreview;
        std::optional<bool> showLinkPreview;
        std::optional<bool> autoDownloadImages;
        std::optional<bool> autoDownloadVideos;
        std::optional<bool> autoPlayGif;
        std::optional<double> fontSize;
    };
    MessageSettings copyWith(const Change& change) const;

    friend bool operator==(const MessageSettings&, const MessageSettings&) = default;
};

QDebug operator<<(QDebug debug, const MessageSettings& settings);

// Holds the message settings of the installation ("msg_" keys). The stored values are loaded
// once, when the holder is made; each setter publishes at once, then writes its key.
class MessageSettingsNotifier : public Notifier<MessageSettings> {
    Q_OBJECT

public:
    static QString showPreviewKey() { return QStringLiteral("msg_show_preview"); }
    static QString showLinkPreviewKey() { return QStringLiteral("msg_show_link_preview"); }
    static QString autoDownloadImagesKey() { return QStringLiteral("msg_auto_download_images"); }
    static QString autoDownloadVideosKey() { return QStringLiteral("msg_auto_download_videos"); }
    static QString autoPlayGifKey() { return QStringLiteral("msg_auto_play_gif"); }
    static QString fontSizeKey() { return QStringLiteral("msg_font_size"); }

    explicit MessageSettingsNotifier(Preferences& preferences, QObject* parent = nullptr);

    void setShowPreview(bool value);
    void setShowLinkPreview(bool value);
    void setAutoDownloadImages(bool value);
    void setAutoDownloadVideos(bool value);
    void setAutoPlayGif(bool value);
    void setFontSize(double value);

private:
    // A stored value of another kind ends the load without publishing; the error goes to the
    // handler of uncaught errors.
    QCoro::Task<void> _loadSettings();

    Preferences& m_preferences;
};

extern const Provider<MessageSettingsNotifier> messageSettingsProvider;

}  // namespace zuvaro::app
