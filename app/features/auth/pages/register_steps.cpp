/*
 * Builds the widgets of the two registration pages: the step marks, the user name filter and
 * status icon, the avatar picker, the gender selector, and the two step panels that arrange them
 * in columns. The panels only create and lay out their children and expose them as public
 * pointers; they set no texts and connect no signals, so the owner fills in wording and behaviour.
 * The small widgets follow one pattern: a setter stores state and asks for a repaint or restyle,
 * and the drawing code derives everything from that state. Animated parts read their progress from
 * a ClockAnimation while painting.
 */
#include "app/features/auth/pages/register_steps.h"

#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_icons.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace zuvaro::app {

// ---- Input filter ---------------------------------------------------------------------------

QValidator::State UsernameCharacterFilter::validate(QString& input, int& pos) const {
    // Rewrites the text in place instead of refusing it. The cursor is recounted along the way,
    // because dropped characters in front of it would otherwise push it too far right: "ab-c" with
    // the cursor at 3 becomes "abc" with the cursor at 2.
    QString kept;
    kept.reserve(input.size());
    int keptBeforeCursor = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        const bool allowed =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (allowed) {
            kept.append(c);
            if (i < pos) {
                ++keptBeforeCursor;
            }
        }
    }
    // Filtered first, then cut: a long paste keeps its first twenty allowed characters.
    input = kept.left(kUsernameMaxLength);
    // The cut can leave the text shorter than the counted cursor. After pasting 25 allowed
    // characters the count is 25 but only 20 remain, so the cursor is held at 20.
    pos = qMin(keptBeforeCursor, int(input.size()));
    // The cleaned text is accepted whatever its length, including empty. A minimum length or a
    // required name therefore has to be checked elsewhere.
    return Acceptable;
}

// ---- Step indicator -------------------------------------------------------------------------

StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("register_step_indicator"));
    setFixedSize(sizeHint());
}

QSize StepIndicator::sizeHint() const {
    // Mark, bar, mark: 124 px wide. paintEvent uses the same numbers as fixed coordinates, so a
    // change here must be made there as well.
    return {32 + 60 + 32, 32};
}

// The step counts from 0 and is not clamped. A value of 1 or more fills both marks and the bar,
// and a negative one fills neither.
void StepIndicator::setStep(int step) {
    m_step = step;
    update();
}

void StepIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = AppColors::primaryFor(this);
    const QColor divider = AppColors::dividerFor(this);
    // The bar spans x 32 to 92, exactly the gap between the marks, and is centred on their 32 px
    // height. It takes the primary colour together with the second mark.
    p.fillRect(QRectF(32, 15, 60, 2), m_step >= 1 ? primary : divider);
    for (int index = 0; index < 2; ++index) {
        const QRectF mark(index * 92.0, 0, 32, 32);
        // The current step counts as reached too, so at step 0 the first mark already carries its
        // check.
        if (m_step >= index) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            p.drawEllipse(mark);
            paintAuthIcon(p, AuthIcon::check, mark.adjusted(7, 7, -7, -7), Qt::white);
        } else {
            p.setPen(QPen(divider, 2));
            p.setBrush(Qt::NoBrush);
            // Half of the 2 px pen lies outside the outline, so the circle is drawn 1 px smaller
            // on each side to stay within its mark.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
            p.setPen(AppColors::textSecondaryFor(this));
            QFont number = font();
            number.setPixelSize(14);
            number.setWeight(QFont::DemiBold);
            p.setFont(number);
            p.drawText(mark, Qt::AlignCenter, QString::number(index + 1));
        }
    }
}

// ---- Availability icon ----------------------------------------------------------------------

AvailabilityIcon::AvailabilityIcon(QWidget* parent)
    : QWidget(parent)
    , m_ring(new SpinnerRing(20, 2, this))
    , m_grow(new ClockAnimation(300ms, QEasingCurve::Linear, this)) {
    setObjectName(QStringLiteral("register_username_status"));
    setFixedSize(sizeHint());
    m_ring->hide();
    // QWidget::update has several overloads; this picks the one without arguments, and the
    // animation value is read again in paintEvent.
    connect(m_grow, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize AvailabilityIcon::sizeHint() const {
    return {24, 24};
}

// Setting the same state again returns early, so a repeated "available" does not restart the
// growth of the check mark.
void AvailabilityIcon::setShown(Shown shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    // The colour is looked up at each change of state, not once in the constructor, so it follows
    // the theme in force at that moment.
    m_ring->setColor(AppColors::textTertiaryFor(this));
    m_ring->move(2, 2);
    m_ring->setVisible(shown == Shown::checking);
    if (shown == Shown::available) {
        // Back to 0 first: after an earlier "available" the value rests at 1, and the check mark
        // would appear at full size without growing.
        m_grow->setValue(0);
        m_grow->animateTo(1);
    }
    update();
}

// Paints only the two final results. While checking, the ring child widget does the drawing, and
// for "nothing" the widget stays blank.
void AvailabilityIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_shown == Shown::available) {
        // The box grows out of the centre at (12, 12). Halfway the side is 11, giving 6.5 to 17.5;
        // at the end it is 22, the same box the "taken" icon uses.
        const qreal side = 22 * m_grow->value();
        const QRectF box(12 - side / 2, 12 - side / 2, side, side);
        paintAuthIcon(p, AuthIcon::checkCircle, box, QColor::fromRgba(kAuthSuccessGreen));
    } else if (m_shown == Shown::taken) {
        paintAuthIcon(p, AuthIcon::cancel, QRectF(1, 1, 22, 22), QColor::fromRgba(kAuthErrorRed));
    }
}

// ---- Avatar picker --------------------------------------------------------------------------

AvatarPicker::AvatarPicker(QWidget* parent)
    : QWidget(parent)
    , m_avatar(new AvatarWidget(QString(), std::nullopt, std::nullopt, 100, std::nullopt, false, this))
    , m_entrance(new ClockAnimation(300ms, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("register_avatar_picker"));
    setFixedSize(108, 108);
    setCursor(Qt::PointingHandCursor);
    // Lets clicks on the placeholder fall through to the picker, whose mouseReleaseEvent turns
    // them into the clicked signal.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->move(4, 4);
    // Begins at the finished value, so the picker is fully visible even when playEntrance is not
    // called.
    m_entrance->setValue(1);
    connect(m_entrance, &ClockAnimation::valueChanged, this, [this](qreal value) {
        // The placeholder grows with the rest of the picker.
        const qreal size = 100 * (0.9 + 0.1 * value);
        m_avatar->setAvatarSize(size);
        m_avatar->move(int(54 - size / 2), int(54 - size / 2));
        update();
    });
}

void AvatarPicker::setNickname(const QString& nickname) {
    m_avatar->setName(nickname);
}

void AvatarPicker::setPickedImage(const std::optional<QString>& path) {
    // A file that cannot be read as an image gives a null QImage, just like no path at all. The
    // placeholder then stays visible and showsPickedImage reports false.
    m_picked = path ? QImage(*path) : QImage();
    m_avatar->setVisible(m_picked.isNull());
    update();
}

void AvatarPicker::playEntrance() {
    m_entrance->setValue(0);
    m_entrance->animateTo(1);
}

void AvatarPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal t = m_entrance->value();
    p.setOpacity(t);
    const qreal scale = 0.9 + 0.1 * t;
    // Moving the origin to the centre, scaling and moving back makes the drawing grow around (54,
    // 54) instead of the top left corner.
    p.translate(54, 54);
    p.scale(scale, scale);
    p.translate(-54, -54);
    if (!m_picked.isNull()) {
        const QRectF circle(4, 4, 100, 100);
        QPainterPath clip;
        clip.addEllipse(circle);
        // The clip applies to the photo alone; without the matching restore the badge would be cut
        // by the circle as well.
        p.save();
        p.setClipPath(clip);
        // Scales the photo to cover the circle. A 400 by 200 photo becomes 200 by 100, and 50 px
        // on each side fall outside the clip.
        const QSizeF scaled = QSizeF(m_picked.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(circle.center().x() - scaled.width() / 2,
                           circle.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                    m_picked);
        p.restore();
    }
    // The camera badge with its ring in the page's background tone.
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const QRectF badge(108 - 32, 108 - 32, 32, 32);
    p.setPen(QPen(dark ? QColor::fromRgba(0xFF0E0E0E) : QColor(Qt::white), 3));
    p.setBrush(AppColors::primaryFor(this));
    // Inset by half of the 3 px pen, so that the ring stays inside the badge and the widget.
    p.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
    paintAuthIcon(p, AuthIcon::camera, badge.adjusted(8, 8, -8, -8), Qt::white);
}

void AvatarPicker::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release inside the widget counts, so pressing and then dragging off cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Gender selector ------------------------------------------------------------------------

GenderSelector::GenderSelector(QWidget* parent)
    : QWidget(parent)
    , m_caption(makeLabel(this, 13))
    , m_male(new QPushButton(this))
    , m_female(new QPushButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_caption);
    auto* row = new QHBoxLayout;
    // No gap between the buttons: with their outer corners rounded they read as a single pill.
    row->setSpacing(0);
    m_male->setObjectName(QStringLiteral("register_gender_male"));
    m_female->setObjectName(QStringLiteral("register_gender_female"));
    for (QPushButton* button : {m_male, m_female}) {
        // A checkable button flips its own state before it signals the click. That state is
        // provisional, since render then sets both buttons from m_gender.
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(40);
        button->setIconSize(QSize(18, 18));
        row->addWidget(button, 1);
    }
    column->addLayout(row);
    connect(m_male, &QPushButton::clicked, this, [this] { choose(QStringLiteral("male")); });
    connect(m_female, &QPushButton::clicked, this, [this] { choose(QStringLiteral("female")); });
    render();
}

void GenderSelector::setTexts(const QString& caption, const QString& male, const QString& female) {
    m_caption->setText(caption);
    m_male->setText(male);
    m_female->setText(female);
}

// Text other than "male" or "female" is stored as it is and leaves both buttons unchecked.
void GenderSelector::setGender(const QString& gender) {
    m_gender = gender;
    render();
}

// Only clicks come through here. The buttons are brought up to date before the signal goes out, so
// a listener sees the widget in its new state.
void GenderSelector::choose(const QString& gender) {
    m_gender = m_gender == gender ? QString() : gender;
    render();
    Q_EMIT genderChanged(m_gender);
}

void GenderSelector::render() {
    // setChecked does not emit clicked, so this cannot lead back into choose.
    m_male->setChecked(m_gender == QStringLiteral("male"));
    m_female->setChecked(m_gender == QStringLiteral("female"));
    const QColor primary = AppColors::primaryFor(this);
    const QColor border = AppColors::controlBorderFor(this);
    const QColor text = AppColors::textPrimaryFor(this);
    const QColor selectedFill = AppColors::withOpacity(primary, 0.14);
    // The corner rules are repeated after "border-radius: 0", which would otherwise reset the
    // rounded outer corners. The argument tells which side is rounded.
    const auto style = [&](bool left) {
        const QString corners =
            left ? QStringLiteral("border-top-left-radius: 20px; border-bottom-left-radius: 20px;")
                 : QStringLiteral("border-top-right-radius: 20px; border-bottom-right-radius: 20px;");
        return QStringLiteral(
                   "QPushButton { background: transparent; color: %1; border: 1px solid %2; %3 "
                   "border-radius: 0; %3 padding: 0 12px; font-size: 14px; }"
                   "QPushButton:checked { background: %4; color: %5; border-color: %5; }")
            .arg(cssColor(text), cssColor(border), corners, cssColor(selectedFill), cssColor(primary));
    };
    setStyleSheetIfChanged(m_male, style(true));
    setStyleSheetIfChanged(m_female, style(false));
    // The icon colour depends on the checked state, so this has to come after the setChecked calls
    // above.
    m_male->setIcon(authIconSet(AuthIcon::male, m_male->isChecked() ? primary : text, 18));
    m_female->setIcon(authIconSet(AuthIcon::female, m_female->isChecked() ? primary : text, 18));
    setStyleSheetIfChanged(m_caption,
                           QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this))));
}

void GenderSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours are written into the style sheets and icons as fixed values, so a palette change
    // needs them built again.
    if (event->type() == QEvent::PaletteChange) {
        render();
    }
}

// ---- The two steps --------------------------------------------------------------------------

void styleStepTitle(QLabel* title) {
    // Neither step constructor calls this; a title keeps the look it got from makeLabel until a
    // caller does, and needs another call after a theme change.
    const bool dark = AppColors::brightnessOf(title) == Brightness::dark;
    setStyleSheetIfChanged(
        title, QStringLiteral("color: %1;").arg(dark ? QStringLiteral("white") : QStringLiteral("black")));
}

RegisterAccountStep::RegisterAccountStep(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("register_step_account"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    animation = new LottieView(this);
    animation->setObjectName(QStringLiteral("register_animation"));
    animation->setBoxSize(100, 100);
    animation->setFixedSize(100, 100);
    animation->setRepeat(true);
    QFile file(MediaSourcePolicy::assetFilePath(u"assets/emoji/lottie/hatching_chick.json"));
    // If the animation file cannot be opened, the view stays empty but keeps its fixed 100 by 100
    // px, so the rest of the column does not move.
    if (file.open(QIODevice::ReadOnly)) {
        animation->setComposition(LottieComposition::fromJson(file.readAll()));
        animation->play();
    }
    column->addWidget(animation, 0, Qt::AlignHCenter);
    title = makeLabel(this, 22, 700, Qt::AlignCenter);
    column->addWidget(title);
    subtitle = makeLabel(this, 14, 400, Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(6);
    username = new AuthLineEdit(AuthIcon::atSign, this);
    username->setObjectName(QStringLiteral("register_username_field"));
    // A line edit does not take ownership of its validator, so the field is made the parent and
    // deletes it.
    username->setValidator(new UsernameCharacterFilter(username));
    availability = new AvailabilityIcon;
    username->setTrailingWidget(availability);
    column->addWidget(username);
    password = new PasswordLineEdit(this);
    password->setObjectName(QStringLiteral("register_password_field"));
    password->setMaxLength(20);
    column->addWidget(password);
    confirmation = new PasswordLineEdit(this);
    confirmation->setObjectName(QStringLiteral("register_confirm_field"));
    // Must equal the limit of the password field: with different limits a long pasted password
    // would be cut differently and the two would never match.
    confirmation->setMaxLength(20);
    column->addWidget(confirmation);
    error = new MessageLine(150ms, 14, this);
    error->setObjectName(QStringLiteral("register_account_error"));
    column->addWidget(error);
    next = new BusyButton(50, this);
    next->setObjectName(QStringLiteral("register_next_button"));
    column->addWidget(next);
    // Room to spare stays below the button: the title and subtitle keep a line each.
    column->addStretch(1);
}

// Same column pattern as the account step, with equal margins and spacing.
RegisterProfileStep::RegisterProfileStep(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("register_step_profile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    avatar = new AvatarPicker(this);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    title = makeLabel(this, 22, 700, Qt::AlignCenter);
    column->addWidget(title);
    subtitle = makeLabel(this, 14, 400, Qt::AlignCenter);
    column->addWidget(subtitle);
    nickname = new AuthLineEdit(AuthIcon::face, this);
    nickname->setObjectName(QStringLiteral("register_nickname_field"));
    // Only the length is limited here; unlike the user name, the nickname gets no character filter
    // in this constructor.
    nickname->setMaxLength(50);
    nickname->allowSuggestions(true);
    column->addWidget(nickname);
    gender = new GenderSelector(this);
    column->addWidget(gender);
    error = new MessageLine(150ms, 14, this);
    error->setObjectName(QStringLiteral("register_profile_error"));
    column->addWidget(error);
    inviteCode = new AuthLineEdit(AuthIcon::gift, this);
    inviteCode->setObjectName(QStringLiteral("register_invite_field"));
    column->addWidget(inviteCode);
    agreement = new AgreementRow(12, 20, this);
    agreement->checkBox()->setObjectName(QStringLiteral("register_terms_checkbox"));
    column->addWidget(agreement);
    finish = new BusyButton(50, this);
    finish->setObjectName(QStringLiteral("register_finish_button"));
    column->addWidget(finish);
    // Takes up the spare height, so the widgets keep together at the top.
    column->addStretch(1);
}

}  // namespace zuvaro::app

#include "moc_register_steps.cpp"
