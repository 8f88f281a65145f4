// The tiles of the moment notifications screen.
#include "app/features/moments/pages/moment_notification_tiles.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/endpoints.h"
#include "app/core/theme/app_colors.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Builds the moment, like and comment cards of a notification list from JSON objects and paints
// them. Each tile keeps a copy of its item, reads the fields through helpers that accept text or
// numbers, and creates its labels, avatar and media in the constructor. Labels, avatars and media
// let mouse events through, so a left release reaches the tile, which then calls the same press
// method that serves assistive technology. Text that may run long sits in a label that keeps the
// full string and cuts it again at each resize.
Brightness tileBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// A JSON value as text: strings as they are, numbers without a fraction as integers.
QString tileText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles, and QString::number() writes a double with six
        // significant digits, so an id of 12345678 would become 1.23457e+07. Whole numbers
        // therefore go through qint64, while 1.5 stays 1.5.
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number);
    }
    if (value.isBool()) {
        return value.toBool() ? u"true"_s : u"false"_s;
    }
    // Null, missing, array and object values give an empty string, which the tiles treat as absent
    // for the avatar, the content and the brief.
    return {};
}

// Accepts a count or code sent as a number or as text. Numbers lose their fraction, 3.9 giving 3.
// Text has to be a whole number, so "4" gives 4 while "4x" gives the fallback, as do null, bool
// and missing values.
qint64 tileInt(const QJsonValue& value, qint64 fallback) {
    if (value.isDouble()) {
        return qint64(value.toDouble());
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? number : fallback;
    }
    return fallback;
}

// An empty reference leaves the URL unset instead of resolving an empty path. Mouse events pass
// through, so a tap on the avatar counts as a tap on the tile. Placing the widget is left to the
// caller.
AvatarWidget* tileAvatar(const QJsonObject& item, int size, QWidget* parent) {
    const QString avatarRef = tileText(item.value(u"user_avatar"));
    std::optional<QString> avatar;
    if (!avatarRef.isEmpty()) {
        avatar = api::ApiConfig::getMediaUrl(avatarRef);
    }
    auto* widget = new AvatarWidget(tileText(item.value(u"user_name")), avatar,
                                    tileText(item.value(u"user_id")), size, std::nullopt, true, parent);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFixedSize(size, size);
    return widget;
}

QLabel* tileLabel(const QString& text, qreal size, int weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleMomentLabel(label, size, weight, color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Text cut to `lines` lines with an ellipsis at `width`.
QString elidedLines(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics metrics(font);
    QStringList out;
    QString rest = text;
    // Line breaks in the source would add rows beyond the limit, so they become spaces and the
    // only breaks are those inserted below.
    rest.replace(u'\n', u' ');
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        if (line == lines - 1) {
            // The last row takes the whole remainder, and elidedText() leaves it unchanged if it
            // fits. With room for 10 equal characters, 25 characters in 2 lines give a row of 10
            // and the other 15 cut with an ellipsis; 3 lines give 10, 10 and 5.
            out.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        int fit = int(rest.size());
        // Drops one character at a time until the row fits, wherever that falls in a word. At
        // least one character is kept, so the remainder shrinks with each pass even at a tiny
        // width.
        while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width) {
            --fit;
        }
        out.append(rest.left(fit));
        rest = rest.mid(fit);
    }
    return out.join(u'\n');
}

// A label that keeps its text to a number of lines with an ellipsis at whatever width it gets.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(const QString& text, int lines, QWidget* parent)
        : QLabel(parent), m_full(text), m_lines(lines) {
        setWordWrap(false);
        // Ignored makes the layout disregard the text's width, so long text can't widen the tile.
        // The full text stands until the first resize cuts it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    const QString& fullText() const { return m_full; }

protected:
    // Cuts from the stored full text, not from the shown one, so a label that grows wider gets its
    // words back.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString shown = elidedLines(m_full, font(), qMax(10, width()), m_lines);
        // Setting a label's text makes the layout recalculate, so an unchanged result is skipped
        // to avoid needless or repeated passes.
        if (shown != text()) {
            setText(shown);
        }
    }
    // Takes the height from the rows now shown, held between 1 and the limit: a cut text with one
    // break gives 2 line heights, and an uncut text with five breaks and a limit of 3 gives 3.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int lines = qMax(1, qMin(m_lines, int(text().count(u'\n')) + 1));
        return {QLabel::sizeHint().width(), metrics.lineSpacing() * lines};
    }
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }

private:
    QString m_full;
    int m_lines;
};

// The orange "Private" chip with its lock.
class PrivateChip : public QWidget, public PaintedAccessible {
public:
    explicit PrivateChip(QWidget* parent)
        : QWidget(parent), m_text(pickText(u"Private"_s, u"私密"_s, u"私密"_s)) {
        setObjectName(u"notification_private"_s);
        QFont font;
        font.setPixelSize(10);
        // Left padding 4, icon 10, gap 2, text and right padding 6, so text 30 wide gives 52. The
        // font size must match the one in paintEvent(), where the text starts at 4 + 10 + 2 = 16.
        setFixedSize(4 + 10 + 2 + QFontMetrics(font).horizontalAdvance(m_text) + 6, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor orange(0xFF, 0x98, 0x00);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(orange, 0.1));
        painter.drawRoundedRect(rect(), 4, 4);
        paintMomentIcon(painter, QRectF(4, 3, 10, 10), MomentIcon::lock, orange);
        QFont font;
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(orange);
        painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }
    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, m_text}; }

private:
    QString m_text;
};

// The play circle and the "Video" badge over the video preview.
class VideoMarks : public QWidget, public PaintedAccessible {
public:
    VideoMarks(bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 0xE6));
        painter.drawEllipse(circle);
        paintMomentIcon(painter, circle.adjusted(8, 8, -8, -8), MomentIcon::play, QColor(0x21, 0x21, 0x21));
        QFont font;
        font.setPixelSize(9);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QString text = pickText(u"Video"_s, u"视频"_s, u"影片"_s);
        // The font has to be set on the painter before measuring. Text 26 wide makes a badge of
        // 46, which in a 120 by 80 box starts at x 120 - 4 - 46 = 70 and y 80 - 4 - 14 = 62.
        const qreal w = 4 + 10 + 2 + painter.fontMetrics().horizontalAdvance(text) + 4;
        const QRectF badge(width() - 4 - w, height() - 4 - 14, w, 14);
        painter.setBrush(AppColors::primaryFor(tileBrightness(m_dark)));
        painter.drawRoundedRect(badge, 4, 4);
        paintMomentIcon(painter, QRectF(badge.left() + 3, badge.top() + 2, 10, 10), MomentIcon::videoCamera,
                        Qt::white);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(badge.left() + 15, badge.top(), w - 15, 14), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
    }
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::StaticText, pickText(u"Video"_s, u"视频"_s, u"影片"_s)};
    }

private:
    bool m_dark;
};

// The red heart on the like tile's avatar.
class HeartMark : public QWidget {
public:
    explicit HeartMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        // The 1.5 pen reaches 0.75 past the ellipse, so the inset of 1 keeps the white ring inside
        // the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintMomentIcon(painter, QRectF(4.5, 4.5, 9, 9), MomentIcon::heartFilled, Qt::white);
    }
};

// A label chip tinted with its colour.
class LabelChip : public QWidget, public PaintedAccessible {
public:
    LabelChip(const QString& text, const QColor& color, QWidget* parent)
        : QWidget(parent), m_text(text), m_color(color) {
        setObjectName(u"notification_label"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font;
        font.setPixelSize(11);
        // The 12 extra pixels become 6 on each side, as the text is painted centred in the same
        // font size.
        setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 12, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(m_color, 0.12));
        painter.drawRoundedRect(rect(), 4, 4);
        QFont font;
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }
    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, m_text}; }

private:
    QString m_text;
    QColor m_color;
};

// The quote of the moment's brief: a primary bar at its left edge.
class BriefQuote : public QWidget {
public:
    BriefQuote(const QString& brief, bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {
        setObjectName(u"notification_quote"_s);
        // The attribute covers child widgets too, so the label inside needs no setting of its own.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 10, 8);
        m_label = new ClampedLabel(brief, 2, this);
        m_label->setObjectName(u"notification_quote_text"_s);
        styleMomentLabel(m_label, 13, 400, AppColors::textSecondaryFor(tileBrightness(dark)));
        layout->addWidget(m_label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Brightness b = tileBrightness(m_dark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::inputBackgroundFor(b));
        painter.drawRoundedRect(rect(), 6, 6);
        painter.setBrush(AppColors::primaryFor(b));
        painter.drawRect(QRectF(0, 0, 3, height()));
    }

private:
    bool m_dark;
    QLabel* m_label;
};

// Opens its own painter on the tile, so it must be called from that tile's paintEvent() with no
// other painter active there.
void paintTileCard(QWidget* tile, bool dark) {
    QPainter painter(tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::cardFor(tileBrightness(dark)));
    painter.drawRoundedRect(QRectF(tile->rect()), 12, 12);
}

// Decided on release: a press that is dragged off the tile before letting go does nothing, and
// neither do other buttons.
bool isTap(QWidget* tile, QMouseEvent* event) {
    return event->button() == Qt::LeftButton && tile->rect().contains(event->position().toPoint());
}

}  // namespace

// Prepares media URLs for loading while keeping their order and any duplicates. Entries shorter
// than 5 characters are dropped, a path such as /uploads/a.jpg gets the API address in front, and
// the development address is replaced wherever it occurs. Empty input gives an empty list.
QStringList notificationValidUrls(const QStringList& urls, const QString& apiUrl, const QString& devAddress) {
    QStringList valid;
    for (const QString& url : urls) {
        if (url.size() < 5) {
            continue;
        }
        QString kept = url;
        if (kept.startsWith(u"/uploads/"_s)) {
            kept = apiUrl + kept;
        }
        // Replacing an empty search string would insert the API address between all characters, so
        // an empty development address skips the step.
        if (!devAddress.isEmpty()) {
            kept.replace(devAddress, apiUrl);
        }
        valid.append(kept);
    }
    return valid;
}

// Fills in the addresses configured at the time of the call; the overload above takes them as
// arguments and reads no global state.
QStringList notificationValidUrls(const QStringList& urls) {
    return notificationValidUrls(urls, api::currentEndpoints().apiUrl,
                                 api::ApiConfig::developmentServerAddress());
}

// ---- Moment tile ------------------------------------------------------------------------------

NotificationMomentTile::NotificationMomentTile(const QJsonObject& item, bool isDark,
                                               std::function<void()> onTap, std::function<void()> onMore,
                                               bool isMyMoments, QWidget* parent)
    : QWidget(parent), m_item(item), m_dark(isDark), m_onTap(std::move(onTap)) {
    setObjectName(u"notification_moment_tile"_s);
    setCursor(Qt::PointingHandCursor);
    const Brightness b = tileBrightness(isDark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(tileAvatar(item, 38, this));
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    const QJsonValue name = item.value(u"user_name");
    // Only a missing or null name gets the translated placeholder; an empty string is shown as it
    // is.
    m_name = tileLabel(
        name.isUndefined() || name.isNull() ? pickText(u"User"_s, u"用户"_s, u"使用者"_s) : tileText(name),
        15, 600, AppColors::textPrimaryFor(b), this);
    m_name->setObjectName(u"notification_name"_s);
    who->addWidget(m_name);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    auto* time = tileLabel(momentRelativeTime(this, tileText(item.value(u"created_at"))), 12, 400,
                           AppColors::textTertiaryFor(b), this);
    time->setObjectName(u"notification_time"_s);
    meta->addWidget(time);
    // A missing visibility counts as 1, so the chip needs an explicit 4, sent as a number or as
    // text.
    if (tileInt(item.value(u"visibility"), 1) == 4) {
        m_private = new PrivateChip(this);
        meta->addWidget(m_private);
    }
    meta->addStretch(1);
    who->addLayout(meta);
    header->addLayout(who, 1);
    // The button needs both the user's own list and a handler. Unlike the labels it takes mouse
    // events, so its click runs onMore and not the tile's tap.
    if (isMyMoments && onMore) {
        auto* more = new MomentIconButton(MomentIcon::moreHorizontal, 32, 20, this);
        setAccessibleNameTexts(more, u"More"_s, u"更多"_s, u"更多"_s);
        more->setObjectName(u"notification_more"_s);
        more->setColors(AppColors::textSecondaryFor(b));
        connect(more, &QAbstractButton::clicked, this, [onMore] { onMore(); });
        m_more = more;
        header->addWidget(more, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    const QString content = tileText(item.value(u"content"));
    if (!content.isEmpty()) {
        m_content = new ClampedLabel(content, 3, this);
        m_content->setObjectName(u"notification_content"_s);
        styleMomentLabel(m_content, 14, 400, AppColors::textPrimaryFor(b));
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_content);
    }
    // Reads the item from the member, which the initializer list has already filled. A null result
    // leaves out the row together with its spacing.
    if (QWidget* media = buildMedia()) {
        column->addWidget(media);
    }

    m_likes = QString::number(tileInt(item.value(u"like_count"), 0));
    m_comments = QString::number(tileInt(item.value(u"comment_count"), 0));
    auto* footer = new QHBoxLayout;
    footer->setSpacing(4);
    // Adds an icon and its number to the footer. The icon button lets mouse events through and so
    // acts as a plain picture. Its accessible name is chosen between the heart and everything
    // else, so a third kind of count would need a case of its own.
    const auto count = [&](MomentIcon icon, const QString& text, const QString& objectName) {
        auto* mark = new MomentIconButton(icon, 16, 16, this);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setColors(AppColors::textTertiaryFor(b));
        mark->setAccessibleName(icon == MomentIcon::heart ? pickText(u"Likes"_s, u"点赞"_s, u"按讚"_s)
                                                          : pickText(u"Comments"_s, u"评论"_s, u"評論"_s));
        footer->addWidget(mark);
        auto* label = tileLabel(text, 12, 400, AppColors::textTertiaryFor(b), this);
        label->setObjectName(objectName);
        footer->addWidget(label);
        footer->addSpacing(12);
    };
    count(MomentIcon::heart, m_likes, u"notification_likes"_s);
    count(MomentIcon::comment, m_comments, u"notification_comments"_s);
    footer->addStretch(1);
    column->addLayout(footer);
}

// Gives one of three results: a video box when the type is 3 and there is a thumbnail or at least
// one media URL, a row of image thumbnails when usable URLs remain, or null. A video with media
// but no thumbnail gets the plain dark tile; one with neither reaches the image branch with an
// empty list and ends as null.
QWidget* NotificationMomentTile::buildMedia() {
    QStringList urls;
    const QJsonValue media = m_item.value(u"media_urls");
    if (media.isArray()) {
        for (const QJsonValue& url : media.toArray()) {
            urls.append(api::ApiConfig::getMediaUrl(tileText(url)));
        }
    }
    const QString thumbnail = tileText(m_item.value(u"video_thumbnail"));
    const bool video = tileInt(m_item.value(u"content_type"), 1) == 3;
    if (video && (!thumbnail.isEmpty() || !urls.isEmpty())) {
        auto* box = new QWidget(this);
        box->setObjectName(u"notification_video"_s);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFixedSize(120, 80);
        const QColor dark(0x21, 0x21, 0x21);
        // Serves as both placeholder and error picture, with the image's corner radius, so the box
        // keeps its shape while loading and after a failure.
        const auto tile = [dark](QPainter& painter, const QRectF& rect, const QWidget*) {
            QPainterPath path;
            path.addRoundedRect(rect, 8, 8);
            painter.fillPath(path, dark);
        };
        if (!thumbnail.isEmpty()) {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.borderRadius = 8;
            // Twice the 120 by 80 box, which leaves enough pixels for a screen with a ratio of 2.
            options.decodeSize = QSize(240, 160);
            options.fadeInDuration = 150ms;
            options.placeholder = tile;
            options.error = tile;
            m_videoImage = new CachedNetworkImage(api::ApiConfig::getMediaUrl(thumbnail), options, box);
            m_videoImage->setObjectName(u"notification_video_thumbnail"_s);
            // The box has no layout, so its children get the full rectangle by hand; its fixed
            // size means this doesn't have to be repeated.
            m_videoImage->setGeometry(box->rect());
        } else {
            // A plain dark tile.
            class DarkTile : public QWidget {
            public:
                using QWidget::QWidget;

            protected:
                void paintEvent(QPaintEvent*) override {
                    QPainter painter(this);
                    painter.setRenderHint(QPainter::Antialiasing);
                    QPainterPath path;
                    path.addRoundedRect(QRectF(rect()), 8, 8);
                    painter.fillPath(path, QColor(0x21, 0x21, 0x21));
                }
            };
            auto* plain = new DarkTile(box);
            plain->setObjectName(u"notification_video_tile"_s);
            plain->setGeometry(box->rect());
        }
        // Created after the picture, as later siblings are stacked on top.
        auto* marks = new VideoMarks(m_dark, box);
        marks->setGeometry(box->rect());
        m_video = box;
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box);
        layout->addStretch(1);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        return row;
    }
    const QStringList valid = notificationValidUrls(urls);
    if (valid.isEmpty()) {
        return nullptr;
    }
    auto* row = new QWidget(this);
    row->setObjectName(u"notification_thumbnails"_s);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The limit applies after filtering, so a dropped URL doesn't use up one of the places. A list
    // shorter than the limit is taken whole.
    for (const QString& url : valid.mid(0, kMaxThumbnails)) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.borderRadius = 8;
        options.decodeSize = QSize(120, 120);
        options.fadeInDuration = 150ms;
        auto* image = new CachedNetworkImage(url, options, row);
        image->setObjectName(u"notification_thumbnail"_s);
        image->setFixedSize(kThumbnail, kThumbnail);
        layout->addWidget(image);
        m_thumbnails.append(image);
    }
    layout->addStretch(1);
    return row;
}

QString NotificationMomentTile::nameText() const {
    return m_name->text();
}

void NotificationMomentTile::paintEvent(QPaintEvent*) {
    paintTileCard(this, m_dark);
}

// Taps and assistive technology share accessiblePress(), so the check for an empty callback sits
// in one place.
void NotificationMomentTile::mouseReleaseEvent(QMouseEvent* event) {
    if (isTap(this, event)) {
        accessiblePress();
    }
}

PaintedAccessibleFace NotificationMomentTile::accessibleFace() const {
    // The content label is created only for a post with text, hence the null check.
    return {QAccessible::Button, nameText(), m_content ? m_content->text() : QString(), bool(m_onTap)};
}

void NotificationMomentTile::accessiblePress() {
    if (m_onTap) {
        m_onTap();
    }
}

// ---- Like tile --------------------------------------------------------------------------------

NotificationLikeTile::NotificationLikeTile(const QJsonObject& item, bool isDark, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent), m_item(item), m_dark(isDark), m_onTap(std::move(onTap)) {
    setObjectName(u"notification_like_tile"_s);
    setCursor(Qt::PointingHandCursor);
    const Brightness b = tileBrightness(isDark);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* avatarBox = new QWidget(this);
    avatarBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box has no layout: the avatar of 44 sits in the top left corner and the heart of 18
    // starts at 30, so it ends at 48, exactly the edge of the box.
    avatarBox->setFixedSize(48, 48);
    tileAvatar(item, 44, avatarBox)->move(0, 0);
    auto* heart = new HeartMark(avatarBox);
    heart->move(30, 30);
    row->addWidget(avatarBox, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_headline = tileLabel(headline(), 14, 400, AppColors::textPrimaryFor(b), this);
    m_headline->setObjectName(u"notification_headline"_s);
    m_headline->setTextFormat(Qt::RichText);
    // The name is escaped because the label now renders HTML; a < in a name would otherwise start
    // a tag and swallow the text after it. Only the name is bold.
    m_headline->setText(
        u"<b>"_s + tileText(item.value(u"user_name")).toHtmlEscaped() + u"</b>"_s +
        pickText(u" liked your moment"_s, u" 赞了你的动态"_s, u" 讚了你的動態"_s).toHtmlEscaped());
    column->addWidget(m_headline);
    const QString brief = tileText(item.value(u"moment_brief"));
    if (!brief.isEmpty()) {
        m_brief = new ClampedLabel(brief, 1, this);
        m_brief->setObjectName(u"notification_brief"_s);
        styleMomentLabel(m_brief, 13, 400, AppColors::textSecondaryFor(b));
        m_brief->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_brief);
    }
    row->addLayout(column, 1);
    auto* time = tileLabel(momentRelativeTime(this, tileText(item.value(u"created_at"))), 12, 400,
                           AppColors::textTertiaryFor(b), this);
    time->setObjectName(u"notification_time"_s);
    row->addWidget(time, 0, Qt::AlignTop);
}

// The plain counterpart of the rich text in the label, so assistive technology gets it without
// tags. It reads the stored item, which is why the constructor can call it once the initializer
// list has run.
QString NotificationLikeTile::headline() const {
    return tileText(m_item.value(u"user_name")) +
           pickText(u" liked your moment"_s, u" 赞了你的动态"_s, u" 讚了你的動態"_s);
}

void NotificationLikeTile::paintEvent(QPaintEvent*) {
    paintTileCard(this, m_dark);
}

void NotificationLikeTile::mouseReleaseEvent(QMouseEvent* event) {
    if (isTap(this, event)) {
        accessiblePress();
    }
}

PaintedAccessibleFace NotificationLikeTile::accessibleFace() const {
    return {QAccessible::Button, headline(), m_brief ? m_brief->text() : QString(), bool(m_onTap)};
}

void NotificationLikeTile::accessiblePress() {
    if (m_onTap) {
        m_onTap();
    }
}

// ---- Comment tile -----------------------------------------------------------------------------

NotificationCommentTile::NotificationCommentTile(const QJsonObject& item, bool isDark,
                                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_item(item), m_dark(isDark), m_onTap(std::move(onTap)) {
    setObjectName(u"notification_comment_tile"_s);
    setCursor(Qt::PointingHandCursor);
    const Brightness b = tileBrightness(isDark);
    const QString type = tileText(item.value(u"type"));
    // The type selects the chip's text and colour together; any type other than the two tested
    // here falls back to the primary colour.
    if (type == u"received_comment"_s) {
        m_labelText = pickText(u"commented on your moment"_s, u"评论了你的动态"_s, u"評論了你的動態"_s);
        m_labelColor = commentColor();
    } else if (type == u"received_reply"_s) {
        m_labelText = pickText(u"replied to you"_s, u"回复了你"_s, u"回覆了你"_s);
        m_labelColor = replyColor();
    } else {
        m_labelColor = AppColors::primaryFor(b);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(tileAvatar(item, 38, this), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = new ClampedLabel(tileText(item.value(u"user_name")), 1, this);
    name->setObjectName(u"notification_name"_s);
    styleMomentLabel(name, 15, 600, AppColors::textPrimaryFor(b));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Preferred replaces the Ignored policy of the class, so the layout starts from the name's
    // text width and the chip follows right after it. The small minimum width still lets a long
    // name shrink and be cut.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameRow->addWidget(name, 0);
    nameRow->addWidget(new LabelChip(m_labelText, m_labelColor, this));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    auto* time = tileLabel(momentRelativeTime(this, tileText(item.value(u"created_at"))), 12, 400,
                           AppColors::textTertiaryFor(b), this);
    time->setObjectName(u"notification_time"_s);
    who->addWidget(time);
    header->addLayout(who, 1);
    column->addLayout(header);
    m_text = tileLabel(tileText(item.value(u"content")), 14, 400, AppColors::textPrimaryFor(b), this);
    m_text->setObjectName(u"notification_text"_s);
    // The comment itself wraps and has no line limit, unlike the brief quoted below it.
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    const QString brief = tileText(item.value(u"moment_brief"));
    if (!brief.isEmpty()) {
        m_quote = new BriefQuote(brief, isDark, this);
        column->addWidget(m_quote);
    }
}

void NotificationCommentTile::paintEvent(QPaintEvent*) {
    paintTileCard(this, m_dark);
}

void NotificationCommentTile::mouseReleaseEvent(QMouseEvent* event) {
    if (isTap(this, event)) {
        accessiblePress();
    }
}

PaintedAccessibleFace NotificationCommentTile::accessibleFace() const {
    // Taken from the item, since the label in the quote may hold a cut version.
    const QString brief = tileText(m_item.value(u"moment_brief"));
    return {QAccessible::Button, tileText(m_item.value(u"user_name")),
            joinAccessibleParts({m_labelText, m_text ? m_text->text() : QString(), brief}), bool(m_onTap)};
}

void NotificationCommentTile::accessiblePress() {
    if (m_onTap) {
        m_onTap();
    }
}

}  // namespace zuvaro::app

#include "moc_moment_notification_tiles.cpp"
