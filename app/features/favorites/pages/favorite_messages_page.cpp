/*
 * Shows the saved messages as a list of cards that can be opened or copied, deleted after a
 * question, or swiped away. The screen follows from m_loading and m_entries: loadFavorites and
 * removeFavorite change them and call rebuild, which drops the old cards, builds new ones and
 * picks one of three stacked views. Storage is reached through m_service, and waits are tied to
 * the page by whileAlive, since the code after them uses its members. Cards know nothing of the
 * page; they call back through functions that buildCard fills in with a copy of the entry.
 */
#include "app/features/favorites/pages/favorite_messages_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/favorites/favorite_message_service.h"
#include "app/features/favorites/pages/favorite_glyphs.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr QColor kDeleteRed{0xE5, 0x39, 0x35};

QToolButton* glyphButton(FavoriteGlyph glyph, const QColor& color, int size, const QString& tip,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(favoriteIcon(glyph, color, size));
    button->setIconSize(QSize(size, size));
    // Leaves 7 pixels around the icon on each side: an icon of 22 gives a button of 36, one of 20
    // a button of 34.
    button->setFixedSize(size + 14, size + 14);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Starts from the label's own font, so family and the rest are kept and only size and weight
// change. Takes a QLabel so that plain and clamped labels share one look.
void styleLabel(QLabel* result, int pixels, const QColor& color, QFont::Weight weight) {
    QFont font = result->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    result->setFont(font);
    // HexArgb carries the alpha, which the default name() would drop, so a partly transparent
    // theme colour stays so.
    result->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
}

QLabel* label(const QString& text, int pixels, const QColor& color, QFont::Weight weight, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    styleLabel(result, pixels, color, weight);
    return result;
}

// A user's text held to `lines` lines, cut with "…".
LineClampLabel* elidedLabel(const QString& text, int lines, int pixels, const QColor& color,
                            QFont::Weight weight, QWidget* parent) {
    auto* result = new LineClampLabel(text, lines, parent);
    styleLabel(result, pixels, color, weight);
    return result;
}

FavoriteGlyph glyphForType(MessageItemType type) {
    switch (type) {
        case MessageItemType::text:
            return FavoriteGlyph::bubble;
        case MessageItemType::image:
            return FavoriteGlyph::picture;
        case MessageItemType::video:
            return FavoriteGlyph::videoCamera;
        case MessageItemType::audio:
            return FavoriteGlyph::soundWave;
        case MessageItemType::voice:
            return FavoriteGlyph::microphone;
        case MessageItemType::file:
            return FavoriteGlyph::document;
        case MessageItemType::sticker:
        case MessageItemType::gif:
            return FavoriteGlyph::smile;
        case MessageItemType::location:
            return FavoriteGlyph::pin;
        case MessageItemType::contact:
            return FavoriteGlyph::contactCard;
        case MessageItemType::poll:
            return FavoriteGlyph::poll;
        case MessageItemType::system:
            return FavoriteGlyph::info;
        case MessageItemType::call:
            return FavoriteGlyph::phone;
        case MessageItemType::redPacket:
            return FavoriteGlyph::gift;
        case MessageItemType::transfer:
            return FavoriteGlyph::transfer;
    }
    // Reached only by a value with no case above. Without a default the compiler can warn when a
    // type is added and not handled here.
    return FavoriteGlyph::bubble;
}

// A saved message's card: a tap runs its action; swiped from the end towards the start it
// shows red with a delete sign, and once swiped past 40 % of its width it goes.
// Holds one view filling it, as high as its width divided by `aspect`.
class AspectBox : public QWidget {
public:
    AspectBox(qreal aspect, QWidget* parent) : QWidget(parent), m_aspect(aspect) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setContent(QWidget* content) {
        // Placed by hand and not by a layout, so the box takes its size from the aspect alone,
        // whatever size its content would like.
        m_content = content;
        m_content->setGeometry(rect());
    }
    bool hasHeightForWidth() const override { return true; }
    // With an aspect of 1.9, a width of 380 gives a height of 200. The aspect is a divisor and
    // must not be 0.
    int heightForWidth(int width) const override { return qRound(width / m_aspect); }
    // A size to start from while no width is known: 360 by 189 for an aspect of 1.9.
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // May run before setContent or after the content was destroyed; the QPointer is null in both
    // cases.
    void resizeEvent(QResizeEvent*) override {
        if (m_content)
            m_content->setGeometry(rect());
    }

private:
    qreal m_aspect;
    QPointer<QWidget> m_content;
};

// Works in two layers: the card paints the red ground, and the face, which holds the content, lies
// over it and slides left to uncover it. The card has no layout, so its size hints come from the
// face. Mouse events of the face arrive through eventFilter, which tells a tap from a swipe. A
// button on the face is a widget of its own and handles its clicks itself.
class FavoriteCard : public QWidget {
public:
    FavoriteCard(QWidget* parent) : QWidget(parent) {
        // cardFor finds the cards by this name, so the two must change together.
        setObjectName(u"favorite_card"_s);
        m_face = new QWidget(this);
        m_face->setObjectName(u"favorite_card_face"_s);
        m_face->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the background and the round corners from passing to the widgets
        // inside the face.
        m_face->setStyleSheet(u"#favorite_card_face { background: %1; border-radius: 14px; }"_s.arg(
            AppColors::cardFor(parent).name(QColor::HexArgb)));
        // At rest the face covers the whole card and gets the presses. The filter brings them
        // here, so the face can stay a plain QWidget.
        m_face->installEventFilter(this);
    }
    QWidget* face() const { return m_face; }
    std::function<void()> onTap;
    std::function<void()> onSwipedAway;

    QSize sizeHint() const override { return m_face->sizeHint(); }
    QSize minimumSizeHint() const override { return m_face->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The face has no layout until buildCard gives it one, hence the way out through the size
        // hint.
        return m_face->layout() ? m_face->layout()->totalHeightForWidth(width) : m_face->sizeHint().height();
    }

protected:
    // Uses the present offset, so a new layout in the middle of a swipe does not throw the face
    // back to 0.
    void resizeEvent(QResizeEvent*) override { m_face->setGeometry(m_offset, 0, width(), height()); }
    void paintEvent(QPaintEvent*) override {
        // At rest nothing is painted, or the red would show behind the rounded corners of the
        // face.
        if (m_offset >= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDeleteRed);
        painter.drawRoundedRect(rect(), 14, 14);
        // The sign is 24 wide and starts 44 from the right edge, which leaves a margin of 20 on
        // the side that a swipe uncovers first.
        paintFavoriteGlyph(painter, QRectF(width() - 44, height() / 2.0 - 12, 24, 24), FavoriteGlyph::trash,
                           Qt::white);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_face)
            return QWidget::eventFilter(watched, event);
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) {
                    // Measured in global coordinates because the face moves during the swipe, and
                    // local ones would shift along with it.
                    m_pressX = mouse->globalPosition().x();
                    m_dragged = false;
                }
                // Ends the press here, so that it does not travel on to the widgets around the
                // card.
                return true;
            }
            case QEvent::MouseMove: {
                if (m_pressX < 0)
                    break;
                auto* mouse = static_cast<QMouseEvent*>(event);
                const qreal dx = mouse->globalPosition().x() - m_pressX;
                // Stays set until the next press. A swipe taken back to where it began therefore
                // counts as given up and not as a tap.
                if (qAbs(dx) > 8)
                    m_dragged = true;
                // Movement to the right is held at 0. Up to 8 pixels either way the face stays
                // put, so a slightly unsteady click is still a tap; at -9 it jumps to -9 and
                // follows from there.
                setOffset(m_dragged ? qMin(0, int(dx)) : 0);
                return true;
            }
            case QEvent::MouseButtonRelease: {
                if (m_pressX < 0)
                    break;
                m_pressX = -1;
                if (m_dragged) {
                    // On a card 400 wide the limit is 160: an offset of -160 springs back, -161
                    // removes. Without a handler the card springs back from any distance.
                    if (-m_offset > width() * 0.4 && onSwipedAway) {
                        setOffset(-width());
                        // The copy keeps the callable and its captures alive until the call
                        // returns, whatever the call does to the card or its member. The tap below
                        // is called the same way.
                        const std::function<void()> gone = onSwipedAway;
                        gone();
                    } else {
                        setOffset(0);
                    }
                    return true;
                }
                if (onTap) {
                    const std::function<void()> tap = onTap;
                    tap();
                }
                return true;
            }
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The single place where the offset changes, so the face's position and the number that
    // paintEvent tests stay in step.
    void setOffset(int offset) {
        m_offset = offset;
        m_face->move(m_offset, 0);
        update();
    }

    QWidget* m_face;
    qreal m_pressX = -1;
    bool m_dragged = false;
    // 0 at rest and negative while swiped, never positive; at -width() the face is wholly out of
    // view.
    int m_offset = 0;
};

// The busy mark on the location preview's tint while the map loads.
void paintSmallSpinner(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arcs in sixteenths of a degree. This one starts at twelve o'clock and runs 270
    // degrees anticlockwise, leaving the upper right quarter open. It is a still mark and does not
    // turn.
    painter.drawArc(QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), 90 * 16, 270 * 16);
}

}  // namespace

FavoriteMessagesPage::FavoriteMessagesPage(ProviderContainer& container, const QString& accountId,
                                           PageCloser close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_accountId(accountId)
    , m_close(std::move(close))
    , m_service(std::make_unique<FavoriteMessageService>(container.read(preferencesProvider),
                                                         container.read(tokenStorageProvider))) {
    setObjectName(u"FavoriteMessagesPage"_s);
    closeOnEscape(this, [this] { closePage(); });
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    QToolButton* back = glyphButton(FavoriteGlyph::back, AppColors::textPrimaryFor(this), 22, QString(), bar);
    back->setObjectName(u"favorites_back"_s);
    connect(back, &QToolButton::clicked, this, &FavoriteMessagesPage::closePage);
    barRow->addWidget(back);
    m_title = label(QString(), 17, AppColors::textPrimaryFor(this), QFont::DemiBold, bar);
    m_title->setObjectName(u"favorites_title"_s);
    barRow->addWidget(m_title, 1, Qt::AlignCenter);
    QToolButton* refresh = glyphButton(FavoriteGlyph::refresh, AppColors::textPrimaryFor(this), 22,
                                       pickText(u"Refresh"_s, u"刷新"_s, u"重新整理"_s), bar);
    refresh->setObjectName(u"favorites_refresh"_s);
    connect(refresh, &QToolButton::clicked, this, [this] { fireAndForget(loadFavorites()); });
    barRow->addWidget(refresh);
    column->addWidget(bar);

    // The views are added in the order loading, empty, list, and rebuild picks them by the indexes
    // 0, 1 and 2. Adding one in between means changing the numbers there.
    m_body = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(m_body);
    spinnerBox->setObjectName(u"favorites_loading"_s);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    auto* ring = new QLabel(spinnerBox);
    ring->setFixedSize(28, 28);
    // 56 device pixels at a ratio of 2 are 28 logical ones, the size of the label. The ring stays
    // sharp on dense screens while the painting below works in logical units.
    QPixmap ringPixmap(56, 56);
    ringPixmap.setDevicePixelRatio(2);
    ringPixmap.fill(Qt::transparent);
    {
        // The painter lives in a scope of its own so that it has finished before the pixmap is
        // given to the label.
        QPainter painter(&ringPixmap);
        paintSmallSpinner(painter, QRectF(0, 0, 28, 28), AppColors::primaryFor(this));
    }
    ring->setPixmap(ringPixmap);
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);

    auto* empty = new QWidget(m_body);
    empty->setObjectName(u"favorites_empty"_s);
    auto* emptyColumn = new QVBoxLayout(empty);
    // This stretch and the equal one at the end hold the group in the middle of the height.
    emptyColumn->addStretch(1);
    auto* heart = new QLabel(empty);
    heart->setPixmap(favoriteIcon(FavoriteGlyph::heart, AppColors::textTertiaryFor(this), 52).pixmap(52, 52));
    emptyColumn->addWidget(heart, 0, Qt::AlignHCenter);
    QLabel* emptyText =
        label(pickText(u"No saved messages yet"_s, u"还没有收藏的消息"_s, u"還沒有收藏的訊息"_s), 15,
              AppColors::textSecondaryFor(this), QFont::Normal, empty);
    emptyText->setObjectName(u"favorites_empty_text"_s);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        label(pickText(u"Long press a message and tap \"Favorite\" to save it"_s,
                       u"长按消息后点击“收藏”即可保存"_s, u"長按訊息後點擊「收藏」即可保存"_s),
              12, AppColors::textTertiaryFor(this), QFont::Normal, empty),
        0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"favorites_list"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBody = new QWidget;
    m_list = new QVBoxLayout(listBody);
    m_list->setContentsMargins(12, 12, 12, 24);
    m_list->setSpacing(8);
    // Comes after the layout is set, as QScrollArea requires: a layout added later would leave the
    // body invisible. The scroll area owns the body from here on.
    scroll->setWidget(listBody);
    // The refresh action holds a guarded pointer in place of `this`, so it does nothing if it runs
    // after the page has gone.
    const QPointer<FavoriteMessagesPage> self(this);
    auto* pull = new FancyRefreshIndicator(
        scroll,
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->loadFavorites();
        },
        8, m_body);
    pull->setObjectName(u"favorites_pull"_s);
    m_body->addWidget(pull);
    column->addWidget(m_body, 1);

    rebuild();
    // A QCoro task starts at once, so loadFavorites runs up to its first wait within this call.
    fireAndForget(loadFavorites());
}

// Deleting the service through m_service needs its full type, which is included here.
FavoriteMessagesPage::~FavoriteMessagesPage() = default;

void FavoriteMessagesPage::closePage() {
    if (m_close) {
        // Closing may destroy the page and m_close with it, so the call is made on a copy. Without
        // a closer the router goes back one page, provided there is one to go back to.
        const PageCloser close = m_close;
        close(std::nullopt);
        return;
    }
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

QString FavoriteMessagesPage::titleText() const {
    // Counts the entries in memory, so during a reload the title keeps the former number until the
    // new list arrives.
    return pickText(u"Favorites (%1)"_s, u"收藏 (%1)"_s, u"收藏 (%1)"_s).arg(m_entries.size());
}

// Weaker than dedupeKey: two entries of one chat that both lack a message id get the same value.
// It serves to label cards and find them again, while removal goes by dedupeKey.
QString FavoriteMessagesPage::listKey(const FavoriteMessageEntry& entry) {
    return entry.chatId + u'_' + entry.messageId;
}

QString FavoriteMessagesPage::savedTimeText(const Timestamp& time) {
    // The time is turned into the device's own zone, and the year is left out: 5 March, seven
    // minutes past nine, reads "03-05 09:07".
    const DateTimeFields f = time.toLocalFields();
    return QString::asprintf("%02d-%02d %02d:%02d", f.month, f.day, f.hour, f.minute);
}

QWidget* FavoriteMessagesPage::cardFor(const QString& key) const {
    for (QWidget* card : findChildren<QWidget*>(u"favorite_card"_s)) {
        // A card swiped away remains a child widget until it is deleted; its "removed" mark keeps
        // it from being found in the meantime.
        if (card->property("listKey").toString() == key && !card->property("removed").toBool())
            return card;
    }
    return nullptr;
}

QCoro::Task<void> FavoriteMessagesPage::loadFavorites() {
    // Set before the rebuild, so a reload replaces the cards with the loading view too. m_entries
    // keeps the former list until the new one is there.
    m_loading = true;
    rebuild();
    QCoro::Task<QList<FavoriteMessageEntry>> load = m_service->loadFavorites(m_accountId);
    QList<FavoriteMessageEntry> entries = co_await whileAlive(this, std::move(load));
    m_entries = entries;
    // Must be cleared before the rebuild, which otherwise stops at the loading view.
    m_loading = false;
    rebuild();
    Q_EMIT favoritesLoaded();
}

// Needed after each change to m_entries or m_loading, as nothing else brings the screen up to
// date. Cards are not reused, so a half-finished swipe does not survive it.
void FavoriteMessagesPage::rebuild() {
    m_title->setText(titleText());
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A rebuild may start from a handler of the very card being dropped, so deletion is
            // left to the event loop. Hiding takes the card off the screen until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting it does not delete the widget. The
        // stretch at the end of the list is an item without a widget, hence the test above.
        delete item;
    }
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_entries.isEmpty()) {
        m_body->setCurrentIndex(1);
        return;
    }
    QWidget* body = m_list->parentWidget();
    for (const FavoriteMessageEntry& entry : m_entries)
        m_list->addWidget(buildCard(entry, body));
    // Takes up the spare height, so that a few cards stay at the top and are not spread over the
    // page.
    m_list->addStretch(1);
    m_body->setCurrentIndex(2);
}

QWidget* FavoriteMessagesPage::buildLocationPreview(const FavoriteMessageEntry& entry, QWidget* parent) {
    // Both coordinates are read without a check, so they must be set. buildCard comes here only
    // after canOpenLocation has said yes.
    const double latitude = *entry.locationLatitude;
    const double longitude = *entry.locationLongitude;
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const QColor tint = dark ? QColor(0xFF2A2F36) : QColor(0xFFE9EDF2);
    CachedImageOptions options;
    options.fit = BoxFit::cover;
    options.borderRadius = 12;
    options.storedMaxSize = QSize(800, 360);
    // This painter and the one for errors run after the function has returned, so they hold the
    // tint and the coordinates by value. The text colour is looked up at each painting from the
    // widget they are given.
    options.placeholder = [tint](QPainter& painter, const QRectF& box, const QWidget* context) {
        QPainterPath clip;
        // The radius repeats options.borderRadius, so the corners keep their shape when the
        // picture takes the place of the tint.
        clip.addRoundedRect(box, 12, 12);
        painter.fillPath(clip, tint);
        paintSmallSpinner(painter, box, AppColors::textSecondaryFor(context));
    };
    const QString coordinates = map_urls::displayCoordinates(latitude, longitude);
    options.error = [tint, coordinates](QPainter& painter, const QRectF& box, const QWidget* context) {
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        painter.fillPath(clip, tint);
        const QColor color = AppColors::textSecondaryFor(context);
        // The sign reaches from 26 above the centre to 6 below it, and the coordinates fill the
        // band from 10 to 28 below. Together they sit close to the middle of the box.
        paintFavoriteGlyph(painter, QRectF(box.center().x() - 16, box.center().y() - 26, 32, 32),
                           FavoriteGlyph::map, color);
        painter.setPen(color);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(QRectF(box.left(), box.center().y() + 10, box.width(), 18), Qt::AlignCenter,
                         coordinates);
    };
    auto* map = new CachedNetworkImage(map_urls::staticMapUrl(latitude, longitude).value_or(QString()),
                                       options, parent);
    map->setObjectName(u"favorite_location_map"_s);
    auto* pill = new QWidget(map);
    pill->setObjectName(u"favorite_location_pill"_s);
    pill->setAttribute(Qt::WA_StyledBackground);
    // An alpha of 122 out of 255 is black at about 48 %, which sets the white text off while the
    // map still shows through.
    pill->setStyleSheet(
        u"#favorite_location_pill { background: rgba(0, 0, 0, 122); border-radius: 10px; }"_s);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 3, 10, 3);
    pillRow->setSpacing(4);
    auto* pin = new QLabel(pill);
    pin->setPixmap(favoriteIcon(FavoriteGlyph::pin, Qt::white, 12).pixmap(12, 12));
    pillRow->addWidget(pin);
    pillRow->addWidget(label(pickText(u"Saved Location"_s, u"位置收藏"_s, u"位置收藏"_s), 11, Qt::white,
                             QFont::DemiBold, pill));
    pill->move(8, 8);
    // The pill floats over the map without a layout to size it, so it is fitted to its row once
    // the icon and the text are in.
    pill->adjustSize();
    return map;
}

QWidget* FavoriteMessagesPage::buildCard(const FavoriteMessageEntry& entry, QWidget* parent) {
    auto* card = new FavoriteCard(parent);
    card->setProperty("listKey", listKey(entry));
    QWidget* face = card->face();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    // Decides both whether a map is shown and what the second button offers. handleItemTap puts
    // the same question to its copy of the entry, so the button's sign agrees with what a click
    // does.
    const bool openable = entry.canOpenLocation();
    if (openable) {
        // Cropped to an aspect of 1.9 at the width the card is given, not the width at build.
        auto* box = new AspectBox(1.9, face);
        box->setContent(buildLocationPreview(entry, box));
        column->addWidget(box);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* typeBox = new QLabel(face);
    typeBox->setObjectName(u"favorite_type_icon"_s);
    typeBox->setFixedSize(42, 42);
    typeBox->setAlignment(Qt::AlignCenter);
    typeBox->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(
        AppColors::primaryWithOpacity(this, dark ? 0.18 : 0.10).name(QColor::HexArgb)));
    typeBox->setPixmap(
        favoriteIcon(glyphForType(entry.type()), AppColors::primaryFor(this), 22).pixmap(22, 22));
    row->addWidget(typeBox, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    // The name is trimmed for the test alone; one that has any text is shown as it was saved.
    const QString chatName = entry.chatName.trimmed().isEmpty()
                                 ? pickText(u"Unnamed Chat"_s, u"未命名会话"_s, u"未命名會話"_s)
                                 : entry.chatName;
    QLabel* name = elidedLabel(chatName, 1, 15, AppColors::textPrimaryFor(this), QFont::DemiBold, face);
    name->setObjectName(u"favorite_chat_name"_s);
    // The name gets the spare width and is cut there when too long, which leaves the time its own
    // room.
    nameRow->addWidget(name, 1);
    QLabel* time =
        label(savedTimeText(entry.collectedAt), 11, AppColors::textTertiaryFor(this), QFont::Normal, face);
    time->setObjectName(u"favorite_saved_time"_s);
    nameRow->addWidget(time);
    texts->addLayout(nameRow);
    texts->addWidget(label(entry.senderName, 12, AppColors::textSecondaryFor(this), QFont::Normal, face));
    LineClampLabel* preview =
        elidedLabel(entry.previewText(), 3, 14, AppColors::textPrimaryFor(this), QFont::Normal, face);
    preview->setObjectName(u"favorite_preview"_s);
    preview->setLineHeight(1.4);
    texts->addWidget(preview);
    row->addLayout(texts, 1);
    QToolButton* remove = glyphButton(FavoriteGlyph::trash, kDeleteRed, 20,
                                      pickText(u"Delete Favorite"_s, u"删除收藏"_s, u"刪除收藏"_s), face);
    remove->setObjectName(u"favorite_delete"_s);
    // The entry is captured by value, here and in the handlers below, because m_entries may be
    // replaced while a card or a coroutine it started still needs its entry.
    connect(remove, &QToolButton::clicked, this,
            [this, entry] { fireAndForget(confirmRemoveFavorite(entry)); });
    row->addWidget(remove, 0, Qt::AlignTop);
    QToolButton* action = openable
                              ? glyphButton(FavoriteGlyph::map, AppColors::primaryFor(this), 20,
                                            pickText(u"Open Location"_s, u"打开位置"_s, u"打開位置"_s), face)
                              : glyphButton(FavoriteGlyph::copy, AppColors::primaryFor(this), 20,
                                            pickText(u"Copy"_s, u"复制"_s, u"複製"_s), face);
    action->setObjectName(u"favorite_action"_s);
    connect(action, &QToolButton::clicked, this, [this, entry] { fireAndForget(handleItemTap(entry)); });
    row->addWidget(action, 0, Qt::AlignTop);
    column->addLayout(row);
    // A tap on the card does the same as the second button.
    card->onTap = [this, entry] { fireAndForget(handleItemTap(entry)); };
    card->onSwipedAway = [this, card, entry] {
        // Marked at once, before the removal has finished, so that cardFor passes over this card
        // while it waits out of view for the rebuild. The raw pointer holds because it is the card
        // itself that makes this call.
        card->setProperty("removed", true);
        fireAndForget(removeFavorite(entry));
    };
    return card;
}

QCoro::Task<void> FavoriteMessagesPage::handleItemTap(FavoriteMessageEntry entry) {
    if (entry.canOpenLocation()) {
        // When the coordinates give no address nothing is opened, but itemHandled is emitted all
        // the same.
        if (const std::optional<QString> url =
                map_urls::webMapUrl(*entry.locationLatitude, *entry.locationLongitude)) {
            QCoro::Task<bool> launch = UrlLauncher::launch(*url);
            co_await whileAlive(this, std::move(launch));
        }
        Q_EMIT itemHandled();
        co_return;
    }
    const QString text = entry.previewText().trimmed();
    // A blank preview leaves the clipboard as it was and brings up no message.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
        AppSnackBar::success(
            this, pickText(u"Favorite content copied"_s, u"已复制收藏内容"_s, u"已複製收藏內容"_s));
    }
    Q_EMIT itemHandled();
}

QCoro::Task<void> FavoriteMessagesPage::confirmRemoveFavorite(FavoriteMessageEntry entry) {
    const QString preview = entry.previewText().trimmed();
    QString body = pickText(u"Delete this favorite?"_s, u"确定删除这条收藏吗？"_s, u"確定刪除這條收藏嗎？"_s);
    // The preview goes under an empty line so that the user can see which entry is meant; a blank
    // one leaves the bare question.
    if (!preview.isEmpty())
        body += u"\n\n"_s + preview;
    auto* dialog =
        new RootDialog(pickText(u"Delete Favorite"_s, u"删除收藏"_s, u"刪除收藏"_s), body,
                       {RootDialog::Button{u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
                        RootDialog::Button{.objectName = u"delete"_s,
                                           .text = pickText(u"Delete"_s, u"删除"_s, u"刪除"_s),
                                           .action = {},
                                           .destructive = true}},
                       true, window());
    dialog->setObjectName(u"favorite_delete_dialog"_s);
    // Five lines as the text wraps in the dialog, however few line breaks it has.
    dialog->setTextMaxLines(5);
    dialog->show();
    QCoro::Task<QString> closed = dialog->waitClosed();
    // The answer is the objectName of the button pressed, so the text compared below has to match
    // the one given to the delete button above.
    const QString answer = co_await whileAlive(this, std::move(closed));
    // Only the delete button removes; a dismissal counts as no.
    if (answer == u"delete")
        co_await removeFavorite(entry);
}

// Reached after the delete dialog's yes and directly from a swipe, which asks nothing. The store
// is changed first, and the list in memory follows once that is done.
QCoro::Task<void> FavoriteMessagesPage::removeFavorite(FavoriteMessageEntry entry) {
    QCoro::Task<void> remove = m_service->removeFavorite(m_accountId, entry);
    co_await whileAlive(this, std::move(remove));
    // The service removes by the same key, so the list in memory drops the same entries without
    // being read again.
    const QString key = entry.dedupeKey();
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(),
                       [&key](const FavoriteMessageEntry& other) { return other.dedupeKey() == key; }),
        m_entries.end());
    // Also renews the count in the title and turns to the empty view when the last entry has gone.
    rebuild();
    AppSnackBar::success(this, pickText(u"Removed from favorites"_s, u"已移出收藏"_s, u"已移出收藏"_s));
    Q_EMIT favoriteRemoved();
}

}  // namespace zuvaro::app

#include "moc_favorite_messages_page.cpp"
