/*
 * Turns a camera report or a gallery picture into a QR value and acts on it: a login code opens a
 * confirmation page, a group code joins the group, a user code leads to a chat or a card. Camera
 * reports enter at _handleDetect and pictures at _pickFromGallery, and both meet in
 * _processRawValue, which holds m_busy while processValue works. The scanner is stopped before the
 * value is parsed, so a handled value ends either by asking the router to leave the page or by
 * _resumeScanner. The functions in qr_rules keep no state.
 */
#include "app/features/qr/pages/qr_scanner_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/qr_payload.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/settings/pages/device_login_confirm_page.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>
#include <tuple>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// ---- the rules ----------------------------------------------------------------------------------

namespace qr_rules {

namespace {

// Gives one text form to a JSON value whose type may vary, so that an id sent as 42 or as "42"
// compares equal later. Null, missing, array and object values give an empty string.
QString textOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles. A whole number is printed through qint64, so 12345678
        // stays "12345678" and does not become the exponent form that QString::number gives a
        // double with its default six digits; 1.5 takes the line below.
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    return {};
}

// Encodes a query value so that its own separators cannot split the query: "Tom & Co" becomes
// "Tom%20%26%20Co". The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString component(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

// Builds the user with fallbacks instead of failing on absent fields. For {"id": 42, "username":
// "ann"} the id is "42" and both name and username are "ann"; a reply without an id leaves the id
// empty.
ScannedUser ScannedUser::fromJson(const QJsonObject& data) {
    ScannedUser user;
    user.id = textOf(data.value(u"id"_s));
    const QJsonValue nickname = data.value(u"nickname"_s);
    const QJsonValue username = data.value(u"username"_s);
    // Only a missing or null nickname falls through to the username and then to the generic word.
    // An empty nickname counts as present and gives an empty name, for which the user card draws
    // the letter "U".
    if (!nickname.isUndefined() && !nickname.isNull())
        user.name = textOf(nickname);
    else if (!username.isUndefined() && !username.isNull())
        user.name = textOf(username);
    else
        user.name = pickText(u"User"_s, u"用户"_s, u"使用者"_s);
    // The optional stays unset when the field is missing or null, which the card treats like an
    // empty text by leaving out that row.
    if (!username.isUndefined() && !username.isNull())
        user.username = textOf(username);
    // The text is trimmed before the test, so a blank avatar leaves avatarUrl unset instead of
    // turning spaces into a media address.
    const QString avatar = textOf(data.value(u"avatar"_s)).trimmed();
    if (!avatar.isEmpty())
        user.avatarUrl = api::ApiConfig::getMediaUrl(avatar);
    const QJsonValue bio = data.value(u"bio"_s);
    if (!bio.isUndefined() && !bio.isNull())
        user.bio = textOf(bio);
    return user;
}

// Decides whether a parsed value may be used at all; processValue calls it before the value goes
// into a request path or to the login page.
bool isUsableValue(const QString& value) {
    // "." and ".." are refused because as a path segment they mean the current or the parent
    // level, and percent-encoding leaves dots as they are. The limit counts UTF-16 units: 256
    // pass, 257 do not.
    if (value.isEmpty() || value == u"."_s || value == u".."_s || value.size() > 256)
        return false;
    // Control characters such as a line break or a NUL make the whole value unusable; they are not
    // stripped out.
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The id is a path segment while name, type and avatar are query values, hence the two kinds of
// encoding. For id "7", name "A&B" and type "group" the query reads "?name=A%26B&type=group".
QString chatLocation(const QString& chatId, const QString& name, const QString& type,
                     const std::optional<QString>& avatarUrl) {
    QString location = u"/chat/"_s + api::pathSegment(chatId) + u"?name="_s + component(name) + u"&type="_s +
                       component(type);
    // An unset and an empty avatar both leave the parameter out, so the route never carries a bare
    // "&avatar=".
    if (avatarUrl && !avatarUrl->isEmpty())
        location += u"&avatar="_s + component(*avatarUrl);
    return location;
}

QString userLocation(const QString& userId, const QString& name, const std::optional<QString>& avatarUrl) {
    QString location = u"/user/"_s + api::pathSegment(userId) + u"?name="_s + component(name);
    if (avatarUrl && !avatarUrl->isEmpty())
        location += u"&avatar="_s + component(*avatarUrl);
    return location;
}

// Maps the kind of failure to a text for the user; the technical detail of the error is shown
// separately by showError.
QString scannerErrorText(QrScannerErrorKind kind) {
    switch (kind) {
        case QrScannerErrorKind::controllerAlreadyInitialized:
            return pickText(u"Scanner is initializing. Please try again shortly."_s,
                            u"扫码器正在初始化，请稍后重试"_s, u"掃碼器正在初始化，請稍後重試"_s);
        case QrScannerErrorKind::controllerDisposed:
            return pickText(u"Scanner has been closed. Please reopen this page."_s,
                            u"扫码器已关闭，请重新进入页面"_s, u"掃碼器已關閉，請重新進入頁面"_s);
        case QrScannerErrorKind::genericError:
            return pickText(u"Camera initialization failed. Retry or use gallery recognition."_s,
                            u"相机初始化失败，请重试或使用相册识别"_s,
                            u"相機初始化失敗，請重試或使用相簿識別"_s);
        case QrScannerErrorKind::permissionDenied:
            return pickText(u"Camera permission denied. Please enable it in system settings."_s,
                            u"相机权限被拒绝，请到系统设置里允许相机权限"_s,
                            u"相機權限被拒絕，請到系統設定允許相機權限"_s);
        case QrScannerErrorKind::unsupported:
            return pickText(u"This device does not support QR scanning."_s, u"当前设备不支持扫码功能"_s,
                            u"目前裝置不支援掃碼功能"_s);
        // Leaves the switch and shares the "not ready yet" text below, which also answers a value
        // outside the listed kinds.
        case QrScannerErrorKind::controllerUninitialized:
            break;
    }
    return pickText(u"Scanner is not ready yet. Please try again shortly."_s,
                    u"扫码器尚未准备好，请稍后重试"_s, u"掃碼器尚未準備好，請稍後重試"_s);
}

// Returns the first entry that is not blank, already trimmed: {"  ", " abc "} gives "abc". An
// empty result means that nothing was read, and the callers test for exactly that.
QString firstValue(const QStringList& rawValues) {
    for (const QString& value : rawValues) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

}  // namespace qr_rules

namespace {

// The message texts are functions and not constants, so pickText runs at each use and the wording
// is not fixed when the program loads.
QString unrecognizedText() {
    return pickText(u"Unable to recognize QR code"_s, u"无法识别"_s, u"無法識別"_s);
}

QString joinFailedText() {
    return pickText(u"Failed to join group. Please try again."_s, u"加入群组失败，请重试"_s,
                    u"加入群組失敗，請重試"_s);
}

QString openChatFailedText() {
    return pickText(u"Failed to open chat. Please try again."_s, u"打开聊天失败，请重试"_s,
                    u"開啟聊天失敗，請重試"_s);
}

QString galleryTooltip() {
    return pickText(u"Scan from Gallery"_s, u"相册识别"_s, u"相簿識別"_s);
}

// The camera picture, scaled to cover the body.
class ScannerPreview : public QWidget {
public:
    explicit ScannerPreview(QWidget* parent) : QWidget(parent) { setObjectName(u"qr_preview"_s); }
    // Takes the picture by value and moves it into place. A null picture is allowed and leaves the
    // preview black.
    void setFrame(QImage frame) {
        m_frame = std::move(frame);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_frame.isNull())
            return;
        // Expanding keeps the proportions and fills both sides, so one side may stick out. A
        // 1280x720 frame in a 400x600 widget scales to 1066x600, and the target then starts at x =
        // (400 - 1066) / 2 = -333, which cuts both edges equally.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

// The dim shade with the clear scan window and its white outline.
class ScannerOverlay : public QWidget {
public:
    explicit ScannerOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(u"qr_overlay"_s);
        // The overlay lies over the whole body, so it lets mouse events through instead of taking
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Repaints only for another colour.
    void setDimColor(const QColor& color) {
        if (color == m_dim)
            return;
        m_dim = color;
        update();
    }
    // The square is centred across the width, and its middle sits kWindowLift pixels above the
    // middle of the widget. Painting and QRScannerPage::scanWindow both use this one calculation,
    // so the drawn hole and the reported window cannot differ.
    QRect window() const {
        const int side = QRScannerPage::kWindowSide;
        return QRect((width() - side) / 2, height() / 2 - QRScannerPage::kWindowLift - side / 2, side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shade;
        shade.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRoundedRect(QRectF(window()), QRScannerPage::kWindowRadius, QRScannerPage::kWindowRadius);
        // Subtracting the rounded hole from the full rectangle leaves the window itself unpainted,
        // so the preview below shows there at full brightness.
        painter.fillPath(shade.subtracted(hole), m_dim);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(window()), QRScannerPage::kWindowRadius, QRScannerPage::kWindowRadius);
    }

private:
    // An alpha of 153 out of 255 darkens the picture by 60 percent.
    QColor m_dim = QColor(0, 0, 0, 153);
};

// The white ring shown while a value is processed.
class BusyRing : public QWidget {
public:
    explicit BusyRing(QWidget* parent) : QWidget(parent), m_ticks(new ClockTimer(this)) {
        setObjectName(u"qr_busy"_s);
        setFixedSize(32, 32);
        m_ticks->setInterval(16);
        connect(m_ticks, &ClockTimer::timeout, this, [this] {
            // Six degrees a tick need 60 ticks for a turn, which at 16 ms each is about 0.96
            // seconds. The modulo keeps the angle between 0 and 354.
            m_turn = (m_turn + 6) % 360;
            update();
        });
    }
    // Visibility and timer change together, so a hidden ring causes no ticks or repaints.
    void setSpinning(bool spinning) {
        setVisible(spinning);
        if (spinning)
            m_ticks->start();
        else
            m_ticks->stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
        // makes the ring turn clockwise. The span of 270 degrees leaves a quarter open, and the
        // inset of 3 keeps the 3-pixel pen inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_turn * 16, 270 * 16);
    }

private:
    ClockTimer* m_ticks;
    int m_turn = 0;
};

// A line icon of the title bar: the gallery, the flash (lit or struck through) or a QR frame.
enum class ScanGlyph { gallery, flashOn, flashOff, scanner, back };

// Draws one icon into the box. The shared glyphs return early, before painter.save(), so save and
// restore stay paired for the flash that is drawn here.
void paintScanGlyph(QPainter& painter, const QRectF& box, ScanGlyph glyph, const QColor& color) {
    // The gallery, the frame and the back arrow are the application's glyphs; the flash is the page's own.
    const qreal stroke = glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.6);
    switch (glyph) {
        case ScanGlyph::gallery:
            paintGlyph(painter, box, AppGlyph::photo, color, stroke);
            return;
        case ScanGlyph::scanner:
            paintGlyph(painter, box, AppGlyph::scanner, color, stroke);
            return;
        case ScanGlyph::back:
            paintGlyph(painter, box, AppGlyph::chevronLeft, color, stroke);
            return;
        case ScanGlyph::flashOn:
        case ScanGlyph::flashOff:
            break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, qMax(1.6, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The lit flash is a filled bolt; the unlit one is an outline that gets a slash across it
    // further down.
    painter.setBrush(glyph == ScanGlyph::flashOn ? QBrush(color) : QBrush(Qt::NoBrush));
    const qreal s = box.width();
    const QPointF o = box.topLeft();
    // The corners are fractions of the box width for both axes, so the box has to be square to
    // keep the shape. With a side of 24 the first corner lies 13.44 right of and 2.4 below the top
    // left.
    const QPolygonF bolt{{o.x() + s * 0.56, o.y() + s * 0.1},  {o.x() + s * 0.28, o.y() + s * 0.54},
                         {o.x() + s * 0.48, o.y() + s * 0.54}, {o.x() + s * 0.42, o.y() + s * 0.9},
                         {o.x() + s * 0.72, o.y() + s * 0.44}, {o.x() + s * 0.52, o.y() + s * 0.44}};
    painter.drawPolygon(bolt);
    if (glyph == ScanGlyph::flashOff)
        painter.drawLine(QPointF(o.x() + s * 0.16, o.y() + s * 0.14),
                         QPointF(o.x() + s * 0.84, o.y() + s * 0.86));
    painter.restore();
}

// A flat button that keeps just its glyph as state; the torch button switches its glyph through
// setGlyph, which asks for a repaint.
class GlyphButton : public QToolButton {
public:
    GlyphButton(ScanGlyph glyph, const QString& name, QWidget* parent) : QToolButton(parent), m_glyph(glyph) {
        setObjectName(name);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }
    void setGlyph(ScanGlyph glyph) {
        m_glyph = glyph;
        update();
    }
    ScanGlyph glyph() const { return m_glyph; }

protected:
    // The base class is not called, so no button frame or background is drawn, only the icon. The
    // 24-pixel box starts at 10 because (44 - 24) / 2 = 10.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintScanGlyph(painter, QRectF(10, 10, 24, 24), m_glyph, Qt::white);
    }

private:
    ScanGlyph m_glyph;
};

// A still icon that fills its whole widget, used large in the error view. Its white is slightly
// see-through, with an alpha of 200.
class GlyphLabel : public QWidget {
public:
    GlyphLabel(ScanGlyph glyph, int side, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintScanGlyph(painter, QRectF(rect()), m_glyph, QColor(255, 255, 255, 200));
    }

private:
    ScanGlyph m_glyph;
};

// Builds the centred, wrapping labels of this page. The alpha sets their rank: 255 for the title
// and the main texts, 150 and 140 for the secondary lines. The name becomes the object name, by
// which the label can be found.
QLabel* whiteLabel(const QString& text, int pixelSize, int alpha, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(u"color: rgba(255, 255, 255, %1); background: transparent;"_s.arg(alpha));
    return label;
}

// The card of a scanned user that is not a contact.
class ScannedUserSheet : public QWidget {
public:
    // Lays out the card once from the given user. The buttons only report through choose; closing
    // the sheet is left to that callback, which askUserCard supplies.
    ScannedUserSheet(const qr_rules::ScannedUser& user, std::function<void(qr_rules::ScanAction)> choose,
                     QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(u"qr_user_sheet"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        // Brightness is read here once, so the text colours of an open card stay as they were
        // built.
        const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
        const QColor text = dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
        auto* avatar = new QLabel(this);
        avatar->setObjectName(u"qr_user_letter"_s);
        avatar->setFixedSize(68, 68);
        avatar->setAlignment(Qt::AlignCenter);
        // An empty name still gets a letter, so the circle is never blank.
        avatar->setText(user.name.isEmpty() ? u"U"_s : user.name.left(1));
        QFont letterFont = avatar->font();
        letterFont.setPixelSize(28);
        letterFont.setWeight(QFont::Bold);
        avatar->setFont(letterFont);
        // A radius of 34 is half of the fixed 68-pixel side, which turns the square label into a
        // circle.
        avatar->setStyleSheet(u"background: #4A90E2; color: white; border-radius: 34px;"_s);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        auto* name = new QLabel(user.name, this);
        name->setObjectName(u"qr_user_name"_s);
        name->setAlignment(Qt::AlignCenter);
        QFont nameFont = name->font();
        nameFont.setPixelSize(18);
        nameFont.setWeight(QFont::Bold);
        name->setFont(nameFont);
        name->setStyleSheet(u"color: %1;"_s.arg(text.name()));
        column->addWidget(name);
        if (user.username && !user.username->isEmpty()) {
            auto* handle = new QLabel(u"@"_s + *user.username, this);
            handle->setObjectName(u"qr_user_username"_s);
            handle->setAlignment(Qt::AlignCenter);
            handle->setStyleSheet(u"color: #9E9E9E;"_s);
            column->addWidget(handle);
        }
        if (user.bio && !user.bio->isEmpty()) {
            auto* bio = new QLabel(*user.bio, this);
            bio->setObjectName(u"qr_user_bio"_s);
            bio->setAlignment(Qt::AlignCenter);
            bio->setWordWrap(true);
            bio->setStyleSheet(u"color: %1;"_s.arg(text.name()));
            column->addWidget(bio);
        }
        column->addSpacing(8);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* profile = new QPushButton(pickText(u"View Profile"_s, u"查看资料"_s, u"查看資料"_s), this);
        profile->setObjectName(u"qr_view_profile"_s);
        profile->setStyleSheet(
            u"QPushButton { border: 1px solid #07C160; color: #07C160; border-radius: 20px;"
            u" padding: 10px; background: transparent; }"_s);
        auto* add = new QPushButton(pickText(u"Add Contact"_s, u"添加好友"_s, u"新增好友"_s), this);
        add->setObjectName(u"qr_add_contact"_s);
        add->setStyleSheet(
            u"QPushButton { border: none; color: white; border-radius: 20px; padding: 10px;"
            u" background: #07C160; }"_s);
        buttons->addWidget(profile, 1);
        buttons->addWidget(add, 1);
        column->addLayout(buttons);
        auto* cancel = new QPushButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), this);
        cancel->setObjectName(u"qr_cancel"_s);
        cancel->setFlat(true);
        cancel->setStyleSheet(u"QPushButton { border: none; color: #9E9E9E; padding: 8px; }"_s);
        column->addWidget(cancel);
        // Each connection keeps its own copy of the callback, so the callbacks live as long as
        // these connections and do not depend on the constructor argument.
        connect(profile, &QPushButton::clicked, this,
                [choose] { choose(qr_rules::ScanAction::viewProfile); });
        connect(add, &QPushButton::clicked, this, [choose] { choose(qr_rules::ScanAction::addFriend); });
        connect(cancel, &QPushButton::clicked, this, [choose] { choose(qr_rules::ScanAction::cancel); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        QPainterPath path;
        // The shape reaches 20 pixels below the widget, so the two lower rounded corners are cut
        // off and only the top corners look round.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
        painter.drawPath(path);
        painter.setBrush(QColor(0x9E, 0x9E, 0x9E, 120));
        // The grab handle: 40 pixels wide, centred by starting 20 left of the middle, and 8 pixels
        // below the top edge.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
    }
};

// What one user card answers: the choice, once it closed.
struct CardChoice {
    // Completed by the closed signal of the sheet, whichever way the sheet went away.
    Completion closed;
    // Stays empty when the sheet closes without a button press, which processValue handles like
    // cancel.
    std::optional<qr_rules::ScanAction> action;
};

}  // namespace

// ---- the page -----------------------------------------------------------------------------------

struct QRScannerPage::Ui {
    // These pointers own nothing: the widgets belong to their Qt parents, and the constructor
    // fills every field before the scanner is connected.
    GlyphButton* gallery = nullptr;
    GlyphButton* torch = nullptr;
    QWidget* body = nullptr;
    ScannerPreview* preview = nullptr;
    ScannerOverlay* overlay = nullptr;
    QWidget* hints = nullptr;
    BusyRing* busy = nullptr;
    QWidget* errorView = nullptr;
    QLabel* errorText = nullptr;
    QLabel* errorDetail = nullptr;
};

// Builds the widgets, then connects the scanner, and starts it last. The slots use the ui_
// pointers, so the widgets have to exist before the first signal can arrive.
QRScannerPage::QRScannerPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), ui_(std::make_unique<Ui>()) {
    setObjectName(u"QRScannerPage"_s);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"qr_title_bar"_s);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 4, 0);
    auto* back = new GlyphButton(ScanGlyph::back, u"qr_back"_s, bar);
    back->setToolTip(pickText(u"Back"_s, u"返回"_s, u"返回"_s));
    // Without a router there is nothing to go back to, and the press does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    barRow->addWidget(back);
    // The gap is as wide as one button, so the back button and the gap on the left balance the two
    // buttons on the right and the title sits near the middle.
    barRow->addSpacing(44);
    barRow->addStretch();
    auto* title = whiteLabel(pickText(u"Scan QR Code"_s, u"扫描二维码"_s, u"掃描二維碼"_s), 17, 255, bar,
                             u"qr_title"_s);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barRow->addWidget(title);
    barRow->addStretch();
    ui_->gallery = new GlyphButton(ScanGlyph::gallery, u"qr_gallery"_s, bar);
    ui_->gallery->setToolTip(galleryTooltip());
    ui_->torch = new GlyphButton(ScanGlyph::flashOff, u"qr_torch"_s, bar);
    barRow->addWidget(ui_->gallery);
    barRow->addWidget(ui_->torch);
    column->addWidget(bar);
    connect(ui_->gallery, &QToolButton::clicked, this, [this] { fireAndForget(_pickFromGallery()); });
    connect(ui_->torch, &QToolButton::clicked, this, [this] { fireAndForget(_toggleTorch()); });

    // The body has no layout, because its children lie on top of each other; resizeEvent places
    // them. Later siblings are drawn above earlier ones, so the order here is preview, overlay,
    // hints, error view.
    ui_->body = new QWidget(this);
    ui_->body->setObjectName(u"qr_body"_s);
    column->addWidget(ui_->body, 1);
    ui_->preview = new ScannerPreview(ui_->body);
    ui_->overlay = new ScannerOverlay(ui_->body);
    ui_->hints = new QWidget(ui_->body);
    // The hints cover part of the picture but take no clicks, as with the overlay.
    ui_->hints->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hints = new QVBoxLayout(ui_->hints);
    hints->setContentsMargins(24, 0, 24, 0);
    hints->setSpacing(8);
    ui_->busy = new BusyRing(ui_->hints);
    ui_->busy->setSpinning(false);
    hints->addWidget(ui_->busy, 0, Qt::AlignHCenter);
    hints->addWidget(
        whiteLabel(pickText(u"Place the QR code inside the frame to scan"_s,
                            u"将二维码放入框内即可自动识别"_s, u"將二維碼放入框內即可自動識別"_s),
                   15, 255, ui_->hints, u"qr_hint"_s));
    hints->addWidget(
        whiteLabel(pickText(u"Choose a QR image from the gallery to scan"_s,
                            u"可通过相册选择二维码图片进行识别"_s, u"可透過相簿選擇二維碼圖片進行識別"_s),
                   12, 150, ui_->hints, u"qr_hint_gallery"_s));

    ui_->errorView = new QWidget(ui_->body);
    ui_->errorView->setObjectName(u"qr_error_view"_s);
    auto* errorColumn = new QVBoxLayout(ui_->errorView);
    errorColumn->setContentsMargins(32, 0, 32, 0);
    errorColumn->setSpacing(12);
    errorColumn->addStretch();
    errorColumn->addWidget(new GlyphLabel(ScanGlyph::scanner, 64, ui_->errorView), 0, Qt::AlignHCenter);
    ui_->errorText = whiteLabel(QString(), 16, 255, ui_->errorView, u"qr_error_text"_s);
    ui_->errorDetail = whiteLabel(QString(), 12, 140, ui_->errorView, u"qr_error_detail"_s);
    errorColumn->addWidget(ui_->errorText);
    errorColumn->addWidget(ui_->errorDetail);
    auto* errorButtons = new QHBoxLayout;
    errorButtons->setSpacing(12);
    errorButtons->addStretch();
    auto* retry = new QPushButton(pickText(u"Retry"_s, u"重试"_s, u"重試"_s), ui_->errorView);
    retry->setObjectName(u"qr_retry"_s);
    auto* galleryButton = new QPushButton(galleryTooltip(), ui_->errorView);
    galleryButton->setObjectName(u"qr_error_gallery"_s);
    for (QPushButton* button : {retry, galleryButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { color: white; border: 1px solid rgba(255,255,255,160);"
            u" border-radius: 18px; padding: 8px 18px; background: transparent; }"_s);
        errorButtons->addWidget(button);
    }
    errorButtons->addStretch();
    errorColumn->addLayout(errorButtons);
    errorColumn->addStretch();
    ui_->errorView->hide();
    // The error is hidden before the new start, so that a start that fails again can bring the
    // view back through the failed signal.
    connect(retry, &QPushButton::clicked, this, [this] {
        hideError();
        if (m_scanner)
            fireAndForget(m_scanner->start());
    });
    connect(galleryButton, &QPushButton::clicked, this, [this] { fireAndForget(_pickFromGallery()); });

    // A factory without a create function leaves m_scanner null. The page then still opens, and
    // this is why the methods test the pointer before they use it.
    const QrScannerFactory& factory = m_container.read(qrScannerFactoryProvider);
    if (factory.create)
        m_scanner = factory.create();
    if (m_scanner) {
        connect(m_scanner.get(), &QrScanner::detected, this, &QRScannerPage::_handleDetect);
        connect(m_scanner.get(), &QrScanner::failed, this, &QRScannerPage::showError);
        // The signal carries no picture, so the newest frame is fetched from the scanner at this
        // moment.
        connect(m_scanner.get(), &QrScanner::frameChanged, this,
                [this] { ui_->preview->setFrame(m_scanner ? m_scanner->frame() : QImage()); });
        // A scanner that runs again proves the shown error outdated. Stopping changes nothing, so
        // an error view stays visible after the stop.
        connect(m_scanner.get(), &QrScanner::runningChanged, this, [this](bool running) {
            if (running)
                hideError();
        });
    }
    connect(&m_container.read(appLifecycleProvider), &AppLifecycle::stateChanged, this,
            &QRScannerPage::onLifecycle);
    // Sets the tooltip as well as the glyph, since the button was created with a glyph only.
    refreshTorch();
    // The camera view starts the scanner.
    if (m_scanner)
        fireAndForget(m_scanner->start());
}

// Defined here because Ui is an incomplete type in the header, and the unique_ptr needs the full
// type to delete it.
QRScannerPage::~QRScannerPage() {
    if (m_scanner) {
        // Signals are cut before dispose, so nothing the scanner emits while closing reaches a
        // page that is half destroyed.
        disconnect(m_scanner.get(), nullptr, this, nullptr);
        m_scanner->dispose();
    }
}

bool QRScannerPage::showsErrorView() const {
    // isHidden tells whether the view itself was hidden. isVisible would also be false while the
    // page as a whole is not on screen, and would then report no error although one is set.
    return !ui_->errorView->isHidden();
}

QString QRScannerPage::errorViewText() const {
    return showsErrorView() ? ui_->errorText->text() : QString();
}

QString QRScannerPage::errorViewDetail() const {
    return showsErrorView() && !ui_->errorDetail->isHidden() ? ui_->errorDetail->text() : QString();
}

QRect QRScannerPage::scanWindow() const {
    return ui_->overlay->window();
}

// Places the children of the body by hand, each over the full area except the hints, which keep
// their preferred height.
void QRScannerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect body(QPoint(0, 0), ui_->body->size());
    ui_->preview->setGeometry(body);
    ui_->overlay->setGeometry(body);
    ui_->errorView->setGeometry(body);
    const int hintsHeight = ui_->hints->sizeHint().height();
    // The bottom edge of the hints stays kHintsBottom pixels above the bottom of the body, so
    // taller wrapped text grows upwards.
    ui_->hints->setGeometry(0, body.height() - kHintsBottom - hintsHeight, body.width(), hintsHeight);
}

// Swaps the camera layers for the error view; hideError is the exact reverse. Neither touches
// m_busy, so an attempt in progress goes on.
void QRScannerPage::showError(const QrScannerError& error) {
    ui_->errorText->setText(qr_rules::scannerErrorText(error.kind));
    ui_->errorDetail->setText(error.detail);
    // An empty detail hides its label, and the layout then leaves no gap for it. errorViewDetail
    // relies on this state as well.
    ui_->errorDetail->setVisible(!error.detail.isEmpty());
    ui_->errorView->show();
    ui_->errorView->raise();
    ui_->preview->hide();
    ui_->overlay->hide();
    ui_->hints->hide();
}

void QRScannerPage::hideError() {
    ui_->errorView->hide();
    ui_->preview->show();
    ui_->overlay->show();
    ui_->hints->show();
}

// The one place that writes m_busy, so the flag and the ring agree. The flag turns away new camera
// reports and gallery picks and holds back the restart on return to the application. Each call
// with false emits attemptEnded, even when the flag was already false.
void QRScannerPage::setBusy(bool busy) {
    m_busy = busy;
    ui_->busy->setSpinning(busy);
    if (!busy)
        Q_EMIT attemptEnded();
}

// Shows m_torch, the page's own record, which _toggleTorch flips after a successful change; the
// scanner is not asked.
void QRScannerPage::refreshTorch() {
    ui_->torch->setGlyph(m_torch ? ScanGlyph::flashOn : ScanGlyph::flashOff);
    ui_->torch->setToolTip(m_torch ? pickText(u"Turn off flashlight"_s, u"关闭闪光灯"_s, u"關閉閃光燈"_s)
                                   : pickText(u"Turn on flashlight"_s, u"打开闪光灯"_s, u"打開閃光燈"_s));
}

void QRScannerPage::showMessage(const QString& text) {
    PlainSnackBar::show(this, text, {.duration = std::chrono::seconds(2)});
}

// Puts the target in place of this page, so going back from the chat or profile does not return to
// the scanner. The callers therefore do not resume the scanner afterwards. Without a router the
// call does nothing.
void QRScannerPage::replaceWith(const QString& location) {
    if (m_container.exists(appRouterProvider))
        m_container.read(appRouterProvider).replace(location);
}

// Drops the same value when it comes again within kRepeatWindow, and otherwise remembers the new
// one. Only the last accepted value is kept, so in the sequence A, B, A the second A passes at
// once.
bool QRScannerPage::_shouldIgnore(const QString& value) {
    const qint64 now = Clock::current().now().microsecondsSinceEpoch();
    // A dropped repeat does not renew the time. The window counts from the accepted report, so a
    // code held before the camera is accepted again after kRepeatWindow and is not blocked for as
    // long as it stays in view.
    if (m_lastValue && *m_lastValue == value && m_lastValueUs &&
        now - *m_lastValueUs < std::chrono::duration_cast<std::chrono::microseconds>(kRepeatWindow).count())
        return true;
    m_lastValue = value;
    m_lastValueUs = now;
    return false;
}

void QRScannerPage::_handleDetect(const QStringList& rawValues) {
    // Busy is tested before _shouldIgnore, because that call stores the value: a code seen during
    // another attempt must not be remembered as handled.
    if (m_busy)
        return;
    const QString value = qr_rules::firstValue(rawValues);
    if (value.isEmpty() || _shouldIgnore(value))
        return;
    fireAndForget(runDetected(value));
}

QCoro::Task<void> QRScannerPage::runDetected(QString value) {
    // An error of a camera report ends here, logged as an uncaught one.
    QCoro::Task<void> attempt = _processRawValue(std::move(value));
    co_await std::move(attempt);
}

// Wraps processValue so that busy is cleared on success and on failure alike. The exception is
// kept, busy is cleared, and then the exception goes on to the caller, which either logs it or,
// for a gallery picture, shows a message.
QCoro::Task<void> QRScannerPage::_processRawValue(QString rawValue) {
    setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> processing = processValue(std::move(rawValue));
        co_await whileAlive(this, std::move(processing));
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

// Runs one value from parsing to its outcome. Branches that keep the page open await
// _resumeScanner while still busy, so camera reports that arrive before the restart is done are
// dropped by _handleDetect.
QCoro::Task<void> QRScannerPage::processValue(QString rawValue) {
    if (m_scanner) {
        QCoro::Task<void> stopping = m_scanner->stop();
        co_await whileAlive(this, std::move(stopping));
    }
    const std::optional<TandeloQrPayload> payload = parseTandeloQrPayload(rawValue);
    // The order matters: the payload is read only after it is known to exist. A code of a foreign
    // format and an unusable value get the same message.
    if (!payload || !qr_rules::isUsableValue(payload->value)) {
        showMessage(unrecognizedText());
        co_await _resumeScanner();
        co_return;
    }
    switch (payload->type) {
        case TandeloQrType::login:
            co_await _confirmDesktopLogin(payload->value);
            co_return;
        case TandeloQrType::group:
            co_await _joinGroupByInviteLink(payload->value);
            co_return;
        // User codes continue below the switch, while the two other types return from inside it.
        case TandeloQrType::user:
            break;
    }
    const QString own = m_container.read(authServiceProvider).state().accountId();
    // The own code is recognised before any request is sent. Without an account id the comparison
    // is skipped, so an empty id matches nobody.
    if (!own.isEmpty() && payload->value == own) {
        showMessage(
            pickText(u"This is your own QR code"_s, u"这是你自己的二维码"_s, u"這是你自己的二維碼"_s));
        co_await _resumeScanner();
        co_return;
    }
    QCoro::Task<std::optional<qr_rules::ScannedUser>> lookup = _fetchScannedUser(payload->value);
    const std::optional<qr_rules::ScannedUser> user = co_await whileAlive(this, std::move(lookup));
    // _fetchScannedUser reports every failure as an empty result, so a lost connection and an
    // unknown user look the same here.
    if (!user) {
        showMessage(unrecognizedText());
        co_await _resumeScanner();
        co_return;
    }
    // The contacts are loaded before the search, since the answer decides between opening the chat
    // directly and showing the card.
    ContactListNotifier& contacts = m_container.read(contactListProvider);
    QCoro::Task<void> loading = contacts.loadFromServer(false);
    co_await whileAlive(this, std::move(loading));
    for (const ContactItem& contact : m_container.read(contactListProvider).state().contacts) {
        // Compares with the id from the server reply and not with the scanned value.
        if (contact.isNamedBy(user->id)) {
            // The method returns right after this wait, so the loop never continues over a contact
            // list that changed in the meantime.
            co_await _openPrivateChat(*user);
            co_return;
        }
    }
    QCoro::Task<std::optional<qr_rules::ScanAction>> card = askUserCard(*user);
    const std::optional<qr_rules::ScanAction> action = co_await whileAlive(this, std::move(card));
    // Comparing an empty optional with a value gives false, so a sheet closed without a choice
    // passes both tests and ends at the resume below, just like cancel.
    if (action == qr_rules::ScanAction::addFriend) {
        QCoro::Task<bool> adding = m_container.read(contactListProvider).addContact(user->id);
        const bool added = co_await whileAlive(this, std::move(adding));
        // The name replaces the placeholder after the language is chosen, so each translation can
        // put it where it belongs: "Added {name} to contacts" becomes "Added Ann to contacts".
        if (added)
            showMessage(pickText(u"Added {name} to contacts"_s, u"已将 {name} 添加到联系人"_s,
                                 u"已將 {name} 加入聯絡人"_s)
                            .replace(u"{name}"_s, user->name));
        else
            showMessage(pickText(u"Failed to add contact. Please try again."_s, u"添加失败，请重试"_s,
                                 u"新增失敗，請重試"_s));
        co_await _resumeScanner();
        co_return;
    }
    // The page is replaced here, so the scanner is not started again.
    if (action == qr_rules::ScanAction::viewProfile) {
        replaceWith(qr_rules::userLocation(user->id, user->name, user->avatarUrl));
        co_return;
    }
    co_await _resumeScanner();
}

// Looks up the user behind a scanned value. A transport error, a refused request and a reply that
// is not an object all become nullopt, so the caller has a single failure case and no exception to
// expect from the request.
QCoro::Task<std::optional<qr_rules::ScannedUser>> QRScannerPage::_fetchScannedUser(QString value) {
    try {
        QString path = u"/user/"_s + api::pathSegment(value);
        QCoro::Task<api::ApiResponse<QJsonValue>> request =
            m_container.read(apiClientProvider).get<QJsonValue>(std::move(path));
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, std::move(request));
        if (response.isSuccess() && response.data() && response.data()->isObject())
            co_return qr_rules::ScannedUser::fromJson(response.data()->toObject());
    } catch (...) {
    }
    co_return std::nullopt;
}

// Shows the card and waits until it has closed. The choice lives in shared state that this
// coroutine owns, while the callbacks hold weak pointers and do nothing once the coroutine is
// gone.
QCoro::Task<std::optional<qr_rules::ScanAction>> QRScannerPage::askUserCard(qr_rules::ScannedUser user) {
    auto choice = std::make_shared<CardChoice>();
    const std::weak_ptr<CardChoice> weak = choice;
    // Declared before the callback because the callback needs the sheet, the content needs the
    // callback, and the sheet needs the content. The pointer is filled in later and becomes null
    // by itself if the sheet is deleted.
    QPointer<ModalBottomSheet> sheet;
    // The reference to sheet points into this coroutine's frame. It is used only after the lock
    // succeeds, which shows that choice, and so the frame, still exists.
    auto choose = [weak, &sheet](qr_rules::ScanAction action) {
        // The first press wins: once an action is stored, a second click while the sheet is
        // closing changes nothing.
        if (const std::shared_ptr<CardChoice> state = weak.lock(); state && !state->action) {
            state->action = action;
            if (sheet)
                sheet->dismiss();
        }
    };
    auto* content = new ScannedUserSheet(user, choose);
    // The card paints its background with its Window colour, so setting that palette entry is what
    // gives it the card colour of the theme.
    QPalette card = content->palette();
    card.setColor(QPalette::Window, AppColors::cardFor(this));
    content->setPalette(card);
    sheet = new ModalBottomSheet(window(), content);
    // Completes the wait for every way of closing, not just for the buttons; without it a sheet
    // dismissed by other means would leave the coroutine waiting.
    QObject::connect(sheet, &ModalBottomSheet::closed, this, [weak] {
        if (const std::shared_ptr<CardChoice> state = weak.lock())
            state->closed.complete();
    });
    sheet->open();
    Completion::Awaiter waiter = choice->closed.wait();
    co_await waiter;
    // Read only after the wait, because the choice is stored while the sheet is still open.
    std::optional<qr_rules::ScanAction> action = choice->action;
    co_return action;
}

// Joins by invite code and opens the chat. Four replies are told apart: refused or malformed,
// waiting for approval, joined without a chat id, and joined. Only the last one leaves the page.
QCoro::Task<void> QRScannerPage::_joinGroupByInviteLink(QString code) {
    // C++ does not allow co_await inside a catch handler. The handler therefore only sets this
    // flag, and the message and the resume follow after the block.
    bool failed = false;
    try {
        QString path = u"/chat/invite/"_s + api::pathSegment(code) + u"/join"_s;
        QCoro::Task<api::ApiResponse<QJsonValue>> request =
            m_container.read(apiClientProvider).post<QJsonValue>(std::move(path));
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, std::move(request));
        if (!response.isSuccess() || !response.data() || !response.data()->isObject()) {
            showMessage(localizeServerMessage(
                response.message(),
                {joinFailedText(), u"加入群组失败，请重试"_s, u"加入群組失敗，請重試"_s}));
            co_await _resumeScanner();
            co_return;
        }
        const QJsonObject data = response.data()->toObject();
        // Only the JSON value true counts. A missing field, the number 1 or the text "true" is
        // treated as joined at once.
        if (data.value(u"requires_approval"_s) == QJsonValue(true)) {
            showMessage(localizeServerMessage(
                response.message(),
                {u"Join request submitted. Please wait for approval."_s,
                 u"已提交加入申请，请等待管理员审批"_s, u"已提交加入申請，請等待管理員審批"_s}));
            co_await _resumeScanner();
            co_return;
        }
        // Takes an id sent as a number or as text and trims it. A missing, null or blank id
        // becomes empty and is reported as a failed join, since no chat could be opened with it.
        const QString chatId = qr_rules::firstValue({data.value(u"chat_id"_s).toVariant().toString()});
        if (chatId.isEmpty()) {
            showMessage(joinFailedText());
            co_await _resumeScanner();
            co_return;
        }
        // The generic word stands in for a missing or null name only; an empty name is passed on
        // as it is.
        const QJsonValue nameValue = data.value(u"chat_name"_s);
        const QString name = nameValue.isUndefined() || nameValue.isNull()
                                 ? pickText(u"Group"_s, u"群组"_s, u"群組"_s)
                                 : nameValue.toVariant().toString();
        const QString avatar = data.value(u"chat_avatar"_s).toVariant().toString();
        const std::optional<QString> avatarUrl =
            avatar.isEmpty() ? std::nullopt : std::optional<QString>(api::ApiConfig::getMediaUrl(avatar));
        bool isNumber = false;
        const QJsonValue typeValue = data.value(u"chat_type"_s);
        // Accepts the type as a number or as text: 3 and " 3 " both give 3, which opens a channel.
        // isNumber is set only by the text conversion, so it says nothing when the value was a
        // number.
        int chatType = typeValue.isDouble() ? typeValue.toInt()
                                            : typeValue.toVariant().toString().trimmed().toInt(&isNumber);
        // Text that is no number, or a missing field, counts as 2 and opens as a group; toInt
        // alone would have left 0.
        if (!typeValue.isDouble() && !isNumber)
            chatType = 2;
        // The chat list is refreshed before the page changes, so the wait falls into this attempt
        // while the busy ring still shows.
        QCoro::Task<void> refreshing = m_container.read(chatListProvider).refresh();
        co_await whileAlive(this, std::move(refreshing));
        replaceWith(
            qr_rules::chatLocation(chatId, name, chatType == 3 ? u"channel"_s : u"group"_s, avatarUrl));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        showMessage(joinFailedText());
        co_await _resumeScanner();
    }
}

// Asks the server for the private chat with one user and goes there. The title and the avatar come
// from the scanned user, and the reply supplies just the chat's uuid.
QCoro::Task<void> QRScannerPage::_openPrivateChat(qr_rules::ScannedUser user) {
    bool failed = false;
    try {
        bool numeric = false;
        // Sends the member id as a number when the whole text is one: "42" gives [42], while "a42"
        // fails the conversion and gives ["a42"].
        const qint64 number = user.id.toLongLong(&numeric);
        const QJsonObject body{
            {u"type"_s, 1},
            {u"member_ids"_s, QJsonArray{numeric ? QJsonValue(number) : QJsonValue(user.id)}}};
        std::optional<QJsonValue> payload = QJsonValue(body);
        QCoro::Task<api::ApiResponse<QJsonValue>> request =
            m_container.read(apiClientProvider).post<QJsonValue>(u"/chat/create"_s, std::move(payload));
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, std::move(request));
        // A failed request, a reply that is not an object and a missing uuid all end as an empty
        // string, so one test covers them.
        const QString uuid = response.isSuccess() && response.data() && response.data()->isObject()
                                 ? response.data()->toObject().value(u"uuid"_s).toVariant().toString()
                                 : QString();
        if (uuid.isEmpty()) {
            showMessage(localizeServerMessage(
                response.message(),
                {openChatFailedText(), u"打开聊天失败，请重试"_s, u"開啟聊天失敗，請重試"_s}));
            co_await _resumeScanner();
            co_return;
        }
        replaceWith(qr_rules::chatLocation(uuid, user.name, u"private"_s, user.avatarUrl));
    } catch (...) {
        failed = true;
    }
    // The handler could not await, so the message and the restart happen here, as in
    // _joinGroupByInviteLink.
    if (failed) {
        showMessage(openChatFailedText());
        co_await _resumeScanner();
    }
}

// Hands the ticket to a confirmation page on top of this one and waits for its answer. The
// scanner, stopped by processValue, stays off until that page is closed.
QCoro::Task<void> QRScannerPage::_confirmDesktopLogin(QString ticket) {
    // Without a router the confirmation page cannot be pushed, so the ticket is dropped and
    // scanning goes on.
    if (!m_container.exists(appRouterProvider)) {
        co_await _resumeScanner();
        co_return;
    }
    ProviderContainer* container = &m_container;
    // The builder copies the ticket and holds the container by pointer, so it does not depend on
    // the local variables of this coroutine.
    auto builder = [container, ticket](PageCloser close) -> QWidget* {
        return new DeviceLoginConfirmPage(*container, ticket, std::move(close));
    };
    QCoro::Task<std::optional<QVariant>> pushed =
        pushPageForResult(m_container.read(appRouterProvider), u"deviceLoginConfirm"_s, builder);
    const std::optional<QVariant> result = co_await whileAlive(this, std::move(pushed));
    // Only a result that reads as true counts as approved. A page closed without a result and an
    // answer of false both resume the scanner.
    if (result && result->toBool()) {
        showMessage(pickText(u"Desktop login approved"_s, u"已确认登录桌面设备"_s, u"已確認登入桌面裝置"_s));
        // The confirmation has ended by now, so this pop closes the scanner page itself, and no
        // restart follows.
        m_container.read(appRouterProvider).pop();
        co_return;
    }
    co_await _resumeScanner();
}

// Restarts the camera after kResumeDelay. The waiting callers from processValue are still busy
// during this time, whereas _pickFromGallery clears busy before its own call.
QCoro::Task<void> QRScannerPage::_resumeScanner() {
    // The wait is tied to the page, and a false answer ends the resume before any member is
    // touched.
    if (!co_await delay(kResumeDelay, this))
        co_return;
    if (m_scanner) {
        QCoro::Task<void> starting = m_scanner->start();
        co_await whileAlive(this, std::move(starting));
    }
}

// Reads a code from a chosen picture and passes it into the same processing as a camera report,
// but without _shouldIgnore, so the same picture can be tried again at once.
QCoro::Task<void> QRScannerPage::_pickFromGallery() {
    if (m_busy)
        co_return;
    QCoro::Task<std::optional<QString>> picking = ImagePicker::pickImage();
    const std::optional<QString> path = co_await whileAlive(this, std::move(picking));
    // Busy is tested a second time because the camera keeps running while the picker is open and
    // may have started an attempt of its own. That attempt goes first, and the picked file is
    // dropped.
    if (!path || m_busy)
        co_return;
    // Busy is set already here, so that camera reports are refused while the scanner stops and the
    // picture is analysed.
    setBusy(true);
    QString value;
    bool failed = false;
    try {
        // Without a scanner nothing can be analysed; the value stays empty and ends in the message
        // below.
        if (m_scanner) {
            QCoro::Task<void> stopping = m_scanner->stop();
            co_await whileAlive(this, std::move(stopping));
            QCoro::Task<QStringList> analysing = m_scanner->analyzeImage(*path);
            value = qr_rules::firstValue(co_await whileAlive(this, std::move(analysing)));
        }
    } catch (...) {
        failed = true;
    }
    if (!failed && !value.isEmpty()) {
        try {
            // _processRawValue clears busy itself and processValue deals with the restart, so a
            // normal end returns without the steps at the bottom.
            QCoro::Task<void> processing = _processRawValue(value);
            co_await whileAlive(this, std::move(processing));
            co_return;
        } catch (...) {
            // Reported below, as for a picture without a code.
        }
    }
    // Reached when the analysis threw, when the picture held no code, when there is no scanner,
    // and when the processing threw. All four get the same message and start the camera again.
    showMessage(unrecognizedText());
    setBusy(false);
    co_await _resumeScanner();
}

// Flips the record only after the scanner has finished the change, so an exception leaves both the
// icon and the tooltip in their old state.
QCoro::Task<void> QRScannerPage::_toggleTorch() {
    if (!m_scanner)
        co_return;
    try {
        QCoro::Task<void> toggling = m_scanner->toggleTorch();
        co_await whileAlive(this, std::move(toggling));
        m_torch = !m_torch;
        refreshTorch();
    } catch (...) {
        // The torch stays as it was.
    }
}

// Stops the camera while the application is out of sight and restarts it on return. A scanner that
// is absent or not yet initialised is left alone.
void QRScannerPage::onLifecycle(AppLifecycleState state) {
    if (!m_scanner || !m_scanner->isInitialized())
        return;
    switch (state) {
        case AppLifecycleState::resumed:
            // Restarts only what the branch below stopped. If an attempt is still busy, nothing
            // starts here, as its own _resumeScanner does that.
            if (m_stoppedByLifecycle && !m_busy) {
                m_stoppedByLifecycle = false;
                fireAndForget(m_scanner->start());
            }
            return;
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
            // A scanner that is already stopped, for example while a value is processed, does not
            // set the flag, so a return to the application does not start the camera in the middle
            // of that attempt.
            if (m_scanner->isRunning()) {
                m_stoppedByLifecycle = true;
                fireAndForget(m_scanner->stop());
            }
            return;
        default:
            // Another window took the focus ("inactive"): the scanner goes on.
            return;
    }
}

}  // namespace zuvaro::app

#include "moc_qr_scanner_page.cpp"
