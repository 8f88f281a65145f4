#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

Brightness publishBrightness(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// Children laid out left to right, wrapping, with a fixed gap.
class PublishFlow : public QWidget {
public:
    PublishFlow(int gap, QWidget* parent) : QWidget(parent), m_gap(gap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* child) {
        child->setParent(this);
        m_children << child;
        child->show();
        relayout(width());
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {width(), heightForWidth(std::max(width(), 100))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 100))}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout(width());
    }

private:
    void relayout(int width) { place(width, true); }
    int place(int width, bool apply) const {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget* child : m_children) {
            const QSize size = child->sizeHint();
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + m_gap;
                line = 0;
            }
            if (apply) {
                child->setGeometry(x, y, size.width(), size.height());
            }
            x += size.width() + m_gap;
            line = std::max(line, size.height());
        }
        return m_children.isEmpty() ? 0 : y + line;
    }

    int m_gap;
    QList<QWidget*> m_children;
};

// A painted button.
class PublishPainted : public QAbstractButton {
public:
    PublishPainted(std::function<void(QPainter&, const QRect&)> paint, QSize size, QWidget* parent)
        : QAbstractButton(parent), m_paint(std::move(paint)), m_size(size) {
        setCursor(Qt::PointingHandCursor);
    }
    void setPreferred(QSize size) {
        m_size = size;
        updateGeometry();
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
    QSize m_size;
};

void paintRoundCross(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(box);
    paintMomentIcon(p, box.adjusted(4, 4, -4, -4), MomentIcon::close, Qt::white);
}

void paintTextIcon(QPainter& p, const QRectF& box, const QColor& color, const QString& text) {
    QFont font = p.font();
    font.setPixelSize(int(box.height() * 0.85));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

void paintCameraIcon(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF body(box.left() + box.width() * 0.1, box.top() + box.height() * 0.3, box.width() * 0.8,
                      box.height() * 0.55);
    p.drawRoundedRect(body, 3, 3);
    p.drawEllipse(body.center(), box.width() * 0.16, box.width() * 0.16);
    p.drawLine(QPointF(box.left() + box.width() * 0.35, body.top()),
               QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.18));
    p.drawLine(QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.18),
               QPointF(box.left() + box.width() * 0.58, box.top() + box.height() * 0.18));
    p.drawLine(QPointF(box.left() + box.width() * 0.58, box.top() + box.height() * 0.18),
               QPointF(box.left() + box.width() * 0.65, body.top()));
}

QCoro::Task<QImage> awaitPublishImage(QFuture<QImage> future) {
    co_return co_await future;
}

// A picture tile of the publish grid: decoded at its size off the UI thread, cropped to fill.
class PublishImageTile : public QWidget {
public:
    PublishImageTile(const QString& path, QSize size, int position, bool numbered,
                     std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent), m_size(size), m_position(position), m_numbered(numbered) {
        setObjectName(u"publish_image_tile"_s);
        setFixedSize(size);
        auto* cross = new PublishPainted([](QPainter& p, const QRect& r) { paintRoundCross(p, QRectF(r)); },
                                         QSize(22, 22), this);
        cross->setObjectName(u"publish_image_remove"_s);
        cross->setGeometry(size.width() - 26, 4, 22, 22);
        QObject::connect(cross, &QAbstractButton::clicked, this, [onRemove] { onRemove(); });
        fireAndForget(load(path));
    }
    QSize sizeHint() const override { return m_size; }
    bool isDecoded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        if (m_image.isNull()) {
            p.fillRect(rect(), QColor(0xFFE0E0E0));
        } else {
            p.drawImage(
                rect(), m_image,
                QRect((m_image.width() - width()) / 2, (m_image.height() - height()) / 2, width(), height()));
        }
        if (m_numbered) {
            const QRectF badge(6, height() - 24, 20, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(badge, 9, 9);
            QFont font = p.font();
            font.setPixelSize(11);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QString::number(m_position + 1));
        }
    }

private:
    QCoro::Task<void> load(QString path) {
        const QSize size = m_size;
        auto decode = [path, size] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid() && !full.isEmpty()) {
                const QSize cover = full.scaled(size, Qt::KeepAspectRatioByExpanding);
                if (cover.width() < full.width()) {
                    reader.setScaledSize(cover);
                }
            }
            QImage image = reader.read();
            if (!image.isNull()) {
                image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            }
            return image;
        };
        QFuture<QImage> future = QtConcurrent::run(decode);
        const QImage image = co_await whileAlive(this, awaitPublishImage(std::move(future)));
        m_image = image;
        setProperty("decoded", true);
        update();
    }

    QSize m_size;
    int m_position;
    bool m_numbered;
    QImage m_image;
};

}  // namespace

// ---- Small views ------------------------------------------------------------------------------

CompactToolButton::CompactToolButton(IconPainter icon, const QString& label, std::function<void()> onTap,
                                     bool disabled, bool active, bool dark, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_label(label)
    , m_disabled(disabled)
    , m_active(active)
    , m_dark(dark) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this, onTap = std::move(onTap)] {
        if (!m_disabled && onTap) {
            onTap();
        }
    });
}

void CompactToolButton::set(IconPainter icon, const QString& label, bool disabled, bool active) {
    m_icon = std::move(icon);
    m_label = label;
    m_disabled = disabled;
    m_active = active;
    update();
}

void CompactToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_disabled ? 0.5 : 1.0);
    const Brightness b = publishBrightness(m_dark);
    const QColor color = m_active ? AppColors::linkFor(b) : AppColors::textSecondaryFor(b);
    const QRectF icon((width() - 24) / 2.0, 4, 24, 24);
    if (m_icon) {
        // An icon drawn as a text sign sets the painter's font; the label keeps the button's.
        p.save();
        m_icon(p, icon, color);
        p.restore();
    }
    QFont font = this->font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 30, width(), 16), Qt::AlignCenter, m_label);
}

CompactVisibilityOption::CompactVisibilityOption(MomentVisibility visibility, bool selected, bool dark,
                                                 std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_visibility(visibility), m_selected(selected), m_dark(dark) {
    setObjectName(u"publish_visibility_option"_s);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QString CompactVisibilityOption::descriptionFor(MomentVisibility visibility) {
    switch (visibility) {
        case MomentVisibility::public_:
            return pickText(u"Visible to everyone"_s, u"所有人都能看到"_s, u"所有人都能看到"_s);
        case MomentVisibility::contacts:
            return pickText(u"Visible to your contacts only"_s, u"仅你的联系人可见"_s, u"僅你的聯絡人可見"_s);
        case MomentVisibility::selected:
            return pickText(u"Choose who can view this"_s, u"选择可见的人"_s, u"選擇可見的人"_s);
        case MomentVisibility::private_:
            return pickText(u"Visible to yourself only"_s, u"仅自己可见"_s, u"僅自己可見"_s);
    }
    return {};
}

QString CompactVisibilityOption::_description() const {
    return descriptionFor(m_visibility);
}

void CompactVisibilityOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Brightness b = publishBrightness(m_dark);
    const QColor primary = AppColors::primaryFor(b);
    const QRectF box = QRectF(rect()).adjusted(16, 4, -16, -4);
    if (m_selected) {
        QColor tint = primary;
        tint.setAlphaF(0.1);
        p.setPen(QPen(primary, 1));
        p.setBrush(tint);
        p.drawRoundedRect(box, 12, 12);
    }
    const QColor iconColor = m_selected ? primary : AppColors::textSecondaryFor(b);
    paintMomentIcon(p, QRectF(box.left() + 12, box.center().y() - 11, 22, 22), visibilityIcon(m_visibility),
                    iconColor);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(AppColors::textPrimaryFor(b));
    p.drawText(QRectF(box.left() + 46, box.top() + 8, box.width() - 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
               label(m_visibility));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(AppColors::textSecondaryFor(b));
    p.drawText(QRectF(box.left() + 46, box.top() + 30, box.width() - 90, 18),
               Qt::AlignLeft | Qt::AlignVCenter, _description());
    if (m_selected) {
        QPainterPath check;
        const QRectF mark(box.right() - 34, box.center().y() - 11, 22, 22);
        check.moveTo(mark.left() + 4, mark.center().y());
        check.lineTo(mark.left() + 9, mark.bottom() - 5);
        check.lineTo(mark.right() - 3, mark.top() + 6);
        p.setPen(QPen(primary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    }
}

// ---- The page ---------------------------------------------------------------------------------

MomentPublishPage::MomentPublishPage(ProviderContainer& container, bool dark, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_notifier(&container.read(momentProvider))
    , m_dark(dark)
    , m_embedded(embedded) {
    setObjectName(u"MomentPublishPage"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildCompactHeader());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"publish_scroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(_buildEditArea());
    column->addWidget(m_scroll, 1);
    column->addWidget(_buildCompactToolbar());

    m_panelBox = new QWidget(this);
    m_panelBox->setObjectName(u"publish_panel_box"_s);
    m_panelBox->setFixedHeight(0);
    auto* panelLayout = new QVBoxLayout(m_panelBox);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = new PanelEmojiPicker(
        container, [this](const PickerChoice& choice) { handlePanelChoice(choice); }, kPanelHeight,
        m_panelBox);
    panelLayout->addWidget(m_panel);
    column->addWidget(m_panelBox);
    m_panelHeight = new ClockAnimation(250ms, QEasingCurve::OutCubic, this);
    connect(m_panelHeight, &ClockAnimation::valueChanged, this,
            [this](qreal v) { m_panelBox->setFixedHeight(qRound(v * kPanelHeight)); });

    connect(&container.read(authServiceProvider), &NotifierBase::stateChanged, this,
            [this] { refreshHeader(); });
    new ThemeFollower(this, [this] {
        m_dark = AppColors::brightnessOf(this) == Brightness::dark;
        applyColours();
        refresh();
    });
    applyColours();
    refresh();
}

void MomentPublishPage::applyColours() {
    const Brightness b = publishBrightness(m_dark);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(b));
    setPalette(palette);
    static_cast<MomentIconButton*>(m_back)->setColors(AppColors::textPrimaryFor(b));
    styleMomentLabel(m_title, 18, 600, AppColors::textPrimaryFor(b));
    styleMomentLabel(m_name, 16, 600, AppColors::textPrimaryFor(b));
    m_text->setStyleSheet(
        u"QTextEdit { background: transparent; border: none; color: %1; font-size: 16px; }"_s.arg(
            AppColors::textPrimaryFor(b).name(QColor::HexArgb)));
    m_statusSpinner->setColor(AppColors::primaryFor(b));
    styleMomentLabel(m_statusText, 13, 400, AppColors::textSecondaryFor(b));
    for (CompactToolButton* tool : std::as_const(m_tools)) {
        tool->setDark(m_dark);
    }
    styleMomentLabel(m_mediaChip, 12, 500, AppColors::textSecondaryFor(b));
    styleMomentLabel(m_counter, 12, 400, AppColors::textTertiaryFor(b));
    m_post->update();
    m_visibilityChip->update();
}

QWidget* MomentPublishPage::_buildCompactHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(u"publish_header"_s);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 16, 4);
    auto* back = new MomentIconButton(MomentIcon::back, 44, 24, header);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setObjectName(u"publish_back"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { closeScreen(); });
    m_back = back;
    bar->addWidget(back);
    auto* title = new QLabel(pickText(u"Post Moment"_s, u"发布动态"_s, u"發佈動態"_s), header);
    title->setObjectName(u"publish_title"_s);
    m_title = title;
    bar->addWidget(title, 1);
    // The painted parts read the theme as they paint.
    m_post = new PublishPainted(
        [this](QPainter& p, const QRect& r) {
            const QColor primary = AppColors::primaryFor(publishBrightness(m_dark));
            p.setPen(Qt::NoPen);
            p.setBrush(_canPublish() ? primary : (m_dark ? QColor(0xFF3A3A3C) : QColor(0xFFBDBDBD)));
            p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
            if (_isPublishing) {
                return;
            }
            QFont font = p.font();
            font.setPixelSize(14);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, pickText(u"Post"_s, u"发布"_s, u"發佈"_s));
        },
        QSize(64, 32), header);
    m_post->setObjectName(u"publish_post"_s);
    m_post->setFixedSize(64, 32);
    auto* postLayout = new QHBoxLayout(m_post);
    postLayout->setContentsMargins(0, 0, 0, 0);
    m_postSpinner = new MomentSpinner(16, Qt::white, m_post);
    m_postSpinner->hide();
    postLayout->addWidget(m_postSpinner, 0, Qt::AlignCenter);
    connect(m_post, &QAbstractButton::clicked, this, [this] { fireAndForget(_publish()); });
    bar->addWidget(m_post);
    column->addLayout(bar);

    auto* user = new QHBoxLayout;
    user->setContentsMargins(16, 4, 16, 4);
    user->setSpacing(12);
    m_avatar =
        new AvatarWidget(QString(), std::nullopt, std::nullopt, kAvatarSize, std::nullopt, true, header);
    m_avatar->setObjectName(u"publish_avatar"_s);
    user->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new QLabel(header);
    m_name->setObjectName(u"publish_user_name"_s);
    texts->addWidget(m_name);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_visibilityChip = new PublishPainted(
        [this](QPainter& p, const QRect& r) {
            const QColor link = AppColors::linkFor(publishBrightness(m_dark));
            QColor tint = link;
            tint.setAlphaF(m_dark ? 0.2 : 0.1);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
            paintMomentIcon(p, QRectF(8, (r.height() - 14) / 2.0, 14, 14), visibilityIcon(_visibility), link);
            QFont font = p.font();
            font.setPixelSize(12);
            font.setWeight(QFont::Medium);
            p.setFont(font);
            p.setPen(link);
            p.drawText(QRectF(26, 0, r.width() - 44, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       label(_visibility));
            QPainterPath arrow;
            arrow.moveTo(r.width() - 16, r.height() / 2.0 - 2);
            arrow.lineTo(r.width() - 12, r.height() / 2.0 + 2);
            arrow.lineTo(r.width() - 8, r.height() / 2.0 - 2);
            p.setPen(QPen(link, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arrow);
        },
        QSize(110, 24), header);
    m_visibilityChip->setObjectName(u"publish_visibility_chip"_s);
    connect(m_visibilityChip, &QAbstractButton::clicked, this, [this] { _showVisibilityPicker(); });
    chips->addWidget(m_visibilityChip);
    m_reviewHint = new QLabel(header);
    m_reviewHint->setObjectName(u"publish_review_hint"_s);
    m_reviewHint->hide();
    chips->addWidget(m_reviewHint);
    chips->addStretch(1);
    texts->addLayout(chips);
    user->addLayout(texts, 1);
    column->addLayout(user);
    return header;
}

QWidget* MomentPublishPage::_buildEditArea() {
    auto* body = new QWidget;
    body->setObjectName(u"publish_body"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    m_text = new QTextEdit(body);
    m_text->setObjectName(u"publish_text"_s);
    m_text->setAcceptRichText(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setPlaceholderText(
        pickText(u"Share your thoughts..."_s, u"分享你的想法..."_s, u"分享你的想法..."_s));
    m_text->setAccessibleName(m_text->placeholderText());
    m_text->installEventFilter(this);
    m_text->viewport()->installEventFilter(this);
    connect(m_text, &QTextEdit::textChanged, this, [this] {
        fitTextField();
        refreshPostButton();
        refreshToolbar();
    });
    column->addWidget(m_text);
    m_mediaHolder = new QWidget(body);
    m_mediaHolder->setObjectName(u"publish_media"_s);
    auto* mediaLayout = new QVBoxLayout(m_mediaHolder);
    mediaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_mediaHolder);

    m_statusRow = new QWidget(body);
    m_statusRow->setObjectName(u"publish_upload_status"_s);
    auto* status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_statusSpinner = new MomentSpinner(16, QColor(), m_statusRow);
    status->addWidget(m_statusSpinner);
    m_statusText = new QLabel(m_statusRow);
    status->addWidget(m_statusText, 1);
    m_statusRow->hide();
    column->addWidget(m_statusRow);

    m_topicsRow = new QWidget(body);
    m_topicsRow->setObjectName(u"publish_topics"_s);
    auto* topicsLayout = new QVBoxLayout(m_topicsRow);
    topicsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_topicsRow);
    column->addStretch(1);
    return body;
}

void MomentPublishPage::fitTextField() {
    const QFontMetrics metrics(m_text->font());
    const int minimum = metrics.lineSpacing() * 5 + 12;
    m_text->document()->setTextWidth(m_text->viewport()->width());
    const int wanted = int(m_text->document()->size().height()) + 12;
    m_text->setFixedHeight(std::max(minimum, wanted));
}

QWidget* MomentPublishPage::_buildCompactToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"publish_toolbar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 16, 4);
    row->setSpacing(2);
    const std::vector<std::function<void()>> taps{
        [this] { toggleEmojiPanel(); },          [this] { fireAndForget(_pickImages()); },
        [this] { fireAndForget(_takePhoto()); }, [this] { fireAndForget(_pickVideo()); },
        [this] { _showTopicPicker(); },          [this] { insertAtSign(); },
    };
    for (int i = 0; i < int(taps.size()); ++i) {
        auto* button = new CompactToolButton({}, QString(), taps[size_t(i)], false, false, m_dark, bar);
        button->setObjectName(u"publish_tool_"_s + QString::number(i));
        m_tools << button;
        row->addWidget(button);
    }
    row->addStretch(1);
    m_mediaChip = new QLabel(bar);
    m_mediaChip->setObjectName(u"publish_media_chip"_s);
    row->addWidget(m_mediaChip);
    m_counter = new QLabel(bar);
    m_counter->setObjectName(u"publish_counter"_s);
    row->addWidget(m_counter);
    return bar;
}

CompactToolButton* MomentPublishPage::toolButton(int index) const {
    return index >= 0 && index < m_tools.size() ? m_tools.at(index) : nullptr;
}

void MomentPublishPage::refreshToolbar() {
    if (m_tools.size() < 6) {
        return;
    }
    const bool hasVideo = _video.has_value();
    const int n = int(_images.size());
    m_tools[0]->set(
        [open = _showEmojiPanel](QPainter& p, const QRectF& box, const QColor& c) {
            paintMomentIcon(p, box, open ? MomentIcon::keyboard : MomentIcon::emojiFace, c);
        },
        pickText(u"Emoji"_s, u"表情"_s, u"表情"_s), false, _showEmojiPanel);
    m_tools[1]->set([](QPainter& p, const QRectF& box,
                       const QColor& c) { paintMomentIcon(p, box, MomentIcon::photoLibrary, c); },
                    n > 0 ? QString::number(n) + u"/9"_s : pickText(u"Album"_s, u"相册"_s, u"相簿"_s),
                    hasVideo, false);
    m_tools[2]->set([](QPainter& p, const QRectF& box, const QColor& c) { paintCameraIcon(p, box, c); },
                    pickText(u"Camera"_s, u"拍照"_s, u"拍照"_s), hasVideo || n >= kMaxImages, false);
    m_tools[3]->set(
        [](QPainter& p, const QRectF& box, const QColor& c) {
            paintMomentIcon(p, box, MomentIcon::videoCamera, c);
        },
        hasVideo ? pickText(u"Selected"_s, u"已选"_s, u"已選"_s) : pickText(u"Video"_s, u"视频"_s, u"影片"_s),
        n > 0, false);
    m_tools[4]->set([](QPainter& p, const QRectF& box, const QColor& c) { paintTextIcon(p, box, c, u"#"_s); },
                    pickText(u"Topic"_s, u"话题"_s, u"話題"_s), false, false);
    m_tools[5]->set([](QPainter& p, const QRectF& box, const QColor& c) { paintTextIcon(p, box, c, u"@"_s); },
                    u"@"_s, false, false);
    m_mediaChip->setVisible(_hasMedia());
    m_mediaChip->setText(hasVideo ? u"▶ 1"_s : (n > 0 ? u"▣ "_s + QString::number(n) : QString()));
    const QString t = text();
    m_counter->setVisible(!t.isEmpty());
    m_counter->setText(QString::number(t.size()));
}

QString MomentPublishPage::mediaChipText() const {
    return m_mediaChip->isHidden() ? QString() : m_mediaChip->text();
}

QString MomentPublishPage::counterText() const {
    return m_counter->isHidden() ? QString() : m_counter->text();
}

QString MomentPublishPage::uploadStatusText() const {
    return m_statusRow->isHidden() ? QString() : m_statusText->text();
}

QString MomentPublishPage::userNameText() const {
    return m_name->text();
}

QString MomentPublishPage::reviewHintText() const {
    return m_reviewHint->isHidden() ? QString() : m_reviewHint->text();
}

void MomentPublishPage::refreshHeader() {
    const AuthState& auth = m_container.read(authServiceProvider).state();
    QString name;
    if (auth.user) {
        name = !auth.user->nickname.isEmpty() ? auth.user->nickname : auth.user->username;
    }
    if (name.isEmpty()) {
        name = AppLocalizations::current().get(u"me");
    }
    m_name->setText(name);
    m_avatar->setName(name);
    m_avatar->setAvatar(auth.user ? auth.user->avatar : std::nullopt);
    m_avatar->setUserId(auth.user ? std::optional<QString>(auth.user->id) : std::nullopt);
    QFont chipFont;
    chipFont.setPixelSize(12);
    static_cast<PublishPainted*>(m_visibilityChip)
        ->setPreferred(QSize(QFontMetrics(chipFont).horizontalAdvance(label(_visibility)) + 48, 24));
    m_visibilityChip->setFixedSize(m_visibilityChip->sizeHint());
    m_visibilityChip->update();
    if (!_reviewEnabled) {
        m_reviewHint->hide();
        return;
    }
    const bool review = *_reviewEnabled;
    const QColor tone = review ? QColor(0xFFFF9800) : QColor(0xFF4CAF50);
    QColor tint = tone;
    tint.setAlphaF(0.12);
    const QColor textColor = m_dark ? tone.lighter(130) : tone.darker(130);
    m_reviewHint->setText(review ? pickText(u"Posts currently require review"_s, u"当前发布后需要审核"_s,
                                            u"目前發佈後需要審核"_s)
                                 : pickText(u"Posts will appear immediately"_s, u"当前发布后将直接显示"_s,
                                            u"目前發佈後將直接顯示"_s));
    m_reviewHint->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 11px; }"_s
            .arg(tint.name(QColor::HexArgb), textColor.name(QColor::HexArgb)));
    m_reviewHint->setProperty("reviewTone", review ? u"orange"_s : u"green"_s);
    m_reviewHint->show();
}

void MomentPublishPage::refreshPostButton() {
    m_post->setEnabled(_canPublish() && !_isPublishing);
    m_postSpinner->setVisible(_isPublishing);
    m_post->update();
}

void MomentPublishPage::refresh() {
    refreshHeader();
    refreshPostButton();
    refreshToolbar();
    _buildMediaPreview();
    _buildUploadingStatus();
    _buildSelectedTopics();
}

void MomentPublishPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTextField();
    if (!_images.isEmpty()) {
        _buildMediaPreview();
    }
}

void MomentPublishPage::_buildMediaPreview() {
    if (m_imagesGrid) {
        m_imagesGrid->deleteLater();
        m_mediaHolder->layout()->removeWidget(m_imagesGrid);
        m_imagesGrid = nullptr;
    }
    if (m_videoPreview) {
        m_videoPreview->deleteLater();
        m_mediaHolder->layout()->removeWidget(m_videoPreview);
        m_videoPreview = nullptr;
        m_videoSpinner = nullptr;
    }
    if (_video) {
        _buildVideoPreview();
    } else if (!_images.isEmpty()) {
        _buildImagesGrid();
    }
    m_mediaHolder->setVisible(_hasMedia());
}

void MomentPublishPage::_buildImagesGrid() {
    auto* grid = new PublishFlow(4, m_mediaHolder);
    grid->setObjectName(u"publish_images_grid"_s);
    const int n = int(_images.size());
    // The page's own width: inside the desktop panel the window is far wider than the page.
    const QSize size = imageTileSize(n, width());
    for (int i = 0; i < n; ++i) {
        grid->add(new PublishImageTile(
            _images.at(i), size, i, n >= 2, [this, i] { _removeImage(i); }, grid));
    }
    m_imagesGrid = grid;
    m_mediaHolder->layout()->addWidget(grid);
}

QList<QWidget*> MomentPublishPage::imageTiles() const {
    QList<QWidget*> tiles;
    if (!m_imagesGrid) {
        return tiles;
    }
    for (QObject* child : m_imagesGrid->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && widget->objectName() == u"publish_image_tile"_s) {
            tiles << widget;
        }
    }
    return tiles;
}

void MomentPublishPage::_buildVideoPreview() {
    auto* preview = new QWidget(m_mediaHolder);
    preview->setObjectName(u"publish_video_preview"_s);
    preview->setFixedHeight(200);
    QImage still;
    if (_videoThumbnail) {
        still = QImage::fromData(*_videoThumbnail);
    }
    auto* picture = new PublishPainted(
        [still](QPainter& p, const QRect& r) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(r), 12, 12);
            p.setClipPath(clip);
            p.fillRect(r, Qt::black);
            if (!still.isNull()) {
                const QImage scaled =
                    still.scaled(r.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                p.drawImage(r, scaled,
                            QRect((scaled.width() - r.width()) / 2, (scaled.height() - r.height()) / 2,
                                  r.width(), r.height()));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(QRectF(r.center().x() - 26, r.center().y() - 26, 52, 52));
            paintMomentIcon(p, QRectF(r.center().x() - 16, r.center().y() - 16, 32, 32), MomentIcon::play,
                            Qt::white);
            QFont font = p.font();
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            const QString label = pickText(u"Video"_s, u"视频"_s, u"影片"_s);
            const QRectF tag(10, r.height() - 30, QFontMetrics(font).horizontalAdvance(label) + 16, 20);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(tag, 6, 6);
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, label);
        },
        QSize(200, 200), preview);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    if (!_videoThumbnail) {
        m_videoSpinner = new MomentSpinner(28, Qt::white, preview);
        m_videoSpinner->setObjectName(u"publish_video_spinner"_s);
        m_videoSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* cross = new PublishPainted([](QPainter& p, const QRect& r) { paintRoundCross(p, QRectF(r)); },
                                     QSize(26, 26), preview);
    cross->setObjectName(u"publish_video_remove"_s);
    connect(cross, &QAbstractButton::clicked, this, [this] { _removeVideo(); });
    // The spinner and the cross follow the preview's width.
    class Placer : public QObject {
    public:
        Placer(QWidget* box, QWidget* spinner, QWidget* x)
            : QObject(box), m_box(box), m_spinner(spinner), m_x(x) {
            box->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                if (m_spinner) {
                    m_spinner->setGeometry(m_box->width() / 2 - 14, 24, 28, 28);
                }
                m_x->setGeometry(m_box->width() - 34, 8, 26, 26);
                m_x->raise();
            }
            return false;
        }

    private:
        QWidget* m_box;
        QPointer<QWidget> m_spinner;
        QWidget* m_x;
    };
    new Placer(preview, m_videoSpinner, cross);
    m_videoPreview = preview;
    m_mediaHolder->layout()->addWidget(preview);
}

bool MomentPublishPage::videoSpinnerShown() const {
    return m_videoPreview && m_videoSpinner;
}

void MomentPublishPage::_buildUploadingStatus() {
    m_statusRow->setVisible(_isUploading);
    m_statusText->setText(
        _uploadStatus.value_or(pickText(u"Uploading..."_s, u"正在上传..."_s, u"上傳中..."_s)));
}

void MomentPublishPage::_buildSelectedTopics() {
    QLayout* layout = m_topicsRow->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    m_topicsRow->setVisible(!_topics.isEmpty());
    if (_topics.isEmpty()) {
        return;
    }
    const Brightness b = publishBrightness(m_dark);
    auto* flow = new PublishFlow(8, m_topicsRow);
    const QColor link = AppColors::linkFor(b);
    for (const QString& topic : std::as_const(_topics)) {
        auto* chip = new QWidget;
        chip->setObjectName(u"publish_topic_chip"_s);
        chip->setStyleSheet(u"#publish_topic_chip { background: %1; border-radius: 14px; }"_s.arg(
            QColor(link.red(), link.green(), link.blue(), 26).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 4, 6, 4);
        row->setSpacing(4);
        auto* name = new QLabel(u"#"_s + topic, chip);
        styleMomentLabel(name, 13, 500, link);
        row->addWidget(name);
        auto* cross = new MomentIconButton(MomentIcon::close, 18, 12, chip);
        setAccessibleNameTexts(cross, u"Remove topic"_s, u"移除话题"_s, u"移除話題"_s);
        cross->setObjectName(u"publish_topic_remove"_s);
        cross->setColors(link);
        connect(cross, &QAbstractButton::clicked, this, [this, topic] {
            Haptics::selectionClick();
            _topics.removeOne(topic);
            refresh();
        });
        row->addWidget(cross);
        chip->adjustSize();
        chip->setFixedSize(chip->sizeHint());
        flow->add(chip);
    }
    layout->addWidget(flow);
}

QList<QAbstractButton*> MomentPublishPage::topicChipCrosses() const {
    QList<QAbstractButton*> crosses;
    for (QAbstractButton* button : m_topicsRow->findChildren<QAbstractButton*>(u"publish_topic_remove"_s)) {
        crosses << button;
    }
    return crosses;
}

// ---- Sheets -----------------------------------------------------------------------------------

void MomentPublishPage::openSheet(QWidget* content, double fraction) {
    if (m_sheet) {
        m_sheet->dismiss();
    }
    ModalBottomSheet::Options options;
    if (fraction > 0) {
        options.initialFraction = fraction;
        options.minFraction = fraction;
        options.maxFraction = fraction;
    }
    m_sheet = new ModalBottomSheet(this, content, options);
    m_sheet->open();
}

void MomentPublishPage::_showTopicPicker() {
    Haptics::selectionClick();
    const QList<Topic> trending = m_notifier ? m_notifier->state().hotTopics : QList<Topic>();
    const Brightness b = publishBrightness(m_dark);
    auto* content = new QWidget;
    content->setObjectName(u"publish_topic_sheet"_s);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(b));
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(pickText(u"Add Topic"_s, u"添加话题"_s, u"新增話題"_s), content);
    title->setObjectName(u"publish_topic_title"_s);
    styleMomentLabel(title, 17, 600, AppColors::textPrimaryFor(b));
    head->addWidget(title, 1);
    auto* close = new MomentIconButton(MomentIcon::close, 36, 20, content);
    setAccessibleNameTexts(close, u"Close"_s, u"关闭"_s, u"關閉"_s);
    close->setObjectName(u"publish_topic_close"_s);
    close->setColors(AppColors::textSecondaryFor(b));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_sheet) {
            m_sheet->dismiss();
        }
    });
    head->addWidget(close);
    column->addLayout(head);

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    auto* input = new QLineEdit(content);
    input->setObjectName(u"publish_topic_input"_s);
    input->setPlaceholderText(pickText(u"Enter a custom topic"_s, u"输入自定义话题"_s, u"輸入自訂話題"_s));
    input->setAccessibleName(input->placeholderText());
    auto* hash = new QLabel(u"#"_s, content);
    styleMomentLabel(hash, 18, 600, AppColors::linkFor(b));
    inputRow->addWidget(hash);
    inputRow->addWidget(input, 1);
    auto* add = new QPushButton(pickText(u"Add"_s, u"添加"_s, u"新增"_s), content);
    add->setObjectName(u"publish_topic_add"_s);
    inputRow->addWidget(add);
    column->addLayout(inputRow);
    const auto submit = [this, input] {
        if (input->text().trimmed().isEmpty()) {
            return;
        }
        const QString topic = cleanCustomTopic(input->text());
        if (!topic.isEmpty() && !_topics.contains(topic)) {
            _topics << topic;
            refresh();
        }
        if (m_sheet) {
            m_sheet->dismiss();
        }
    };
    connect(add, &QPushButton::clicked, this, submit);
    connect(input, &QLineEdit::returnPressed, this, submit);

    auto* trendingTitle =
        new QLabel(u"🔥 "_s + pickText(u"Trending Topics"_s, u"热门话题"_s, u"熱門話題"_s), content);
    trendingTitle->setObjectName(u"publish_trending_title"_s);
    styleMomentLabel(trendingTitle, 15, 600, AppColors::textPrimaryFor(b));
    column->addWidget(trendingTitle);
    if (trending.isEmpty()) {
        auto* none = new QLabel(pickText(u"No trending topics yet. Create one now."_s,
                                         u"暂无热门话题，快来创建吧！"_s, u"暫無熱門話題，快來建立吧！"_s),
                                content);
        none->setObjectName(u"publish_trending_empty"_s);
        styleMomentLabel(none, 13, 400, AppColors::textSecondaryFor(b));
        column->addWidget(none);
    } else {
        auto* flow = new PublishFlow(8, content);
        const QColor primary = AppColors::primaryFor(b);
        const QColor link = AppColors::linkFor(b);
        for (const Topic& topic : trending) {
            QString text = u"#"_s + topic.name;
            if (topic.is_hot) {
                text += u" 🔥"_s;
            }
            if (topic.post_count > 0) {
                text += u' ' + QString::number(topic.post_count);
            }
            const bool chosen = _topics.contains(topic.name);
            auto* chip = new QPushButton(text);
            chip->setObjectName(u"publish_trending_chip"_s);
            chip->setProperty("chosen", chosen);
            chip->setCursor(Qt::PointingHandCursor);
            QColor tint = primary;
            tint.setAlphaF(chosen ? 0.12 : 0.0);
            chip->setStyleSheet(
                u"QPushButton { border-radius: 14px; padding: 4px 12px; background: %1; border: 1px solid %2; color: %3; }"_s
                    .arg(chosen ? tint.name(QColor::HexArgb) : AppColors::cardFor(b).name(QColor::HexArgb),
                         chosen ? primary.name(QColor::HexArgb)
                                : AppColors::dividerFor(b).name(QColor::HexArgb),
                         chosen ? link.name(QColor::HexArgb)
                                : AppColors::textPrimaryFor(b).name(QColor::HexArgb)));
            const QString name = topic.name;
            connect(chip, &QPushButton::clicked, this, [this, name] {
                Haptics::selectionClick();
                if (!_topics.contains(name)) {
                    _topics << name;
                    refresh();
                }
                if (m_sheet) {
                    m_sheet->dismiss();
                }
            });
            chip->setFixedSize(chip->sizeHint());
            flow->add(chip);
        }
        column->addWidget(flow);
    }
    column->addStretch(1);
    openSheet(content, 0.6);
    input->setFocus(Qt::OtherFocusReason);
}

void MomentPublishPage::_showVisibilityPicker() {
    Haptics::selectionClick();
    const Brightness b = publishBrightness(m_dark);
    auto* content = new QWidget;
    content->setObjectName(u"publish_visibility_sheet"_s);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(b));
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(4);
    auto* title = new QLabel(pickText(u"Who can view this"_s, u"谁可以看"_s, u"誰可以看"_s), content);
    title->setObjectName(u"publish_visibility_title"_s);
    title->setContentsMargins(16, 0, 16, 8);
    styleMomentLabel(title, 17, 600, AppColors::textPrimaryFor(b));
    column->addWidget(title);
    for (const MomentVisibility value : {MomentVisibility::public_, MomentVisibility::contacts,
                                         MomentVisibility::selected, MomentVisibility::private_}) {
        column->addWidget(new CompactVisibilityOption(
            value, value == _visibility, m_dark,
            [this, value] {
                Haptics::selectionClick();
                _visibility = value;
                refresh();
                if (m_sheet) {
                    m_sheet->dismiss();
                }
            },
            content));
    }
    openSheet(content, 0);
}

}  // namespace zuvaro::app
