/*
 * Makes labels, row ends, bars and a confirmation dialog for the profile screens; the functions
 * keep no state of their own between calls. The row ends share one chevron, and the widgets they
 * return belong to the parent passed in. followOfficialIds writes into a list held by its caller
 * whenever the notifier changes, and closeDesktopProfilePanel writes to the desktop selection
 * provider. confirmProfileAction is a coroutine: its caller gets the answer after the dialog has
 * closed, while the event loop keeps running.
 */
#include "app/features/profile/common/profile_kit.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// fromRgba reads the number as alpha, red, green, blue, so the leading FF makes the colour opaque.
// The three colours below are written the same way.
QColor profileRed() {
    return QColor::fromRgba(0xFFF44336);
}

QColor profileOrange() {
    return QColor::fromRgba(0xFFFF9800);
}

QColor profileGreen() {
    return QColor::fromRgba(0xFF4CAF50);
}

QColor profileGrey() {
    return QColor::fromRgba(0xFF9E9E9E);
}

// Sets the colour twice because a style sheet colour wins over the palette: the palette serves
// code that reads it, the label's own sheet beats a rule inherited from the application.
void setProfileTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    // This replaces the label's whole style sheet, so a rule set on the label before this call is
    // lost.
    label->setStyleSheet(u"QLabel { color: rgba(%1, %2, %3, %4); }"_s.arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
}

QLabel* profileLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                     QWidget* parent, ProfileLabelFont base) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // The label already has its parent here, so label->font() includes what the parent hands down.
    // QFont() ignores the parent and starts from the application's default font.
    QFont font = base == ProfileLabelFont::inherited ? label->font() : QFont();
    // QFont refuses a pixel size of zero or less, so pixelSize must be at least 1.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setProfileTextColor(label, color);
    return label;
}

// Copies the current list at once without calling changed, so the caller does its own first
// update. The lambda holds ids by reference: the list must live as long as owner, whose
// destruction ends the connection.
void followOfficialIds(QObject* owner, OfficialIdsNotifier& notifier, QStringList& ids,
                       std::function<void()> changed) {
    ids = notifier.state().ids.value_or(QStringList());
    QObject::connect(&notifier, &NotifierBase::stateChanged, owner,
                     [&ids, guard = QPointer<OfficialIdsNotifier>(&notifier), changed = std::move(changed)] {
                         // The weak pointer turns a call that arrives after the notifier is gone
                         // into a no-op. The list is replaced before changed runs, so the callback
                         // sees the new ids.
                         if (guard) {
                             ids = guard->state().ids.value_or(QStringList());
                             changed();
                         }
                     });
}

// A missing name, an empty one and one of blanks alone give the fallback. Otherwise the trimmed
// text comes back: "  abc " gives "abc".
QString fallbackUserName(const std::optional<QString>& name) {
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() ? pickText(u"User"_s, u"用户"_s, u"用戶"_s) : trimmed;
}

QString fallbackThisUserName(const std::optional<QString>& name) {
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() ? pickText(u"This user"_s, u"该用户"_s, u"該用戶"_s) : trimmed;
}

namespace {

QLabel* chevronLabel(QWidget* parent) {
    auto* chevron = new QLabel(parent);
    chevron->setObjectName(u"chevron"_s);
    chevron->setFixedSize(22, 22);
    // The pixmap is made once for the parent's pixel ratio at this moment, or for 1.0 without a
    // parent.
    chevron->setPixmap(profileIconPixmap(ProfileIcon::chevron, QColor::fromRgba(0xFFBDBDBD), 22,
                                         parent ? parent->devicePixelRatioF() : 1.0));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    return chevron;
}

}  // namespace

QWidget* buildCountTrailing(const QString& count, QWidget* parent) {
    auto* trailing = new QWidget(parent);
    // The attribute covers the children too, so a click on the count or the chevron reaches the
    // row underneath.
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* text = new QLabel(count, trailing);
    text->setObjectName(u"countText"_s);
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setPixelSize(17);
    text->setFont(font);
    setProfileTextColor(text, profileGrey());
    row->addWidget(text);
    row->addWidget(chevronLabel(trailing));
    return trailing;
}

QWidget* buildCountTrailing(const QString& count, ProfileListStyle style, QWidget* parent) {
    if (style != ProfileListStyle::group)
        return buildCountTrailing(count, parent);
    auto* trailing = new QWidget(parent);
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* pill = new QLabel(count, trailing);
    pill->setObjectName(u"countText"_s);
    pill->setTextFormat(Qt::PlainText);
    pill->setAlignment(Qt::AlignCenter);
    QFont font = pill->font();
    // setPixelSize takes whole pixels: 13.5 rounds up to 14.
    font.setPixelSize(qRound(13.5));
    font.setWeight(QFont::DemiBold);
    pill->setFont(font);
    pill->setMinimumWidth(26);
    // The height of 22 and the radius of 11 in the sheet belong together: half the height makes
    // the ends full half circles. Change one and the other must follow. The minimum width of 26
    // keeps a single digit wider than it is high.
    pill->setFixedHeight(22);
    // Text and background come from the same ink, the background at 0.12 opacity. HexArgb keeps
    // the alpha in the colour's name; the plain name would drop it and paint the pill solid.
    const QColor ink = groupProfileSubtleInkFor(trailing);
    pill->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 11px; padding: 0 8px; }"_s.arg(
        ink.name(QColor::HexArgb), AppColors::withOpacity(ink, 0.12).name(QColor::HexArgb)));
    // The chevron's box has blank room on each side of its stroke.
    row->setSpacing(2);
    row->addWidget(pill);
    row->addWidget(chevronLabel(trailing));
    return trailing;
}

QWidget* buildArrowTrailing(QWidget* parent) {
    return chevronLabel(parent);
}

void showProfileBar(QWidget* context, const QString& text, ProfileBar look) {
    PlainSnackBar::Options options;
    options.background = look.red ? PlainSnackBar::failureBackground() : PlainSnackBar::defaultBackground();
    options.behavior = look.floating ? PlainSnackBar::Behavior::floating : PlainSnackBar::Behavior::fixed;
    options.duration = look.duration;
    PlainSnackBar::show(context, text, options);
}

// The arguments are taken by value because the coroutine outlives the calling expression: a
// reference to a temporary string could dangle once it suspends.
QCoro::Task<bool> confirmProfileAction(QWidget* parent, QString title, QString text, QString cancelText,
                                       QString confirmText, QColor confirmColor) {
    // The first field of each button is the key compared at the end, and the one the confirm
    // button is looked up by. It stays untranslated; the shown text is separate.
    const QList<RootDialog::Button> buttons{{u"cancel"_s, cancelText, {}}, {u"confirm"_s, confirmText, {}}};
    QPointer<RootDialog> dialog = new RootDialog(title, text, buttons, true, parent);
    // The dialog deletes itself once closed, so nothing after the await may use it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (QPushButton* confirm = dialog->button(u"confirm"_s)) {
        confirm->setStyleSheet(u"color: %1;"_s.arg(confirmColor.name(QColor::HexArgb)));
    }
    // open() returns at once. The wait is set up before control goes back to the event loop, so
    // the user cannot close the dialog in between.
    dialog->open();
    QCoro::Task<QString> closing = dialog->waitClosed();
    const QString button = co_await std::move(closing);
    co_return button == u"confirm"_s;
}

void closeDesktopProfilePanel(ProviderContainer& container) {
    container.read(desktopProfileProvider).set(noDesktopPanel());
}

}  // namespace zuvaro::app
