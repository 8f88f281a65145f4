/*
 * Shows an official channel's announcements as a scrolling list, oldest first, under a title bar
 * that hides on the way down. The page watches the channel's message provider: attachList connects
 * to its notifier, and each state change runs rebuildRows, which turns the messages into rows with
 * builders for the widgets. Cards report a long press back to the page, which opens a bottom
 * sheet; the options and the about text share m_sheet, so one replaces the other. Scrolling drives
 * the bar's shift and the round button through onScroll, and placeOverlays puts both over the
 * list.
 */
#include "app/features/channel/pages/official_announcement_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/stable_hash.h"
#include "app/features/channel/pages/announcement_glyphs.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"

#include <QClipboard>
#include <QDate>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The calendar day in local time, so the dividers change at the reader's midnight and not at
// midnight UTC.
QDate localDate(const Timestamp& time) {
    const DateTimeFields f = time.toLocalFields();
    return QDate(f.year, f.month, f.day);
}

// Size and weight are set on the font and only the colour in the style sheet, so a caller may
// replace the sheet and keep the font. The colour is written with its alpha, which the plain name
// would lose.
void styleLabel(QLabel* label, int pixels, const QColor& color, QFont::Weight weight) {
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
}

QLabel* textLabel(const QString& text, int pixels, const QColor& color, QFont::Weight weight,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleLabel(label, pixels, color, weight);
    return label;
}

// A wrapping label that asks for the width of its text on one line, so it wraps only where the
// room is narrower (a wrapping QLabel otherwise guesses a width of its own).
class OneLineWrappingLabel : public QLabel {
public:
    OneLineWrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
    QSize sizeHint() const override {
        // The extra pixel leaves room for rounding: text 200 pixels wide asks for 201. The height
        // is still QLabel's own hint.
        return QSize(fontMetrics().horizontalAdvance(text()) + 1, QLabel::sizeHint().height());
    }
};

// The label is fixed to the icon's size, so a layout can't stretch it.
QLabel* iconLabel(AnnouncementGlyph glyph, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(announcementIcon(glyph, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A rounded tile in the primary colour with the megaphone.
QWidget* megaphoneTile(int side, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    // The corner radius is a quarter of the side and the icon half of it: the 72-pixel tile of the
    // header gets 18 and 36.
    tile->setStyleSheet(u"background: %1; border-radius: %2px;"_s.arg(
        AppColors::primaryFor(parent).name(QColor::HexArgb), QString::number(side / 4)));
    tile->setPixmap(
        announcementIcon(AnnouncementGlyph::megaphone, Qt::white, side / 2).pixmap(side / 2, side / 2));
    return tile;
}

QWidget* dragHandle(QWidget* parent) {
    auto* handle = new QWidget(parent);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(
        AppColors::textTertiaryFor(parent).name(QColor::HexArgb)));
    return handle;
}

// Makes the common body of both sheets. The layout comes back through `column` with the drag
// handle already in it, so what the caller adds lands below the handle.
QWidget* sheetBody(QWidget* context, QVBoxLayout** column) {
    auto* body = new QWidget;
    body->setObjectName(u"announcement_sheet"_s);
    body->setAttribute(Qt::WA_StyledBackground);
    // The selector names the body, so the background and the rounded corners don't spread to the
    // labels and buttons inside it.
    body->setStyleSheet(
        u"#announcement_sheet { background: %1; border-top-left-radius: 16px; "
        u"border-top-right-radius: 16px; }"_s.arg(AppColors::surfaceFor(context).name(QColor::HexArgb)));
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(16, 8, 16, 20);
    (*column)->setSpacing(10);
    (*column)->addWidget(dragHandle(body), 0, Qt::AlignHCenter);
    return body;
}

// One announcement: its text, its picture, the age and the view count; a long press (held, or
// the secondary button) asks for the options. It fades in and slides up once, after its delay.
class AnnouncementCard : public QWidget {
public:
    AnnouncementCard(const MessageItem& message, bool divider, const QString& dividerText, int index,
                     std::function<void(const MessageItem&)> onLongPress, QWidget* parent)
        : QWidget(parent), m_message(message), m_onLongPress(std::move(onLongPress)) {
        setObjectName(u"announcement_entry"_s);
        // Lets a card be matched to its message from outside, as the class itself is local to this
        // file.
        setProperty("messageId", message.id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 0, 16, 12);
        column->setSpacing(0);
        // The divider belongs to the card below it, so the date fades in and moves with the first
        // announcement of its day.
        if (divider) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 20, 0, 20);
            row->setSpacing(10);
            // Called twice, for a line on each side of the date; the equal stretch keeps the date
            // in the middle.
            const auto line = [this] {
                auto* frame = new QFrame(this);
                frame->setFixedHeight(1);
                frame->setStyleSheet(
                    u"background: %1;"_s.arg(AppColors::dividerFor(this).name(QColor::HexArgb)));
                return frame;
            };
            row->addWidget(line(), 1);
            QLabel* date = textLabel(dividerText, 12, AppColors::textTertiaryFor(this), QFont::Normal, this);
            date->setObjectName(u"announcement_divider"_s);
            row->addWidget(date);
            row->addWidget(line(), 1);
            column->addLayout(row);
        }
        m_card = new QWidget(this);
        m_card->setObjectName(u"announcement_card"_s);
        m_card->setAttribute(Qt::WA_StyledBackground);
        m_card->setStyleSheet(u"#announcement_card { background: %1; border-radius: 13px; }"_s.arg(
            AppColors::cardFor(this).name(QColor::HexArgb)));
        auto* cardColumn = new QVBoxLayout(m_card);
        cardColumn->setContentsMargins(0, 0, 0, 12);
        cardColumn->setSpacing(10);
        const bool hasText = !message.content.isEmpty();
        if (hasText) {
            QLabel* text =
                textLabel(message.content, 15, AppColors::textPrimaryFor(this), QFont::Normal, m_card);
            text->setObjectName(u"announcement_text"_s);
            text->setWordWrap(true);
            // Any markup in an announcement appears as typed; QLabel's automatic mode would render
            // it as rich text.
            text->setTextFormat(Qt::PlainText);
            text->setText(message.content);
            // Line height 1.6.
            text->setStyleSheet(text->styleSheet() + u" padding-top: 2px;"_s);
            text->setContentsMargins(14, 12, 14, 0);
            cardColumn->addWidget(text);
        }
        const std::optional<QString> media = message.mediaUrl;
        // An image message without an address gets no picture; its card then holds just the text,
        // if there is some, and the footer.
        if (message.type == MessageItemType::image && media && !media->isEmpty()) {
            CachedImageOptions options;
            options.fit = BoxFit::cover;
            options.storedMaxSize = QSize(800, 800);
            options.fadeInDuration = 0ms;
            // With text above it the picture has square corners. Without text it forms the top of
            // the card and takes the card's radius of 13.
            const qreal top = hasText ? 0 : 13;
            // Starts at the bottom left and goes round clockwise. For a box of 300 by 160 and a
            // radius of 13 it rises to (0, 13), curves to (13, 0), runs to (287, 0) and curves to
            // (300, 13). The bottom corners stay square, since the footer follows.
            options.clip = [top](const QRectF& box) {
                QPainterPath path;
                path.moveTo(box.left(), box.bottom());
                path.lineTo(box.left(), box.top() + top);
                if (top > 0)
                    path.quadTo(box.topLeft(), QPointF(box.left() + top, box.top()));
                path.lineTo(box.right() - top, box.top());
                if (top > 0)
                    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + top));
                path.lineTo(box.bottomRight());
                path.closeSubpath();
                return path;
            };
            options.placeholder = [](QPainter& painter, const QRectF& box, const QWidget* context) {
                painter.fillRect(box, AppColors::inputBackgroundFor(context));
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(AppColors::textTertiaryFor(context), 2, Qt::SolidLine, Qt::RoundCap));
                // Three quarters of a circle: from twelve o'clock counter-clockwise through 270
                // degrees to three o'clock, which leaves the top right quarter open.
                painter.drawArc(QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), 90 * 16,
                                270 * 16);
            };
            options.error = [](QPainter& painter, const QRectF& box, const QWidget* context) {
                painter.fillRect(box, AppColors::inputBackgroundFor(context));
                paintAnnouncementGlyph(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                                       AnnouncementGlyph::brokenImage, AppColors::textTertiaryFor(context));
            };
            // The address goes through the chat media cache's normalisation first, so the widget
            // is given the normalised form and not the raw one.
            auto* image = new CachedNetworkImage(ChatMediaCacheManager::normalizeUrl(media), options, m_card);
            image->setObjectName(u"announcement_image"_s);
            image->setProperty("roundedTop", !hasText);
            image->setFixedHeight(160);
            // Presses pass through the picture to the card, so a long press works there as it does
            // on the text.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            cardColumn->addWidget(image);
        }
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(14, hasText || !media ? 0 : 0, 14, 0);
        footer->setSpacing(4);
        const QColor muted = AppColors::textTertiaryFor(this);
        footer->addWidget(iconLabel(AnnouncementGlyph::clock, muted, 13, m_card));
        const AppLanguage language = AppLocalizations::currentLanguage();
        // The age is worked out once, when the card is built; rebuildRows includes the same text
        // in the row's revision.
        QLabel* age = textLabel(
            OfficialAnnouncementPage::formatTime(message.createdAt, Clock::current().now(), language), 12,
            muted, QFont::Normal, m_card);
        age->setObjectName(u"announcement_age"_s);
        footer->addWidget(age);
        // Pushes the age to the left edge and the view count to the right.
        footer->addStretch(1);
        footer->addWidget(iconLabel(AnnouncementGlyph::eye, muted, 13, m_card));
        QLabel* views = textLabel(
            OfficialAnnouncementPage::formatViews(OfficialAnnouncementPage::viewCount(message.id), language),
            12, muted, QFont::Normal, m_card);
        views->setObjectName(u"announcement_views"_s);
        footer->addWidget(views);
        cardColumn->addLayout(footer);
        if (!hasText)
            cardColumn->setContentsMargins(0, 0, 0, 12);
        column->addWidget(m_card);

        // The press must last 500 ms. The timer fires once per press, and releasing the button
        // earlier stops it.
        m_hold.setSingleShot(true);
        m_hold.setInterval(500);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] { longPress(); });

        // The entrance: a fade and a short rise, after this entry's delay.
        m_effect = new QGraphicsOpacityEffect(this);
        // Starts invisible, so the card doesn't flash at full strength before the animation's
        // first step.
        m_effect->setOpacity(0);
        setGraphicsEffect(m_effect);
        const int delay = index * 30;
        // Delay and fade share one animation, which must be linear because its value is read as
        // elapsed time; the easing is applied in the handler. Card 2 waits 60 ms of 360 in total:
        // at value 0.5, 180 ms have passed, so t = (180 - 60) / 300 = 0.4, which OutCubic turns
        // into 0.784. During the delay the fraction is negative and held at 0.
        m_entrance = new ClockAnimation(std::chrono::milliseconds(delay + 300), QEasingCurve::Linear, this);
        QObject::connect(m_entrance, &ClockAnimation::valueChanged, this, [this, delay](qreal value) {
            const qreal total = delay + 300;
            const qreal t = qBound(0.0, (value * total - delay) / 300.0, 1.0);
            setProgress(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        });
        m_entrance->animateTo(1.0);
    }

    bool hasFinishedEntrance() const { return m_progress >= 1.0; }

protected:
    // The press is accepted, so it doesn't travel on to the list. The right button asks for the
    // options at once; the left one arms the hold timer.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::RightButton) {
            longPress();
            return;
        }
        if (event->button() == Qt::LeftButton)
            m_hold.start();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        m_hold.stop();
    }
    // Follows moves made from outside, such as the list placing or scrolling the card. The new y
    // is taken to include the current shift, so y = 300 with a shift of 10 gives a resting place
    // of 290. The card's own moves are skipped.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (!m_shifting)
            m_restY = y() - m_shift;
    }

private:
    void longPress() {
        GlobalHaptics::medium();
        // The callback may be empty; then the press gives just the haptic tick.
        if (m_onLongPress)
            m_onLongPress(m_message);
    }
    // Applies one step of the entrance, from 0 (transparent and lowered) to 1 (opaque and at
    // rest).
    void setProgress(qreal progress) {
        m_progress = progress;
        if (progress >= 1.0) {
            // Done: no effect left to cost a frame.
            setGraphicsEffect(nullptr);
            // Removing the effect from the widget also deletes it, so the pointer must be cleared;
            // a later step would otherwise write to a freed object.
            m_effect = nullptr;
        } else if (m_effect) {
            m_effect->setOpacity(progress);
        }
        // The rise is 5 percent of the card's height: a card 200 pixels high starts 10 pixels low,
        // and at progress 0.784 it is 2 pixels low. The height is read at each step, so a layout
        // change in between is taken into account.
        const int shift = qRound((1.0 - progress) * height() * 0.05);
        // Steps that round to the same pixel cause no move.
        if (shift != m_shift) {
            m_shifting = true;
            m_shift = shift;
            move(x(), m_restY + shift);
            m_shifting = false;
        }
    }

    // A copy, so a long press doesn't depend on the notifier's list, which may have changed since
    // the card was built.
    MessageItem m_message;
    std::function<void(const MessageItem&)> m_onLongPress;
    QWidget* m_card = nullptr;
    QTimer m_hold;
    QGraphicsOpacityEffect* m_effect = nullptr;
    ClockAnimation* m_entrance = nullptr;
    qreal m_progress = 0;
    int m_shift = 0;
    // Where the card stands without the entrance's shift; moveEvent updates it.
    int m_restY = 0;
    // True just while setProgress moves the card, so that moveEvent can tell that move from one
    // made outside.
    bool m_shifting = false;
};

// The round button that scrolls back to the top; it scales in when it appears.
class ScrollToTopButton : public QWidget {
public:
    std::function<void()> onTap;

    explicit ScrollToTopButton(QWidget* parent)
        : QWidget(parent), m_scale(new ClockAnimation(200ms, QEasingCurve::OutBack, this)) {
        setObjectName(u"announcement_top_button"_s);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        QObject::connect(m_scale, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Goes back to zero before it is shown, so a second appearance grows from nothing again rather
    // than starting at full size.
    void appear() {
        m_scale->setValue(0);
        show();
        raise();
        m_scale->animateTo(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // OutBack runs past 1 before it settles, so the upper limit lies above 1 to let the
        // overshoot show.
        const qreal scale = qBound(0.0, m_scale->value(), 1.2);
        // Scales about the centre: the origin moves to (22, 22), the scale is applied, and the
        // origin moves back. At scale 0.5 the circle covers 11 to 33 of the 44 pixels.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryFor(this));
        painter.drawEllipse(QRectF(rect()));
        paintAnnouncementGlyph(painter, QRectF(12, 12, 20, 20), AnnouncementGlyph::arrowUp, Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && onTap) {
            // Called through a copy, so a tap that replaces onTap doesn't destroy the function
            // while it runs.
            const std::function<void()> tap = onTap;
            tap();
        }
    }

private:
    ClockAnimation* m_scale;
};

}  // namespace

OfficialAnnouncementPage::OfficialAnnouncementPage(ProviderContainer& container, const QString& channelId,
                                                   const QString& channelName, const QString& viewKey,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_channelId(channelId)
    , m_channelName(channelName)
    , m_viewKey(viewKey) {
    setObjectName(u"OfficialAnnouncementPage"_s);
    setAutoFillBackground(true);
    m_view = new LazyListView(600, this);
    m_view->setObjectName(u"announcement_list"_s);
    setAccessibleNameTexts(m_view, u"Announcements"_s, u"公告"_s, u"公告"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    connect(m_view, &LazyListView::offsetChanged, this, &OfficialAnnouncementPage::onScroll);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(u"announcement_title_bar"_s);
    // The bar lies over the list, so it needs a filled background; without one the rows would show
    // through.
    m_titleBar->setAutoFillBackground(true);
    m_titleBar->setFixedHeight(kTitleBarHeight);
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(4, 0, 4, 0);
    auto* back = new QToolButton(m_titleBar);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    back->setObjectName(u"announcement_back"_s);
    back->setAutoRaise(true);
    back->setIcon(announcementIcon(AnnouncementGlyph::back, AppColors::textPrimaryFor(this), 22));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(44, 44);
    connect(back, &QToolButton::clicked, this, [this] {
        router::Router& router = m_container.read(appRouterProvider);
        // When there is no page to go back to, the click does nothing.
        if (router.canPop())
            router.pop();
    });
    bar->addWidget(back);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QLabel* title =
        textLabel(m_channelName, 17, AppColors::textPrimaryFor(this), QFont::DemiBold, m_titleBar);
    title->setObjectName(u"announcement_title"_s);
    titleRow->addWidget(title);
    QLabel* badge =
        textLabel(pickText(u"Official"_s, u"官方"_s, u"官方"_s), 10, Qt::white, QFont::DemiBold, m_titleBar);
    badge->setObjectName(u"announcement_badge"_s);
    // Replaces the whole sheet that textLabel set, colour included; the small semi-bold font
    // stays, because it was set on the label itself.
    badge->setStyleSheet(u"color: white; background: %1; border-radius: 4px; padding: 1px 5px;"_s.arg(
        AppColors::primaryFor(this).name(QColor::HexArgb)));
    // A small tag beside the name, not the height of the bar.
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    // Equal stretches on both sides, together with the two 44-pixel buttons, keep the title and
    // its badge in the middle of the bar.
    bar->addStretch(1);
    bar->addLayout(titleRow);
    bar->addStretch(1);
    auto* info = new QToolButton(m_titleBar);
    setAccessibleNameTexts(info, u"Channel info"_s, u"频道信息"_s, u"頻道資訊"_s);
    info->setObjectName(u"announcement_info"_s);
    info->setAutoRaise(true);
    info->setIcon(announcementIcon(AnnouncementGlyph::info, AppColors::textPrimaryFor(this), 22));
    info->setIconSize(QSize(22, 22));
    info->setFixedSize(44, 44);
    connect(info, &QToolButton::clicked, this, &OfficialAnnouncementPage::showAbout);
    bar->addWidget(info);

    auto* top = new ScrollToTopButton(this);
    top->onTap = [this] { scrollToTop(); };
    top->hide();
    m_topButton = top;

    AuthService& auth = m_container.read(authServiceProvider);
    // Remembered so that the handler below can tell a change of account from the service's other
    // state changes.
    m_accountId = auth.state().accountId();
    connect(&auth, &AuthService::stateChanged, this, [this, &auth] {
        const QString account = auth.state().accountId();
        if (account == m_accountId)
            return;
        // True for a direct change from one account to another. Signing out, or signing in from
        // the signed-out state, has an empty id on one side and only attaches the list again.
        const bool switched = !m_accountId.isEmpty() && !account.isEmpty();
        // Stored before the deferred work, so further state changes for the same account return
        // early and queue nothing more.
        m_accountId = account;
        // The list is the new account's now; another account's sign-in loads it after a frame.
        QTimer::singleShot(0, this, [this, switched] {
            attachList();
            if (switched)
                runInitialize();
        });
    });
    // Attaches again when the provider of this channel is created anew. Providers are compared by
    // address, so those of other channels are passed over, and the zero timer lets the creation in
    // progress finish first.
    connect(&m_container, &ProviderContainer::created, this, [this](const ProviderBase* provider) {
        if (provider == &messageListProvider(m_channelId))
            QTimer::singleShot(0, this, &OfficialAnnouncementPage::attachList);
    });
    // Comes after the list, the bar and the round button exist: rebuildRows fills the list, and a
    // scroll report during that would place the other two.
    attachList();
    // After the first frame, while open.
    QTimer::singleShot(0, this, &OfficialAnnouncementPage::runInitialize);
}

// An open sheet is dismissed with the page, so it doesn't stay behind with buttons that act on a
// page that is gone.
OfficialAnnouncementPage::~OfficialAnnouncementPage() {
    if (m_sheet)
        m_sheet->dismiss();
}

// The name appears in the bar and in the list's header. The label is changed in place; the header
// follows through rebuildRows, where the name is part of its revision.
void OfficialAnnouncementPage::updateArguments(const QString& channelName) {
    m_channelName = channelName;
    if (auto* title = m_titleBar->findChild<QLabel*>(u"announcement_title"_s))
        title->setText(channelName);
    rebuildRows();
}

ModalBottomSheet* OfficialAnnouncementPage::openSheet() const {
    return m_sheet.data();
}

// Tries once more to attach when there is no notifier and gives up quietly if that fails. The
// count rises just before the load starts, so it counts loads begun, not loads finished.
void OfficialAnnouncementPage::runInitialize() {
    if (!m_notifier)
        attachList();
    if (!m_notifier)
        return;
    ++m_initializeCount;
    fireAndForget(m_notifier->initialize());
}

void OfficialAnnouncementPage::attachList() {
    // Watching again returns the provider's present notifier, which after a change of account may
    // be a different object from the one connected.
    m_watch = m_container.watch(messageListProvider(m_channelId));
    MessageListNotifier* notifier = &m_watch.get();
    // A repeated call for the notifier already connected ends here; otherwise rebuildRows would be
    // connected twice and run twice for each change.
    if (notifier == m_notifier && m_listConnection)
        return;
    disconnect(m_listConnection);
    m_notifier = notifier;
    m_listConnection =
        connect(notifier, &MessageListNotifier::stateChanged, this, &OfficialAnnouncementPage::rebuildRows);
    // The new notifier's messages are shown at once, without waiting for its next state change.
    rebuildRows();
}

// The notifier keeps the newest message first and the page shows the oldest first, so the list is
// copied in reverse. It is empty while no notifier is attached.
QList<MessageItem> OfficialAnnouncementPage::shownMessages() const {
    QList<MessageItem> shown;
    if (!m_notifier)
        return shown;
    const QList<MessageItem>& newestFirst = m_notifier->messages();
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
        shown.append(newestFirst.at(i));
    return shown;
}

QString OfficialAnnouncementPage::formatTime(const Timestamp& createdAt, const Timestamp& now,
                                             AppLanguage language) {
    // The units are cut down by whole divisions: 3700 seconds make 61 minutes and then 1 hour,
    // shown as "1h ago". A creation time ahead of the clock gives negative seconds and reads as
    // "Just now".
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now - createdAt).count();
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (seconds < 60)
        return pickText(language, u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    if (minutes < 60)
        return pickText(language, u"%1m ago"_s, u"%1分钟前"_s, u"%1分鐘前"_s).arg(minutes);
    if (hours < 24)
        return pickText(language, u"%1h ago"_s, u"%1小时前"_s, u"%1小時前"_s).arg(hours);
    if (days < 7)
        return pickText(language, u"%1d ago"_s, u"%1天前"_s, u"%1天前"_s).arg(days);
    // From seven days on, the local date and time are shown with two digits each and without the
    // year.
    const DateTimeFields f = createdAt.toLocalFields();
    return QString::asprintf("%02d/%02d %02d:%02d", f.month, f.day, f.hour, f.minute);
}

QString OfficialAnnouncementPage::formatDateDivider(const Timestamp& date, const Timestamp& now,
                                                    AppLanguage language) {
    const QDate day = localDate(date);
    const QDate today = localDate(now);
    if (day == today)
        return pickText(language, u"Today"_s, u"今天"_s, u"今天"_s);
    // Tested before the year, so 31 December still reads as yesterday on 1 January.
    if (day == today.addDays(-1))
        return pickText(language, u"Yesterday"_s, u"昨天"_s, u"昨天"_s);
    // Within the current year month and day are enough, without leading zeros: 9 March becomes
    // "3/9".
    if (day.year() == today.year())
        return u"%1/%2"_s.arg(day.month()).arg(day.day());
    if (language == AppLanguage::en)
        return QString::asprintf("%04d/%02d/%02d", day.year(), day.month(), day.day());
    return u"%1年%2月%3日"_s.arg(day.year()).arg(day.month()).arg(day.day());
}

bool OfficialAnnouncementPage::isSameDay(const Timestamp& a, const Timestamp& b) {
    return localDate(a) == localDate(b);
}

// Derived from the message id and not from a counter, so it needs no stored data. The hash is
// reduced to an index with a bound of 8000 and then raised by 2000: an index of 500 gives 2500,
// which formatViews writes as "2.5k".
int OfficialAnnouncementPage::viewCount(const QString& messageId) {
    return stableHashIndex(messageId, 8000) + 2000;
}

// Below 1000 the number is written out. 1500 becomes "1.5k" in each language; from 10000 on
// English stays with thousands and the others count in ten thousands, so 12345 gives "12.3k" or
// "1.2万".
QString OfficialAnnouncementPage::formatViews(int count, AppLanguage language) {
    if (count < 1000)
        return QString::number(count);
    if (count < 10000 || language == AppLanguage::en)
        return QString::number(count / 1000.0, 'f', 1) + u'k';
    return QString::number(count / 10000.0, 'f', 1) + u"万"_s;
}

// Builds the whole row list anew: space for the bar, the header, the cards or the empty notice,
// and space at the end. Each row has a key, a revision made from what it shows, and a builder. The
// builders hold copies of what they need, so they can run after this method has returned.
void OfficialAnnouncementPage::rebuildRows() {
    const QList<MessageItem> messages = shownMessages();
    const AppLanguage language = AppLocalizations::currentLanguage();
    // Read once, so the ages and the dividers of one rebuild are measured from the same moment.
    const Timestamp now = Clock::current().now();
    QList<LazyListView::Row> rows;
    // The title bar lies over the top of the list; this empty row of the same height keeps the
    // header from starting underneath it.
    rows.append(LazyListView::Row{u"title_space"_s, 0, kTitleBarHeight,
                                  [](QWidget* parent) {
                                      auto* space = new QWidget(parent);
                                      space->setFixedHeight(kTitleBarHeight);
                                      return space;
                                  },
                                  true});
    const QString name = m_channelName;
    // The revision is the hash of the name, the one part of the header that comes from the page's
    // own data.
    rows.append(LazyListView::Row{
        u"header"_s, quint64(qHash(name)), 240, [name](QWidget* parent) {
            auto* header = new QWidget(parent);
            header->setObjectName(u"announcement_header"_s);
            auto* column = new QVBoxLayout(header);
            column->setContentsMargins(24, 16, 24, 8);
            column->setSpacing(10);
            column->addWidget(megaphoneTile(72, header), 0, Qt::AlignHCenter);
            QLabel* title = textLabel(name, 22, AppColors::textPrimaryFor(parent), QFont::Bold, header);
            title->setAlignment(Qt::AlignCenter);
            column->addWidget(title);
            QLabel* line = textLabel(
                pickText(
                    u"Important notices, version updates, and event announcements will be posted here."_s,
                    u"重要通知、版本更新、活动公告都会在这里发布，请注意查看"_s,
                    u"重要通知、版本更新、活動公告都會在這裡發布，請注意查看"_s),
                13, AppColors::textSecondaryFor(parent), QFont::Normal, header);
            line->setWordWrap(true);
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
            auto* pill = new QWidget(header);
            pill->setObjectName(u"announcement_pill"_s);
            pill->setAttribute(Qt::WA_StyledBackground);
            pill->setStyleSheet(u"#announcement_pill { background: %1; border-radius: 12px; }"_s.arg(
                AppColors::primaryWithOpacity(parent, 0.1).name(QColor::HexArgb)));
            auto* pillRow = new QHBoxLayout(pill);
            pillRow->setContentsMargins(10, 4, 12, 4);
            pillRow->setSpacing(6);
            pillRow->addWidget(iconLabel(AnnouncementGlyph::lock, AppColors::primaryFor(parent), 12, pill));
            // One line where it fits; a narrower list wraps it inside the pill rather than cutting
            // both ends off.
            auto* pillText =
                new OneLineWrappingLabel(pickText(u"System messages · Only official posts can be published"_s,
                                                  u"系统消息 · 仅官方可发布"_s, u"系統消息 · 僅官方可發布"_s),
                                         pill);
            styleLabel(pillText, 12, AppColors::primaryFor(parent), QFont::Normal);
            pillRow->addWidget(pillText, 1);
            column->addWidget(pill, 0, Qt::AlignHCenter);
            return header;
        }});
    // Stands in for the cards, so an empty channel still shows the header and below it the notice.
    if (messages.isEmpty()) {
        rows.append(LazyListView::Row{
            u"empty"_s, 0, 240, [](QWidget* parent) {
                auto* empty = new QWidget(parent);
                empty->setObjectName(u"announcement_empty"_s);
                auto* column = new QVBoxLayout(empty);
                column->setContentsMargins(0, 60, 0, 60);
                column->setSpacing(10);
                column->addWidget(
                    iconLabel(AnnouncementGlyph::inbox, AppColors::textTertiaryFor(parent), 52, empty), 0,
                    Qt::AlignHCenter);
                QLabel* text = textLabel(pickText(u"No announcements yet"_s, u"暂无公告"_s, u"暫無公告"_s),
                                         15, AppColors::textSecondaryFor(parent), QFont::Normal, empty);
                text->setObjectName(u"announcement_empty_text"_s);
                column->addWidget(text, 0, Qt::AlignHCenter);
                return empty;
            }});
    }
    // Cards get a guarded pointer to the page, so a press that arrives after the page is gone does
    // nothing.
    const QPointer<OfficialAnnouncementPage> self(this);
    const auto onLongPress = [self](const MessageItem& message) {
        if (self)
            self->showMessageOptions(message);
    };
    for (int i = 0; i < messages.size(); ++i) {
        const MessageItem& message = messages.at(i);
        // The first card has a divider, and so does each card whose local day differs from that of
        // the card before it. This relies on the order by time: out of order, the same day could
        // be announced twice.
        const bool divider = i == 0 || !isSameDay(messages.at(i - 1).createdAt, message.createdAt);
        const QString dividerText = divider ? formatDateDivider(message.createdAt, now, language) : QString();
        const QString age = formatTime(message.createdAt, now, language);
        // Mixes the text, the picture's address, the divider, the age and the type. The age is
        // included as the text shown, so going from "1m ago" to "2m ago" gives a new revision,
        // while a rebuild within the same minute keeps the old one.
        const quint64 revision = qHash(message.content) ^ (qHash(message.mediaUrl.value_or(QString())) << 1) ^
                                 qHash(dividerText) ^ (qHash(age) << 2) ^ quint64(int(message.type));
        // The message id is the key, so a row keeps its identity when older messages arrive above
        // it and its position changes. The position itself only sets the entrance delay.
        rows.append(LazyListView::Row{message.id, revision, divider ? 200 : 140,
                                      [message, divider, dividerText, i, onLongPress](QWidget* parent) {
                                          return new AnnouncementCard(message, divider, dividerText, i,
                                                                      onLongPress, parent);
                                      }});
    }
    // Lets the last card scroll clear of the round button, whose top edge lies 20 + 44 = 64 pixels
    // above the bottom of the page.
    rows.append(LazyListView::Row{u"bottom_space"_s, 0, 100,
                                  [](QWidget* parent) {
                                      auto* space = new QWidget(parent);
                                      space->setFixedHeight(100);
                                      return space;
                                  },
                                  true});
    m_view->setRows(rows);
    // Sent after the rows are set, so a listener finds the new list in place.
    Q_EMIT messagesShown();
}

void OfficialAnnouncementPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list fills the whole page, including the part under the title bar, so no gap opens when
    // the bar slides away.
    m_view->setGeometry(rect());
    placeOverlays();
}

// Neither overlay is in a layout, so both are placed by hand after each resize and scroll, and
// raised above the list. On a page of 400 by 800 the 44-pixel button goes to (336, 736).
void OfficialAnnouncementPage::placeOverlays() {
    m_titleBar->setGeometry(0, -m_barShift, width(), kTitleBarHeight);
    m_titleBar->raise();
    m_topButton->move(width() - 20 - m_topButton->width(), height() - 20 - m_topButton->height());
    m_topButton->raise();
}

void OfficialAnnouncementPage::onScroll(int offset) {
    // The title bar scrolls away with the list and comes back on any upward scroll.
    const int delta = offset - m_lastOffset;
    m_lastOffset = offset;
    // Scrolling down adds the distance to the shift, up to the bar's height: from offset 100 to
    // 130 a shift of 10 becomes 40, if the height allows it. Any step up, or reaching the top,
    // sets it back to 0, so the whole bar returns at once.
    m_barShift = delta < 0 || offset <= 0 ? 0 : qMin(kTitleBarHeight, m_barShift + delta);
    const bool show = offset > kTopButtonThreshold;
    // Acts when the threshold is crossed and not on each scroll step; otherwise the button's
    // entrance would start over all the time. The cast below holds because the constructor stores
    // a ScrollToTopButton in m_topButton.
    if (show != m_showTopButton) {
        m_showTopButton = show;
        if (show)
            static_cast<ScrollToTopButton*>(m_topButton)->appear();
        else
            m_topButton->hide();
    }
    placeOverlays();
}

void OfficialAnnouncementPage::scrollToTop() {
    m_view->animateToOffset(0, 300, QEasingCurve::OutCubic);
}

void OfficialAnnouncementPage::showMessageOptions(const MessageItem& message) {
    // One sheet at a time: an open one, whether options or about, is dismissed before the next is
    // built.
    if (m_sheet)
        m_sheet->dismiss();
    QVBoxLayout* column = nullptr;
    QWidget* body = sheetBody(this, &column);
    // Both entries are made alike here; the object name tells them apart from outside, and the
    // body owns the buttons.
    const auto entry = [body, this](const QString& name, AnnouncementGlyph glyph, const QString& text) {
        auto* button =
            new QPushButton(announcementIcon(glyph, AppColors::textPrimaryFor(this), 20), text, body);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFixedHeight(48);
        button->setStyleSheet(
            u"QPushButton { text-align: left; padding-left: 8px; color: %1; border: none; }"_s.arg(
                AppColors::textPrimaryFor(this).name(QColor::HexArgb)));
        return button;
    };
    QPushButton* copy =
        entry(u"announcement_copy"_s, AnnouncementGlyph::copy, pickText(u"Copy"_s, u"复制"_s, u"複製"_s));
    QPushButton* forward = entry(u"announcement_forward"_s, AnnouncementGlyph::forward,
                                 pickText(u"Forward"_s, u"转发"_s, u"轉發"_s));
    column->addWidget(copy);
    column->addWidget(forward);
    auto* sheet = new ModalBottomSheet(this, body);
    m_sheet = sheet;
    // A copy of the text for the handler, since `message` is a reference that need not outlive
    // this call.
    const QString content = message.content;
    connect(copy, &QPushButton::clicked, this, [this, sheet, content] {
        // The sheet closes first, so the snack bar appears over the page itself.
        sheet->dismiss();
        QGuiApplication::clipboard()->setText(content);
        PlainSnackBar::show(this, pickText(u"Copied"_s, u"已复制"_s, u"已複製"_s));
    });
    // Forwarding is not offered from here: the entry only closes the sheet.
    connect(forward, &QPushButton::clicked, sheet, &ModalBottomSheet::dismiss);
    sheet->open();
}

// Built like the options sheet, from the same body and with the same m_sheet, so it also closes an
// open options sheet.
void OfficialAnnouncementPage::showAbout() {
    if (m_sheet)
        m_sheet->dismiss();
    QVBoxLayout* column = nullptr;
    QWidget* body = sheetBody(this, &column);
    column->addWidget(megaphoneTile(64, body), 0, Qt::AlignHCenter);
    QLabel* title =
        textLabel(pickText(u"About Official Announcements"_s, u"关于官方公告"_s, u"關於官方公告"_s), 17,
                  AppColors::textPrimaryFor(this), QFont::DemiBold, body);
    title->setObjectName(u"announcement_about_title"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* text = textLabel(
        pickText(
            u"Official announcements are system-level messages used for important notices, version updates, "
            u"and "
            u"event information.\n\nThese messages automatically appear in every user chat list and cannot "
            u"be "
            u"deleted or left."_s,
            u"官方公告是系统级消息通道，用于发布重要通知、版本更新、活动信息等。\n\n此消息会自动出现在所有用户的聊天列表中，无法删除或退出。"_s,
            u"官方公告是系統級消息通道，用於發布重要通知、版本更新、活動資訊等。\n\n此消息會自動出現在所有使用者的聊天列表中，無法刪除或退出。"_s),
        14, AppColors::textSecondaryFor(this), QFont::Normal, body);
    text->setObjectName(u"announcement_about_text"_s);
    // The text holds a paragraph break and is longer than one line, so it has to wrap to the width
    // of the sheet.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* ok = new QPushButton(pickText(u"OK"_s, u"我知道了"_s, u"我知道了"_s), body);
    ok->setObjectName(u"announcement_about_ok"_s);
    ok->setFixedHeight(44);
    ok->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"_s.arg(
            AppColors::primaryFor(this).name(QColor::HexArgb)));
    column->addWidget(ok);
    auto* sheet = new ModalBottomSheet(this, body);
    m_sheet = sheet;
    connect(ok, &QPushButton::clicked, sheet, &ModalBottomSheet::dismiss);
    sheet->open();
}

}  // namespace zuvaro::app

#include "moc_official_announcement_page.cpp"
