/*
 * Builds the profile editor, checks a typed username with the service and saves the changes. The
 * fields are filled once from the signed-in user and then belong to the person typing; later
 * account changes redraw only the avatar and the name above them. Each edit of the username
 * restarts a timer, the timer starts a check, and the result feeds both the mark and the decision
 * whether saving is allowed. Saving passes a chain of refusals and perhaps a question before it
 * sends anything. The page can be destroyed during any wait, so its coroutines test a guarded
 * pointer after each one.
 */
#include "app/features/settings/pages/profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Looks the text up in the current language on every call and keeps nothing, so calling applyTexts
// again is enough to switch the language.
QString key(QStringView name) {
    return AppLocalizations::current().get(name);
}

// Returns a copy, empty when nobody is signed in. Callers may keep it while the service moves on
// to another state.
std::optional<User> signedInUser(ProviderContainer& container) {
    return container.read(authServiceProvider).state().user;
}

// The name over the avatar: the nickname, else the username, else "offline".
QString displayedName(const std::optional<User>& user) {
    if (user && !user->nickname.isEmpty())
        return user->nickname;
    if (user && !user->username.isEmpty())
        return user->username;
    return key(u"offline");
}

// Hands out all three languages and leaves the choice to the localizer. The static is built on the
// first call, so the returned reference stays valid.
const ServerMessageFallbacks& checkFallbacks() {
    static const ServerMessageFallbacks fallbacks{u"Failed to check username status."_s,
                                                  u"用户名状态获取失败"_s, u"取得使用者名稱狀態失敗"_s};
    return fallbacks;
}

// A rounded card of the editor: the theme's card colour behind one or more rows.
class EditorCard : public QWidget {
public:
    explicit EditorCard(QWidget* parent) : QWidget(parent) {}

protected:
    // The colour is looked up at paint time, so a theme change needs a repaint and no stored
    // colour.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The avatar, the name and "set_new_photo", tappable as one block.
class AvatarBlock : public QWidget {
public:
    explicit AvatarBlock(QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        // A button read as what it shows (the name and "set new photo").
        setAccessibleTap(this, [this] {
            // Calls a copy of the function, so that the callable outlives its own run even if the
            // tap leads to the block being destroyed.
            if (const std::function<void()> tap = onTap)
                tap();
        });
    }
    // Read at the moment of the tap, so it may be set after construction, as build does. While it
    // is empty, a tap does nothing.
    std::function<void()> onTap;

protected:
    // Accepting the press stops it here. Otherwise it would travel up to the page, whose press
    // handler takes the focus away from the field being edited.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// A glyph that can be clicked (the copy icon).
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(ProfileGlyph glyph, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
        setCursor(Qt::PointingHandCursor);
        // The click area is 28 pixels wide while the glyph, inset by 5 on each side, is 18, which
        // makes the small icon easier to hit.
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintProfileGlyph(painter, m_glyph, QRectF(rect()).adjusted(5, 5, -5, -5),
                          AppColors::textTertiaryFor(this));
    }

private:
    ProfileGlyph m_glyph;
};

}  // namespace

// Pointers to the widgets, which belong to their Qt parents and are not deleted here. The two
// watches are owned, and they go with this struct before the base class deletes the child widgets
// their callbacks write to. The title and the back button stay null in the desktop panel, so code
// using them must check.
struct ProfilePage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<AuthService>> auth;
    QLabel* title = nullptr;
    QAbstractButton* back = nullptr;
    QPushButton* done = nullptr;
    AvatarBlock* avatarBlock = nullptr;
    AvatarWidget* avatar = nullptr;
    ColoredNameWidget* name = nullptr;
    QLabel* newPhoto = nullptr;
    QLineEdit* nickname = nullptr;
    QLabel* nicknameHint = nullptr;
    QLabel* at = nullptr;
    QLineEdit* username = nullptr;
    UsernameStatusMark* mark = nullptr;
    QAbstractButton* copy = nullptr;
    QLabel* usernameHint = nullptr;
    GenderSelector* gender = nullptr;
    QPlainTextEdit* bio = nullptr;
    QLabel* bioHint = nullptr;
    ProfileActionItem* color = nullptr;
    ProfileActionItem* qr = nullptr;
    ProfileActionItem* invite = nullptr;
    // Guarded, because the question deletes itself after its answer and the pointer then has to
    // become null by itself.
    QPointer<UsernameChangeConfirm> confirm;
};

// The steps depend on their order: the widgets must exist before they are filled, the username
// must be filled before its signal is connected, and the watches come last because their callbacks
// write to the finished widgets.
ProfilePage::ProfilePage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_inDesktopPanel(inDesktopPanel)
    , ui_(std::make_unique<Ui>())
    , m_debounce(new ClockTimer(this)) {
    setObjectName(u"ProfilePage"_s);
    // Single shot, so one pause in typing leads to one check. The name is taken from the member at
    // the timeout and copied into the coroutine.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kCheckDebounce);
    connect(m_debounce, &ClockTimer::timeout, this,
            [this] { fireAndForget(_checkUsernameAvailability(m_debouncedName)); });

    // The initial values, read once.
    const std::optional<User> user = signedInUser(container);
    build();
    ui_->nickname->setText(user ? user->nickname : QString());
    ui_->username->setText(user ? user->username : QString());
    ui_->bio->setPlainText(user ? user->bio.value_or(QString()) : QString());
    const QString gender = user ? user->gender.value_or(QString()) : QString();
    // A missing or unknown value becomes empty, which leaves the choice open and makes saving ask
    // for it. Only the two values the save accepts are carried over.
    m_gender = gender == u"male" || gender == u"female" ? gender : QString();
    ui_->gender->setGender(m_gender);
    // The name the account has now. Every question of whether the username was changed is answered
    // by comparing with this value, never by remembering that the field was edited.
    m_savedUsername = user ? user->username : QString();
    // Connected only after the field was filled and the saved name stored, so the initial text
    // does not set off a check.
    connect(ui_->username, &QLineEdit::textChanged, this, [this] { _onUsernameChanged(); });

    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { applyTexts(); });
    // A change of the account refreshes the head of the page through renderUser. The fields are
    // left alone there, so unsaved typing survives the refresh.
    ui_->auth = std::make_unique<NotifierWatch<AuthService>>(container, authServiceProvider, this,
                                                             [this] { renderUser(); });
    applyTexts();
    renderUser();
    renderStatusMark();
}

// The question sits on the overlay layer and not below the page, so it would stay on the screen
// after the page is gone. Refusing it takes it away and lets it delete itself.
ProfilePage::~ProfilePage() {
    if (m_sheet)
        m_sheet->dismiss();
    if (ui_->confirm)
        ui_->confirm->answer(false);
}

QLineEdit* ProfilePage::nicknameField() const {
    return ui_->nickname;
}
QLineEdit* ProfilePage::usernameField() const {
    return ui_->username;
}
QPlainTextEdit* ProfilePage::bioField() const {
    return ui_->bio;
}
QAbstractButton* ProfilePage::doneButton() const {
    return ui_->done;
}
QAbstractButton* ProfilePage::backButton() const {
    return ui_->back;
}
GenderSelector* ProfilePage::genderSelector() const {
    return ui_->gender;
}
UsernameStatusMark* ProfilePage::statusMark() const {
    return ui_->mark;
}
QWidget* ProfilePage::avatarBlock() const {
    return ui_->avatarBlock;
}
AvatarWidget* ProfilePage::avatarView() const {
    return ui_->avatar;
}
ColoredNameWidget* ProfilePage::nameView() const {
    return ui_->name;
}
QWidget* ProfilePage::copyUsernameButton() const {
    return ui_->copy;
}
ProfileActionItem* ProfilePage::colorItem() const {
    return ui_->color;
}
ProfileActionItem* ProfilePage::qrCodeItem() const {
    return ui_->qr;
}
ProfileActionItem* ProfilePage::inviteItem() const {
    return ui_->invite;
}

// A sheet that was dismissed may live on for a while, for instance until it is deleted, so it is
// reported as absent already.
ModalBottomSheet* ProfilePage::avatarSheet() const {
    return m_sheet && !m_sheet->isDismissed() ? m_sheet.data() : nullptr;
}

UsernameChangeConfirm* ProfilePage::usernameConfirm() const {
    return ui_->confirm.data();
}

// ---- building ---------------------------------------------------------------------------------

void ProfilePage::build() {
    // Only the starting value for the action rows; applyColours hands them the current one after
    // each theme change.
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Made before the layouts split because both need it. Without a panel it sits in the top bar
    // beside title and back arrow; in the panel it stands alone at the right, and the layout it is
    // added to settles its final parent.
    ui_->done = new QPushButton(this);
    ui_->done->setObjectName(u"profileDone"_s);
    ui_->done->setFlat(true);
    ui_->done->setCursor(Qt::PointingHandCursor);
    connect(ui_->done, &QPushButton::clicked, this, &ProfilePage::saveProfile);
    if (!m_inDesktopPanel) {
        auto* bar = new QWidget(this);
        bar->setObjectName(u"profileTopBar"_s);
        bar->setFixedHeight(52);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 8, 0);
        auto* back = new QToolButton(bar);
        setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
        back->setObjectName(u"profileBack"_s);
        back->setAutoRaise(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setFixedSize(40, 40);
        back->setIconSize(QSize(24, 24));
        connect(back, &QToolButton::clicked, this, [this] {
            // Back leaves without saving.
            if (m_container.exists(appRouterProvider)) {
                router::Router& router = m_container.read(appRouterProvider);
                if (router.canPop())
                    router.pop();
            }
        });
        ui_->back = back;
        ui_->title = settingsColorLabel(QString(), 17, AppColors::textPrimaryFor(this), bar, true);
        ui_->title->setObjectName(u"profileTitle"_s);
        ui_->title->setAlignment(Qt::AlignCenter);
        row->addWidget(back);
        row->addWidget(ui_->title, 1);
        row->addWidget(ui_->done);
        layout->addWidget(bar);
    } else {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 0);
        row->addStretch(1);
        row->addWidget(ui_->done);
        layout->addLayout(row);
    }

    QScrollArea* scroll = settingsScrollArea(u"profileEditorList"_s);
    // Has no parent until the scroll area takes it over at the end of the building, and with it
    // the ownership of everything inside.
    auto* body = new QWidget;
    body->setObjectName(u"profileEditorBody"_s);
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(6);
    const QColor secondary = AppColors::textSecondaryFor(this);

    // 1. The avatar block.
    ui_->avatarBlock = new AvatarBlock(body);
    ui_->avatarBlock->setObjectName(u"profileAvatarBlock"_s);
    ui_->avatarBlock->onTap = [this] { changeAvatar(); };
    auto* avatarColumn = new QVBoxLayout(ui_->avatarBlock);
    avatarColumn->setContentsMargins(0, 8, 0, 8);
    avatarColumn->setSpacing(8);
    ui_->avatar =
        new AvatarWidget(QString(), std::nullopt, std::nullopt, 96, std::nullopt, true, ui_->avatarBlock);
    ui_->avatar->setObjectName(u"profileAvatar"_s);
    // Avatar, name and caption let the mouse through, so that a press anywhere in the block
    // reaches the block itself and the three act as one button.
    ui_->avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarColumn->addWidget(ui_->avatar, 0, Qt::AlignHCenter);
    ui_->name = new ColoredNameWidget(QString(), std::nullopt, 20, QFont::DemiBold, std::nullopt, 1,
                                      Qt::ElideRight, ui_->avatarBlock);
    ui_->name->setObjectName(u"profileName"_s);
    ui_->name->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarColumn->addWidget(ui_->name, 0, Qt::AlignHCenter);
    ui_->newPhoto = settingsColorLabel(QString(), 15, AppColors::linkFor(this), ui_->avatarBlock);
    ui_->newPhoto->setObjectName(u"profileSetNewPhoto"_s);
    ui_->newPhoto->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarColumn->addWidget(ui_->newPhoto, 0, Qt::AlignHCenter);
    column->addWidget(ui_->avatarBlock);
    column->addSpacing(10);

    // 2. The nickname card.
    auto* nicknameCard = new EditorCard(body);
    auto* nicknameRow = new QHBoxLayout(nicknameCard);
    nicknameRow->setContentsMargins(16, 10, 16, 10);
    ui_->nickname = new QLineEdit(nicknameCard);
    ui_->nickname->setObjectName(u"profileNickname"_s);
    nicknameRow->addWidget(ui_->nickname);
    column->addWidget(nicknameCard);
    ui_->nicknameHint = settingsWrappedLabel(QString(), 13, secondary, body);
    ui_->nicknameHint->setContentsMargins(16, 0, 16, 8);
    column->addWidget(ui_->nicknameHint);

    // 3. The username card.
    auto* usernameCard = new EditorCard(body);
    auto* usernameRow = new QHBoxLayout(usernameCard);
    usernameRow->setContentsMargins(16, 10, 10, 10);
    usernameRow->setSpacing(4);
    ui_->at = settingsColorLabel(u"@"_s, 16, secondary, usernameCard);
    usernameRow->addWidget(ui_->at);
    ui_->username = new QLineEdit(usernameCard);
    ui_->username->setObjectName(u"profileUsername"_s);
    // No autocorrection or suggestions: a plain field with the input method's hints off.
    ui_->username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhLatinOnly);
    ui_->username->setValidator(new UsernameCharacterFilter(ui_->username));
    usernameRow->addWidget(ui_->username, 1);
    ui_->mark = new UsernameStatusMark(usernameCard);
    usernameRow->addWidget(ui_->mark);
    auto* copy = new GlyphButton(ProfileGlyph::copy, usernameCard);
    copy->setObjectName(u"profileCopyUsername"_s);
    setAccessibleNameTexts(copy, u"Copy Username"_s, u"复制用户名"_s, u"複製使用者名稱"_s);
    connect(copy, &QAbstractButton::clicked, this, &ProfilePage::copyUsername);
    ui_->copy = copy;
    usernameRow->addWidget(copy);
    column->addWidget(usernameCard);
    ui_->usernameHint = settingsWrappedLabel(QString(), 13, secondary, body);
    ui_->usernameHint->setContentsMargins(16, 0, 16, 8);
    column->addWidget(ui_->usernameHint);

    // 4. The gender card.
    auto* genderCard = new EditorCard(body);
    auto* genderRow = new QVBoxLayout(genderCard);
    genderRow->setContentsMargins(16, 12, 16, 12);
    ui_->gender = new GenderSelector(genderCard);
    ui_->gender->setObjectName(u"profileGender"_s);
    ui_->gender->maleButton()->setObjectName(u"profileGenderMale"_s);
    ui_->gender->femaleButton()->setObjectName(u"profileGenderFemale"_s);
    // The choice is just remembered here. Nothing is sent before the save, which reads this member
    // and not the selector.
    connect(ui_->gender, &GenderSelector::genderChanged, this,
            [this](const QString& gender) { m_gender = gender; });
    genderRow->addWidget(ui_->gender);
    column->addWidget(genderCard);
    column->addSpacing(8);

    // 5. The bio card: three lines visible, no limit.
    auto* bioCard = new EditorCard(body);
    auto* bioRow = new QHBoxLayout(bioCard);
    bioRow->setContentsMargins(12, 6, 12, 6);
    ui_->bio = new QPlainTextEdit(bioCard);
    ui_->bio->setObjectName(u"profileBio"_s);
    // Tab moves on to the next control instead of writing a tab character into the text.
    ui_->bio->setTabChangesFocus(true);
    // The text wraps at the card's width: never a horizontal bar.
    ui_->bio->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three lines plus 18 pixels for the margins: a line spacing of 20 gives 78. Longer text
    // scrolls inside the field.
    ui_->bio->setFixedHeight(ui_->bio->fontMetrics().lineSpacing() * 3 + 18);
    bioRow->addWidget(ui_->bio);
    column->addWidget(bioCard);
    ui_->bioHint = settingsWrappedLabel(QString(), 13, secondary, body);
    ui_->bioHint->setContentsMargins(16, 0, 16, 8);
    column->addWidget(ui_->bioHint);

    // 6 and 7. The action cards.
    auto* colorCard = new EditorCard(body);
    auto* colorColumn = new QVBoxLayout(colorCard);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    // The row takes a painting function instead of a glyph value, which lets it use either glyph
    // set: this one and the QR row paint from the settings glyphs, the invite row from the profile
    // glyphs. The labels start empty and are filled by applyTexts.
    ui_->color =
        new ProfileActionItem([](QPainter& p, const QRectF& box,
                                 const QColor& c) { paintSettingsGlyph(p, SettingsGlyph::palette, box, c); },
                              QColor::fromRgba(0xFFFF9500), QString(), dark, colorCard);
    ui_->color->setObjectName(u"profileYourColor"_s);
    connect(ui_->color, &ProfileActionItem::tapped, this, &ProfilePage::openPersonalization);
    colorColumn->addWidget(ui_->color);
    column->addWidget(colorCard);
    column->addSpacing(12);

    auto* shareCard = new EditorCard(body);
    auto* shareColumn = new QVBoxLayout(shareCard);
    shareColumn->setContentsMargins(0, 0, 0, 0);
    shareColumn->setSpacing(0);
    ui_->qr =
        new ProfileActionItem([](QPainter& p, const QRectF& box,
                                 const QColor& c) { paintSettingsGlyph(p, SettingsGlyph::qrCode, box, c); },
                              QColor::fromRgba(0xFF34C759), QString(), dark, shareCard);
    ui_->qr->setObjectName(u"profileQrCode"_s);
    connect(ui_->qr, &ProfileActionItem::tapped, this, &ProfilePage::showQRCode);
    shareColumn->addWidget(ui_->qr);
    shareColumn->addWidget(new SettingsDivider(shareCard));
    ui_->invite =
        new ProfileActionItem([](QPainter& p, const QRectF& box,
                                 const QColor& c) { paintProfileGlyph(p, ProfileGlyph::personAdd, box, c); },
                              QColor::fromRgba(0xFF007AFF), QString(), dark, shareCard);
    ui_->invite->setObjectName(u"profileInviteFriends"_s);
    connect(ui_->invite, &ProfileActionItem::tapped, this, &ProfilePage::copyInviteLink);
    shareColumn->addWidget(ui_->invite);
    column->addWidget(shareCard);
    column->addStretch(1);

    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // Colours are written into style sheets and into the arrow's pixmap as fixed values, so they
    // have to be set now and again whenever the theme changes, which the follower takes care of.
    applyColours();
    new ThemeFollower(this, [this] { applyColours(); });
}

void ProfilePage::applyColours() {
    ui_->done->setStyleSheet(
        u"QPushButton { border: none; background: transparent; color: %1; font-size: 16px; "
        "font-weight: 600; padding: 6px 12px; }"_s.arg(AppColors::primaryFor(this).name()));
    if (ui_->back) {
        // 48 by 48 real pixels at a ratio of 2, so the arrow is drawn in a box of 24 by 24 and
        // stays sharp on dense screens.
        QPixmap arrow(QSize(24, 24) * 2);
        arrow.setDevicePixelRatio(2);
        arrow.fill(Qt::transparent);
        {
            // The scope ends the painter before the pixmap is copied into the icon.
            QPainter painter(&arrow);
            paintSettingsGlyph(painter, SettingsGlyph::backArrow, QRectF(0, 0, 24, 24),
                               AppColors::textPrimaryFor(this));
        }
        ui_->back->setIcon(QIcon(arrow));
    }
    const QString fieldStyle =
        u"QLineEdit, QPlainTextEdit { border: none; background: transparent; color: %1; "
        "font-size: 16px; }"_s.arg(AppColors::textPrimaryFor(this).name());
    ui_->nickname->setStyleSheet(fieldStyle);
    ui_->username->setStyleSheet(fieldStyle);
    ui_->bio->setStyleSheet(fieldStyle);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    for (ProfileActionItem* item : {ui_->color, ui_->qr, ui_->invite})
        item->setDark(dark);
}

// Runs at the start and after each language change. It touches labels, hints and accessible names
// but never what was typed into a field.
void ProfilePage::applyTexts() {
    if (ui_->title)
        ui_->title->setText(key(u"edit_profile"));
    ui_->done->setText(key(u"done"));
    ui_->newPhoto->setText(key(u"set_new_photo"));
    ui_->nickname->setPlaceholderText(key(u"name"));
    // The placeholder disappears once a field has text, so the same words are also set as the
    // accessible name, which stays.
    ui_->nickname->setAccessibleName(ui_->nickname->placeholderText());
    ui_->nicknameHint->setText(key(u"enter_your_name"));
    ui_->username->setPlaceholderText(key(u"username"));
    ui_->username->setAccessibleName(ui_->username->placeholderText());
    ui_->usernameHint->setText(key(u"username_hint"));
    ui_->gender->setTexts(pickText(u"Gender"_s, u"性别"_s, u"性別"_s),
                          pickText(u"Male"_s, u"男生"_s, u"男生"_s),
                          pickText(u"Female"_s, u"女生"_s, u"女生"_s));
    ui_->bio->setPlaceholderText(key(u"bio"));
    ui_->bio->setAccessibleName(ui_->bio->placeholderText());
    ui_->bioHint->setText(key(u"bio_hint"));
    ui_->color->setLabel(key(u"your_color"));
    ui_->qr->setLabel(key(u"qr_code"));
    ui_->invite->setLabel(key(u"invite_friends"));
    // The name over the avatar can be the translated word for offline, so it has to follow the
    // language as well.
    renderUser();
}

// Fills the head of the page from the account, not from the fields: a nickname being typed does
// not show up there until the account itself has it. Without a user the avatar gets no id and no
// picture and the name falls back to the offline text.
void ProfilePage::renderUser() {
    const std::optional<User> user = signedInUser(m_container);
    const QString name = displayedName(user);
    ui_->avatar->setName(name);
    ui_->avatar->setUserId(user ? std::optional<QString>(user->uuid) : std::nullopt);
    ui_->avatar->setAvatar(user ? user->avatar : std::nullopt);
    ui_->name->setName(name);
    ui_->name->setNameColor(user ? user->nicknameColor : std::nullopt);
}

void ProfilePage::renderStatusMark() {
    using State = UsernameStatusMark::State;
    // Stays at none when the name equals the saved one or when nothing is known about it, as after
    // a failed request. The trimmed text is compared, so with the saved name anna a field holding
    // anna and a trailing space shows no mark.
    State state = State::none;
    if (ui_->username->text().trimmed() != m_savedUsername) {
        // A running check outranks any result. The result has three values, and an unset one
        // equals neither true nor false, so it falls through both comparisons.
        if (m_checking)
            state = State::checking;
        else if (m_available == true)
            state = State::available;
        else if (m_available == false)
            state = State::unavailable;
    }
    ui_->mark->setState(state);
}

void ProfilePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ProfilePage::mousePressEvent(QMouseEvent* event) {
    // A tap that no control takes puts the keyboard away.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// ---- availability -----------------------------------------------------------------------------

void ProfilePage::_onUsernameChanged() {
    // Works on the trimmed text like the check and the save, so all three speak of the same name.
    const QString name = ui_->username->text().trimmed();
    // Stopped first in every case, so a check waiting for an older text is never started.
    m_debounce->stop();
    // Typing the saved name again ends the matter without asking the service, which could well
    // report the user's own name as taken. An answer still on its way is dropped later, because it
    // no longer matches the field.
    if (name == m_savedUsername) {
        m_available.reset();
        m_checkMessage.reset();
        m_checking = false;
        renderStatusMark();
        return;
    }
    // The spinner shows from the first keystroke and not only from the request, and the old result
    // is cleared at once. Saving during the pause is thereby refused instead of relying on the
    // answer for another name.
    m_checking = true;
    m_available.reset();
    m_debouncedName = name;
    m_debounce->start();
    renderStatusMark();
}

// Takes the name by value: the coroutine runs on after its caller has returned, and the member it
// came from can change with the next keystroke while the request is under way.
QCoro::Task<void> ProfilePage::_checkUsernameAvailability(QString name) {
    // An empty name is settled without a request. The result stays unknown, so no mark is shown,
    // and the save refuses the empty name by a test of its own.
    if (name.isEmpty()) {
        m_checking = false;
        m_available.reset();
        renderStatusMark();
        co_return;
    }
    const QPointer<ProfilePage> self(this);
    // Only the answer for the text the field holds now decides: an older one is dropped.
    const auto current = [this, &name] { return ui_->username->text().trimmed() == name; };
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const QString path = u"/user/check-username"_s;
        const QJsonValue body(QJsonObject{{u"username"_s, name}});
        const api::ApiResponse<QJsonValue> reply = co_await client.post(path, body);
        // The page may have been closed during the wait. This test has to come before any member
        // is touched, including through the helper above, which reads the field.
        if (!self)
            co_return;
        if (current()) {
            const bool hasData = reply.data().has_value() && reply.data()->isObject();
            m_checking = false;
            // An error code, missing data and data that is no object all count as not available,
            // so a malformed answer can never open the way to a save.
            if (reply.code() != 0 || !hasData) {
                m_available = false;
                m_checkMessage = localizeServerMessage(reply.message(), checkFallbacks());
            } else {
                const QJsonObject data = reply.data()->toObject();
                // Only the JSON value true counts. A missing entry, the number 1 or the text
                // "true" all give false.
                m_available = data.value(u"available"_s) == QJsonValue(true);
                const QJsonValue message = data.value(u"message"_s);
                // An absent or null message is passed on as no message at all, which is different
                // from an empty text. Any other value is turned into text first.
                m_checkMessage =
                    localizeServerMessage(message.isUndefined() || message.isNull()
                                              ? std::nullopt
                                              : std::optional<QString>(message.toVariant().toString()),
                                          checkFallbacks());
            }
            renderStatusMark();
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        debugPrint(u"[Profile] Username check failed: "_s + QString::fromUtf8(error.what()));
        // A failed request says nothing about the name, so the result goes back to unknown and not
        // to taken. The mark vanishes, and saving is still refused because that needs a definite
        // true; the next edit starts a new check.
        if (current()) {
            m_checking = false;
            m_available.reset();
            renderStatusMark();
        }
    }
    // Sent after failures and for dropped answers too, so a listener must compare the name if it
    // cares about the current one. The empty name returns earlier and sends nothing.
    Q_EMIT usernameCheckAnswered(name);
}

// ---- saving -----------------------------------------------------------------------------------

void ProfilePage::saveProfile() {
    // The button's slot cannot wait, so the coroutine is started and left to itself. Its end is
    // announced by saveFinished.
    fireAndForget(_saveProfile());
}

// First come the refusals, cheapest first, then the question for a new username, then the request.
// While the page lives, each early return announces saveFinished, so a listener is not left
// waiting. Failures keep the page open with everything typed still in the fields.
QCoro::Task<void> ProfilePage::_saveProfile() {
    const QPointer<ProfilePage> self(this);
    // While the avatar is being worked on nothing is sent; the wish to save is only noted in the
    // flag.
    if (m_avatarBusy) {
        m_savePending = true;
        Q_EMIT saveFinished();
        co_return;
    }
    // A second press during a running save is dropped and not queued.
    if (m_saving) {
        Q_EMIT saveFinished();
        co_return;
    }
    const QString username = ui_->username->text().trimmed();
    // An emptied username counts as a change no check can confirm: the login account is never
    // sent empty.
    const bool changed = username != m_savedUsername;
    // Matches the clean-up in the constructor: an account without a usable gender arrives here
    // with an empty value and has to choose before anything can be saved.
    if (m_gender != u"male" && m_gender != u"female") {
        showError(pickText(u"Please select a gender"_s, u"请选择性别"_s, u"請選擇性別"_s));
        Q_EMIT saveFinished();
        co_return;
    }
    // A changed name needs a definite yes from the check. With anna saved and bob typed, saving is
    // refused while the check is pending, after it failed and when it said no; an unchanged name
    // skips all of this.
    if (changed && (username.isEmpty() || m_available != true)) {
        const QString fallback =
            pickText(u"Please verify the username first"_s, u"请先验证用户名"_s, u"請先驗證使用者名稱"_s);
        // Prefers the reason given by the check. An empty field gets the general request instead,
        // since no check was made for it.
        showError(!username.isEmpty() && m_checkMessage && !m_checkMessage->isEmpty() ? *m_checkMessage
                                                                                      : fallback);
        Q_EMIT saveFinished();
        co_return;
    }
    if (changed) {
        const bool confirmed = co_await _showUsernameChangeConfirm(username);
        // The wait for the answer can last as long as the user likes, and the page may be gone
        // when it ends.
        if (!self)
            co_return;
        if (!confirmed) {
            Q_EMIT saveFinished();
            co_return;
        }
        // The confirmation took time: another save may have started meanwhile.
        if (m_saving || m_avatarBusy) {
            Q_EMIT saveFinished();
            co_return;
        }
    }
    Haptics::mediumImpact();
    // Set only now, past the last refusal, so no early return can leave it on. From here the flag
    // is cleared before closing on success and at the end on every other path where the page still
    // exists.
    m_saving = true;
    // Nickname, username and bio are trimmed, and the username is the copy taken at the start, so
    // the name sent is exactly the one that was checked and confirmed even if the field was edited
    // since.
    AuthService::ProfileUpdate update;
    update.nickname = ui_->nickname->text().trimmed();
    // Without a saved username and without one typed, the account keeps having none.
    if (!username.isEmpty() || !m_savedUsername.isEmpty())
        update.username = username;
    update.bio = ui_->bio->toPlainText().trimmed();
    update.gender = m_gender;
    AuthService& auth = m_container.read(authServiceProvider);
    // The service can disappear during the request just as the page can, so it is guarded as well
    // before it is used a second time.
    const QPointer<AuthService> service(&auth);
    try {
        const api::ApiResponse<QJsonValue> reply = co_await auth.updateProfile(update);
        if (!self)
            co_return;
        // The account is fetched again before the page closes. That is a further wait, hence the
        // second test of the page pointer.
        if (reply.code() == 0) {
            if (service)
                co_await service->getCurrentUser();
            if (!self)
                co_return;
            // Takes the name that was sent and not the field's present text, so anything typed
            // meanwhile still counts as a change.
            m_savedUsername = username;
            // All of the page's state is settled before the closing call, since removing the page
            // from the router may destroy it.
            m_saving = false;
            m_available.reset();
            m_checkMessage.reset();
            renderStatusMark();
            _closeProfilePage();
        } else {
            showError(localizeServerMessage(
                reply.message(), ServerMessageFallbacks{u"Update failed"_s, u"更新失败"_s, u"更新失敗"_s}));
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        debugPrint(u"[Profile] Update failed: "_s + QString::fromUtf8(error.what()));
        showError(
            pickText(u"Update failed. Please try again."_s, u"更新失败，请重试"_s, u"更新失敗，請重試"_s));
    }
    // Needed again after the try block, because the success path may just have closed and
    // destroyed the page.
    if (!self)
        co_return;
    m_saving = false;
    Q_EMIT saveFinished();
}

// Shows the question and sleeps until its signal arrives, whose argument becomes the result. The
// signal cannot be missed: showing the question and starting to wait happen without returning to
// the event loop, so no click can come in between.
QCoro::Task<bool> ProfilePage::_showUsernameChangeConfirm(QString username) {
    auto* confirm = new UsernameChangeConfirm(this, username);
    // Kept where the destructor can find it, so an open question is refused when the page goes
    // away.
    ui_->confirm = confirm;
    const QPointer<UsernameChangeConfirm> alive(confirm);
    const bool answer = co_await qCoro(confirm, &UsernameChangeConfirm::answered);
    co_return answer;
}

// Leaves by the way the page was shown: in the desktop panel it clears the selection that holds
// the panel open, elsewhere it goes back one route. It does nothing if there is no router or no
// route to return to.
void ProfilePage::_closeProfilePage() {
    if (m_inDesktopPanel) {
        // After the frame that shows the saved state, the shell closes its side panel.
        ProviderContainer* container = &m_container;
        const QPointer<ProviderContainer> alive(container);
        // The container is the timer's context and the page is not captured, so the panel is
        // closed even if the page is gone by then. If the container goes first, the timer never
        // fires.
        QTimer::singleShot(0, container, [alive] {
            if (alive)
                alive->read(desktopProfileProvider).set(noDesktopPanel());
        });
        return;
    }
    if (!m_container.exists(appRouterProvider))
        return;
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

// ---- snack bars -------------------------------------------------------------------------------

void ProfilePage::showError(const QString& text) {
    PlainSnackBar::Options options;
    options.background = PlainSnackBar::failureBackground();
    options.cornerRadius = 10;
    PlainSnackBar::show(this, text, options);
}

void ProfilePage::showNotice(const QString& text, std::optional<std::chrono::milliseconds> duration) {
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    // Without a duration the default of the options stays in force.
    if (duration)
        options.duration = *duration;
    PlainSnackBar::show(this, text, options);
}

// ---- copying ----------------------------------------------------------------------------------

void ProfilePage::copyUsername() {
    Haptics::lightImpact();
    QGuiApplication::clipboard()->setText(u"@"_s + ui_->username->text());
    showNotice(key(u"username_copied"), kShortSnack);
}

}  // namespace zuvaro::app

#include "moc_profile_page.cpp"
