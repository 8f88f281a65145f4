/*
 * Builds a scrolling settings screen with cards for messages, appearance and media, fed by four
 * watched notifiers. rebuild() creates the widgets with their texts, then refresh() copies the
 * stored values into them. Input runs the other way: a switch or the slider calls a setter on the
 * message settings notifier, and the two appearance rows open picker sheets. A change in the
 * message, background or bubble colour notifier leads to refresh(), while a change of language
 * replaces all the widgets through rebuild(). The watches must exist before the first rebuild(),
 * because both methods read through them.
 */
#include "app/features/settings/pages/chat_settings_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/chat_settings_sheets.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The slider counts whole steps while the settings hold a font size: size = kMinFont + kFontStep *
// step, so step 3 is 12 + 2 * 3 = 18. refresh() computes the inverse, so both directions must keep
// using these same constants.
constexpr int kMinFont = 12;
constexpr int kFontStep = 2;
constexpr int kFontSteps = 6;  // 12, 14, ..., 24
// The swatch's fill when the stored background carries no colour; a gradient, if set, is still
// painted over it.
const QColor kSwatchFallback = QColor::fromRgba(0xFFE8D5E0);

// A row of the appearance card: a title, a secondary text, swatches and a chevron.
class AppearanceRow : public QWidget, public PaintedAccessible {
public:
    // Title and detail stay fixed for the row's life. New texts after a change of language come
    // from rebuild(), which makes new rows.
    AppearanceRow(const QString& title, const QString& detail, QWidget* parent)
        : QWidget(parent), m_title(title), m_detail(detail) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(56);
        setAccessibleName(title);
    }
    // Run by a left click and by an accessibility press alike; while it is empty, both do nothing.
    std::function<void()> onTap;
    // The background row's square swatch.
    bool square = false;
    // `fill` and `gradient` are painted only when `square` is set. They are plain fields, so code
    // that changes them must also call update(), as refresh() does.
    QColor fill;
    std::optional<ChatGradient> gradient;
    // The bubble row's two round swatches, incoming first.
    QList<QColor> circles;

    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_title, m_detail, bool(onTap)};
    }
    void accessiblePress() override {
        if (onTap) {
            onTap();
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still lie inside the row, so dragging off it before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = rect().adjusted(16, 0, -12, 0);
        // `right` is the free edge: each part is placed against it and then moves it left. In a
        // row 400 wide it starts at 387, the chevron takes 369 to 387 and the edge drops to 361. A
        // square swatch then covers 329 to 361 and leaves 321 for what follows.
        int right = area.right();
        paintSettingsGlyph(painter, SettingsGlyph::chevron, QRectF(right - 18, area.center().y() - 9, 18, 18),
                           AppColors::textTertiaryFor(this));
        right -= 26;
        if (square) {
            const QRectF swatch(right - 32, area.center().y() - 16, 32, 32);
            QPainterPath clip;
            clip.addRoundedRect(swatch, 8, 8);
            // The saved state keeps the rounded clip to the swatch; without the restore, the texts
            // drawn further down would be clipped away.
            painter.save();
            painter.setClipPath(clip);
            painter.fillRect(swatch, fill);
            if (gradient) {
                painter.fillRect(swatch, gradient->toLinearGradient(swatch));
            }
            painter.restore();
            right -= 40;
        }
        // Runs backwards because the row is filled from the right: with the edge at 361 the last
        // colour lands at 337 to 361 and the first at 307 to 331, so the list still reads left to
        // right.
        for (int i = circles.size() - 1; i >= 0; --i) {
            const QRectF circle(right - 24, area.center().y() - 12, 24, 24);
            painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
            painter.setBrush(circles.at(i));
            painter.drawEllipse(circle);
            right -= 30;
        }
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(AppColors::textSecondaryFor(this));
        const int detailWidth = QFontMetrics(font).horizontalAdvance(m_detail);
        painter.drawText(QRect(right - detailWidth, area.top(), detailWidth, area.height()),
                         Qt::AlignVCenter | Qt::AlignRight, m_detail);
        // The detail text keeps its full width and the title gets what remains, so in a narrow row
        // it is the title that is elided.
        right -= detailWidth + 8;
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(AppColors::textPrimaryFor(this));
        painter.drawText(QRect(area.left(), area.top(), right - area.left(), area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(m_title, Qt::ElideRight, right - area.left()));
    }

private:
    QString m_title;
    QString m_detail;
};

}  // namespace

// The watches live as long as the page. The widgets belong to the Qt parent tree, and these plain
// pointers to them are replaced on every rebuild().
struct ChatSettingsPage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<ChatBackgroundNotifier>> background;
    std::unique_ptr<NotifierWatch<BubbleColorNotifier>> colors;
    std::unique_ptr<NotifierWatch<MessageSettingsNotifier>> messages;
    SettingsScreenFrame* frame = nullptr;
    QList<SwitchTile*> switches;
    QSlider* slider = nullptr;
    AppearanceRow* backgroundRow = nullptr;
    AppearanceRow* bubbleRow = nullptr;
};

ChatSettingsPage::ChatSettingsPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_inDesktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"ChatSettingsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // One callback serves three notifiers, since refresh() reads all three again whichever one
    // changed. Language needs rebuild() instead, because texts are handed to the widgets only when
    // they are made.
    const auto changed = [this]() { refresh(); };
    ui_->background = std::make_unique<NotifierWatch<ChatBackgroundNotifier>>(
        container, chatBackgroundProvider, this, changed);
    ui_->colors =
        std::make_unique<NotifierWatch<BubbleColorNotifier>>(container, bubbleColorProvider, this, changed);
    ui_->messages = std::make_unique<NotifierWatch<MessageSettingsNotifier>>(
        container, messageSettingsProvider, this, changed);
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this]() { rebuild(); });
    rebuild();
}

// Defined here, where Ui is a complete type, as std::unique_ptr needs for deletion. The watches in
// ui_ are destroyed before QWidget deletes the child widgets.
ChatSettingsPage::~ChatSettingsPage() = default;

SettingsScreenFrame* ChatSettingsPage::frame() const {
    return ui_->frame;
}
SwitchTile* ChatSettingsPage::switchTile(int index) const {
    // An index out of range gives nullptr.
    return ui_->switches.value(index);
}
QSlider* ChatSettingsPage::fontSlider() const {
    return ui_->slider;
}
QWidget* ChatSettingsPage::backgroundRow() const {
    return ui_->backgroundRow;
}
QWidget* ChatSettingsPage::bubbleRow() const {
    return ui_->bubbleRow;
}
QColor ChatSettingsPage::swatchColor() const {
    return ui_->backgroundRow->fill;
}
bool ChatSettingsPage::swatchHasGradient() const {
    return ui_->backgroundRow->gradient.has_value();
}

void ChatSettingsPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // From here until they are assigned again, the row and slider pointers in Ui refer to the old
    // widgets. Nothing may call refresh() before the new ones are in place, which is why that call
    // comes last.
    delete ui_->frame;
    ui_->switches.clear();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(u"chatSettingsScroll"_s);
    auto* column = new QWidget;
    column->setObjectName(u"chatSettingsColumn"_s);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(16, 0, 16, 24);
    list->setSpacing(0);
    const SettingsSectionTitle::Options heading{false, SettingsSectionTitle::Tone::secondary, true};
    MessageSettingsNotifier* messages = &ui_->messages->get();
    // The order of the addSwitch() calls fixes each switch's index: the name takes the list size
    // before the append, so the first is chatSettingsSwitch0, and refresh() assigns its values by
    // the same positions. A tile starts as off and gets its stored value from the refresh() at the
    // end. `set` is captured by value because the connection outlives this function.
    const auto addSwitch = [&](SettingsCard* card, const QString& title, const QString& subtitle,
                               void (MessageSettingsNotifier::*set)(bool)) {
        auto* tile = new SwitchTile(title, subtitle, false, card);
        tile->setObjectName(u"chatSettingsSwitch%1"_s.arg(ui_->switches.size()));
        connect(tile, &SwitchTile::changed, this,
                [this, set](bool value) { (ui_->messages->get().*set)(value); });
        card->addRow(tile);
        ui_->switches.append(tile);
    };
    Q_UNUSED(messages);

    list->addWidget(new SettingsSectionTitle(texts.get(u"messages"), heading, column));
    auto* messagesCard = new SettingsCard(column);
    addSwitch(messagesCard, texts.get(u"message_preview"), texts.get(u"show_message_in_notification"),
              &MessageSettingsNotifier::setShowPreview);
    addSwitch(messagesCard, texts.get(u"link_preview"), texts.get(u"show_link_preview_in_message"),
              &MessageSettingsNotifier::setShowLinkPreview);
    list->addWidget(messagesCard);

    list->addWidget(new SettingsSectionTitle(texts.get(u"appearance"), heading, column));
    auto* appearance = new SettingsCard(column);
    ui_->backgroundRow =
        new AppearanceRow(texts.get(u"chat_background"), texts.get(u"custom_chat_background"), appearance);
    ui_->backgroundRow->setObjectName(u"chatBackgroundRow"_s);
    ui_->backgroundRow->square = true;
    ui_->backgroundRow->onTap = [this]() {
        debugPrint(u"[ChatSettings] 点击聊天背景"_s);
        showBackgroundSheet();
    };
    appearance->addRow(ui_->backgroundRow);
    // The secondary text does not follow the chosen colours; only the two circles show them.
    ui_->bubbleRow = new AppearanceRow(texts.get(u"bubble_color"), texts.get(u"default"), appearance);
    ui_->bubbleRow->setObjectName(u"bubbleColorRow"_s);
    ui_->bubbleRow->onTap = [this]() {
        debugPrint(u"[ChatSettings] 点击气泡颜色"_s);
        showBubbleSheet();
    };
    appearance->addRow(ui_->bubbleRow);

    auto* fontBlock = new QWidget(appearance);
    fontBlock->setObjectName(u"fontSizeBlock"_s);
    auto* fontColumn = new QVBoxLayout(fontBlock);
    fontColumn->setContentsMargins(16, 12, 16, 12);
    auto* fontTitle = new QLabel(texts.get(u"font_size"), fontBlock);
    QFont titleFont = fontTitle->font();
    titleFont.setPixelSize(16);
    fontTitle->setFont(titleFont);
    fontColumn->addWidget(fontTitle);
    auto* fontRow = new QHBoxLayout;
    auto* small = new QLabel(texts.get(u"small"), fontBlock);
    QFont smallFont = small->font();
    smallFont.setPixelSize(12);
    small->setFont(smallFont);
    auto* large = new QLabel(texts.get(u"large"), fontBlock);
    QFont largeFont = large->font();
    largeFont.setPixelSize(20);
    large->setFont(largeFont);
    ui_->slider = new QSlider(Qt::Horizontal, fontBlock);
    ui_->slider->setObjectName(u"fontSizeSlider"_s);
    ui_->slider->setAccessibleName(fontTitle->text());
    ui_->slider->setRange(0, kFontSteps);
    ui_->slider->setPageStep(1);
    ui_->slider->setTickPosition(QSlider::TicksBelow);
    ui_->slider->setTickInterval(1);
    ui_->slider->setTracking(true);
    // With tracking on, this runs for every step passed during a drag, not just on release, so the
    // new size is applied while the thumb moves.
    connect(ui_->slider, &QSlider::valueChanged, this,
            [this](int step) { ui_->messages->get().setFontSize(double(kMinFont + kFontStep * step)); });
    fontRow->addWidget(small);
    fontRow->addWidget(ui_->slider, 1);
    fontRow->addWidget(large);
    fontColumn->addLayout(fontRow);
    appearance->addRow(fontBlock);
    list->addWidget(appearance);

    list->addWidget(new SettingsSectionTitle(texts.get(u"media"), heading, column));
    auto* media = new SettingsCard(column);
    addSwitch(media, pickText(u"Auto-Download Images"_s, u"自动下载图片"_s, u"自動下載圖片"_s), QString(),
              &MessageSettingsNotifier::setAutoDownloadImages);
    addSwitch(media, pickText(u"Auto-Download Videos"_s, u"自动下载视频"_s, u"自動下載影片"_s), QString(),
              &MessageSettingsNotifier::setAutoDownloadVideos);
    addSwitch(media, pickText(u"Auto-Play GIFs"_s, u"自动播放GIF"_s, u"自動播放 GIF"_s), QString(),
              &MessageSettingsNotifier::setAutoPlayGif);
    list->addWidget(media);
    list->addStretch(1);
    scroll->setWidget(column);

    SettingsScreenFrame::Options options;
    options.inDesktopPanel = m_inDesktopPanel;
    options.title = texts.get(u"chat_settings");
    if (!m_inDesktopPanel) {
        options.background = dark ? QColor::fromRgba(0xFF0E1116) : QColor::fromRgba(0xFFF6F7F9);
    }
    // Clears the scroll area and the column inside its viewport, so that the background behind
    // them shows through.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    ui_->frame = new SettingsScreenFrame(options, scroll, this);
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this,
            [this]() { m_container.read(appRouterProvider).pop(); });
    layout()->addWidget(ui_->frame);
    refresh();
}

void ChatSettingsPage::refresh() {
    // Until the first rebuild() has set the frame, there are no rows and no slider to write to.
    if (!ui_->frame) {
        return;
    }
    const MessageSettings& settings = ui_->messages->get().state();
    // The order must match the addSwitch() calls in rebuild(). A new switch needs an entry here
    // and a higher bound in the loop below.
    const bool values[] = {settings.showPreview, settings.showLinkPreview, settings.autoDownloadImages,
                           settings.autoDownloadVideos, settings.autoPlayGif};
    for (int i = 0; i < ui_->switches.size() && i < 5; ++i) {
        ui_->switches.at(i)->setValue(values[i]);
    }
    // Rounds to the nearest step and clamps, so a stored size outside the slider's range still
    // gives a valid position: 30 yields (30 - 12) / 2 = 9, which becomes 6.
    const int step = std::clamp(int(std::lround((settings.fontSize - kMinFont) / kFontStep)), 0, kFontSteps);
    // While the user holds the thumb it is left alone, since their own drag is what changes the
    // setting. The blocker keeps setValue() from emitting valueChanged, which would write the
    // rounded size back to the notifier: a stored 30 would turn into 24 merely by being shown.
    if (!ui_->slider->isSliderDown() && ui_->slider->value() != step) {
        const QSignalBlocker blocker(ui_->slider);
        ui_->slider->setValue(step);
    }
    const ChatBackground& background = ui_->background->get().state();
    ui_->backgroundRow->fill = background.color.value_or(kSwatchFallback);
    ui_->backgroundRow->gradient = background.gradient;
    ui_->backgroundRow->update();
    const BubbleColorSettings& colors = ui_->colors->get().state();
    ui_->bubbleRow->circles = {colors.incoming, colors.outgoing};
    ui_->bubbleRow->update();
}

ModalBottomSheet* ChatSettingsPage::showBackgroundSheet() {
    return BackgroundPickerSheet::show(m_container, this);
}

ModalBottomSheet* ChatSettingsPage::showBubbleSheet() {
    return BubbleColorPickerSheet::show(m_container, this);
}

}  // namespace zuvaro::app

#include "moc_chat_settings_page.cpp"
