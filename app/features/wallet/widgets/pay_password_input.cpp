/*
 * Shows a bottom sheet that collects a six-digit payment password and hands it to a waiting
 * coroutine. Keys from the keypad reach _onKeyPressed, which edits the one password string; the
 * boxes read that same string through a pointer and are repainted after each accepted press. The
 * sixth digit calls onCompleted, the close button calls onCancel, and showPayPasswordDialog sets
 * both to dismiss the sheet. The coroutine resumes when the sheet reports that it has closed or is
 * destroyed, and returns the digits if there are any.
 */
#include "app/features/wallet/widgets/pay_password_input.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/widgets/password_keypad.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kSheetBoxSize = 48;
constexpr int kSheetBoxGap = 10;

// The amount in large bold figures, painted with the gradient from the primary to the
// emphasised link colour.
class SheetAmountLabel : public QWidget {
public:
    SheetAmountLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
        setObjectName(u"payPasswordAmount"_s);
        setFixedHeight(48);
    }

protected:
    // The text is turned into a path so that it can be filled with a gradient as wide as the text
    // itself, not as the widget. addText takes the baseline: at height 48 with an ascent of 32 and
    // a descent of 8 it lies at 36, which leaves 4 pixels above and below.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        font.setPixelSize(34);
        font.setWeight(QFont::Bold);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(m_text);
        const QRectF box((this->width() - width) / 2.0, 0, width, height());
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, AppColors::primaryFor(this));
        gradient.setColorAt(1, AppColors::linkEmphasisFor(this));
        QPainterPath path;
        path.addText(box.left(), (height() + metrics.ascent() - metrics.descent()) / 2.0, font, m_text);
        painter.fillPath(path, gradient);
    }

private:
    QString m_text;
};

// The six boxes: filled ones with a soft fill, a primary border, a glow and a gradient dot; the
// next one to fill with a half-strength primary border; the others thin on the input colour.
class SheetPasswordBoxes : public QWidget {
public:
    // Keeps a pointer, not a copy, so the string must live as long as the boxes can be painted. A
    // change to it is not noticed here: the owner has to call update().
    SheetPasswordBoxes(const QString* password, QWidget* parent) : QWidget(parent), m_password(password) {
        setObjectName(u"payPasswordBoxes"_s);
        // The 12 extra pixels give 6 above and 6 below the boxes, room for the glow, which reaches
        // 3 pixels beyond a filled box.
        setFixedHeight(kSheetBoxSize + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Six boxes and five gaps make 338 pixels. In a width of 400 the row starts at 31, and box
        // 2 at 31 + 2 * 58 = 147.
        const int total = 6 * kSheetBoxSize + 5 * kSheetBoxGap;
        const qreal left = (width() - total) / 2.0;
        const QColor primary = AppColors::primaryFor(this);
        // With two digits entered, boxes 0 and 1 are filled, box 2 is the next one and 3 to 5 are
        // plain. With six, no box is marked as next.
        const int filled = int(m_password->size());
        for (int i = 0; i < 6; ++i) {
            const QRectF box(left + i * (kSheetBoxSize + kSheetBoxGap), 6, kSheetBoxSize, kSheetBoxSize);
            if (i < filled) {
                // The glow is painted first, so the box drawn over it leaves just its rim visible.
                QColor glow = primary;
                glow.setAlphaF(0.18);
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 14, 14);
                painter.setBrush(AppColors::emphasisSoftFor(this));
                painter.setPen(QPen(primary, 2));
                painter.drawRoundedRect(box, 12, 12);
                QRadialGradient dot(box.center(), 7);
                dot.setColorAt(0, AppColors::linkEmphasisFor(this));
                dot.setColorAt(1, primary);
                painter.setPen(Qt::NoPen);
                painter.setBrush(dot);
                painter.drawEllipse(box.center(), 6, 6);
            } else if (i == filled) {
                painter.setBrush(AppColors::inputBackgroundFor(this));
                painter.setPen(QPen(AppColors::withOpacity(primary, 0.5), 2));
                painter.drawRoundedRect(box, 12, 12);
            } else {
                painter.setBrush(AppColors::inputBackgroundFor(this));
                painter.setPen(QPen(AppColors::dividerFor(this), 1));
                painter.drawRoundedRect(box, 12, 12);
            }
        }
    }

private:
    const QString* m_password;
};

}  // namespace

PayPasswordInput::PayPasswordInput(const QString& title, const QString& subtitle, const QString& amount,
                                   QWidget* parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle), m_amount(amount) {
    setObjectName(u"PayPasswordInput"_s);
    // Leaves the area outside the rounded top corners unpainted, so that what lies behind the
    // sheet shows there; paintEvent draws the surface itself.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 28, 20, 24);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    auto* close = new QPushButton(this);
    setAccessibleNameTexts(close, u"Close"_s, u"关闭"_s, u"關閉"_s);
    close->setObjectName(u"payPasswordClose"_s);
    close->setFlat(true);
    close->setFixedSize(40, 40);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintWalletGlyph(painter, QRectF(0, 0, 48, 48), WalletGlyph::close,
                         AppColors::textSecondaryFor(this));
        painter.end();
        pixmap.setDevicePixelRatio(2.0);
        close->setIcon(QIcon(pixmap));
        close->setIconSize(QSize(22, 22));
    }
    // onCancel is looked up at the click, not now, so it can be assigned after construction, as
    // showPayPasswordDialog does, or be left unset.
    connect(close, &QPushButton::clicked, this, [this] {
        if (onCancel) {
            onCancel();
        }
    });
    m_close = close;
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"payPasswordTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(
        u"font-size: 17px; font-weight: 600; color: %1;"_s.arg(AppColors::textPrimaryFor(this).name()));
    header->addWidget(close);
    header->addWidget(titleLabel, 1);
    header->addSpacing(40);  // as wide as the close icon, so the title is centred
    layout->addLayout(header);
    layout->addSpacing(16);

    layout->addWidget(new SheetAmountLabel(amount, this));
    layout->addSpacing(6);
    auto* subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(u"payPasswordSubtitle"_s);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setStyleSheet(
        u"font-size: 14px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
    layout->addWidget(subtitleLabel);
    layout->addSpacing(20);
    // The boxes get the address of the member that _onKeyPressed edits, so the string must be
    // changed in place and belong to this widget.
    m_boxes = new SheetPasswordBoxes(&m_password, this);
    layout->addWidget(m_boxes);
    layout->addSpacing(24);  // the blank line of fixed height
    m_keypad = new PasswordKeypad(PasswordKeypad::Look::sheet, this);
    // Three keys of 72 with two gaps of 8 make the keypad 232 wide, which is centred below the
    // boxes.
    m_keypad->setKeyMetrics(56, 8);
    connect(m_keypad, &PasswordKeypad::keyPressed, this, &PayPasswordInput::_onKeyPressed);
    layout->addWidget(m_keypad, 0, Qt::AlignHCenter);
    // The 338 pixels of the box row plus the side margins of 20 each: 378.
    setMinimumWidth(6 * kSheetBoxSize + 5 * kSheetBoxGap + 40);
}

PayPasswordInput::~PayPasswordInput() = default;

// Takes one key name from the keypad. Delete on an empty password changes nothing, and the
// callback runs at most once in the widget's life, as m_completed is not reset here.
void PayPasswordInput::_onKeyPressed(const QString& key) {
    Haptics::lightImpact();
    // Without this, a delete and another digit pressed during the closing would change the
    // password and report it a second time.
    if (m_completed) {
        return;  // the sheet is closing with its digits
    }
    if (key == u"delete"_s) {
        if (!m_password.isEmpty()) {
            m_password.chop(1);
        }
    } else if (m_password.size() < 6) {
        m_password += key;
    }
    m_boxes->update();
    if (m_password.size() == 6) {
        // Set before the callback, so that a key press arriving while onCompleted runs is already
        // ignored.
        m_completed = true;
        if (onCompleted) {
            onCompleted(m_password);
        }
    }
}

// Rounds the upper corners only: each curve uses the corner point as its control point, while the
// lower edge stays square.
void PayPasswordInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF area(rect());
    const qreal radius = 20;
    path.moveTo(area.left(), area.bottom());
    path.lineTo(area.left(), area.top() + radius);
    path.quadTo(area.topLeft(), QPointF(area.left() + radius, area.top()));
    path.lineTo(area.right() - radius, area.top());
    path.quadTo(area.topRight(), QPointF(area.right(), area.top() + radius));
    path.lineTo(area.bottomRight());
    path.closeSubpath();
    painter.fillPath(path, AppColors::surfaceFor(this));
    // The drag handle.
    painter.setPen(Qt::NoPen);
    // The handle is 36 by 4 pixels, centred at a height of 10, and so fits into the layout's top
    // margin of 28.
    painter.setBrush(AppColors::dividerFor(this));
    painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 10, 36, 4), 2, 2);
}

// Returns none when there is no context or when the sheet closes before the sixth digit.
QCoro::Task<std::optional<QString>> showPayPasswordDialog(QWidget* context, const QString& title,
                                                          const QString& subtitle, const QString& amount) {
    struct SheetAnswer {
        Completion closed;
        std::optional<QString> digits;
    };
    // Shared by the callbacks, the signal handlers and this coroutine, so it stays valid whichever
    // of them ends last.
    auto answer = std::make_shared<SheetAnswer>();
    if (!context) {
        co_return std::nullopt;
    }
    // The texts are references to the caller's strings. They are used here, before the first
    // suspension, and must not be touched after the co_await, when the strings may be gone.
    auto* input = new PayPasswordInput(title, subtitle, amount);
    auto* sheet = new ModalBottomSheet(context, input);
    // Turns null when the sheet is deleted, so a late callback finds nothing to dismiss instead of
    // a dangling pointer.
    const QPointer<ModalBottomSheet> guard(sheet);
    input->onCompleted = [answer, guard](const QString& digits) {
        // Stored before the dismissal, because closing can resume the coroutine, which reads the
        // digits then.
        answer->digits = digits;
        if (guard) {
            guard->dismiss();
        }
    };
    input->onCancel = [guard] {
        if (guard) {
            guard->dismiss();
        }
    };
    QObject::connect(sheet, &ModalBottomSheet::closed, sheet, [answer] {
        if (!answer->closed.isDone()) {
            answer->closed.complete();
        }
    });
    // Covers a sheet that is deleted without having sent closed; the coroutine would otherwise
    // wait forever. When both signals arrive, isDone lets just the first complete the wait.
    QObject::connect(sheet, &QObject::destroyed, [answer] {
        if (!answer->closed.isDone()) {
            answer->closed.complete();
        }
    });
    // Opened after the handlers are connected, so that no closing can be missed.
    sheet->open();
    Completion::Awaiter closed = answer->closed.wait();
    co_await closed;
    // From here on the input and the sheet may no longer exist; the answer is the one thing still
    // read.
    std::optional<QString> digits = answer->digits;
    co_return digits;
}

}  // namespace zuvaro::app

#include "moc_pay_password_input.cpp"
