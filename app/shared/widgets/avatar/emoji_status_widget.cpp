/*
 * Turns one status string into a child view, drawn text or nothing. The decision is made in
 * rebuild: an empty value first, then a built-in animated emoji, then a picture reference that
 * passes the media policy, and text for the rest, which paintEvent draws. Each run replaces the
 * child, the kind, the path and the fixed size, so these stay in step. The static path helpers
 * classify and rewrite strings, and buildPicture chooses the view class from the resulting path.
 */
#include "app/shared/widgets/avatar/emoji_status_widget.h"

#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/animated_gif_image.h"
#include "app/shared/views/animated_sticker_image.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/still_image.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace zuvaro::app {

namespace {

const QString kCustomEmojiPrefix = QStringLiteral("__custom_emoji__:");
// Neither prefix begins with the other, as they differ right after "__custom_emoji_", so
// resolveImagePath may test them in either order.
const QString kCustomEmojiUrlPrefix = QStringLiteral("__custom_emoji_url__:");
// The object name by which showsFallback finds the mark; a mark without it would go unnoticed.
const QString kFallbackName = QStringLiteral("emojiStatusFallback");
constexpr qreal kCornerRatio = 0.22;
constexpr qreal kTextRatio = 0.85;
constexpr qreal kFallbackRatio = 0.72;

// Backslashes become slashes so that "uploads\a.png" passes the same prefix tests as
// "uploads/a.png".
QString normalised(QStringView value) {
    return value.trimmed().toString().replace(u'\\', u'/');
}

bool isWebAddress(QStringView value) {
    return value.startsWith(u"http://") || value.startsWith(u"https://");
}

// The outline mark of a picture that cannot be shown: a frame with a hill, struck through.
class FallbackIcon final : public QWidget {
public:
    FallbackIcon(qreal box, QWidget* parent) : QWidget(parent), m_box(box) {
        setObjectName(kFallbackName);
        setAttribute(Qt::WA_TranslucentBackground);
        // Mouse events pass through the mark to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override {
        const int side = int(std::ceil(m_box));
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A box of 20 gives a mark of 14.4, centred in the widget's actual size.
        const qreal side = m_box * kFallbackRatio;
        const QRectF icon((width() - side) / 2, (height() - side) / 2, side, side);
        // The stroke is 8 % of the mark but at least 1 pixel, a floor that applies to marks
        // smaller than 12.5.
        QPen pen(QColor(Qt::gray), std::max<qreal>(side * 0.08, 1.0));
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF frame = icon.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
        painter.drawRoundedRect(frame, side * 0.08, side * 0.08);
        QPainterPath hill;
        hill.moveTo(frame.left() + frame.width() * 0.15, frame.bottom() - frame.height() * 0.2);
        hill.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.5);
        hill.lineTo(frame.left() + frame.width() * 0.6, frame.bottom() - frame.height() * 0.35);
        hill.lineTo(frame.right() - frame.width() * 0.15, frame.bottom() - frame.height() * 0.2);
        painter.drawPath(hill);
        // The strike is inset by 0.06 and the frame by 0.12, so the line runs out past the frame's
        // corners.
        painter.drawLine(icon.topLeft() + QPointF(side * 0.06, side * 0.06),
                         icon.bottomRight() - QPointF(side * 0.06, side * 0.06));
    }

private:
    qreal m_box;
};

// A box whose children are clipped to a rounded square.
class RoundedBox final : public QWidget {
public:
    RoundedBox(qreal size, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        const int side = int(std::ceil(size));
        setFixedSize(side, side);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side), size * kCornerRatio, size * kCornerRatio);
        // A mask clips the children as well, which painting a rounded shape in this widget would
        // not do. It is made once, which is enough because the size is fixed above.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// setParent leaves a widget hidden, so show has to follow it. There is no layout: the geometry is
// set once and relies on the box keeping its size.
void fillWith(QWidget* box, QWidget* child) {
    child->setParent(box);
    child->setGeometry(box->rect());
    child->show();
}

}  // namespace

EmojiStatusWidget::EmojiStatusWidget(QString value, qreal size, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    rebuild();
}

EmojiStatusWidget::~EmojiStatusWidget() = default;

// An unchanged value returns early, so a running animation is not restarted.
void EmojiStatusWidget::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    rebuild();
}

bool EmojiStatusWidget::isRemoteStickerFile(QStringView value) {
    const QString path = normalised(value);
    return isWebAddress(path) || path.startsWith(u"/uploads/") || path.startsWith(u"uploads/") ||
           path.startsWith(u"assets/stickers/");
}

// A web address is kept, an upload path becomes a full media address, and anything else, such as a
// packaged sticker, is returned with only its slashes and outer spaces normalised.
QString EmojiStatusWidget::resolveRemotePath(QStringView value) {
    const QString path = normalised(value);
    if (isWebAddress(path))
        return path;
    if (path.startsWith(u"/uploads/") || path.startsWith(u"uploads/"))
        return api::ApiConfig::getMediaUrl(path);
    return path;
}

// Needs both a known extension and a separator: "packs/a.PNG" counts as a picture, while "a.png"
// alone stays text.
bool EmojiStatusWidget::looksLikeLocalImagePath(QStringView value) {
    static const QStringList kExtensions{
        QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".webp"),
        QStringLiteral(".gif"), QStringLiteral(".json"), QStringLiteral(".tgs")};
    const QString lower = value.toString().toLower();
    const bool picture =
        std::any_of(kExtensions.cbegin(), kExtensions.cend(),
                    [&lower](const QString& extension) { return lower.endsWith(extension); });
    return picture && (value.contains(u'/') || value.contains(u'\\'));
}

std::optional<QString> EmojiStatusWidget::resolveImagePath(QStringView value) {
    const QString trimmed = value.trimmed().toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    // What follows the prefix is returned unchecked. The bare prefix gives an empty path, which
    // rebuild treats as no picture.
    if (trimmed.startsWith(kCustomEmojiPrefix))
        return trimmed.mid(kCustomEmojiPrefix.size());
    if (trimmed.startsWith(kCustomEmojiUrlPrefix))
        return resolveRemotePath(QStringView(trimmed).mid(kCustomEmojiUrlPrefix.size()));
    if (isRemoteStickerFile(trimmed))
        return resolveRemotePath(trimmed);
    if (looksLikeLocalImagePath(trimmed))
        return trimmed;
    return std::nullopt;
}

QWidget* EmojiStatusWidget::buildFallbackIcon(qreal size, QWidget* parent) {
    return new FallbackIcon(size, parent);
}

// Searches all descendants, since the mark sits inside the picture's box. isHidden is used rather
// than isVisible, so the answer does not depend on the window being shown.
bool EmojiStatusWidget::showsFallback() const {
    const QList<QWidget*> marks = findChildren<QWidget*>(kFallbackName);
    return std::any_of(marks.cbegin(), marks.cend(), [](const QWidget* mark) { return !mark->isHidden(); });
}

QFont EmojiStatusWidget::textFont() const {
    QFont font = this->font();
    // A status size of 20 gives 17-pixel text; the lower limit of 1 keeps the pixel size valid.
    font.setPixelSize(std::max(1, int(std::lround(m_size * kTextRatio))));
    return font;
}

QWidget* EmojiStatusWidget::buildPicture(const QString& path) {
    const qreal size = m_size;
    auto* box = new RoundedBox(size, this);
    // Captures the size by value, because the builder is handed to the view and may run after this
    // function has returned.
    ErrorBuilder fallback = [size](QWidget* parent, const QString&) {
        return buildFallbackIcon(size, parent);
    };
    StickerViewOptions options;
    options.source = path;
    options.width = size;
    options.height = size;
    options.repeat = true;
    options.animate = true;
    options.errorBuilder = fallback;
    // Tested before the web address case, so an animation or GIF from the web also gets the
    // animated view and not the still one.
    if (AnimatedStickerImage::isLottieSource(path) || AnimatedGifImage::isGifSource(path)) {
        m_kind = Kind::animatedImage;
        options.fit = BoxFit::contain;
        fillWith(box, new AnimatedStickerImage(options));
    } else if (isWebAddress(path)) {
        m_kind = Kind::image;
        CachedImageOptions imageOptions;
        imageOptions.fit = BoxFit::cover;
        imageOptions.borderRadius = size * kCornerRatio;
        // No loading look; a failure shows the fallback mark as a child, as the other views do.
        imageOptions.placeholder = {};
        imageOptions.error = {};
        auto* image = new CachedNetworkImage(path, imageOptions);
        // The box is the connection's context object: once it is deleted the handler can no longer
        // run, so the captured pointer stays valid.
        connect(image, &CachedNetworkImage::failed, box, [box, size] {
            QWidget* mark = buildFallbackIcon(size, box);
            mark->setGeometry(box->rect());
            mark->show();
        });
        fillWith(box, image);
    } else {
        m_kind = Kind::image;
        options.fit = BoxFit::cover;
        fillWith(box, new StillImage(options));
    }
    return box;
}

void EmojiStatusWidget::rebuild() {
    // Deleted at once, not later, so that showsFallback cannot find a mark left by the old value.
    // The QPointer then reads null, which is what the empty and text cases leave in content().
    if (m_content)
        delete m_content.data();
    m_imagePath.clear();
    m_kind = Kind::none;
    const int side = int(std::ceil(m_size));

    if (m_value.isEmpty()) {
        setFixedSize(0, 0);
        update();
        return;
    }
    if (const std::optional<AnimatedEmoji> emoji = EmojiAnimations::findByEmoji(m_value)) {
        m_kind = Kind::animatedEmoji;
        StickerViewOptions options;
        options.source = emoji->path();
        options.width = m_size;
        options.height = m_size;
        options.fit = BoxFit::contain;
        m_content = new AnimatedStickerImage(options, this);
        // The size is fixed before the child is placed, because rect() has to be the new square
        // already.
        setFixedSize(side, side);
        m_content->setGeometry(rect());
        m_content->show();
        return;
    }
    if (const std::optional<QString> path = resolveImagePath(m_value); path && !path->isEmpty()) {
        // A reference the media gate refuses is foreign to this app: show the value as text.
        // A missing file in an allowed place is a picture that failed: the fallback mark.
        const MediaSourceDecision decision = MediaSourcePolicy::decide(*path);
        // Both outcomes build the view; for the missing file, its own error path brings up the
        // mark.
        if (decision.isAllowed() || decision.notFound) {
            m_imagePath = *path;
            setFixedSize(side, side);
            m_content = buildPicture(*path);
            m_content->setGeometry(rect());
            m_content->show();
            return;
        }
    }
    // Set before sizeHint is called below, which measures the text only for this kind.
    m_kind = Kind::text;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(sizeHint());
    // Two texts of the same size cause no resize, so the repaint has to be requested.
    update();
}

QSize EmojiStatusWidget::sizeHint() const {
    if (m_kind == Kind::none)
        return QSize(0, 0);
    if (m_kind != Kind::text) {
        const int side = int(std::ceil(m_size));
        return QSize(side, side);
    }
    const QFontMetricsF metrics(textFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_value))), int(std::ceil(metrics.height())));
}

// Equal to the size hint, so a layout does not squeeze the status.
QSize EmojiStatusWidget::minimumSizeHint() const {
    return sizeHint();
}

// The other kinds are drawn by the child view, or not at all.
void EmojiStatusWidget::paintEvent(QPaintEvent*) {
    if (m_kind != Kind::text)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(textFont());
    painter.setPen(AppColors::textPrimaryFor(this));
    painter.drawText(rect(), Qt::AlignCenter, m_value);
}

}  // namespace zuvaro::app

#include "moc_emoji_status_widget.cpp"
