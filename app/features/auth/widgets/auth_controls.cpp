/*
 * Builds the small custom widgets that sign-in forms are put together from, along with a few
 * helpers for fonts, colours and style sheets. Theme colours are read when something is painted or
 * when a palette or style change arrives, so icons and link colours are rebuilt from the change
 * handlers. Sizes are worked out by measuring: the text field grows for a wrapped hint, the
 * message line follows its label's height, and the agreement row wraps its parts by their size
 * hints. Several of these steps lead back into resize or change events, so they compare old and
 * new values before setting anything.
 */
#include "app/features/auth/widgets/auth_controls.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/line_clamp_label.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

using namespace std::chrono_literals;

namespace zuvaro::app {

// All four channels are written as whole numbers from 0 to 255, alpha included. The opaque red
// 0xFFE53935 becomes "rgba(229, 57, 53, 255)".
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

void setStyleSheetIfChanged(QWidget* widget, const QString& styleSheet) {
    if (widget->styleSheet() != styleSheet) {
        widget->setStyleSheet(styleSheet);
    }
}

// Starts from the widget's present font, so family and style are kept. Pixel sizes are whole
// numbers, so 13.5 is rounded to 14. A letter spacing of 0 leaves the present spacing as it is and
// does not reset one set earlier.
void setFontPixelSize(QWidget* widget, qreal size, int weight, qreal letterSpacing) {
    QFont font = widget->font();
    font.setPixelSize(qRound(size));
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    widget->setFont(font);
}

QLabel* makeLabel(QWidget* parent, qreal size, int weight, Qt::Alignment align) {
    auto* label = new QLabel(parent);
    setFontPixelSize(label, size, weight);
    label->setAlignment(align);
    label->setWordWrap(true);
    return label;
}

QPushButton* makeLinkButton(QWidget* parent, const QString& objectName) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty("buttonStyle", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

// ---- SpinnerRing ---------------------------------------------------------------------------

SpinnerRing::SpinnerRing(int diameter, qreal stroke, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke), m_spin(new ClockAnimation(1000ms, {}, this)) {
    setFixedSize(diameter, diameter);
    // Clicks pass through to the widget underneath, so a ring laid over a button does not take its
    // mouse events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_spin, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

SpinnerRing::~SpinnerRing() = default;

void SpinnerRing::setColor(std::optional<QColor> color) {
    m_color = color;
    update();
}

QSize SpinnerRing::sizeHint() const {
    return {m_diameter, m_diameter};
}

// With no colour set, the theme's colour is looked up on each paint, so the ring follows a theme
// change without being told.
void SpinnerRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.value_or(AppColors::primaryFor(this));
    painter.setPen(QPen(color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the arc, so half the stroke falls outside the path. A 22-pixel ring
    // with a stroke of 2 is inset by 1.5 on each side, which keeps the round line whole inside the
    // widget.
    const qreal inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. At value 0 the
    // arc starts at 90 degrees, twelve o'clock; at 0.25 it starts at 0, three o'clock, so a
    // growing value turns the ring clockwise. The negative span draws three quarters of a circle.
    const int start = int(-m_spin->value() * 360 * 16);
    painter.drawArc(box, start + 90 * 16, -270 * 16);
}

void SpinnerRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_spin->repeat(m_spin->value());
}

void SpinnerRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden ring needs no frames; without this stop the animation would go on asking for
    // repaints.
    m_spin->stop();
}

// ---- AuthLineEdit ---------------------------------------------------------------------------

namespace {
constexpr int kAuthFieldHeight = 48;
constexpr int kWrappedHintPadding = 10;  // above and below a wrapped hint
}  // namespace

AuthLineEdit::AuthLineEdit(AuthIcon icon, QWidget* parent) : QLineEdit(parent), m_icon(icon) {
    setMinimumHeight(kAuthFieldHeight);
    allowSuggestions(false);
    applyIcon();
    // The hint shows only while the field is empty.
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

// The hint's rectangle comes from the style's contents area, less the text margins that
// placeTrailing reserves. Both the measuring in fitHint and the drawing in paintEvent use it, so
// lines are drawn at the width they were wrapped for.
QRect AuthLineEdit::hintArea() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    area = area.marginsRemoved(textMargins());
    // The text starts where the caret stands in the empty field (after the leading icon).
    area.setLeft(qMax(area.left(), cursorRect().center().x()));
    area.setRight(area.right() - 2);
    return area;
}

// Gives no lines for an empty hint or a width of zero or less, which fitHint treats as not
// wrapped. A hint that fits comes back untouched as a single line.
QStringList AuthLineEdit::wrappedHint(int width) const {
    const QString hint = placeholderText();
    if (hint.isEmpty() || width <= 0)
        return {};
    if (fontMetrics().horizontalAdvance(hint) <= width)
        return {hint};
    QStringList lines = clampTextToLines(hint, font(), width, 0);
    // A space left at a line break would push that line away from the common left edge.
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

QStringList AuthLineEdit::hintLines() const {
    return wrappedHint(hintArea().width());
}

void AuthLineEdit::fitHint() {
    // Hint and width are noted before anything changes, because paintEvent compares against them
    // to decide whether another fit is due.
    m_fittedHint = placeholderText();
    m_fittedWidth = width();
    const QStringList lines = hintLines();
    const bool wrapped = lines.size() > 1;
    // Two lines with a line spacing of 20 need 2 * 20 + 2 * 10 = 60 pixels. With a spacing of 14
    // they need exactly 48, the ordinary height, which is also the lower limit.
    const int height = wrapped ? qMax(kAuthFieldHeight, int(lines.size()) * fontMetrics().lineSpacing() +
                                                            2 * kWrappedHintPadding)
                               : kAuthFieldHeight;
    // Changing the minimum height can resize the field, and resizeEvent calls this method again.
    // Setting it only when it differs lets that round come to an end.
    if (minimumHeight() != height)
        setMinimumHeight(height);
    // The palette is touched only when the hint goes from one line to several or back. The flag is
    // stored first, since setPalette sends a palette change through changeEvent.
    if (wrapped != m_hintWrapped) {
        m_hintWrapped = wrapped;
        // Qt's own hint is one line cut with an ellipsis; this field draws the wrapped one itself.
        if (wrapped) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::PlaceholderText, Qt::transparent);
            setPalette(palette);
        } else {
            // An empty palette drops the field's own colours, so the inherited ones apply again. A
            // palette set on this field from elsewhere is dropped with them.
            setPalette(QPalette());
        }
    }
}

void AuthLineEdit::paintEvent(QPaintEvent* event) {
    if (placeholderText() != m_fittedHint || width() != m_fittedWidth) {
        // A new hint or width: measured once the paint is over (it may change the field's height).
        QMetaObject::invokeMethod(
            this, [this] { fitHint(); }, Qt::QueuedConnection);
    }
    QLineEdit::paintEvent(event);
    // The base class has already drawn the frame and any text; the wrapped hint is painted on top,
    // and only while the field is empty.
    if (!m_hintWrapped || !text().isEmpty())
        return;
    const QRect area = hintArea();
    const QStringList lines = wrappedHint(area.width());
    QPainter painter(this);
    // The field's own placeholder colour is transparent while the hint is wrapped, so the visible
    // one has to come from the application's palette.
    painter.setPen(QApplication::palette(this).color(QPalette::PlaceholderText));
    painter.setFont(font());
    const int spacing = fontMetrics().lineSpacing();
    // Centres the block of lines: with the middle at 30 and two lines of 20, the first starts at
    // 30 - 20 = 10 and the second at 30.
    int top = area.center().y() - int(lines.size()) * spacing / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), top, area.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        top += spacing;
    }
}

// Replaces the whole set of input method hints, so others set on the field before this call are
// lost.
void AuthLineEdit::allowSuggestions(bool allow) {
    setInputMethodHints(allow ? Qt::ImhNone
                              : Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
}

void AuthLineEdit::setLeadingIcon(AuthIcon icon) {
    m_icon = icon;
    applyIcon();
}

// The first call creates the action and its button; later calls only swap the picture. The colour
// is part of the icon, so it must be made again after a theme change.
void AuthLineEdit::applyIcon() {
    const QIcon icon = authIconSet(m_icon, AppColors::textTertiaryFor(this), 20);
    if (m_iconAction == nullptr) {
        m_iconAction = addAction(icon, QLineEdit::LeadingPosition);
        // The leading icon only marks the field: clicks go through to it, and accessibility
        // reads it as a picture rather than a button that does nothing.
        for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (button->defaultAction() == m_iconAction)
                button->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    } else {
        m_iconAction->setIcon(icon);
    }
}

void AuthLineEdit::setTrailingWidget(QWidget* widget) {
    if (m_trailing) {
        // Deletion waits for the event loop, so the old widget may be replaced from within one of
        // its own signals.
        m_trailing->deleteLater();
    }
    m_trailing = widget;
    if (widget != nullptr) {
        // The field becomes the parent and so the owner. Changing the parent hides a widget, hence
        // the show() that follows. Passing null just removes the trailing widget, and
        // placeTrailing then clears the margins.
        widget->setParent(this);
        widget->show();
    }
    placeTrailing();
}

// For a size hint of 28 by 28 in a field 300 wide and 48 high, the widget goes to x = 300 - 8 - 28
// = 264 and y = 10. The right text margin becomes 36, so typed text and hint stop before it.
void AuthLineEdit::placeTrailing() {
    if (!m_trailing) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    const QSize size = m_trailing->sizeHint();
    const int right = 8;
    m_trailing->setGeometry(width() - right - size.width(), (height() - size.height()) / 2, size.width(),
                            size.height());
    setTextMargins(0, 0, size.width() + right, 0);
}

void AuthLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Must come before fitHint: it sets the text margins, and they decide how wide the hint may
    // be.
    placeTrailing();
    fitHint();
}

void AuthLineEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyIcon();
    }
    // A new font or style changes the text's measurements though hint and width stay equal, so the
    // check in paintEvent would not notice it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHint();
}

// ---- PasswordLineEdit -----------------------------------------------------------------------

PasswordLineEdit::PasswordLineEdit(QWidget* parent)
    : AuthLineEdit(AuthIcon::lock, parent), m_eye(new QToolButton) {
    m_eye->setObjectName(QStringLiteral("password_visibility_toggle"));
    m_eye->setCursor(Qt::PointingHandCursor);
    // A click on the eye leaves the keyboard focus in the password field, and Tab passes the
    // button by.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setFixedSize(28, 28);
    // The button is created without a parent; this call hands it to the field.
    setTrailingWidget(m_eye);
    // "•" for each character, whatever the style's own choice.
    setStyleSheetIfChanged(this, QStringLiteral("lineedit-password-character: 8226;"));
    connect(m_eye, &QToolButton::clicked, this, [this] { setPasswordHidden(!m_hidden); });
    // The flag already starts as true, but the echo mode, the icon and the accessible name are
    // first set by this call.
    setPasswordHidden(true);
}

void PasswordLineEdit::setPasswordHidden(bool hidden) {
    m_hidden = hidden;
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    applyEye();
}

void PasswordLineEdit::applyEye() {
    // The crossed eye while hidden, the open one while shown.
    m_eye->setIcon(
        authIconSet(m_hidden ? AuthIcon::eyeOff : AuthIcon::eye, AppColors::textTertiaryFor(this), 20));
    // Named by what a press does.
    if (m_hidden)
        setAccessibleNameTexts(m_eye, QStringLiteral("Show password"), QStringLiteral("显示密码"),
                               QStringLiteral("顯示密碼"));
    else
        setAccessibleNameTexts(m_eye, QStringLiteral("Hide password"), QStringLiteral("隐藏密码"),
                               QStringLiteral("隱藏密碼"));
}

// The base class redraws the leading icon and refits the hint; the eye has its own theme-coloured
// icon and is redone here.
void PasswordLineEdit::changeEvent(QEvent* event) {
    AuthLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyEye();
    }
}

// ---- MessageLine ----------------------------------------------------------------------------

MessageLine::MessageLine(std::chrono::milliseconds duration, qreal fontSize, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_height(new ClockAnimation(duration, QEasingCurve::InOutQuad, this)) {
    m_label->setObjectName(QStringLiteral("message_text"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    setFontPixelSize(m_label, fontSize);
    // The line starts closed. From here the animation's value is the widget's fixed height, so the
    // surrounding layout moves along with it.
    setFixedHeight(0);
    connect(m_height, &ClockAnimation::valueChanged, this,
            [this](qreal value) { setFixedHeight(qRound(value)); });
}

// After clear() the label still holds the old words while the line closes, so the flag decides
// whether there is a message.
QString MessageLine::text() const {
    return m_hasMessage ? m_label->text() : QString();
}

// Text and style go to the label before animate(), because the target height is measured from the
// label.
void MessageLine::showMessage(const QString& text, const QColor& color) {
    m_hasMessage = true;
    m_color = color;
    m_label->setText(text);
    setStyleSheetIfChanged(m_label, QStringLiteral("color: %1;").arg(cssColor(color)));
    animate();
}

void MessageLine::clear() {
    if (!m_hasMessage) {
        return;
    }
    // The label's text is left in place so that it stays visible while the height shrinks to 0.
    m_hasMessage = false;
    animate();
}

int MessageLine::targetHeight() const {
    if (!m_hasMessage) {
        return 0;
    }
    // The width may still be 0 before the first layout, so at least 1 is used for measuring. The
    // extra 8 pixels are the 4 above and 4 below the label that resizeEvent leaves: a label 20
    // high gives a line of 28.
    const int w = qMax(1, width());
    return m_label->heightForWidth(w) + 8;
}

void MessageLine::animate() {
    // Starting from the present height lets a message that arrives during an animation carry on
    // from there instead of jumping.
    m_height->setValue(height());
    m_height->animateTo(targetHeight());
}

void MessageLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_label->setGeometry(0, 4, width(), qMax(0, height() - 8));
    // A new width can wrap the message differently. With no animation running, the height is
    // corrected at once; the resize this causes finds the heights equal and stops. During an
    // animation the height is left to it.
    if (m_hasMessage && !m_height->isRunning() && height() != targetHeight()) {
        setFixedHeight(targetHeight());
    }
}

QSize MessageLine::sizeHint() const {
    return {200, height()};
}

QSize MessageLine::minimumSizeHint() const {
    return {0, height()};
}

// ---- BusyButton -----------------------------------------------------------------------------

BusyButton::BusyButton(int height, QWidget* parent)
    : QPushButton(parent), m_ring(new SpinnerRing(22, 2, this)) {
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    // Hidden explicitly, so that showing the button does not show the ring as well.
    m_ring->hide();
    m_ring->setColor(Qt::white);
}

void BusyButton::setLabel(const QString& text) {
    m_label = text;
    // A label set while busy is only remembered; setBusy(false) puts it on the button.
    if (!m_busy) {
        setText(text);
    }
}

// The enabled state follows the busy state alone: setBusy(false) enables the button even if a
// caller had disabled it before.
void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : m_label);
    m_ring->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

// ---- ElidedLabel ----------------------------------------------------------------------------

QSize ElidedLabel::minimumSizeHint() const {
    // The minimum width is that of three ellipses rather than of the text, so a layout may squeeze
    // the label and let paintEvent cut it.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    // Only the drawn string is shortened; text() still returns the full one. It is cut anew on
    // each paint, so it follows the width.
    p.drawText(box, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

// ---- TickBox --------------------------------------------------------------------------------

TickBox::TickBox(int size, QWidget* parent) : QCheckBox(parent), m_size(size) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size, size);
}

QSize TickBox::sizeHint() const {
    return {m_size, m_size};
}

QSize TickBox::minimumSizeHint() const {
    return sizeHint();
}

// The whole square takes clicks, since the box is painted over the full widget and not where the
// style would place its indicator.
bool TickBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void TickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5-pixel border, which keeps the border inside the widget. A size
    // of 18 leaves a box of 16.5.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primaryFor(this));
        p.drawRoundedRect(box, 4, 4);
        paintAuthIcon(p, AuthIcon::check, box.adjusted(2, 2, -2, -2), AppColors::onPrimaryFor(this));
    } else {
        p.setPen(QPen(AppColors::controlBorderFor(this), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
    }
}

// ---- ClickableLabel and AgreementRow --------------------------------------------------------

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::setLinkStyle(bool link) {
    m_link = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    applyStyle();
}

void ClickableLabel::applyStyle() {
    if (m_link) {
        setStyleSheetIfChanged(this, QStringLiteral("color: %1;").arg(cssColor(AppColors::linkFor(this))));
    }
}

// The link colour is written into the style sheet as fixed numbers, so it has to be rebuilt for a
// new palette.
void ClickableLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (m_link && event->type() == QEvent::PaletteChange) {
        applyStyle();
    }
}

// Only a left release inside the label counts as a click. Accepting the event keeps it from going
// on to the parent: in an AgreementRow, whose own release handler flips the tick, a click on the
// prefix would otherwise flip it twice.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

AgreementRow::AgreementRow(qreal fontSize, int boxSize, QWidget* parent)
    : QWidget(parent)
    , m_box(new TickBox(boxSize, this))
    , m_prefix(new ClickableLabel(this))
    , m_userLink(new ClickableLabel(this))
    , m_joiner(new ClickableLabel(this))
    , m_privacyLink(new ClickableLabel(this)) {
    for (ClickableLabel* label : {m_prefix, m_userLink, m_joiner, m_privacyLink}) {
        setFontPixelSize(label, fontSize);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since the row gets taller when its sentence wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_userLink->setObjectName(QStringLiteral("terms_user_agreement_link"));
    m_privacyLink->setObjectName(QStringLiteral("terms_privacy_policy_link"));
    m_userLink->setLinkStyle(true);
    m_privacyLink->setLinkStyle(true);
    // Every route to the tick ends at the box, so its toggled signal is the single source of
    // tickChanged.
    connect(m_box, &QCheckBox::toggled, this, &AgreementRow::tickChanged);
    connect(m_prefix, &ClickableLabel::clicked, this, [this] { setTicked(!isTicked()); });
    connect(m_joiner, &ClickableLabel::clicked, this, [this] { setTicked(!isTicked()); });
    connect(m_userLink, &ClickableLabel::clicked, this, &AgreementRow::userAgreementRequested);
    connect(m_privacyLink, &ClickableLabel::clicked, this, &AgreementRow::privacyPolicyRequested);
}

void AgreementRow::setTexts(const Texts& texts) {
    m_prefix->setText(texts.prefix);
    m_userLink->setText(texts.userAgreement);
    m_joiner->setText(texts.joiner);
    m_privacyLink->setText(texts.privacyPolicy);
    // The box is named by the sentence it agrees to.
    m_box->setAccessibleName(texts.prefix + texts.userAgreement + texts.joiner + texts.privacyPolicy);
    updateGeometry();
    // New texts need not change the row's size, and then no resize event would come to place them.
    arrange(width(), true);
}

// Fills lines from left to right, then centres each one. With widths of 18, 100, 80, 20 and 80 in
// a row of 200, box and prefix take 18 + 4 + 100 = 122; the first link would make 202 and starts a
// second line of 180. The lines begin at x = 39 and x = 10. heightForWidth runs the same code
// without applying it, so the promised height matches the placement.
int AgreementRow::arrange(int width, bool apply) const {
    constexpr int kGap = 4;
    struct Item {
        QWidget* widget;
        QSize size;
    };
    QList<QList<Item>> lines{{}};
    QList<int> widths{0};
    const QList<QWidget*> items{m_box, m_prefix, m_userLink, m_joiner, m_privacyLink};
    for (QWidget* widget : items) {
        const QSize size = widget->sizeHint();
        const int extra = widget == m_prefix ? kGap : 0;
        // The first part of a line is taken however wide it is, so no line stays empty. A part
        // wider than the row is not broken; it starts at 0 and runs past the right edge.
        if (!lines.last().isEmpty() && widths.last() + extra + size.width() > width) {
            lines.append(QList<Item>());
            widths.append(0);
        }
        widths.last() += extra + size.width();
        lines.last().append(Item{widget, size});
    }
    int y = 0;
    for (int i = 0; i < lines.size(); ++i) {
        int lineHeight = 0;
        for (const Item& item : lines[i]) {
            lineHeight = qMax(lineHeight, item.size.height());
        }
        int x = qMax(0, (width - widths[i]) / 2);
        for (const Item& item : lines[i]) {
            // The gap separates the prefix from the box before it; a prefix that wrapped to a
            // later line has no box beside it.
            if (item.widget == m_prefix && i == 0) {
                x += kGap;
            }
            if (apply) {
                item.widget->setGeometry(x, y + (lineHeight - item.size.height()) / 2, item.size.width(),
                                         item.size.height());
            }
            x += item.size.width();
        }
        y += lineHeight + (i + 1 < lines.size() ? 2 : 0);
    }
    return y;
}

int AgreementRow::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize AgreementRow::sizeHint() const {
    return {360, heightForWidth(360)};
}

QSize AgreementRow::minimumSizeHint() const {
    return {120, heightForWidth(400)};
}

void AgreementRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool AgreementRow::isTicked() const {
    return m_box->isChecked();
}

// The box signals only a real change, so setting the state it already has emits no tickChanged.
void AgreementRow::setTicked(bool ticked) {
    m_box->setChecked(ticked);
}

// Receives releases on the row's empty space. Left clicks inside the labels are accepted there and
// do not arrive here.
void AgreementRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setTicked(!isTicked());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace zuvaro::app

#include "moc_auth_controls.cpp"
