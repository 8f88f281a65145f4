/*
 * Turns one person's profile data into share links, cards and pickers built from Qt widgets. A
 * caller makes a link or payload first and passes it in; the widgets do no sharing themselves, but
 * report taps through signals or the callbacks they were given. The share sheet takes over a
 * preview and lays out action tiles under it, while the QR card wraps a code view that encodes its
 * payload once and draws it for the screen's pixel ratio. The friend picker reads the shared
 * contact and chat notifiers, merges them into one candidate list and rebuilds its rows from that
 * list after each change. Rows and candidates share their indexes, so the two must be replaced
 * together.
 */
#include "app/features/profile/pages/profile_share_views.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/qr_code_view.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/state/provider_container.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString cancelLineText() {
    return AppLocalizations::current().get(u"cancel");
}

// The separate cancel card under a sheet's card.
SubpageTapArea* shareCancelLine(QWidget* parent, std::function<void()> onTap) {
    // The parent owns the returned row, and the callback is moved into it, so it lives as long as
    // the row.
    auto* row = new SubpageTapArea(std::move(onTap), parent);
    row->setObjectName(u"shareCancel"_s);
    row->setFixedHeight(56);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SubpageCard(14, row);
    // The card covers the whole row. Without this attribute it would be the target of the press
    // instead of the tap area under it.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(card);
    auto* cardRow = new QHBoxLayout(card);
    QLabel* label = subpageLabel(cancelLineText(), 17, QFont::DemiBold, AppColors::primaryFor(parent), card);
    label->setAlignment(Qt::AlignCenter);
    cardRow->addWidget(label);
    return row;
}

// A missing value and one of nothing but spaces both come out as an empty string, so callers need
// a single isEmpty() test for "no value".
QString trimmedOr(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

}  // namespace

// ---- the link and the candidates -----------------------------------------------------------

QString buildProfileShareLink(const QString& registerBaseUrl, const QString& userId,
                              const QString& displayName, const QString& avatar) {
    QString base = registerBaseUrl.trimmed();
    // A loop, since a base may end in several slashes: "host//" becomes "host", and the "/user/"
    // added below then gives a single slash. A base made of slashes alone ends up empty and yields
    // no link.
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return {};
    // Holds the query parts that have a value, so the separators come out right for none, one or
    // two of them. The name " Ann " with a blank avatar gives "?name=Ann"; with both blank the
    // link ends after the user id, without a "?".
    QStringList pairs;
    const QString name = displayName.trimmed();
    if (!name.isEmpty())
        pairs.append(u"name="_s + router::encodeFormComponent(name));
    const QString picture = avatar.trimmed();
    if (!picture.isEmpty())
        pairs.append(u"avatar="_s + router::encodeFormComponent(picture));
    QString link = base + u"/user/"_s + router::encodeUriComponent(userId);
    if (!pairs.isEmpty())
        link += u'?' + pairs.join(u'&');
    return link;
}

QList<FriendItem> friendCandidates(const QList<ContactItem>& contacts, const ChatListState& chats) {
    QList<FriendItem> candidates;
    // Holds uuids and numeric ids in one set, because a contact and a chat may know the same
    // person by different ids.
    QSet<QString> listedIds;
    // Listed once per person, by id only: a contact and their private chat give one row, two
    // people of one name two.
    const auto take = [&](const QString& uuid, const QString& numericId, FriendItem item) {
        // The uuid wins over the numeric id as the id of the row. The item arrives with an empty
        // id and is filled in here; a person with neither id cannot be addressed and is dropped.
        item.id = !uuid.isEmpty() ? uuid : numericId;
        if (item.id.isEmpty())
            return;
        // A match on either id is enough. After a contact with uuid "u1" and id "7", a chat that
        // has no uuid but the target id "7" is recognised as the same person and left out. Empty
        // ids are not looked up.
        if ((!uuid.isEmpty() && listedIds.contains(uuid)) ||
            (!numericId.isEmpty() && listedIds.contains(numericId)))
            return;
        // Both ids are recorded, not just the one chosen for the row, so that a later entry
        // carrying the other one is still matched.
        if (!uuid.isEmpty())
            listedIds.insert(uuid);
        if (!numericId.isEmpty())
            listedIds.insert(numericId);
        candidates.append(std::move(item));
    };
    // Contacts go first because the first entry for a person is the one kept: its name, avatar and
    // username win over those of the chat, which brings no username at all.
    for (const ContactItem& contact : contacts) {
        take(trimmedOr(contact.uuid), contact.id.trimmed(),
             FriendItem{QString(), contact.name, contact.avatar, contact.username});
    }
    for (const ChatItem& chat : chats.allChats()) {
        // Other chat types do not stand for one person, so they give no candidate.
        if (chat.type != ChatItemType::private_)
            continue;
        take(trimmedOr(chat.targetUserUuid), trimmedOr(chat.targetUserId),
             FriendItem{QString(), chat.name, chat.avatar, std::nullopt});
    }
    return candidates;
}

// ---- the preview and the actions -----------------------------------------------------------

ProfileSharePreview::ProfileSharePreview(QString displayName, QString username, std::optional<QString> avatar,
                                         QString userId, std::optional<QString> nameColor, QString bio,
                                         bool dark, QWidget* parent)
    : QWidget(parent), m_dark(dark) {
    setObjectName(u"profileSharePreview"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // The name and user id are passed along with the optional picture. The avatar is moved from
    // here and must not be read further down.
    row->addWidget(new AvatarWidget(displayName, std::move(avatar), userId, 52, std::nullopt, true, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ColoredNameWidget(displayName, std::move(nameColor), 17, QFont::DemiBold,
                                       AppColors::textPrimaryFor(this), 1, Qt::ElideRight, this);
    name->setObjectName(u"previewName"_s);
    texts->addWidget(name);
    if (!username.isEmpty()) {
        QLabel* handle =
            subpageLabel(u"@"_s + username, 14, QFont::Normal, AppColors::textSecondaryFor(this), this);
        handle->setObjectName(u"previewUsername"_s);
        texts->addWidget(handle);
    }
    const QString shownBio = bio.trimmed();
    if (!shownBio.isEmpty()) {
        // Created empty so that the label already has its font when the text is measured with that
        // label's own metrics two lines below.
        QLabel* line = subpageLabel(QString(), 13, QFont::Normal, AppColors::textSecondaryFor(this), this);
        line->setObjectName(u"previewBio"_s);
        // simplified() turns line breaks and runs of spaces into single spaces, which keeps the
        // bio on one line. It is cut once, at 260 logical pixels, and does not follow a later
        // change of width.
        line->setText(line->fontMetrics().elidedText(shownBio.simplified(), Qt::ElideRight, 260));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
}

void ProfileSharePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The values are in AARRGGBB order. The dark one is white at alpha 0x14, 20 of 255 or about 8
    // %, so the surface behind shows through; the light one is opaque.
    painter.setBrush(m_dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFF5F6F8));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Draws the tile once, into a pixmap, for the pixel ratio and theme at construction. The stored
// colour stays the one passed in, even where the drawing replaces it, so color() may differ from
// what is seen.
ProfileShareAction::ProfileShareAction(SubpageIcon icon, QString label, QColor color, bool dark,
                                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_color(std::move(color)), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* tile = new QLabel(this);
    tile->setObjectName(u"actionTile"_s);
    tile->setFixedSize(52, 52);
    tile->setAlignment(Qt::AlignCenter);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    const qreal ratio = devicePixelRatioF();
    // A near-black action colour would vanish on the dark theme's card: there it is drawn in the
    // theme's text colour.
    const QColor ink = dark && m_color.lightnessF() < 0.2 ? AppColors::textPrimaryFor(this) : m_color;
    // The pixmap is sized in device pixels and rounded up, for example 78 by 78 at a ratio of 1.5.
    // With the ratio set on it, the painter below still works in the logical 52 by 52 square.
    QPixmap face(qCeil(52 * ratio), qCeil(52 * ratio));
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is given to the label; a pixmap
        // should not be copied while it is still being painted on.
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(ink, dark ? 0.24 : 0.12));
        painter.drawRoundedRect(QRectF(0, 0, 52, 52), 16, 16);
        // The offset of 14 centres the icon: (52 - 24) / 2.
        painter.drawPixmap(QPointF(14, 14), subpageIconPixmap(icon, ink, 24, ratio));
    }
    tile->setPixmap(face);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel* text = subpageLabel(m_label, 13, QFont::Medium, AppColors::textPrimaryFor(this), this);
    text->setObjectName(u"actionLabel"_s);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setWordWrap(true);
    // Room for two lines is reserved even when the label needs one, so tiles side by side in the
    // grid keep the same height whatever the length of their texts.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(text);
}

// The mouse handler ends here too, so calling this directly has the same effect as a click. An
// action without a callback does nothing.
void ProfileShareAction::tap() {
    if (m_onTap)
        m_onTap();
}

// Acts on release, and only inside the tile, so a press can be called off by dragging away before
// letting go.
void ProfileShareAction::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

ProfileShareSheet::ProfileShareSheet(ProfileSharePreview* preview, const QList<Action>& actions, bool dark,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"ProfileShareSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(10);
    auto* card = new SubpageCard(14, this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    cardColumn->setSpacing(14);
    QLabel* caption = subpageLabel(pickText(u"Profile Card"_s, u"个人名片"_s, u"個人名片"_s), 15,
                                   QFont::DemiBold, AppColors::textSecondaryFor(this), card);
    caption->setObjectName(u"shareCaption"_s);
    caption->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(caption);
    // The sheet takes over the preview: the card becomes its parent and deletes it along with
    // itself. The pointer must not be null.
    preview->setParent(card);
    cardColumn->addWidget(preview);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < actions.size(); ++i) {
        const Action& action = actions.at(i);
        auto* view =
            new ProfileShareAction(action.icon, action.label, action.color, dark, action.onTap, card);
        view->setObjectName(u"shareAction_"_s + QString::number(i));
        m_actions.append(view);
        // Four tiles to a row, filled from the left: index 3 ends the first row, and index 5 would
        // land in row 1, column 1.
        grid->addWidget(view, i / 4, i % 4);
    }
    cardColumn->addLayout(grid);
    column->addWidget(card);
    // The sheet does not close itself; whoever shows it has to act on the signal.
    m_cancel = shareCancelLine(this, [this] { Q_EMIT cancelled(); });
    column->addWidget(m_cancel);
}

// ---- the friend selector -------------------------------------------------------------------

FriendSelectorSheet::FriendSelectorSheet(ProviderContainer& container, Handler onSelected, QWidget* parent)
    : QWidget(parent), m_container(container), m_onSelected(std::move(onSelected)) {
    setObjectName(u"FriendSelectorSheet"_s);
    // Both notifiers belong to others and are held through guarded pointers, which turn null if
    // the notifier is destroyed. That is why later uses test them first.
    m_contacts = &container.read(contactListProvider);
    m_chats = &container.read(chatListProvider);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(
        AppColors::withOpacity(AppColors::textSecondaryFor(this), 0.35).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 0, 8, 8);
    QLabel* title = subpageLabel(pickText(u"Select a friend"_s, u"选择好友"_s, u"選擇好友"_s), 17,
                                 QFont::DemiBold, AppColors::textPrimaryFor(this), this);
    title->setObjectName(u"selectorTitle"_s);
    titleRow->addWidget(title, 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"selectorRefresh"_s);
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setText(pickText(u"Refresh"_s, u"刷新"_s, u"重新整理"_s));
    m_refresh->setIconSize(QSize(18, 18));
    m_refresh->setIcon(
        QIcon(subpageIconPixmap(SubpageIcon::refresh, AppColors::primaryFor(this), 18, devicePixelRatioF())));
    m_refresh->setStyleSheet(
        u"QToolButton { color: %1; border: none; }"_s.arg(AppColors::primaryFor(this).name(QColor::HexArgb)));
    // The lambda captures its own copy of the guarded pointer, so a click after the notifier is
    // gone is ignored. Nothing is rebuilt here; the new rows come through the stateChanged
    // connection made at the end of the constructor.
    connect(m_refresh, &QToolButton::clicked, this, [contacts = m_contacts] {
        // The list follows once the contact list changes.
        if (contacts)
            fireAndForget(contacts->refresh());
    });
    titleRow->addWidget(m_refresh);
    m_close = new QToolButton(this);
    setAccessibleNameTexts(m_close, u"Close"_s, u"关闭"_s, u"關閉"_s);
    m_close->setObjectName(u"selectorClose"_s);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIconSize(QSize(22, 22));
    m_close->setIcon(QIcon(
        subpageIconPixmap(SubpageIcon::close, AppColors::textSecondaryFor(this), 22, devicePixelRatioF())));
    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(this).name(QColor::HexArgb)));
    column->addWidget(divider);

    m_list = new QWidget;
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 4, 0, 4);
    m_listColumn->setSpacing(0);
    m_scroll = buildSubpageScroll(this, m_list, AppColors::surfaceFor(this));
    column->addWidget(m_scroll, 1);

    // Sits in the same column as the scroll area and with the same stretch. One of the two is
    // visible at a time, so each gets all the space under the divider; rebuild() switches between
    // them.
    m_empty = new QWidget(this);
    m_empty->setObjectName(u"selectorEmpty"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(subpageIconPixmap(SubpageIcon::people, profileGrey(), 56, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    emptyColumn->addSpacing(12);
    QLabel* emptyText = subpageLabel(pickText(u"No friends available. Add friends or refresh."_s,
                                              u"暂无可发送的好友，请先添加好友或点刷新"_s,
                                              u"暫無可發送的好友，請先新增好友或點重新整理"_s),
                                     15, QFont::Normal, profileGrey(), m_empty);
    emptyText->setObjectName(u"selectorEmptyText"_s);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(2);
    column->addWidget(m_empty, 1);

    // The sheet is the context object of both connections, so they end when it is destroyed and no
    // change can call rebuild() on a dead sheet.
    connect(m_contacts.data(), &NotifierBase::stateChanged, this, [this] { rebuild(); });
    connect(m_chats.data(), &NotifierBase::stateChanged, this, [this] { rebuild(); });
    // The first fill has to come last, as it uses the list column, the scroll area and the empty
    // view created above.
    rebuild();
}

// Replaces candidates and rows as a whole instead of working out differences. If either notifier
// is gone it returns before touching anything, and the last list stays on show.
void FriendSelectorSheet::rebuild() {
    if (!m_contacts || !m_chats)
        return;
    m_candidates = friendCandidates(m_contacts->contacts(), m_chats->state());
    // Deleting a layout item does not delete its widget, so the rows are deleted through their own
    // list. The loop after it clears what the column still holds, such as the stretch of the
    // previous run; otherwise one more stretch would be left behind at each rebuild.
    for (SubpageTapArea* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    while (QLayoutItem* item = m_listColumn->takeAt(0))
        delete item;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const FriendItem& item = m_candidates.at(i);
        // The row remembers its index, not the person. This holds because each rebuild creates new
        // rows in the order of the new candidates; reordering one list alone would send the card
        // to somebody else.
        auto* row = new SubpageTapArea([this, i] { choose(i); }, m_list);
        row->setObjectName(u"friend_"_s + item.id);
        row->setMinimumHeight(60);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 8, 16, 8);
        rowLayout->setSpacing(12);
        auto* avatar = new AvatarWidget(item.name, item.avatar, item.id, 42, std::nullopt, true, row);
        // The avatar and the labels let the mouse through, so a tap anywhere on the row reaches
        // the tap area.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = subpageLabel(item.name, 16, QFont::Medium, AppColors::textPrimaryFor(this), row);
        name->setObjectName(u"friendName"_s);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        const QString username = trimmedOr(item.username);
        if (!username.isEmpty()) {
            QLabel* handle = subpageLabel(u"@"_s + username, 13, QFont::Normal, profileGrey(), row);
            handle->setObjectName(u"friendUsername"_s);
            handle->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(handle);
        }
        rowLayout->addLayout(texts, 1);
        m_rows.append(row);
        m_listColumn->addWidget(row);
    }
    // Takes up the space left under a short list, which keeps the rows at the top instead of
    // spreading them over the height.
    m_listColumn->addStretch(1);
    const bool empty = m_candidates.isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}

// An index outside the current candidates, or a picker without a handler, is ignored. The sheet
// stays open after a choice; closing it is up to the handler.
void FriendSelectorSheet::choose(int index) {
    if (index < 0 || index >= m_candidates.size() || !m_onSelected)
        return;
    // A copy on purpose: the handler receives references, and if it causes a list change,
    // rebuild() replaces m_candidates while those references are still in use.
    const FriendItem item = m_candidates.at(index);
    m_onSelected(item.id, item.name, item.avatar);
}

void FriendSelectorSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::surfaceFor(this));
    const QRectF area(rect());
    // The shape reaches 20 pixels below the widget, more than the corner radius of 16, so the
    // lower corners are clipped away. At a height of 400 it ends at 420 and starts curving at 404,
    // leaving round corners at the top and a straight bottom edge.
    painter.drawRoundedRect(area.adjusted(0, 0, 0, 20), 16, 16);
}

// ---- the QR card ---------------------------------------------------------------------------

ProfileQrCodeView::ProfileQrCodeView(QString payload, QColor ink, QColor border, QWidget* parent)
    : QWidget(parent), m_payload(std::move(payload)), m_ink(std::move(ink)), m_border(std::move(border)) {
    setObjectName(u"profileQrCode"_s);
    setFixedSize(kSide, kSide);
    // Encoded once, since the payload never changes afterwards. A null image means there is no
    // code, which hasCode() reports and render() answers with the bare white square.
    m_modules = encodeQrModules(m_payload);
}

// Paints into an image of its own instead of straight onto the widget, so the same picture can be
// had at any positive ratio. Coordinates are logical unless a name says pixels.
QImage ProfileQrCodeView::render(qreal ratio) const {
    const int pixels = qCeil(kSide * ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(Qt::white);
    // Inset by half a pixel because a pen is centred on its outline: a 1 pixel border around 0.5
    // to 231.5 covers 0 to 232 and is not cut off at the edge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1), 14, 14);
    if (m_modules.isNull())
        return image;
    // Square modules, finder patterns included, each a whole number of device pixels so that
    // all are the same size; the code is centred in what the margin leaves.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const int n = m_modules.width();
    const int room = pixels - 2 * qCeil(kQuietMargin * ratio);
    // Integer division rounds down to whole device pixels. At ratio 1 the room is 232 - 2 * 14 =
    // 204, so a code 29 modules wide gets 7 pixels each and 203 in all. At ratio 1.5 it is 348 - 2
    // * 21 = 306, which gives 10 pixels each.
    const int modulePixels = room / n;
    // Back to logical units for the painter: 10 device pixels at ratio 1.5 are about 6.67. The
    // other branch serves a code with more modules than there are pixels of room; its modules get
    // a fractional size, so that it still fits.
    const qreal module = modulePixels > 0 ? modulePixels / ratio : qreal(kSide - 2 * kQuietMargin) / n;
    // Halves what the rounding left over, again in device pixels, so the code starts on a pixel
    // boundary. With 29 modules of 10 pixels in 348 it starts at device pixel 29, so the margin
    // can grow beyond kQuietMargin but not shrink below it.
    const qreal origin = modulePixels > 0 ? ((pixels - modulePixels * n) / 2) / ratio : qreal(kQuietMargin);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Light modules are skipped, as the white square already shows there; those darker
            // than mid-grey are filled with the ink.
            if (qGray(m_modules.pixel(x, y)) >= 128)
                continue;
            painter.fillRect(QRectF(origin + x * module, origin + y * module, module, module), m_ink);
        }
    }
    return image;
}

void ProfileQrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rendered afresh for the current pixel ratio on each paint, so the modules stay sharp when
    // the window moves to a screen with another scale.
    painter.drawImage(QPointF(0, 0), render(devicePixelRatioF()));
}

// Brightness and colours are read once, during construction, so an existing card keeps its look if
// the theme changes. The optional avatar, name colour and payload are moved into the child
// widgets, each at its last use.
ProfileQrCard::ProfileQrCard(QString displayName, QString username, std::optional<QString> avatar,
                             QString userId, std::optional<QString> nameColor, QString payload,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"ProfileQrCard"_s);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(10);
    auto* card = new SubpageCard(18, this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 18, 20, 18);
    cardColumn->setSpacing(10);
    QLabel* title = subpageLabel(pickText(u"QR Profile Card"_s, u"二维码名片"_s, u"QR 名片"_s), 17,
                                 QFont::DemiBold, AppColors::textPrimaryFor(this), card);
    title->setObjectName(u"qrTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(title);
    cardColumn->addWidget(
        new AvatarWidget(displayName, std::move(avatar), userId, 64, std::nullopt, true, card), 0,
        Qt::AlignHCenter);
    auto* name = new ColoredNameWidget(displayName, std::move(nameColor), 18, QFont::DemiBold,
                                       AppColors::textPrimaryFor(this), 1, Qt::ElideRight, card);
    name->setObjectName(u"qrName"_s);
    cardColumn->addWidget(name, 0, Qt::AlignHCenter);
    if (!username.isEmpty()) {
        QLabel* handle =
            subpageLabel(u"@"_s + username, 14, QFont::Normal, AppColors::textSecondaryFor(this), card);
        handle->setObjectName(u"qrUsername"_s);
        handle->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(handle);
    }
    // In AARRGGBB order again: on dark, white at alpha 0x29, 41 of 255 or about 16 %; on light, an
    // opaque grey.
    const QColor border = dark ? QColor::fromRgba(0x29FFFFFF) : QColor::fromRgba(0xFFE5E7EB);
    m_code = new ProfileQrCodeView(std::move(payload), AppColors::primaryFor(this), border, card);
    cardColumn->addSpacing(4);
    cardColumn->addWidget(m_code, 0, Qt::AlignHCenter);
    cardColumn->addSpacing(4);
    QLabel* caption = subpageLabel(pickText(u"Scan to add friend or open profile"_s,
                                            u"扫码添加好友或打开资料页"_s, u"掃碼新增好友或開啟資料頁"_s),
                                   13, QFont::Normal, AppColors::textSecondaryFor(this), card);
    caption->setObjectName(u"qrCaption"_s);
    caption->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(caption);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    const QColor primary = AppColors::primaryFor(this);
    // Builds one button and adds it to the row, so the order of the calls is the order on screen.
    // It captures locals by reference and must not outlive the constructor.
    const auto button = [&](const QString& name, const QString& text, SubpageIcon icon, bool filled) {
        // Icon and text centred together on the button.
        auto* b = new QPushButton(card);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFixedHeight(44);
        b->setText(text);
        b->setFont(subpageFont(15, QFont::DemiBold));
        b->setIconSize(QSize(18, 18));
        // The filled button sets the on-primary colour on the primary one. The other uses the
        // primary colour as its ink over a faint tint of itself, stronger on dark (0.22) than on
        // light (0.12).
        const QColor ink = filled ? AppColors::onPrimaryFor(this) : primary;
        b->setIcon(QIcon(subpageIconPixmap(icon, ink, 18, devicePixelRatioF())));
        b->setStyleSheet(
            u"QPushButton { color: %1; background: %2; border: none; border-radius: 12px; padding: 0 10px; }"_s
                .arg(ink.name(QColor::HexArgb),
                     (filled ? primary : AppColors::withOpacity(primary, dark ? 0.22 : 0.12))
                         .name(QColor::HexArgb)));
        buttons->addWidget(b);
        return b;
    };
    m_share = button(u"qrShareCard"_s, pickText(u"Share Card"_s, u"分享名片"_s, u"分享名片"_s),
                     SubpageIcon::share, true);
    m_copy = button(u"qrCopyLink"_s, pickText(u"Copy Link"_s, u"复制链接"_s, u"複製連結"_s),
                    SubpageIcon::link, false);
    // The buttons only announce the wish. The card neither touches the clipboard nor closes, so
    // the owner has to connect these signals and the cancel one below.
    connect(m_share, &QPushButton::clicked, this, [this] { Q_EMIT shareRequested(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { Q_EMIT copyRequested(); });
    cardColumn->addLayout(buttons);
    column->addWidget(card);
    m_cancel = shareCancelLine(this, [this] { Q_EMIT cancelled(); });
    column->addWidget(m_cancel);
}

}  // namespace zuvaro::app

#include "moc_profile_share_views.cpp"
