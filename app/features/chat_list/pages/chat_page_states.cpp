/*
 * Builds the widgets that stand in for the chat rows or sit above them: a failed load, a warning
 * strip, an empty list and a loading row. Each constructor takes its colours from `dark` once and
 * offers no way to change them later, so a theme change needs a new widget. The child widgets are
 * parented to the state, and a click on its button is passed on as the state's own signal. The
 * warning strip also works after construction: it keeps the full error and cuts it again through
 * elideToLines on every resize.
 */
#include "app/features/chat_list/pages/chat_page_states.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/chat_list_skeleton_item.h"
#include "app/shared/views/visible_lottie.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

Brightness brightnessFor(bool dark) {
    return dark ? Brightness::dark : Brightness::light;
}

// Round caps and joins keep the ends of the open strokes soft, which suits the small sizes these
// marks are drawn at.
QPen roundPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A small painted mark: a cloud with a slash, or the wifi arcs with a slash.
class StrikeMark : public QWidget {
public:
    enum class Kind { cloudOff, wifiOff };

    // The fixed square keeps a layout from stretching the mark, and paintEvent relies on it by
    // taking its scale from the width alone.
    StrikeMark(Kind kind, int size, QColor color, QWidget* parent)
        : QWidget(parent), m_kind(kind), m_color(color) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shapes below are given on a 24-unit grid. At 56 px the scale is about 2.33, so the
        // 1.8-unit pen comes out about 4.2 px wide; at 20 px it is about 0.83 and the pen 1.5 px.
        const qreal s = width() / 24.0;
        painter.scale(s, s);
        painter.setPen(roundPen(m_color, 1.8));
        painter.setBrush(Qt::NoBrush);
        if (m_kind == Kind::cloudOff) {
            QPainterPath cloud;
            cloud.moveTo(7, 18);
            cloud.cubicTo(3.5, 18, 2.5, 13.5, 6, 12.3);
            cloud.cubicTo(6.3, 8, 11.5, 6, 14.3, 9);
            cloud.cubicTo(17.5, 8.2, 20.5, 11, 19.5, 14.2);
            cloud.cubicTo(21.5, 15.5, 20.5, 18, 18.5, 18);
            cloud.closeSubpath();
            painter.drawPath(cloud);
        } else {
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock, so each arc runs from 45 to 135 degrees, the top quarter. Both boxes are
            // centred on (12, 15), which keeps the arcs concentric: 2 + 10 and 5.5 + 6.5 both give
            // 12.
            painter.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
            painter.drawArc(QRectF(5.5, 8.5, 13, 13), 45 * 16, 90 * 16);
            painter.drawEllipse(QPointF(12, 18.5), 1.0, 1.0);
        }
        // The slash is shared by both kinds and drawn last, so it lies over the shape.
        painter.drawLine(QPointF(3, 3), QPointF(21, 21));
    }

private:
    Kind m_kind;
    QColor m_color;
};

// The circular arrow of the Retry button.
QIcon refreshIcon(const QColor& color) {
    // 36 px with a scale of 1.5 gives the same 24-unit grid as StrikeMark. A new pixmap has
    // undefined contents, so it must be filled with transparency before painting.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(1.5, 1.5);
    painter.setPen(roundPen(color, 2.0));
    // The arc starts at 60 degrees and spans 290, ending at 350, which leaves a 70-degree gap at
    // the upper right. The open arrow head below sits at its 60-degree end, near (15.5, 6).
    painter.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(15.5, 3.5);
    head.lineTo(19.5, 6.2);
    head.lineTo(15.2, 8.6);
    painter.drawPath(head);
    return QIcon(pixmap);
}

}  // namespace

// Lets QTextLayout break the text and copies each line out by its start and length. A width or
// line count of zero or less returns the text uncut, so callers that need a cut must pass positive
// values.
QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || lines <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList parts;
    int used = 0;
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The line has no meaningful length until its width is set, so this must come before
        // textLength is read.
        textLine.setLineWidth(width);
        const int start = textLine.textStart();
        const int length = textLine.textLength();
        // Text is left over after the last allowed line. The elision starts from everything after
        // `start`, not just this line's part, because elidedText adds the ellipsis only when its
        // input is too wide. With 50 characters and two lines, where the second starts at 20 and
        // holds 18, 38 is less than 50 and characters 20 to 49 go to elidedText.
        if (line == lines - 1 && start + length < text.size()) {
            const QFontMetrics metrics(font);
            parts.append(metrics.elidedText(text.mid(start), Qt::ElideRight, width));
            used = int(text.size());
            break;
        }
        // Trimming drops the space at which the line was wrapped.
        parts.append(text.mid(start, length).trimmed());
        used = start + length;
    }
    layout.endLayout();
    Q_UNUSED(used);
    // The explicit breaks make a label without word wrap show the same lines that were measured
    // here.
    return parts.join(u'\n');
}

ChatListErrorState::ChatListErrorState(const QString& title, const QString& error, const QString& retry,
                                       bool dark, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"ChatListErrorState"_s);
    const Brightness brightness = brightnessFor(dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    // This stretch and the equal one at the end of the column centre the content vertically.
    column->addStretch(1);
    auto* mark = new StrikeMark(StrikeMark::Kind::cloudOff, 56, AppColors::textTertiaryFor(brightness), this);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"ChatListErrorTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(17);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    auto* message = new QLabel(error, this);
    message->setObjectName(u"ChatListErrorMessage"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // An error may contain angle brackets or tags; as plain text they are shown literally and not
    // read as markup.
    message->setTextFormat(Qt::PlainText);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(brightness));
    message->setPalette(palette);
    column->addWidget(message);
    m_retry = new QPushButton(refreshIcon(AppColors::onPrimaryFor(brightness)), retry, this);
    m_retry->setObjectName(u"ChatListErrorRetry"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
        " padding: 9px 22px; }"_s.arg(AppColors::primaryFor(brightness).name(),
                                      AppColors::onPrimaryFor(brightness).name()));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &ChatListErrorState::retryPressed);
}

ChatListErrorBanner::ChatListErrorBanner(const QString& error, const QString& retry, bool dark,
                                         QWidget* parent)
    : QWidget(parent), m_error(error) {
    setObjectName(u"ChatListErrorBanner"_s);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    const QColor warning(0xFF, 0x98, 0x00);
    // The object name in the selector keeps the tint off the child widgets. The alpha of 46 or 31
    // out of 255 is about 18 % on dark and 12 % on light, and HexArgb is needed to carry it into
    // the style sheet, as #2eff9800 or #1fff9800.
    setStyleSheet(u"#ChatListErrorBanner { background: %1; }"_s.arg(
        QColor(warning.red(), warning.green(), warning.blue(), dark ? 46 : 31).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new StrikeMark(StrikeMark::Kind::wifiOff, 20, warning, this), 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(u"ChatListErrorBannerText"_s);
    m_text->setTextFormat(Qt::PlainText);
    // With the Ignored policy the label takes whatever width the row has left. Otherwise the width
    // of the text just set would count as the label's minimum and keep the strip from shrinking.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, AppColors::textPrimaryFor(brightnessFor(dark)));
    m_text->setPalette(palette);
    row->addWidget(m_text, 1);
    m_retry = new QPushButton(retry, this);
    m_retry->setObjectName(u"ChatListErrorBannerRetry"_s);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px;"
        " font-weight: 600; }"_s.arg(warning.name()));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QPushButton::clicked, this, &ChatListErrorBanner::retryPressed);
    // Two lines of text at most: the height does not follow the width.
    const QFontMetrics metrics(m_text->font());
    // The 16 is the row's top and bottom margins, 8 each. With a line spacing of 17 and a Retry
    // button 26 high, the strip is 16 + 34 = 50 px, even when the error needs a single line.
    setFixedHeight(16 + qMax(2 * metrics.lineSpacing(), m_retry->sizeHint().height()));
    // A provisional cut at 200 px, so that the label has text before the first resize supplies its
    // real width.
    m_text->setText(elideToLines(m_error, m_text->font(), 200, 2));
}

QString ChatListErrorBanner::shownText() const {
    return m_text->text();
}

void ChatListErrorBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cuts from m_error and not from the shown text, so a wider strip gets its words back. The
    // label's own width counts, as the mark, margins and button take their share of the row. The
    // floor of 40 also keeps the width positive, since elideToLines would return the whole error
    // for zero.
    m_text->setText(elideToLines(m_error, m_text->font(), qMax(40, m_text->width()), 2));
}

ChatListEmptyState::ChatListEmptyState(const QString& text, const QString& action, bool dark, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"ChatListEmptyState"_s);
    const Brightness brightness = brightnessFor(dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* chick =
        new VisibleLottie(u"assets/emoji/lottie/hatched_chick.json"_s, kAnimationSize, kAnimationSize, this);
    chick->setObjectName(u"ChatListEmptyAnimation"_s);
    // The fixed size keeps the animation square whatever width the column has.
    chick->setFixedSize(kAnimationSize, kAnimationSize);
    column->addWidget(chick, 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, this);
    label->setObjectName(u"ChatListEmptyText"_s);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(brightness));
    label->setPalette(palette);
    column->addWidget(label);
    m_start = new QPushButton(action, this);
    m_start->setObjectName(u"ChatListStartNewChat"_s);
    m_start->setFlat(true);
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }"_s.arg(
            AppColors::primaryFor(brightness).name()));
    column->addWidget(m_start, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_start, &QPushButton::clicked, this, &ChatListEmptyState::startPressed);
}

ChatListSkeletonRow::ChatListSkeletonRow(bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {
    setObjectName(u"ChatListSkeletonRow"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 1);  // the divider's line below the item
    column->setSpacing(0);
    column->addWidget(new ChatListSkeletonItem(this));
}

void ChatListSkeletonRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = AppColors::dividerFor(brightnessFor(m_dark));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 0.5));
    // A 0.5-px pen centred 0.75 px above the bottom edge covers the upper half of the last pixel
    // row: at a height of 73 it runs from 72.0 to 72.5. That row is the layout's 1-px bottom
    // margin, so the skeleton item never covers the line.
    const qreal y = height() - 0.75;
    painter.drawLine(QPointF(kDividerIndent, y), QPointF(width(), y));
}

}  // namespace zuvaro::app

#include "moc_chat_page_states.cpp"
