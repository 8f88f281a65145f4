#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro::app {

// Where a picture or animation named by outside data may be read from.
struct MediaSource {
    enum class Kind {
        network,  // an http or https address
        data,     // a "data:" address
        file,     // a regular file inside the app's own folders (packaged assets included)
    };
    Kind kind = Kind::network;
    // The address, or the file's canonical path.
    QString location;

    friend bool operator==(const MediaSource&, const MediaSource&) = default;
};

QDebug operator<<(QDebug debug, const MediaSource& source);

// The answer for one reference: a source, or why it may not be loaded.
struct MediaSourceDecision {
    std::optional<MediaSource> source;
    QString error;
    // Refused only because no file is there, at a place inside the allowed folders: the view
    // may show its "cannot load" look rather than treat the reference as foreign.
    bool notFound = false;

    bool isAllowed() const { return source.has_value(); }
};

// The one gate for every media reference that comes from outside (a server field, a message,
// a sticker path): it is loaded only as an http, https or data address (upload paths are made
// addresses on the media host first), as a packaged asset ("assets/..."), or as a local file
// whose canonical path lies inside the asset folder, the custom-emoji folder or the sticker
// folder of this app. Anything else is refused, so another user's value can never make the
// client open an arbitrary path, a device or a pipe.
class MediaSourcePolicy {
public:
    MediaSourcePolicy() = delete;

    static MediaSourceDecision decide(QStringView reference);

    // The packaged assets: "data/assets" beside the program unless set (start-up sets the
    // engine's assets folder; tests set the build's).
    static QString assetRoot();
    static void setAssetRoot(const QString& path);
    // The file of an asset key ("assets/emoji/lottie/joy.json"), not checked.
    static QString assetFilePath(QStringView assetKey);

    // The custom-emoji folder of the emoji store (in the documents folder) and the downloaded
    // stickers folder (in the app's data folder): the only local folders media may come from.
    static QString customEmojiFolder();
    static QString stickerFolder();

    // The folder the chat-background pictures the user picked are copied into (in the app's
    // data folder).
    static QString chatBackgroundFolder();
    // A stored chat background picture: an http(s) address, a packaged asset, or a file inside
    // chatBackgroundFolder(); any other local file is refused.
    static MediaSourceDecision decideChatBackground(QStringView reference);

    // The local-path form the sticker views tell apart: "/..." or a drive letter with a slash.
    static bool looksLikeLocalFilePath(QStringView text);
};

}  // namespace zuvaro::app
