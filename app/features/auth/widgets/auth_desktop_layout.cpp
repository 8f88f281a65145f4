/*
 * Paints the branding half of the sign-in frame and sets it beside the half that holds the form.
 * The branding panel draws its texts, logo and card itself: a 900 ms clock and the settings
 * watcher only ask for a repaint, and the paint code then rebuilds the texts, measures the column
 * and draws it for the moment the clock shows. The frame builds its header and scrolling form
 * once, on construction, places the two halves by hand on resize, and restyles them when the
 * palette or style changes.
 */
#include "app/features/auth/widgets/auth_desktop_layout.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_icons.h"
#include "app/features/auth/widgets/brand_logo.h"
#include "app/features/auth/widgets/settings_watch.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/line_clamp_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The entrance: the logo over 500 ms, the name and the slogan after 200 and 300 ms for 400 ms
// each, the card after 400 ms for 500 ms.
constexpr qreal kEntranceMs = 900;
// Upper limit in pixels; columnWidth() goes below it on a narrow panel.
constexpr qreal kColumnWidth = 360;

// Progress of one element within the shared clock, held to 0..1 before its delay and after its
// end. With a delay of 200 and a duration of 400, an elapsed time of 300 gives 0.25.
qreal phase(qreal elapsed, qreal delay, qreal duration) {
    return qBound(0.0, (elapsed - delay) / duration, 1.0);
}

struct Feature {
    AuthIcon icon;
    QString title;
    QString subtitle;
};

// Built anew on every call, so the texts are whatever pickText returns at that moment. The order
// here is the drawing order, and subtitleLines() keeps the same indexes.
QList<Feature> featureRows() {
    return {
        {AuthIcon::security,
         pickText(QStringLiteral("End-to-end encryption"), QStringLiteral("端到端加密"),
                  QStringLiteral("端到端加密")),
         pickText(QStringLiteral("Protect every message you send"), QStringLiteral("保护您的每一条消息"),
                  QStringLiteral("保護您的每一則訊息"))},
        {AuthIcon::devices,
         pickText(QStringLiteral("Multi-device sync"), QStringLiteral("多端同步"),
                  QStringLiteral("多端同步")),
         pickText(QStringLiteral("Move seamlessly across phone, tablet, and desktop"),
                  QStringLiteral("手机、平板、电脑无缝切换"), QStringLiteral("手機、平板、電腦無縫切換"))},
        {AuthIcon::speed,
         pickText(QStringLiteral("Fast transfer"), QStringLiteral("快速传输"), QStringLiteral("快速傳輸")),
         pickText(QStringLiteral("Files and images delivered in seconds"),
                  QStringLiteral("文件、图片秒速送达"), QStringLiteral("檔案、圖片快速送達"))},
    };
}

// Keeps the family and other traits of the base font; the pixel size replaces whatever size it
// had, rounded to a whole pixel.
QFont pixelFont(const QFont& base, qreal size, int weight) {
    QFont font = base;
    font.setPixelSize(qRound(size));
    font.setWeight(QFont::Weight(weight));
    return font;
}

}  // namespace

// ---- Branding -------------------------------------------------------------------------------

AuthBrandingPanel::AuthBrandingPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_settings(new SettingsWatch(container, this))
    , m_entrance(
          new ClockAnimation(std::chrono::milliseconds(qint64(kEntranceMs)), QEasingCurve::Linear, this)) {
    // The clock is linear on purpose: entranceMs() reads its value as time, and paintEvent applies
    // the easing per element. An eased clock would distort the delays.
    setObjectName(QStringLiteral("auth_branding"));
    connect(m_settings, &SettingsWatch::changed, this, qOverload<>(&QWidget::update));
    connect(m_entrance, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_entrance->animateTo(1.0);
}

AuthBrandingPanel::~AuthBrandingPanel() = default;

QString AuthBrandingPanel::displayName() const {
    return m_settings->displayName();
}

QString AuthBrandingPanel::slogan() const {
    return pickText(QStringLiteral("Secure, fast, cross-platform messaging"),
                    QStringLiteral("安全、快速、跨平台的即时通讯"),
                    QStringLiteral("安全、快速、跨平台的即時通訊"));
}

// Same rows as featureRows(), without the icon, whose type is private to this source file.
QList<QPair<QString, QString>> AuthBrandingPanel::features() const {
    QList<QPair<QString, QString>> rows;
    for (const Feature& feature : featureRows()) {
        rows.append({feature.title, feature.subtitle});
    }
    return rows;
}

// Leaves 24 px free on both sides once the panel is narrower than 408 px: a width of 400 gives
// 352. Below 48 px the result is negative, which wrapFeatureSubtitle() allows for.
qreal AuthBrandingPanel::columnWidth() const {
    return qMin(kColumnWidth, qreal(width()) - 48);
}

namespace {

// Shared by subtitleLines(), which measures, and paintEvent, which draws; with two different fonts
// the wrapped lines would no longer fit the rows.
QFont featureSubtitleFont(const QFont& base) {
    return pixelFont(base, 12, 400);
}

// The subtitle's room in a row: the card's width less the icon tile and the margins.
qreal featureTextWidth(qreal columnWidth) {
    // Left margin, icon tile, gap and right margin: a 360 px column leaves 274 px for text. These
    // numbers must match the tile and text positions in paintEvent.
    return columnWidth - 16 - 40 - 14 - 16;
}

QStringList wrapFeatureSubtitle(const QString& text, const QFont& font, qreal width) {
    // Text that fits stays one line, and so does text with no room at all, since there is no width
    // to wrap it to.
    if (width <= 0 || QFontMetricsF(font).horizontalAdvance(text) <= width)
        return {text};
    QStringList lines = clampTextToLines(text, font, width, 0);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

}  // namespace

// Wraps for the current width and font on every call; nothing is cached, so a resize needs no
// invalidation.
QList<QStringList> AuthBrandingPanel::subtitleLines() const {
    QList<QStringList> lines;
    const QFont subtitleFont = featureSubtitleFont(font());
    for (const Feature& feature : featureRows())
        lines.append(wrapFeatureSubtitle(feature.subtitle, subtitleFont, featureTextWidth(columnWidth())));
    return lines;
}

qreal AuthBrandingPanel::entranceMs() const {
    return m_entrance->value() * kEntranceMs;
}

// Works in two passes: first the heights are added up to centre the column, then the parts are
// drawn from top to bottom while y moves down. A changed size or gap must be changed in both
// passes.
void AuthBrandingPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();
    const QColor primary = AppColors::primaryFor(this);

    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, primary.lighter(118));
    gradient.setColorAt(0.55, primary);
    gradient.setColorAt(1, primary.darker(135));
    p.fillRect(area, gradient);

    // The faint circles.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    // Centres follow both dimensions but the radii follow the width alone, so the shapes stay
    // circles at any aspect ratio.
    p.drawEllipse(QPointF(area.width() * 0.92, area.height() * 0.08), area.width() * 0.32,
                  area.width() * 0.32);
    p.setBrush(QColor(255, 255, 255, 14));
    p.drawEllipse(QPointF(area.width() * 0.05, area.height() * 0.95), area.width() * 0.42,
                  area.width() * 0.42);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(area.width() * 0.15, area.height() * 0.18), area.width() * 0.09,
                  area.width() * 0.09);

    // Read once, so that all parts of this frame are drawn for the same moment.
    const qreal elapsed = entranceMs();
    const qreal columnWidth = this->columnWidth();
    const QList<Feature> features = featureRows();
    const QList<QStringList> subtitles = subtitleLines();
    const qreal logoSize = 96;
    const qreal nameHeight = 44;
    const qreal subtitleLineHeight = 18;
    // A row grows by a line for each line its subtitle wraps onto.
    const auto rowHeightOf = [&subtitles, subtitleLineHeight](int i) {
        // One line gives 64, two give 82. The qMax keeps an empty list at 64 instead of shrinking
        // the row.
        return 64 + subtitleLineHeight * qMax(0, int(subtitles.value(i).size()) - 1);
    };
    // The 16 is 8 px of padding above the first row and 8 below the last; three single-line rows
    // make a card of 208.
    qreal cardHeight = 16;
    for (int i = 0; i < features.size(); ++i)
        cardHeight += rowHeightOf(i);
    QFont nameFont = pixelFont(font(), 34, 700);
    QFont sloganFont = pixelFont(font(), 15, 400);
    // Only the height of this rectangle is used; the slogan may wrap in a narrow column and push
    // the card down.
    const QRectF sloganMeasure =
        QFontMetricsF(sloganFont)
            .boundingRect(QRectF(0, 0, columnWidth, 200), Qt::TextWordWrap | Qt::AlignCenter, slogan());
    // With a slogan 20 px high and a 208 px card the total is 432, so a panel 700 px high starts
    // the column at 134. In a panel lower than the total, y is negative and the column overflows
    // equally at top and bottom.
    const qreal total = logoSize + 24 + nameHeight + 8 + sloganMeasure.height() + 32 + cardHeight;
    qreal y = (area.height() - total) / 2;
    const qreal left = (area.width() - columnWidth) / 2;

    // Logo on a white rounded square, growing from 80 % with an ease-out curve.
    {
        // At 250 ms t is 0.5, the eased value 0.875 and the scale 0.975. The opacity uses t
        // without easing.
        const qreal t = phase(elapsed, 0, 500);
        const qreal scale = 0.8 + 0.2 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        p.save();
        p.setOpacity(t);
        const QPointF centre(area.width() / 2, y + logoSize / 2);
        // Moves the origin to the middle of the tile, so that it grows from its centre and not
        // from a corner.
        p.translate(centre);
        p.scale(scale, scale);
        const QRectF tile(-logoSize / 2, -logoSize / 2, logoSize, logoSize);
        p.setBrush(Qt::white);
        p.drawRoundedRect(tile, 24, 24);
        const QImage logo = brandLogoImage();
        // Without an image the white tile is still drawn, and the layout below it does not move.
        if (!logo.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(tile.adjusted(14, 14, -14, -14), logo);
        }
        p.restore();
        // Advances by the full size, not the scaled one, so the name and the card stay put while
        // the logo grows.
        y += logoSize + 24;
    }

    // Set outside the save and restore pairs, so it serves both the name and the slogan.
    p.setPen(Qt::white);
    p.save();
    p.setOpacity(phase(elapsed, 200, 400));
    p.setFont(nameFont);
    // The name is drawn on one line, so it gets 40 px more than the column on either side.
    p.drawText(QRectF(left - 40, y, columnWidth + 80, nameHeight), Qt::AlignCenter, displayName());
    p.restore();
    y += nameHeight + 8;

    p.save();
    // Ends at 0.9 opacity, which keeps the slogan slightly fainter than the name.
    p.setOpacity(phase(elapsed, 300, 400) * 0.9);
    p.setFont(sloganFont);
    p.drawText(QRectF(left, y, columnWidth, sloganMeasure.height()), Qt::TextWordWrap | Qt::AlignCenter,
               slogan());
    p.restore();
    y += sloganMeasure.height() + 32;

    // The feature card slides up from a tenth of its height while it fades in.
    {
        const qreal t = phase(elapsed, 400, 500);
        const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        p.save();
        p.setOpacity(t);
        // A 208 px card starts 20.8 px low; at 650 ms the eased value is 0.875 and 2.6 px remain.
        // The translation moves the rows along with the card.
        p.translate(0, (1 - eased) * cardHeight / 10);
        const QRectF card(left, y, columnWidth, cardHeight);
        p.setPen(QPen(QColor(255, 255, 255, 46), 1));
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(card, 16, 16);
        qreal rowTop = card.top() + 8;
        const QFont titleFont = pixelFont(font(), 15, 600);
        const QFont subtitleFont = featureSubtitleFont(font());
        for (int i = 0; i < features.size(); ++i) {
            const Feature& feature = features[i];
            const qreal rowHeight = rowHeightOf(i);
            // Dividers go between rows only, so the first row has none above it.
            if (i > 0) {
                p.setPen(QPen(QColor(255, 255, 255, 40), 1));
                p.drawLine(QPointF(card.left() + 16, rowTop), QPointF(card.right() - 16, rowTop));
            }
            // Centred in the first 64 px of the row, not in its full height, so the icon stays
            // beside the title when the subtitle wraps.
            const QRectF tile(card.left() + 16, rowTop + (64 - 40) / 2, 40, 40);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawRoundedRect(tile, 10, 10);
            paintAuthIcon(p, feature.icon, tile.adjusted(9, 9, -9, -9), Qt::white);
            const qreal textLeft = tile.right() + 14;
            const qreal textWidth = featureTextWidth(columnWidth);
            p.setPen(Qt::white);
            p.setFont(titleFont);
            p.drawText(QRectF(textLeft, rowTop + 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       feature.title);
            p.setPen(QColor(255, 255, 255, 190));
            p.setFont(subtitleFont);
            qreal lineTop = rowTop + 34;
            // The lines were already broken by subtitleLines(), the same list that set the row
            // height, so they are drawn without wrapping again.
            for (const QString& line : subtitles.value(i)) {
                p.drawText(QRectF(textLeft, lineTop, textWidth, subtitleLineHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, line);
                lineTop += subtitleLineHeight;
            }
            rowTop += rowHeight;
        }
        p.restore();
    }
}

// ---- The frame ------------------------------------------------------------------------------

AuthDesktopLayout::AuthDesktopLayout(ProviderContainer& container, QWidget* content, Options options,
                                     QWidget* parent)
    : QWidget(parent)
    , m_branding(new AuthBrandingPanel(container, this))
    , m_form(new QWidget(this))
    , m_scroll(new QScrollArea(m_form))
    , m_content(content) {
    // Members are initialised in the order the header declares them; m_form must stay declared
    // before m_scroll, which takes it as parent.
    setObjectName(QStringLiteral("auth_desktop_layout"));
    m_form->setObjectName(QStringLiteral("auth_form_half"));
    // Lets the form half paint the Window colour that applyStyle() sets; the scroll area and its
    // holder are transparent and show it through.
    m_form->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A title that is set but empty still creates the header, because the test is for presence and
    // not for text.
    if (options.showBackButton || options.title) {
        m_header = new QWidget(m_form);
        m_header->setObjectName(QStringLiteral("auth_header"));
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(12, 12, 12, 4);
        constexpr int kArrow = 40;
        if (options.showBackButton) {
            m_back = new QToolButton(m_header);
            m_back->setObjectName(QStringLiteral("auth_back_button"));
            m_back->setFixedSize(kArrow, kArrow);
            m_back->setIconSize(QSize(22, 22));
            m_back->setCursor(Qt::PointingHandCursor);
            setAccessibleNameTexts(m_back, QStringLiteral("Back"), QStringLiteral("返回"),
                                   QStringLiteral("返回"));
            connect(m_back, &QToolButton::clicked, this, &AuthDesktopLayout::backRequested);
            row->addWidget(m_back);
        } else {
            // Stands in for the missing arrow. Together with the equal spacing after the title it
            // keeps the title centred in both cases.
            row->addSpacing(kArrow);
        }
        m_title = new QLabel(m_header);
        m_title->setObjectName(QStringLiteral("auth_title"));
        m_title->setAlignment(Qt::AlignCenter);
        setFontPixelSize(m_title, 18, 600);
        row->addWidget(m_title, 1);
        row->addSpacing(kArrow);
        column->addWidget(m_header);
        setTitle(options.title);
    } else {
        column->addSpacing(16);
    }

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent at first; setWidget() below hands it to the scroll area, which then owns it.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("auth_form_holder"));
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 16, 24, 24);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(content);
    middle->addStretch(1);
    content->setMaximumWidth(400);
    centre->addStretch(1);
    // The form takes nearly all the width until it reaches its 400 px maximum; the stretches at
    // the sides then share the rest. Adding the layout here also makes the holder the parent of
    // the content.
    centre->addLayout(middle, 100);
    centre->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);
    // Has to come last: it uses the holder through m_scroll->widget() and the back button, if
    // there is one.
    applyStyle();
}

AuthDesktopLayout::~AuthDesktopLayout() = default;

// Does nothing when the frame was built without a header; a header cannot be added later. An
// absent title clears the text.
void AuthDesktopLayout::setTitle(const std::optional<QString>& title) {
    if (m_title != nullptr) {
        m_title->setText(title.value_or(QString()));
    }
}

// Sets palette and style sheets on the child widgets, not on this one, so calling it from
// changeEvent() does not trigger that event here again.
void AuthDesktopLayout::applyStyle() {
    const QColor background = AppColors::backgroundFor(this);
    QPalette palette = m_form->palette();
    palette.setColor(QPalette::Window, background);
    m_form->setPalette(palette);
    // Selectors throughout: a bare declaration would reach every control of the form.
    m_scroll->viewport()->setObjectName(QStringLiteral("auth_form_viewport"));
    setStyleSheetIfChanged(m_scroll, QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                                    " #auth_form_viewport { background: transparent; }"));
    setStyleSheetIfChanged(m_scroll->widget(),
                           QStringLiteral("#auth_form_holder { background: transparent; }"));
    if (m_back != nullptr) {
        // The colour is drawn into the icon's pixels, so a new palette needs a new icon.
        m_back->setIcon(authIconSet(AuthIcon::back, AppColors::textPrimaryFor(this), 22));
    }
    update();
}

void AuthDesktopLayout::placeHalves() {
    // Five parts branding to four parts form.
    const int brandingWidth = width() * 5 / 9;
    // Integer division rounds down and the form takes the remainder: a width of 1000 gives 555 and
    // 445, with no gap between them.
    m_branding->setGeometry(0, 0, brandingWidth, height());
    m_form->setGeometry(brandingWidth, 0, width() - brandingWidth, height());
}

void AuthDesktopLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the two halves, so this is where they get their geometry.
    placeHalves();
}

void AuthDesktopLayout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyStyle();
    }
}

void AuthDesktopLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::backgroundFor(this));
}

}  // namespace zuvaro::app

#include "moc_auth_desktop_layout.cpp"
