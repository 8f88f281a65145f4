#pragma once

#include "app/features/moments/providers/moment_records.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class AnimatedEmojiText;
class AvatarWidget;
class CachedNetworkImage;
class ClockAnimation;
class LottieView;

// The short count of a post's likes, comments and shares: the digits below 1000, then thousands
// with one decimal and "k", from 10000 ten-thousands with one decimal and "w" (1250 gives
// "1.3k": exact ties round away from zero).
QString formatCount(qint64 count);

// The icons the moments screens draw, as strokes in a 24-unit box.
enum class MomentIcon {
    heart,
    heartFilled,
    comment,
    share,
    globe,
    people,
    person,
    lock,
    moreHorizontal,
    play,
    photoLibrary,
    brokenImage,
    videoCamera,
    search,
    searchOff,
    close,
    fire,
    history,
    back,
    send,
    emojiFace,
    keyboard,
    spinner,
    bell,
    bellOff,
    article,
    broom,
    plus,
    chevronRight,
    compass,
    imageOff,
    trash,
};
void paintMomentIcon(QPainter& painter, const QRectF& box, MomentIcon icon, const QColor& color);
MomentIcon visibilityIcon(MomentVisibility visibility);

// A label's size, weight and colour, set so that the application's style sheet does not win.
void styleMomentLabel(QLabel* label, qreal pixelSize, int weight, const QColor& color);

// A round or bare icon button of the moments screens.
class MomentIconButton : public QAbstractButton {
    Q_OBJECT

public:
    MomentIconButton(MomentIcon icon, int size, int iconSize, QWidget* parent = nullptr);
    void setIcon(MomentIcon icon);
    MomentIcon icon() const { return m_icon; }
    void setColors(const QColor& foreground, const QColor& background = Qt::transparent);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MomentIcon m_icon;
    int m_size;
    int m_iconSize;
    QColor m_foreground;
    QColor m_background = Qt::transparent;
};

// A turning progress ring of the moments screens; it turns only while shown.
class MomentSpinner : public QWidget {
    Q_OBJECT

public:
    MomentSpinner(int size, const QColor& color, QWidget* parent = nullptr);
    bool isTurning() const;
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    QColor m_color;
    ClockAnimation* m_turn;
};

// A box of a fixed aspect ratio (width / height) that its one child fills.
class MomentAspectBox : public QWidget {
    Q_OBJECT

public:
    MomentAspectBox(qreal aspect, QWidget* parent = nullptr);
    qreal aspect() const { return m_aspect; }
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width / m_aspect); }
    QSize sizeHint() const override { return {160, heightForWidth(160)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal m_aspect;
    QWidget* m_child = nullptr;
};

// The heart burst over a post that was just liked: the "heart_eyes" animation played once,
// centred in the widget it covers, scaled by v clamped to 0..1.2 while v runs from 0 to 1 on an
// elastic curve, with an opacity the owner's rule gives for v. It lets every click through.
class MomentLikeBurst : public QWidget {
    Q_OBJECT

public:
    using OpacityRule = qreal (*)(qreal v);
    // The masonry card's fade: 1 up to 0.8, then 2 - 1.25 v.
    static qreal cardOpacity(qreal v);
    // The detail screen's fade: 1 up to 0.8, then 1 - 5 (v - 0.8).
    static qreal detailOpacity(qreal v);
    static qreal scaleFor(qreal v);

    MomentLikeBurst(int animationSize, std::chrono::milliseconds duration, OpacityRule opacity,
                    QWidget* parent);
    ~MomentLikeBurst() override;

    // Covers the parent, shows and plays from the start.
    void play();
    qreal value() const;
    qreal scale() const { return scaleFor(value()); }
    qreal opacity() const { return m_opacity(value()); }
    LottieView* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    int m_size;
    OpacityRule m_opacity;
    ClockAnimation* m_value;
    LottieView* m_animation;
};

// Wrapped topic chips, "#" and the topic, in the link colour on a light tint of the primary
// colour. Sized by its width.
class MomentTopicChips : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    MomentTopicChips(const QStringList& topics, qreal fontSize, QWidget* parent = nullptr);
    QStringList chipTexts() const;
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::StaticText, m_texts.join(QStringLiteral(" "))};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QRectF> chipRects(int width) const;

    QStringList m_texts;
    qreal m_fontSize;
};

// One action of the list card's row: a 20-pixel icon and an optional label, both red
// (0xFFE53935) while active, else in the secondary text colour. A tap gives a light impact first.
class ActionButton : public QAbstractButton, public PaintedAccessible {
    Q_OBJECT

public:
    ActionButton(MomentIcon icon, const std::optional<QString>& label, bool isActive,
                 std::function<void()> onTap, QWidget* parent = nullptr);
    std::optional<QString> label() const { return m_label; }
    bool isActive() const { return m_active; }
    QColor foreground() const;
    QSize sizeHint() const override;

    // Named by what it does, its count or label read after it; the like says whether it is on.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override { click(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MomentIcon m_icon;
    std::optional<QString> m_label;
    bool m_active;
};

// The compact card of the masonry feed: a cover, two lines of text and the author with the like
// control. A like, a tap and a long press go to the host's callbacks; the card itself only
// plays the like burst for a post that was not liked yet.
class WaterfallMomentCard : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kRadius = 12;
    static constexpr std::chrono::milliseconds kBurstHold{800};
    static constexpr std::chrono::milliseconds kLongPress{500};

    using LongPress = std::function<void(const QPoint& globalPosition, QWidget* card)>;
    WaterfallMomentCard(const Moment& moment, bool isDark, std::function<void()> onLike,
                        std::function<void()> onTap, LongPress onLongPress, QWidget* parent = nullptr);
    ~WaterfallMomentCard() override;

    const Moment& moment() const { return m_moment; }
    bool isDark() const { return m_dark; }
    bool likeBurstShown() const { return _showLikeAnimation; }
    MomentLikeBurst* likeBurst() const { return m_burst; }
    // The cover's picture and its aspect (width / height); null without media.
    CachedNetworkImage* cover() const { return m_coverImage; }
    QWidget* coverBox() const { return m_cover; }
    std::optional<qreal> coverAspect() const;
    // The badge's count on a cover of several pictures, else nothing.
    std::optional<int> coverBadge() const;
    bool coverShowsPlay() const;
    AnimatedEmojiText* text() const { return m_text; }
    QWidget* likeControl() const { return m_like; }
    QString likeText() const;

    void _handleLike();

    // A button named after the author, the text and the likes read after it; a press opens it.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _buildCoverImage();

    Moment m_moment;
    bool m_dark;
    std::function<void()> m_onLike;
    std::function<void()> m_onTap;
    LongPress m_onLongPress;
    bool _showLikeAnimation = false;
    QWidget* m_cover = nullptr;
    CachedNetworkImage* m_coverImage = nullptr;
    AnimatedEmojiText* m_text = nullptr;
    QWidget* m_like = nullptr;
    MomentLikeBurst* m_burst = nullptr;
    ClockTimer* m_longPressTimer;
    QPoint m_pressGlobal;
    bool m_pressed = false;
    bool m_longPressed = false;
};

// The full-width list card of search results: the author header with the visibility mark and
// time, the whole text, the pictures, the topics and the like, comment and share actions. It
// opens the detail, the pictures and the author's profile itself; a like and the three-dot
// button go to the host.
class MomentCard : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kRadius = 16;
    static constexpr int kMaxCells = 9;

    MomentCard(ProviderContainer& container, const Moment& moment, bool isDark, std::function<void()> onLike,
               std::function<void()> onMore, QWidget* parent = nullptr);

    const Moment& moment() const { return m_moment; }
    AvatarWidget* avatar() const { return m_avatar; }
    QWidget* nameButton() const { return m_nameBlock; }
    QWidget* moreButton() const { return m_more; }
    AnimatedEmojiText* text() const { return m_text; }
    // The media block: the single picture, the grid's cells, or the video's cover.
    QWidget* media() const { return m_media; }
    QList<CachedNetworkImage*> cells() const { return m_cells; }
    int gridColumns() const { return m_columns; }
    // "+3" on the ninth cell of twelve pictures, else empty.
    QString veilText() const { return m_veil; }
    bool showsVideo() const { return m_video; }
    MomentTopicChips* topics() const { return m_topics; }
    ActionButton* likeButton() const { return m_likeButton; }
    ActionButton* commentButton() const { return m_commentButton; }
    ActionButton* shareButton() const { return m_shareButton; }

    void _openMomentDetail(bool showComments = false);
    void _openUserProfile();
    void _openImageViewer(int index);

    // A button named after the author, the text read after it; a press opens the detail.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_moment.user_name, m_moment.content, true};
    }
    void accessiblePress() override { _openMomentDetail(false); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _buildMedia();

    ProviderContainer& m_container;
    Moment m_moment;
    bool m_dark;
    std::function<void()> m_onLike;
    std::function<void()> m_onMore;
    AvatarWidget* m_avatar = nullptr;
    QWidget* m_nameBlock = nullptr;
    QWidget* m_more = nullptr;
    AnimatedEmojiText* m_text = nullptr;
    QWidget* m_media = nullptr;
    QList<CachedNetworkImage*> m_cells;
    int m_columns = 0;
    QString m_veil;
    bool m_video = false;
    MomentTopicChips* m_topics = nullptr;
    ActionButton* m_likeButton = nullptr;
    ActionButton* m_commentButton = nullptr;
    ActionButton* m_shareButton = nullptr;
};

}  // namespace zuvaro::app
