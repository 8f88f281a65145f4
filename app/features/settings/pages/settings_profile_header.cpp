/*
 * Draws the top of the settings hub: a gradient or picture, an overlay, two corner buttons and a
 * centred column with avatar, name, emoji status and username. Watches on the signed-in user, the
 * VIP status and the language all lead to refresh(), which works out level, background and
 * colours, updates the lasting widgets and rebuilds the column only when its contents changed.
 * layoutChildren() then places everything by hand and sets the stacking order. A new emoji status
 * goes to the server first and shows up here only when the user state changes, not directly from
 * the picker.
 */
#include "app/features/settings/pages/settings_profile_header.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kHeaderHeight = 250;
// Height of the strip at the bottom edge and also its corner radius. In the 250 pixel header it
// begins at y = 232.
constexpr int kStripHeight = 18;
constexpr int kAvatarSize = 78;

// The shade, the pattern and the rounded strip, above the picture and below the controls.
class HeaderOverlay : public QWidget {
public:
    explicit HeaderOverlay(QWidget* parent) : QWidget(parent) {
        // The overlay covers the whole header, so it must let mouse events through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // These fields are plain data written by refresh(). Setting them repaints nothing; the writer
    // has to call update().
    profile_header::Background background;
    QColor patternColor;
    bool imageShown = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, height());
        // A picture is darkened over its full height, from alpha 45 at the top to 56 at the
        // bottom, so the controls stand out on it. The plain gradient only gets a faint shade,
        // from 0 to 10.
        if (imageShown) {
            shade.setColorAt(0, QColor(0, 0, 0, int(0.18 * 255)));
            shade.setColorAt(1, QColor(0, 0, 0, int(0.22 * 255)));
        } else {
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            shade.setColorAt(1, QColor(0, 0, 0, int(0.04 * 255)));
        }
        painter.fillRect(rect(), shade);
        paintBackgroundPattern(painter, QRectF(rect()), patternColor, background.patternOpacity);
        QPainterPath strip;
        // The rectangle is twice as tall as the strip, so its lower half lies below the widget.
        // With a height of 250 it spans 232 to 268, and the clip keeps 232 to 250: only the
        // rounded upper corners remain, and the bottom edge is straight.
        strip.addRoundedRect(QRectF(0, height() - kStripHeight, width(), kStripHeight * 2), kStripHeight,
                             kStripHeight);
        painter.setClipRect(QRect(0, height() - kStripHeight, width(), kStripHeight));
        // Filled with the page's background colour, so the page seems to begin with rounded
        // corners over the header. This is why a palette change has to repaint the overlay.
        painter.fillPath(strip, AppColors::backgroundFor(this));
    }
};

// The round QR button and the pill-shaped edit button: nearly opaque white, icon and label in
// the button colour.
class HeaderButton : public QAbstractButton {
public:
    HeaderButton(SettingsGlyph glyph, QString label, QWidget* parent)
        : QAbstractButton(parent), m_glyph(glyph), m_label(std::move(label)) {
        setCursor(Qt::PointingHandCursor);
        // The buttons are in no layout, so they give themselves their size; layoutChildren() only
        // moves them.
        resize(sizeHint());
    }
    // Set by refresh() before the first paint. As a plain field it needs an update() from whoever
    // changes it.
    QColor foreground;
    // The width follows the text, so the caller has to run layoutChildren() afterwards to keep the
    // button at the right edge. refresh() does this on both of its paths.
    void setLabel(const QString& label) {
        m_label = label;
        setAccessibleName(label);
        resize(sizeHint());
        update();
    }
    QSize sizeHint() const override {
        // An empty label selects the round icon form, here and in paintEvent().
        if (m_label.isEmpty()) {
            return {36, 36};
        }
        // Has to be the same font as in paintEvent(), or the measured width would not fit the
        // drawn text. The extra 28 pixels leave 14 on each side.
        QFont font = this->font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        return {QFontMetrics(font).horizontalAdvance(m_label) + 28, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(0.92 * 255)));
        // The half-pixel inset keeps the antialiased edge inside the widget. A 36 pixel button
        // gives a box of 35 with a radius of 17.5, which is a full circle; the 32 pixel high one
        // becomes a pill.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (m_label.isEmpty()) {
            paintSettingsGlyph(painter, m_glyph, box.adjusted(8, 8, -8, -8), foreground);
            return;
        }
        QFont font = this->font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(box, Qt::AlignCenter, m_label);
    }

private:
    SettingsGlyph m_glyph;
    QString m_label;
};

// The emoji-status sheet's title.
QString emojiStatusButtonName() {
    // Also serves as the accessible name of the emoji button, which shows no words. It is picked
    // anew on each call, so refresh() can rename the button after a language change.
    return pickText(u"Set Emoji Status"_s, u"设置表情状态"_s, u"設定表情狀態"_s);
}

// The emoji-status button: the status, or a smiley in the foreground colour.
class EmojiButton : public QAbstractButton {
public:
    explicit EmojiButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // The 4 pixel margins leave 20 pixels inside, the size given to the status widget.
        setFixedSize(28, 28);
        setObjectName(u"emojiStatusButton"_s);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
    }
    QColor iconColor;
    // Replaces the status widget. Deleting the old one also takes it out of the layout, and the
    // pointer is cleared at once because paintEvent() uses it to choose between status and smiley.
    void setStatus(const QString& status) {
        delete m_status;
        m_status = nullptr;
        if (!status.isEmpty()) {
            m_status = new EmojiStatusWidget(status, 20, this);
            // Lets a click on the status reach the button beneath it.
            m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout()->addWidget(m_status);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 46));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_status) {
            paintSettingsGlyph(painter, SettingsGlyph::emoji, QRectF(rect()).adjusted(4, 4, -4, -4),
                               iconColor);
        }
    }

private:
    QWidget* m_status = nullptr;
};

// The avatar on a white disc: a thick border without VIP, a thin translucent one with it.
class BorderedAvatar : public QWidget {
public:
    BorderedAvatar(QWidget* avatar, qreal border, bool translucent, QWidget* parent)
        : QWidget(parent), m_border(border), m_translucent(translucent) {
        // Gives 85 pixels with the 3.5 border and 81 with the 1.5 one. The size is fixed here
        // because the caller reads the width right after construction.
        const int side = int(kAvatarSize + 2 * border);
        setFixedSize(side, side);
        // Takes over the avatar, which is deleted together with this widget.
        avatar->setParent(this);
        avatar->move(int(border), int(border));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_translucent ? QColor(255, 255, 255, 200) : QColor(Qt::white));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    qreal m_border;
    bool m_translucent;
};

// The centre column: tappable as a whole.
class CentreColumn : public QWidget {
public:
    explicit CentreColumn(QWidget* parent) : QWidget(parent) {
        setObjectName(u"profileCentre"_s);
        setCursor(Qt::PointingHandCursor);
        // A button read as the name and username it shows.
        setAccessibleTap(this, [this] {
            // Calls a copy, so the function stays alive during the call even if the tap leads to
            // this column being deleted.
            if (const std::function<void()> tap = onTap)
                tap();
        });
    }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the column, so dragging off before letting go cancels
        // the tap. The labels and the avatar pass mouse events through and count as part of the
        // column; the emoji button keeps its own clicks.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

// Sends the status and, on success, fetches the user again. The parameters are taken by value
// because the coroutine outlives the call that started it: a reference to the string could dangle,
// and the QPointers turn null if a service is deleted meanwhile.
QCoro::Task<void> putEmojiStatus(QPointer<api::ApiClient> api, QPointer<AuthService> auth, QString value) {
    if (!api) {
        co_return;
    }
    const QJsonObject body{{u"emoji_avatar"_s, value}};
    const api::ApiResponse<QJsonValue> reply = co_await api->put<QJsonValue>(u"/user/me"_s, body);
    // The auth service is checked only after the wait, since it may have gone during the request.
    // A failed reply ends quietly and leaves the shown status as it was.
    if (reply.code() != 0 || !auth) {
        co_return;
    }
    co_await auth->getCurrentUser();
}

}  // namespace

// `name`, `username` and `emoji` are children of `centre` and die with it, so refresh() must
// replace all four together. The watches end with this struct, before the base class deletes the
// child widgets.
struct SettingsProfileHeader::Ui {
    std::unique_ptr<NotifierWatch<AuthService>> auth;
    std::unique_ptr<NotifierWatch<VipStatusNotifier>> vip;
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    CachedNetworkImage* image = nullptr;
    HeaderOverlay* overlay = nullptr;
    HeaderButton* qr = nullptr;
    HeaderButton* edit = nullptr;
    CentreColumn* centre = nullptr;
    EmojiButton* emoji = nullptr;
    QLabel* name = nullptr;
    QLabel* username = nullptr;
    // The address the current picture was made for; compared in refresh() so that an unchanged
    // picture is not loaded again.
    QString imageUrl;
    // The contents the current column was built from, joined into one string.
    QString centreKey;
};

SettingsProfileHeader::SettingsProfileHeader(ProviderContainer& container, bool inDesktopPanel,
                                             QWidget* parent)
    : QWidget(parent), m_container(container), m_inDesktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"settingsProfileHeader"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeaderHeight);
    // Overlay and buttons must exist before the watches and the first refresh(), which use them
    // without a null check. Picture and column may be missing and are checked.
    ui_->overlay = new HeaderOverlay(this);
    ui_->qr = new HeaderButton(SettingsGlyph::qrCode, QString(), this);
    ui_->qr->setObjectName(u"profileQrButton"_s);
    connect(ui_->qr, &QAbstractButton::clicked, this, &SettingsProfileHeader::openQrCard);
    // A button with a label paints only the text, so the glyph given here does not appear.
    ui_->edit = new HeaderButton(SettingsGlyph::qrCode, AppLocalizations::current().get(u"edit"), this);
    ui_->edit->setObjectName(u"profileEditButton"_s);
    connect(ui_->edit, &QAbstractButton::clicked, this, &SettingsProfileHeader::openEditor);

    // One callback serves all three watches, because level, background and texts depend on each
    // other and are worked out together.
    const auto changed = [this]() { refresh(); };
    ui_->auth = std::make_unique<NotifierWatch<AuthService>>(container, authServiceProvider, this, changed);
    ui_->vip =
        std::make_unique<NotifierWatch<VipStatusNotifier>>(container, vipStatusProvider, this, changed);
    ui_->language =
        std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this, changed);
    refresh();
}

SettingsProfileHeader::~SettingsProfileHeader() {
    // Closes a sheet that is still open, so that it does not stay behind without the header that
    // opened it.
    if (m_sheet) {
        m_sheet->dismiss();
    }
}

QSize SettingsProfileHeader::sizeHint() const {
    return {480, kHeaderHeight};
}

// Returns what the label shows, so a name too wide for it comes back shortened with an ellipsis.
QString SettingsProfileHeader::displayName() const {
    return ui_->name ? ui_->name->text() : QString();
}

QString SettingsProfileHeader::usernameLine() const {
    // Asks isHidden() rather than isVisible(), so the line can be read even before the window is
    // shown. The check is needed because the label still holds "@" when there is no username.
    return ui_->username && !ui_->username->isHidden() ? ui_->username->text() : QString();
}

// This column and its emoji button are replaced when the contents change, so a pointer from here
// should not be kept across a refresh.
QWidget* SettingsProfileHeader::centreColumn() const {
    return ui_->centre;
}
QAbstractButton* SettingsProfileHeader::qrButton() const {
    return ui_->qr;
}
QAbstractButton* SettingsProfileHeader::editButton() const {
    return ui_->edit;
}
QAbstractButton* SettingsProfileHeader::emojiButton() const {
    return ui_->emoji;
}

// Runs in two parts: background, overlay and buttons are updated on every call, and the column is
// rebuilt only if its key differs. It can be called at any time once the constructor has made the
// lasting widgets.
void SettingsProfileHeader::refresh() {
    const AuthState& auth = ui_->auth->get().state();
    // Points into the auth state and is used only within this call; null means signed out.
    const User* user = auth.user ? &*auth.user : nullptr;
    const AsyncValue<VipStatus>& vip = ui_->vip->get().state();
    // While the VIP status has no value it counts as inactive with level 0.
    m_vipLevel = profile_header::headerVipLevel(vip.hasValue(), vip.hasValue() && vip.value->is_active,
                                                vip.hasValue() ? vip.value->level : 0);
    m_background = profile_header::resolveBackground(user, m_vipLevel);
    const profile_header::Foreground colors = profile_header::foregroundFor(m_background);
    // Trimmed, so a status of only spaces counts as none and shows the smiley.
    m_emojiStatus = user ? user->emojiAvatar.value_or(QString()).trimmed() : QString();
    setAccessibleName(pickText(u"Profile"_s, u"个人资料"_s, u"個人資料"_s));

    // The picture: nothing over the gradient while it loads or when it fails.
    const QString imageUrl = m_background.imageUrl.value_or(QString());
    // Most refreshes leave the address alone, and then the picture stays as it is. An empty
    // address removes it and uncovers the gradient.
    if (imageUrl != ui_->imageUrl) {
        ui_->imageUrl = imageUrl;
        delete ui_->image;
        ui_->image = nullptr;
        if (!imageUrl.isEmpty()) {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.placeholder = {};
            options.error = {};
            ui_->image = new CachedNetworkImage(imageUrl, options, this);
            ui_->image->setObjectName(u"profileBackgroundImage"_s);
            ui_->image->setAttribute(Qt::WA_TransparentForMouseEvents);
            ui_->image->lower();
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            ui_->image->show();
        }
    }
    ui_->overlay->background = m_background;
    ui_->overlay->patternColor = colors.name;
    ui_->overlay->imageShown = ui_->image != nullptr;
    ui_->overlay->update();
    ui_->qr->foreground = colors.button;
    ui_->edit->foreground = colors.button;
    ui_->edit->setLabel(AppLocalizations::current().get(u"edit"));
    // Names of the buttons that show no words, in the language of now.
    setAccessibleNameTexts(ui_->qr, u"QR Code"_s, u"二维码"_s, u"二維碼"_s);
    // Null on the first call, before there is a column. Later this renames the button even when
    // the column is kept.
    if (ui_->emoji) {
        ui_->emoji->setAccessibleName(emojiStatusButtonName());
    }
    ui_->qr->update();

    // The centre column is made anew when what it shows changed: its ring, badge and lines
    // follow the level and the user (a language change alone only renames the signed-out text).
    const QString name = profile_header::displayName(user);
    // Everything the column draws goes into the key, so anything new shown there must be added
    // here or it would go stale. The line break keeps neighbouring fields apart: "ab" and "c" give
    // a different key from "a" and "bc".
    const QString centreKey = QStringList{name,
                                          user ? user->avatar.value_or(QString()) : QString(),
                                          user ? user->uuid : QString(),
                                          user ? user->username : QString(),
                                          m_emojiStatus,
                                          QString::number(m_vipLevel),
                                          QString::number(colors.name.rgba()),
                                          QString::number(colors.username.rgba())}
                                  .join(u'\n');
    if (ui_->centre && centreKey == ui_->centreKey) {
        // Still needed when the column is kept, because the edit label may have changed its width.
        // The background may be new as well, hence the update().
        layoutChildren();
        update();
        return;
    }
    ui_->centreKey = centreKey;
    // Also deletes the old labels and the emoji button; their pointers dangle until they are set
    // again below.
    delete ui_->centre;
    ui_->centre = new CentreColumn(this);
    ui_->centre->onTap = [this]() { openProfile(); };
    auto* column = new QVBoxLayout(ui_->centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* avatar = new AvatarWidget(name, user ? user->avatar : std::nullopt,
                                    user ? std::optional<QString>(user->uuid) : std::nullopt, kAvatarSize,
                                    std::nullopt, true);
    // The avatar, its ring and its frame all let the mouse through, so that a tap on them reaches
    // the column.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Level 0 gets the solid 3.5 pixel ring, any other level the translucent one of 1.5 pixels,
    // which leaves the frame around it more room to show.
    auto* bordered = new BorderedAvatar(avatar, m_vipLevel == 0 ? 3.5 : 1.5, m_vipLevel != 0, nullptr);
    bordered->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget* framed =
        VipAvatarFrame::wrap(m_vipLevel, bordered->width(), bordered, std::nullopt, std::nullopt, true);
    framed->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(framed, 0, Qt::AlignHCenter);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    ui_->name = new QLabel(name, ui_->centre);
    ui_->name->setObjectName(u"profileName"_s);
    ui_->name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont nameFont = ui_->name->font();
    nameFont.setPixelSize(20);
    nameFont.setWeight(QFont::Bold);
    ui_->name->setFont(nameFont);
    ui_->name->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colors.name.name(QColor::HexArgb)));
    ui_->name->setMaximumWidth(280);
    // Shortened with the same font the label uses, so that the result fits the maximum width of
    // 280. The key above holds the full name, not this text.
    ui_->name->setText(QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, 280));
    // Together with the stretch at the end of the row this keeps name, emoji button and badge
    // centred as one group.
    nameRow->addStretch(1);
    nameRow->addWidget(ui_->name);
    ui_->emoji = new EmojiButton(ui_->centre);
    ui_->emoji->setAccessibleName(emojiStatusButtonName());
    ui_->emoji->iconColor = colors.name;
    ui_->emoji->setStatus(m_emojiStatus);
    connect(ui_->emoji, &QAbstractButton::clicked, this, [this]() { showEmojiStatusPicker(); });
    nameRow->addWidget(ui_->emoji);
    if (m_vipLevel > 0) {
        auto* badge = new VipProfileBadge(m_vipLevel, 20, ui_->centre);
        badge->setObjectName(u"profileVipBadge"_s);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    const QString username = user ? user->username : QString();
    ui_->username = new QLabel(u"@"_s + username, ui_->centre);
    ui_->username->setObjectName(u"profileUsername"_s);
    ui_->username->setAlignment(Qt::AlignHCenter);
    ui_->username->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->username->setStyleSheet(
        u"color: %1; background: transparent; font-size: 14px;"_s.arg(colors.username.name(QColor::HexArgb)));
    // A hidden label takes no room in the layout, so without a username the column gets shorter.
    ui_->username->setVisible(!username.isEmpty());
    column->addWidget(ui_->username);
    // The new column is hidden when it is made under a header already on screen. Showing it comes
    // before the placing below.
    ui_->centre->show();
    layoutChildren();
    update();
}

// Places the children and stacks them from bottom to top: picture, overlay, the two buttons,
// column. The gradient is painted by the header itself and lies under them all. It runs after
// every refresh and resize.
void SettingsProfileHeader::layoutChildren() {
    if (ui_->image) {
        ui_->image->setGeometry(rect());
        ui_->image->lower();
    }
    ui_->overlay->setGeometry(rect());
    ui_->overlay->raise();
    ui_->qr->move(16, 16);
    // Measured from the right edge: in a header 480 wide, a button of 60 starts at 404.
    ui_->edit->move(width() - 16 - ui_->edit->width(), 18);
    ui_->qr->raise();
    ui_->edit->raise();
    if (ui_->centre) {
        const QSize wanted = ui_->centre->sizeHint();
        // At least 200 wide, but never closer than 16 pixels to either side. With a header of 480
        // and a wanted width of 150, the result is 200, starting at x = 140.
        const int w = std::min(width() - 32, std::max(wanted.width(), 200));
        ui_->centre->setGeometry((width() - w) / 2, 44, w,
                                 std::min(wanted.height(), height() - 44 - kStripHeight));
        ui_->centre->raise();
    }
}

void SettingsProfileHeader::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void SettingsProfileHeader::changeEvent(QEvent* event) {
    // The overlay takes the strip's colour from the theme while painting, so it has to be drawn
    // again when palette or style change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        ui_->overlay->update();
    }
    QWidget::changeEvent(event);
}

void SettingsProfileHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    const QList<QColor>& colors = m_background.colors;
    for (int i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly: three of them stand at 0, 0.5 and 1. A single colour is put
        // at 0, which avoids dividing by zero.
        gradient.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors.at(i));
    }
    painter.fillRect(rect(), gradient);
}

// Called for a tap on the column. In the desktop shell it selects the profile panel, otherwise it
// pushes a page whose builder holds the container and not this header.
void SettingsProfileHeader::openProfile() {
    Haptics::selectionClick();
    if (m_inDesktopPanel) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::settingsProfile, u"profile"_s));
        return;
    }
    ProviderContainer* container = &m_container;
    pushPageRoute(m_container.read(appRouterProvider), u"profile"_s,
                  [container]() -> QWidget* { return new ProfilePage(*container, false); });
}

// Leads to the same panel as openProfile() in the desktop shell; as a page it goes through the
// router's path instead of building the page here.
void SettingsProfileHeader::openEditor() {
    Haptics::selectionClick();
    if (m_inDesktopPanel) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::settingsProfile, u"profile"_s));
        return;
    }
    m_container.read(appRouterProvider).push(u"/settings/profile"_s);
}

void SettingsProfileHeader::openQrCard() {
    Haptics::selectionClick();
    pushProfileQrCodePage(m_container);
}

ModalBottomSheet* SettingsProfileHeader::showEmojiStatusPicker() {
    // A second tap returns the sheet that is already open, so two are never stacked.
    if (m_sheet && !m_sheet->isDismissed()) {
        return m_sheet;
    }
    // Read once: the Clear button follows the status the sheet opened with.
    const QString status = m_emojiStatus;
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // Has no parent yet; it is passed to the bottom sheet once its contents are complete.
    auto* surface = new QWidget;
    surface->setObjectName(u"emojiStatusSheet"_s);
    // Without this the window colour set in the palette would not be painted.
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, dark ? QColor::fromRgba(0xFF151920) : QColor(Qt::white));
    surface->setPalette(palette);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto* handle = new QWidget(surface);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: #C7CBD1; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 12, 12, 8);
    auto* title = new QLabel(pickText(u"Set Emoji Status"_s, u"设置表情状态"_s, u"設定表情狀態"_s), surface);
    title->setObjectName(u"emojiStatusTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    // With no status set there is nothing to clear, so the button is left out.
    if (!status.isEmpty()) {
        auto* clear = new QPushButton(pickText(u"Clear"_s, u"清除"_s, u"清除"_s), surface);
        clear->setObjectName(u"emojiStatusClear"_s);
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        clear->setStyleSheet(u"QPushButton { color: #E53935; border: none; background: transparent; }"_s);
        connect(clear, &QPushButton::clicked, this, &SettingsProfileHeader::clearEmojiStatus);
        titleRow->addWidget(clear);
    }
    column->addLayout(titleRow);
    // The picker keeps this callback, and the guard makes a late choice do nothing once the header
    // is gone.
    const QPointer<SettingsProfileHeader> self(this);
    auto* picker = new PanelEmojiPicker(
        m_container,
        [self](const PickerChoice& choice) {
            if (self) {
                self->chooseEmojiStatus(choice);
            }
        },
        0, surface);
    picker->setObjectName(u"emojiStatusPicker"_s);
    column->addWidget(picker, 1);

    ModalBottomSheet::Options options;
    // With start, minimum and maximum all equal, the sheet stays at half height.
    options.initialFraction = 0.5;
    options.minFraction = 0.5;
    options.maxFraction = 0.5;
    options.blurredBackdrop = true;
    m_sheet = new ModalBottomSheet(this, surface, options);
    m_sheet->open();
    return m_sheet;
}

// Handles one choice from the picker. The delete key is ignored and leaves the sheet open; any
// other choice closes it, even when it gives no value to save.
void SettingsProfileHeader::chooseEmojiStatus(const PickerChoice& choice) {
    if (choice.kind == PickerChoice::Kind::deleteKey) {
        return;
    }
    // Closes before the request is sent, so the user does not wait for the server.
    if (m_sheet) {
        m_sheet->dismiss();
    }
    const std::optional<QString> value =
        profile_header::emojiStatusValue(choice, EmojiStoreService::loadCustomEmojis());
    if (value) {
        saveEmojiStatus(*value);
    }
}

void SettingsProfileHeader::clearEmojiStatus() {
    if (m_sheet) {
        m_sheet->dismiss();
    }
    // An empty string is the cleared status: the request carries "emoji_avatar" with an empty
    // value rather than leaving the field out.
    saveEmojiStatus(QString());
}

// Starts the request and does not wait for it. The coroutine holds guarded pointers to the
// services and nothing of this header, so the header may be deleted while the request is under
// way.
void SettingsProfileHeader::saveEmojiStatus(const QString& value) {
    fireAndForget(
        putEmojiStatus(&m_container.read(apiClientProvider), &m_container.read(authServiceProvider), value));
}

}  // namespace zuvaro::app

#include "moc_settings_profile_header.cpp"
