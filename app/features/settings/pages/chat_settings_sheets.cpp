/*
 * Two preset pickers, one for bubble colours and one for the chat background, share a base that
 * holds the selected index and a builder for the title row and preview. A static show() creates a
 * sheet and present() opens it in a modal that Done dismisses. A click on a cell goes through
 * select(), which checks the index and refreshes the marks, and only then is the choice written to
 * the notifier. Watched notifiers lead back to refresh(), so it must be harmless to repeat. The
 * selection starts at a fixed preset and is matched to the stored one after the first show.
 */
#include "app/features/settings/pages/chat_settings_sheets.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/utils/chat_background_import.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kSelectionMs = 200;

QColor sheetSurface(bool dark) {
    return dark ? QColor::fromRgba(0xFF151920) : QColor(Qt::white);
}

// The left-to-right gradient the bubble preview falls back on without a gradient background.
ChatGradient fallbackPreviewGradient() {
    ChatGradient gradient;
    gradient.begin = {0, 0.5};
    gradient.end = {1, 0.5};
    gradient.colors = {QColor::fromRgba(0xFFE8D5E0), QColor::fromRgba(0xFFD4C5E0),
                       QColor::fromRgba(0xFFC5D0E8)};
    return gradient;
}

// The rounded surface of a picker sheet with its handle.
class PickerSurface : public QWidget {
public:
    PickerSurface(bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sheetSurface(m_dark));
        QPainterPath path;
        // The shape runs 20 past the bottom edge, so the lower round corners fall outside the
        // widget and only the upper ones show. At a height of 600 it ends at 620, and the curves
        // lie between 600 and 620.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
        painter.drawPath(path);
        painter.setBrush(QColor(0xC7, 0xCB, 0xD1));
        // The handle is centred and covers 8 to 12 from the top; the title row's top margin of 22
        // keeps clear of it.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
    }

private:
    bool m_dark;
};

// A gradient panel with the pattern over it, corners rounded.
class GradientPanel : public QWidget {
public:
    GradientPanel(qreal radius, qreal patternOpacity, QWidget* parent)
        : QWidget(parent), m_radius(radius), m_patternOpacity(patternOpacity) {}
    // Repaints only on a real change, because the sheets pass the gradient again on every
    // refresh().
    void setGradient(const ChatGradient& gradient) {
        if (!(gradient == m_gradient)) {
            m_gradient = gradient;
            update();
        }
    }
    const ChatGradient& gradient() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The clip is set before both the gradient and the pattern, so neither paints into the
        // rounded corners.
        painter.setClipPath(clip);
        painter.fillRect(rect(), m_gradient.toLinearGradient(QRectF(rect())));
        paintBackgroundPattern(painter, QRectF(rect()), Qt::white, m_patternOpacity);
    }

private:
    qreal m_radius;
    qreal m_patternOpacity;
    ChatGradient m_gradient;
};

// A cell whose selection fades in and out over 200 ms.
class SelectableCell : public QAbstractButton {
public:
    // Selection here is separate from the button's own checked state: a click does not select the
    // cell, it only reaches the sheet, which then calls setSelected() on all its cells.
    explicit SelectableCell(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        m_animation.setDuration(kSelectionMs);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toReal();
            update();
        });
    }
    // An unchanged value returns at once, so a refresh() over every cell does not restart a fade
    // that is still running.
    void setSelected(bool selected) {
        if (selected == m_selected) {
            return;
        }
        m_selected = selected;
        // Mirrors the flag as a dynamic property, readable through QObject::property() without
        // knowing this class.
        setProperty("selected", selected);
        m_animation.stop();
        if (!isVisible()) {
            // Not on screen yet: the sheet opens with its mark in place.
            m_progress = selected ? 1.0 : 0.0;
            update();
            return;
        }
        // Starts from the current progress rather than from 0 or 1, so a change of mind in
        // mid-fade does not jump: a cell deselected at 0.6 runs from 0.6 to 0. Both ends are
        // qreal, since QVariantAnimation interpolates only between values of one type.
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(selected ? 1.0 : 0.0);
        m_animation.start();
    }
    bool isSelected() const { return m_selected; }

protected:
    // 0 is unselected and 1 is selected. The subclasses paint from this value and not from
    // m_selected, which flips before the fade begins.
    qreal m_progress = 0;
    bool m_selected = false;

private:
    QVariantAnimation m_animation;
};

// A bubble preset: its incoming bar above its outgoing bar.
class PresetCell : public SelectableCell {
public:
    PresetCell(const BubbleColorPreset& preset, QWidget* parent) : SelectableCell(parent), m_preset(preset) {
        setFixedHeight(74);
        setMinimumWidth(52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 3 px margin is room for the glow, which grows back by the same 3 px to the widget's
        // edge and would otherwise be cut off.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        const QColor primary = AppColors::primaryFor(this);
        if (m_progress > 0) {
            QColor glow = primary;
            glow.setAlphaF(float(0.18 * m_progress));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 14, 14);
        }
        // Unlike the glow, the border does not fade but switches at the halfway point: at 0.4 it
        // is still the thin grey line, at 0.6 it is 2 px in the primary colour.
        QColor border = m_progress > 0.5 ? primary : QColor(0, 0, 0, 30);
        painter.setPen(QPen(border, m_progress > 0.5 ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 12, 12);
        // In the fixed height of 74 the box spans 3 to 71, the incoming bar 13 to 25, the outgoing
        // bar 29 to 41 and the check mark 47 to 65. Changing the height or a bar means checking
        // that the mark still fits below.
        const QRectF bars = box.adjusted(10, 10, -10, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_preset.incoming));
        painter.drawRoundedRect(QRectF(bars.left(), bars.top(), bars.width(), 12), 6, 6);
        painter.setBrush(QColor::fromRgba(m_preset.outgoing));
        painter.drawRoundedRect(QRectF(bars.left(), bars.top() + 16, bars.width(), 12), 6, 6);
        if (m_progress > 0) {
            // The opacity applies to everything painted afterwards, so the mark has to stay the
            // last thing drawn.
            painter.setOpacity(m_progress);
            paintSettingsGlyph(painter, SettingsGlyph::checkCircle,
                               QRectF(box.center().x() - 9, box.bottom() - 24, 18, 18), primary);
        }
    }

private:
    BubbleColorPreset m_preset;
};

// A gradient preset tile.
class GradientTile : public SelectableCell {
public:
    GradientTile(const ChatGradient& gradient, QWidget* parent)
        : SelectableCell(parent), m_gradient(gradient) {
        setFixedHeight(110);
        setMinimumWidth(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::primaryFor(this);
        const QRectF outer = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (m_progress > 0) {
            QColor glow = primary;
            glow.setAlphaF(float(0.25 * m_progress));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(outer.adjusted(-3, -3, 3, 3), 15, 15);
        }
        // Selected: a 3 px border and the picture inside it at radius 9.
        const qreal inset = 3 * m_progress;
        // The picture shrinks as the selection fades in: at 0.5 it is inset by 1.5 with a radius
        // of 10.5, and at 1 by 3 with a radius of 9.
        const QRectF inner = outer.adjusted(inset, inset, -inset, -inset);
        const qreal radius = 12 - 3 * m_progress;
        // Painted as a full rectangle, not as an outline. The picture goes over its middle, and
        // the ring left uncovered is the border, so this has to come before the picture.
        if (m_progress > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(primary);
            painter.drawRoundedRect(outer, 12, 12);
        }
        QPainterPath clip;
        clip.addRoundedRect(inner, radius, radius);
        // Restoring ends the clip to the picture and undoes whatever painter settings were changed
        // while drawing the pattern.
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(inner, m_gradient.toLinearGradient(inner));
        paintBackgroundPattern(painter, inner, Qt::white, 0.2);
        painter.restore();
        if (m_progress > 0) {
            painter.setOpacity(m_progress);
            const QRectF mark(inner.right() - 26, inner.top() + 6, 20, 20);
            // After the adjustment the mark is 24 px square and sits 4 px from the top and right
            // edges of the picture.
            paintSettingsGlyph(painter, SettingsGlyph::checkCircle, mark.adjusted(-2, -2, 2, 2), primary);
        }
    }

private:
    ChatGradient m_gradient;
};

// A rounded tile with an icon in the primary colour and a label side by side.
class CustomOptionButton : public QAbstractButton {
public:
    CustomOptionButton(SettingsGlyph icon, const QString& label, bool dark, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_dark(dark) {
        // paintEvent() reads the label back through text(), so the button's own text is the single
        // copy of it.
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dark ? QColor::fromRgba(0xFF222733) : QColor::fromRgba(0xFFF2F4F7));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // Centres icon, gap and label as one group. With a width of 200 and a label of 90 the
        // group is 120 wide and starts at 40, the icon ends at 62 and the label begins at 70,
        // which is the x + 30 used below.
        const int total = 22 + 8 + textWidth;
        const int x = (width() - total) / 2;
        paintSettingsGlyph(painter, m_icon, QRectF(x, height() / 2.0 - 11, 22, 22),
                           AppColors::primaryFor(this));
        painter.setPen(m_dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1F2329));
        painter.drawText(QRect(x + 30, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    SettingsGlyph m_icon;
    bool m_dark;
};

// The title row of a picker sheet: the title and a Done button in the given colour.
QPushButton* addTitleRow(QVBoxLayout* column, QWidget* parent, const QString& title, const QColor& doneColor,
                         bool dark) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 22, 12, 10);
    auto* label = new QLabel(title, parent);
    label->setObjectName(u"pickerTitle"_s);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(dark ? u"#FFFFFF"_s : u"#1F2329"_s));
    row->addWidget(label, 1);
    auto* done = new QPushButton(pickText(u"Done"_s, u"完成"_s, u"完成"_s), parent);
    done->setObjectName(u"pickerDone"_s);
    done->setFlat(true);
    done->setCursor(Qt::PointingHandCursor);
    // QColor::name() yields #rrggbb without alpha, so a translucent colour would come out opaque
    // here.
    done->setStyleSheet(
        u"QPushButton { color: %1; border: none; background: transparent; font-weight: 600; }"_s.arg(
            doneColor.name()));
    row->addWidget(done);
    column->addLayout(row);
    return done;
}

// The scrolling grid of a sheet's presets, 20 from its sides; `grid` receives its layout.
QScrollArea* presetScroll(QWidget* surface, int spacing, QGridLayout** grid) {
    auto* scroll = new QScrollArea(surface);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // Made without a parent because setWidget() takes ownership. The layout must be installed
    // before that call, while cells may be added to it later, which is what both sheets do through
    // `grid`.
    auto* content = new QWidget;
    *grid = new QGridLayout(content);
    (*grid)->setContentsMargins(20, 4, 20, 4);
    (*grid)->setSpacing(spacing);
    scroll->setWidget(content);
    return scroll;
}

// The initial, smallest and largest fractions are equal, which leaves the sheet a single height.
// The modal is already open when it is returned.
ModalBottomSheet* openPickerSheet(QWidget* host, QWidget* sheet, double fraction) {
    ModalBottomSheet::Options options;
    options.initialFraction = fraction;
    options.minFraction = fraction;
    options.maxFraction = fraction;
    auto* modal = new ModalBottomSheet(host, sheet, options);
    modal->open();
    return modal;
}

}  // namespace

// ---- the picker sheets' common part ----

namespace {

// A picker sheet's rounded surface and its column: the title row with its Done button, which
// asks the sheet to close, and the preview panel 20 from the sides, its bubbles still to add.
struct PickerFrame {
    // Handed back by value as a set of pointers; the widgets themselves belong to the sheet's
    // widget tree and live as long as it does.
    QWidget* surface = nullptr;
    QVBoxLayout* column = nullptr;
    QPushButton* done = nullptr;
    GradientPanel* preview = nullptr;
    QVBoxLayout* bubbles = nullptr;
};

// Installs the sheet's outer layout, so it must be called once, before the sheet adds anything of
// its own. Title row and preview go into the column first, and the caller then appends its grid
// and further controls below them.
PickerFrame buildPickerFrame(PresetPickerSheet* sheet, bool dark, int bottomMargin, int spacing,
                             const QString& title, const QColor& doneColor, const QString& previewName,
                             int previewHeight) {
    PickerFrame frame;
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    frame.surface = new PickerSurface(dark, sheet);
    outer->addWidget(frame.surface);
    frame.column = new QVBoxLayout(frame.surface);
    frame.column->setContentsMargins(0, 0, 0, bottomMargin);
    frame.column->setSpacing(spacing);
    frame.done = addTitleRow(frame.column, frame.surface, title, doneColor, dark);
    // Forwards one signal to the other. The sheet does not close itself; present() connects
    // closeRequested to the modal that holds it.
    QObject::connect(frame.done, &QPushButton::clicked, sheet, &PresetPickerSheet::closeRequested);

    frame.preview = new GradientPanel(16, 0.15, frame.surface);
    frame.preview->setObjectName(previewName);
    frame.preview->setFixedHeight(previewHeight);
    frame.bubbles = new QVBoxLayout(frame.preview);
    frame.bubbles->setContentsMargins(16, 16, 16, 16);
    auto* previewMargin = new QHBoxLayout;
    previewMargin->setContentsMargins(20, 0, 20, 0);
    previewMargin->addWidget(frame.preview);
    frame.column->addLayout(previewMargin);
    return frame;
}

}  // namespace

// Does not refresh, as the widgets that refresh() touches are made later by the concrete sheet.
// Each concrete constructor therefore ends with its own call.
PresetPickerSheet::PresetPickerSheet(ProviderContainer& container, bool dark, int presetCount, int selected,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_dark(dark)
    , m_selected(selected)
    , m_presetCount(presetCount) {}

PresetPickerSheet::~PresetPickerSheet() = default;

void PresetPickerSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_corrected) {
        return;
    }
    // Set before the call is queued, so the correction happens once per sheet. Showing the sheet
    // again does not replace a choice made in the meantime.
    m_corrected = true;
    // After the first frame: the stored choice, when it names a preset.
    const QPointer<PresetPickerSheet> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (!self) {
                return;
            }
            // An index outside the presets, such as -1, leaves the starting choice in place. The
            // bubble sheet starts at 19: a stored 4 moves the mark there, a stored -1 keeps it at
            // 19. This changes only what is marked and writes nothing to the notifier.
            const int stored = self->storedIndex();
            if (stored != self->m_selected && stored >= 0 && stored < self->m_presetCount) {
                self->m_selected = stored;
                self->refresh();
            }
        },
        Qt::QueuedConnection);
}

// Returns false for an index out of range, with nothing changed, and callers must then skip
// writing to their notifier. Choosing the current preset again still counts as a choice and
// returns true.
bool PresetPickerSheet::select(int index) {
    if (index < 0 || index >= m_presetCount) {
        return false;
    }
    Haptics::lightImpact();
    // Stored before refresh(), which compares every cell with this index.
    m_selected = index;
    refresh();
    return true;
}

ModalBottomSheet* PresetPickerSheet::present(PresetPickerSheet* sheet, QWidget* host, double fraction) {
    ModalBottomSheet* modal = openPickerSheet(host, sheet, fraction);
    // The modal is the connection's context, so the link ends with it, and the guard covers a
    // modal that has already gone when Done is pressed.
    const QPointer<ModalBottomSheet> guard(modal);
    connect(sheet, &PresetPickerSheet::closeRequested, modal, [guard]() {
        if (guard) {
            guard->dismiss();
        }
    });
    return modal;
}

// ---- preview bubble ----

PreviewBubble::PreviewBubble(const QString& text, bool isSender, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_sender(isSender), m_color(color) {
    setObjectName(isSender ? u"previewBubbleSent"_s : u"previewBubbleReceived"_s);
    // With Maximum the layout may make the bubble narrower than its hint but not wider, so a short
    // text keeps a short bubble.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PreviewBubble::setColor(const QColor& color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QSize PreviewBubble::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    // The 34 covers the paddings in paintEvent(), 1 + 14 on each side, with 4 to spare. A text 100
    // wide gives a bubble of 134; one of 300 is capped at 280 and then elided to 278 - 28 = 250.
    // The font size here must stay equal to the one used for painting.
    return {std::min(metrics.horizontalAdvance(m_text) + 34, 280), metrics.height() + 20};
}

void PreviewBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra pixel at the bottom is for the shadow, which is the same shape moved down by 1.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    constexpr qreal kRadius = 16;
    constexpr qreal kTail = 4;
    // The bottom corner on the speaker's side gets the small radius: right for a sent message,
    // left for a received one.
    const qreal bottomLeft = m_sender ? kRadius : kTail;
    const qreal bottomRight = m_sender ? kTail : kRadius;
    QPainterPath path;
    // The outline runs clockwise from the top left, and each quadTo() uses the box's own corner as
    // its control point, which is what rounds it.
    path.moveTo(box.left() + kRadius, box.top());
    path.lineTo(box.right() - kRadius, box.top());
    path.quadTo(box.right(), box.top(), box.right(), box.top() + kRadius);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.quadTo(box.right(), box.bottom(), box.right() - bottomRight, box.bottom());
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - bottomLeft);
    path.lineTo(box.left(), box.top() + kRadius);
    path.quadTo(box.left(), box.top(), box.left() + kRadius, box.top());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 14));
    painter.drawPath(path.translated(0, 1));
    painter.setBrush(m_color);
    painter.drawPath(path);
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    // The text colour is fixed and does not follow the theme, as it is read against the bubble's
    // colour and not against the sheet.
    painter.setPen(QColor::fromRgba(0xFF1A1A1A));
    painter.drawText(box.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_text, Qt::ElideRight, int(box.width()) - 28));
}

// ---- bubble colour sheet ----

struct BubbleColorPickerSheet::Ui {
    // Two watches, since the preview combines both sources: the bubbles take the stored colours,
    // and the panel behind them takes the background's gradient.
    std::unique_ptr<NotifierWatch<BubbleColorNotifier>> colors;
    std::unique_ptr<NotifierWatch<ChatBackgroundNotifier>> background;
    GradientPanel* preview = nullptr;
    PreviewBubble* incoming = nullptr;
    PreviewBubble* outgoing = nullptr;
    QList<PresetCell*> cells;
    QPushButton* done = nullptr;
};

BubbleColorPickerSheet::BubbleColorPickerSheet(ProviderContainer& container, bool dark, QWidget* parent)
    : PresetPickerSheet(container, dark, kBubbleColorPresetCount, 19, parent), ui_(std::make_unique<Ui>()) {
    setObjectName(u"bubbleColorPickerSheet"_s);
    const PickerFrame frame = buildPickerFrame(
        this, dark, 12, 8, pickText(u"Bubble Colors"_s, u"气泡颜色"_s, u"氣泡顏色"_s),
        AppColors::primaryFor(dark ? Brightness::dark : Brightness::light), u"bubblePreview"_s, 140);
    QWidget* surface = frame.surface;
    QVBoxLayout* column = frame.column;
    QVBoxLayout* bubbles = frame.bubbles;
    ui_->done = frame.done;
    ui_->preview = frame.preview;
    // Only the starting colours for the bubbles; from then on refresh() keeps them up to date
    // through the watch.
    const BubbleColorSettings& current = container.read(bubbleColorProvider).state();
    ui_->incoming = new PreviewBubble(pickText(u"Received message"_s, u"收到的消息"_s, u"收到的消息"_s),
                                      false, current.incoming, ui_->preview);
    ui_->outgoing = new PreviewBubble(pickText(u"Sent message"_s, u"发送的消息"_s, u"傳送的消息"_s), true,
                                      current.outgoing, ui_->preview);
    bubbles->addWidget(ui_->incoming, 0, Qt::AlignLeft);
    bubbles->addWidget(ui_->outgoing, 0, Qt::AlignRight);

    auto* label = new QLabel(pickText(u"Preset Colors"_s, u"预设配色"_s, u"預設配色"_s), surface);
    label->setObjectName(u"presetLabel"_s);
    label->setContentsMargins(20, 8, 20, 0);
    label->setStyleSheet(u"color: %1; background: transparent; font-size: 14px; font-weight: 600;"_s.arg(
        AppColors::textSecondaryFor(dark ? Brightness::dark : Brightness::light).name()));
    column->addWidget(label);

    QGridLayout* gridLayout = nullptr;
    QScrollArea* scroll = presetScroll(surface, 8, &gridLayout);
    const QList<BubbleColorPreset>& presets = bubbleColorPresets();
    // The index ties everything together: the object name, the preset a click chooses, the
    // position in `cells` and the place in a grid of five columns. Preset 7 lands in row 1, column
    // 2.
    for (int i = 0; i < presets.size(); ++i) {
        auto* cell = new PresetCell(presets.at(i), scroll->widget());
        cell->setObjectName(u"bubblePreset%1"_s.arg(i));
        connect(cell, &QAbstractButton::clicked, this, [this, i]() { choosePreset(i); });
        gridLayout->addWidget(cell, i / 5, i % 5);
        ui_->cells.append(cell);
    }
    column->addWidget(scroll, 1);

    const auto changed = [this]() { refresh(); };
    // Created once the bubbles and cells exist, because refresh() writes to them, and before the
    // refresh() below, which reads both watches.
    ui_->colors =
        std::make_unique<NotifierWatch<BubbleColorNotifier>>(container, bubbleColorProvider, this, changed);
    ui_->background = std::make_unique<NotifierWatch<ChatBackgroundNotifier>>(
        container, chatBackgroundProvider, this, changed);
    refresh();
}

BubbleColorPickerSheet::~BubbleColorPickerSheet() = default;

int BubbleColorPickerSheet::storedIndex() const {
    return m_container.read(bubbleColorProvider).presetIndex();
}

void BubbleColorPickerSheet::choosePreset(int index) {
    // Goes first so that m_selected is already right if one of the setters below triggers a
    // refresh().
    if (!select(index)) {
        return;
    }
    const BubbleColorPreset preset = bubbleColorPresets().at(index);
    BubbleColorNotifier& notifier = m_container.read(bubbleColorProvider);
    notifier.setOutgoingColor(QColor::fromRgba(preset.outgoing));
    notifier.setIncomingColor(QColor::fromRgba(preset.incoming));
    notifier.setPresetIndex(index);
    // A deliberate choice: the start-up migration of the former default leaves it alone.
    notifier.markPresetChosen();
}

QWidget* BubbleColorPickerSheet::presetCell(int index) const {
    // Gives nullptr for an index that has no cell.
    return ui_->cells.value(index);
}
PreviewBubble* BubbleColorPickerSheet::incomingPreview() const {
    return ui_->incoming;
}
PreviewBubble* BubbleColorPickerSheet::outgoingPreview() const {
    return ui_->outgoing;
}
ChatGradient BubbleColorPickerSheet::previewGradient() const {
    return ui_->preview->gradient();
}
QAbstractButton* BubbleColorPickerSheet::doneButton() const {
    return ui_->done;
}

// Safe to run at any time after construction and as often as needed, because the setters it calls
// ignore values that have not changed.
void BubbleColorPickerSheet::refresh() {
    const BubbleColorSettings& colors = ui_->colors->get().state();
    ui_->incoming->setColor(colors.incoming);
    ui_->outgoing->setColor(colors.outgoing);
    const ChatBackground& background = ui_->background->get().state();
    // Without a gradient in the stored background, the preview uses the fixed fallback, so it does
    // not show a plain background colour.
    ui_->preview->setGradient(background.gradient ? *background.gradient : fallbackPreviewGradient());
    for (int i = 0; i < ui_->cells.size(); ++i) {
        ui_->cells.at(i)->setSelected(i == m_selected);
    }
}

ModalBottomSheet* BubbleColorPickerSheet::show(ProviderContainer& container, QWidget* host) {
    // Brightness is read from the host once, so an open sheet keeps the look it was created with.
    const bool dark = AppColors::brightnessOf(host) == Brightness::dark;
    return present(new BubbleColorPickerSheet(container, dark), host, 0.7);
}

// ---- background sheet ----

struct BackgroundPickerSheet::Ui {
    // The background notifier is deliberately absent from the watches: the marks follow m_selected
    // alone. Setting a solid colour or a picture from this sheet therefore leaves the marked
    // gradient as it is.
    std::unique_ptr<NotifierWatch<BubbleColorNotifier>> colors;
    GradientPanel* preview = nullptr;
    QList<PreviewBubble*> bubbles;
    QList<GradientTile*> tiles;
    QPushButton* done = nullptr;
    CustomOptionButton* album = nullptr;
    CustomOptionButton* solid = nullptr;
};

BackgroundPickerSheet::BackgroundPickerSheet(ProviderContainer& container, bool dark, QWidget* parent)
    : PresetPickerSheet(container, dark, kChatGradientPresetCount, kDefaultChatGradientIndex, parent)
    , ui_(std::make_unique<Ui>()) {
    setObjectName(u"backgroundPickerSheet"_s);
    const PickerFrame frame = buildPickerFrame(
        this, dark, 16, 10, pickText(u"Chat Background"_s, u"聊天背景"_s, u"聊天背景"_s),
        AppColors::linkFor(dark ? Brightness::dark : Brightness::light), u"backgroundPreview"_s, 170);
    QWidget* surface = frame.surface;
    QVBoxLayout* column = frame.column;
    QVBoxLayout* bubbles = frame.bubbles;
    ui_->done = frame.done;
    ui_->preview = frame.preview;
    bubbles->setSpacing(8);
    const BubbleColorSettings& current = container.read(bubbleColorProvider).state();
    // `sender` decides both the side a bubble sits on and which of the two colours it gets, here
    // and later in refresh().
    const struct {
        QString text;
        bool sender;
    } samples[] = {
        {pickText(u"Hi! How is your day going?"_s, u"你好！今天怎么样？"_s, u"你好！今天怎麼樣？"_s), false},
        {pickText(u"Pretty good, thanks. How about you?"_s, u"很好，谢谢！你呢？"_s, u"很好，謝謝！你呢？"_s),
         true},
        {pickText(u"I am doing great too 😊"_s, u"我也很好 😊"_s, u"我也很好 😊"_s), false},
    };
    for (const auto& sample : samples) {
        auto* bubble = new PreviewBubble(sample.text, sample.sender,
                                         sample.sender ? current.outgoing : current.incoming, ui_->preview);
        bubbles->addWidget(bubble, 0, sample.sender ? Qt::AlignRight : Qt::AlignLeft);
        ui_->bubbles.append(bubble);
    }

    QGridLayout* gridLayout = nullptr;
    QScrollArea* scroll = presetScroll(surface, 10, &gridLayout);
    const QList<ChatGradient>& presets = chatGradientPresets();
    // Four columns here, so tile 6 lands in row 1, column 2. `tiles` keeps the order of the
    // presets, and refresh() relies on that when it compares positions with m_selected.
    for (int i = 0; i < presets.size(); ++i) {
        auto* tile = new GradientTile(presets.at(i), scroll->widget());
        tile->setObjectName(u"gradientTile%1"_s.arg(i));
        connect(tile, &QAbstractButton::clicked, this, [this, i]() { chooseGradient(i); });
        gridLayout->addWidget(tile, i / 4, i % 4);
        ui_->tiles.append(tile);
    }
    column->addWidget(scroll, 1);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(20, 0, 20, 0);
    options->setSpacing(12);
    ui_->album = new CustomOptionButton(SettingsGlyph::photoLibrary,
                                        pickText(u"Choose from Album"_s, u"从相册选择"_s, u"從相簿選擇"_s),
                                        dark, surface);
    ui_->album->setObjectName(u"chooseFromAlbum"_s);
    connect(ui_->album, &QAbstractButton::clicked, this, &BackgroundPickerSheet::chooseFromAlbum);
    ui_->solid = new CustomOptionButton(
        SettingsGlyph::palette, pickText(u"Solid Background"_s, u"纯色背景"_s, u"純色背景"_s), dark, surface);
    ui_->solid->setObjectName(u"solidBackground"_s);
    // The lambda drops the dialog pointer that the method returns.
    connect(ui_->solid, &QAbstractButton::clicked, this, [this]() { showSolidColorDialog(); });
    options->addWidget(ui_->album, 1);
    options->addWidget(ui_->solid, 1);
    column->addLayout(options);

    ui_->colors = std::make_unique<NotifierWatch<BubbleColorNotifier>>(container, bubbleColorProvider, this,
                                                                       [this]() { refresh(); });
    refresh();
}

BackgroundPickerSheet::~BackgroundPickerSheet() {
    // The colour dialog is made on window() and not on the sheet, so it has to be closed here or
    // it could stay open after the sheet is gone.
    if (m_dialog) {
        m_dialog->close();
    }
}

const QList<QColor>& BackgroundPickerSheet::solidColors() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order sets the places in the dialog and the numbers in the button names.
    static const QList<QColor> colors = {
        QColor::fromRgba(0xFFDFE7EB), QColor::fromRgba(0xFFCCE5D6), QColor::fromRgba(0xFFE5DFD0),
        QColor::fromRgba(0xFFD8D0E5), QColor::fromRgba(0xFFD0E0E5), QColor::fromRgba(0xFFE5D0D8),
        QColor::fromRgba(0xFFF5F5F5), QColor::fromRgba(0xFFE8E8E8),
    };
    return colors;
}

int BackgroundPickerSheet::storedIndex() const {
    return m_container.read(chatBackgroundProvider).gradientIndex();
}

void BackgroundPickerSheet::chooseGradient(int index) {
    if (!select(index)) {
        return;
    }
    // Gradient and index are passed together, and the index is what storedIndex() looks for when a
    // sheet is opened the next time.
    m_container.read(chatBackgroundProvider).setGradient(chatGradientPresets().at(index), index);
}

QWidget* BackgroundPickerSheet::gradientTile(int index) const {
    return ui_->tiles.value(index);
}
QAbstractButton* BackgroundPickerSheet::albumButton() const {
    return ui_->album;
}
QAbstractButton* BackgroundPickerSheet::solidButton() const {
    return ui_->solid;
}
QAbstractButton* BackgroundPickerSheet::doneButton() const {
    return ui_->done;
}

void BackgroundPickerSheet::refresh() {
    const BubbleColorSettings& colors = ui_->colors->get().state();
    // Each bubble remembers its side, so the colours can be assigned without relying on the order
    // of the samples.
    for (PreviewBubble* bubble : std::as_const(ui_->bubbles)) {
        bubble->setColor(bubble->isSender() ? colors.outgoing : colors.incoming);
    }
    // The preview shows the selected gradient, also while the background is a solid colour.
    ui_->preview->setGradient(chatGradientPreset(m_selected));
    for (int i = 0; i < ui_->tiles.size(); ++i) {
        ui_->tiles.at(i)->setSelected(i == m_selected);
    }
}

namespace {

// Takes no sheet, so nothing in it depends on one still being there. If no picture is picked, the
// import is skipped and the result is empty.
QCoro::Task<std::optional<QString>> pickAndImportBackground() {
    const std::optional<QString> picked = co_await ImagePicker::pickImage();
    if (!picked) {
        co_return std::nullopt;
    }
    co_return importChatBackgroundImage(*picked);
}

}  // namespace

void BackgroundPickerSheet::chooseFromAlbum() {
    // Blocks a second picker while one is pending; further clicks are ignored until the flag is
    // cleared.
    if (m_picking) {
        return;
    }
    m_picking = true;
    // Captures nothing and takes the sheet as a parameter: parameters are copied into the
    // coroutine's frame, whereas captures would live in the lambda object, which is destroyed when
    // this method returns at the first suspension.
    const auto run = [](BackgroundPickerSheet* sheet) -> QCoro::Task<void> {
        const std::optional<QString> copy = co_await whileAlive(sheet, pickAndImportBackground());
        // Cleared whether or not a picture came back, so the album can be opened again. From here
        // on the sheet is used without a check of its own, which relies on whileAlive() above.
        sheet->m_picking = false;
        if (copy) {
            sheet->m_container.read(chatBackgroundProvider).setImage(*copy);
        }
        // Sent last and also when nothing was picked, so a listener learns that the attempt is
        // over, with a new background already set.
        Q_EMIT sheet->albumPickFinished();
    };
    fireAndForget(run(this));
}

RootDialog* BackgroundPickerSheet::showSolidColorDialog() {
    auto* dialog =
        new RootDialog(pickText(u"Choose a Solid Background"_s, u"选择纯色背景"_s, u"選擇純色背景"_s),
                       QString(), {}, true, window());
    dialog->setObjectName(u"solidColorDialog"_s);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const QList<QColor>& colors = solidColors();
    const QPointer<RootDialog> guard(dialog);
    // The click handlers hold the container and a copy of the colour instead of the sheet, so they
    // do not touch the sheet when they run.
    ProviderContainer* container = &m_container;
    for (int i = 0; i < colors.size(); ++i) {
        auto* circle = new QPushButton(content);
        circle->setObjectName(u"solidColor%1"_s.arg(i));
        circle->setFixedSize(50, 50);
        circle->setCursor(Qt::PointingHandCursor);
        // A radius of 25 on a 50 px button makes it a full circle; the two numbers must change
        // together.
        circle->setStyleSheet(
            u"QPushButton { background: %1; border: 1px solid rgba(0, 0, 0, 40); border-radius: 25px; }"_s
                .arg(colors.at(i).name()));
        const QColor color = colors.at(i);
        // The colour is applied before the dialog closes, and a single click does both, with no
        // separate confirmation.
        connect(circle, &QPushButton::clicked, content, [container, color, guard]() {
            container->read(chatBackgroundProvider).setSolidColor(color);
            if (guard) {
                guard->close();
            }
        });
        grid->addWidget(circle, i / 4, i % 4);
    }
    dialog->setContent(content);
    dialog->show();
    // Remembered so that the sheet's destructor can close the dialog.
    m_dialog = dialog;
    return dialog;
}

ModalBottomSheet* BackgroundPickerSheet::show(ProviderContainer& container, QWidget* host) {
    const bool dark = AppColors::brightnessOf(host) == Brightness::dark;
    return present(new BackgroundPickerSheet(container, dark), host, 0.85);
}

}  // namespace zuvaro::app

#include "moc_chat_settings_sheets.cpp"
