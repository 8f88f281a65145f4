/*
 * Turns animation bytes into images. gunzip() unpacks a compressed source, fromJson() parses the
 * text, removes pictures that are not embedded and lets rlottie decode the rest, and render()
 * draws single frames. fromJson() is where bad input is refused: the constructor and duration()
 * rely on its checks for a frame count that fits an int and a frame rate above zero.
 */
#include "app/shared/views/lottie_composition.h"

#include "app/shared/views/lottie_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <rlottie.h>
#include <zlib.h>

#include <limits>
#include <string>

namespace zuvaro::app {

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Image assets may name a file by folder ("u") and name ("p"); rlottie would read that path
// from this disk. Animations come from other users, so only embedded pictures remain.
bool dropExternalImages(QJsonObject& root) {
    QJsonArray assets = root.value(QStringLiteral("assets")).toArray();
    bool changed = false;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        QJsonObject asset = assets.at(i).toObject();
        // An asset without "p" names no picture file and is left as it is.
        if (!asset.contains(QStringLiteral("p")))
            continue;
        const QString p = asset.value(QStringLiteral("p")).toString();
        // Embedded pictures stay. A "p" that is not a string reads as empty here and is removed
        // like a file name.
        if (p.startsWith(u"data:"))
            continue;
        asset.remove(QStringLiteral("p"));
        asset.remove(QStringLiteral("u"));
        // Qt's JSON containers hand out copies, so the edited asset goes back into the array, and
        // the array into the root below.
        assets.replace(i, asset);
        changed = true;
    }
    if (changed)
        root.insert(QStringLiteral("assets"), assets);
    // Tells fromJson() whether the source text no longer matches `root`.
    return changed;
}

}  // namespace

// Keeps rlottie's types out of the header.
struct LottieComposition::Private {
    std::unique_ptr<rlottie::Animation> animation;
};

// `p` must hold a decoded animation that has passed the checks in fromJson().
LottieComposition::LottieComposition(std::unique_ptr<Private> p) : d(std::move(p)) {
    m_totalFrames = int(d->animation->totalFrame());
    m_frameRate = d->animation->frameRate();
    size_t width = 0;
    size_t height = 0;
    d->animation->size(width, height);
    m_size = QSize(int(width), int(height));
}

LottieComposition::~LottieComposition() = default;

std::unique_ptr<LottieComposition> LottieComposition::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, QStringLiteral("Not an animation: invalid JSON"));
        return nullptr;
    }
    QJsonObject root = document.object();
    std::string text;
    // Only a changed document is written out again; otherwise rlottie gets the original bytes.
    if (dropExternalImages(root))
        text = lottieJsonText(root).toStdString();
    else
        text = json.toStdString();
    // No model cache: every view decodes its own bytes, and nothing keeps them afterwards.
    auto animation = rlottie::Animation::loadFromData(std::move(text), std::string(), std::string(), false);
    if (!animation) {
        setError(error, QStringLiteral("Not an animation: it could not be decoded"));
        return nullptr;
    }
    size_t width = 0;
    size_t height = 0;
    animation->size(width, height);
    // The frame rate has to be known to be above zero before the check below divides by it.
    if (animation->totalFrame() == 0 || animation->frameRate() <= 0 || width == 0 || height == 0) {
        setError(error, QStringLiteral("Not an animation: it has no frames"));
        return nullptr;
    }
    // The views time frames in whole milliseconds (an int interval, a qint64 duration): a frame
    // count or a frame rate that cannot be timed so is refused, not overflowed.
    if (animation->totalFrame() > size_t(std::numeric_limits<int>::max()) ||
        !(1000.0 / animation->frameRate() <= double(std::numeric_limits<int>::max()))) {
        // The comparison is negated so that a NaN rate ends here as well. A rate of 0.0000001
        // would mean 10,000,000,000 ms per frame, past the int limit of 2,147,483,647.
        setError(error, QStringLiteral("Not an animation: its frame timing is out of range"));
        return nullptr;
    }
    auto p = std::make_unique<Private>();
    p->animation = std::move(animation);
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<LottieComposition>(new LottieComposition(std::move(p)));
}

std::chrono::milliseconds LottieComposition::duration() const {
    // 90 frames at 60 per second give 1500 ms.
    return std::chrono::milliseconds(qRound64(1000.0 * m_totalFrames / m_frameRate));
}

QImage LottieComposition::render(int frame, QSize size) const {
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Of 90 frames, a request for 120 draws frame 89 and a negative one draws frame 0.
    const int clamped = qBound(0, frame, qMax(0, m_totalFrames - 1));
    // The surface borrows the image's pixels, so the image must outlive the rendering. The stride
    // comes from the image because its rows may be padded.
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(size.width()),
                             size_t(size.height()), size_t(image.bytesPerLine()));
    // The last argument switches off keeping the aspect ratio, so the drawing fills `size`.
    d->animation->renderSync(size_t(clamped), surface, false);
    return image;
}

std::optional<QByteArray> gunzip(const QByteArray& data, QString* error, qsizetype maxSize) {
    z_stream stream{};
    // 15-bit window with the gzip container (16), not raw deflate.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        setError(error, QStringLiteral("Cannot start decompression"));
        return std::nullopt;
    }
    // The cast only satisfies zlib's pointer type; inflate() does not write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[16384];
    int status = Z_OK;
    // Each pass yields up to 16384 bytes. The loop ends at the first finished stream, so bytes
    // after it are ignored.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
        // Checked after each chunk, so a small input that inflates enormously is stopped at most
        // one buffer past the limit.
        if (out.size() > maxSize) {
            inflateEnd(&stream);
            setError(error, QStringLiteral("Animation too large"));
            return std::nullopt;
        }
        // Unused output room with no input left means that nothing more can come. A full buffer
        // may still have output pending, so that case goes round again.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_BUF_ERROR;  // the input ends before the stream does
            break;
        }
    }
    inflateEnd(&stream);
    // Empty, damaged and cut-off data all end here, because only a completed stream reports
    // Z_STREAM_END.
    if (status != Z_STREAM_END) {
        setError(error, QStringLiteral("Not gzip data"));
        return std::nullopt;
    }
    return out;
}

}  // namespace zuvaro::app
