// Group meetings from the conversation: the meeting type sheet, the option cards and tags of
// the meeting sheets, the banner of the group's running meeting, and the controller's start of
// a meeting and its way into the meeting page.
#include "app/features/chat/pages/chat_detail_meetings.h"

#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Leads a group from choosing a meeting type to the meeting page, and shows the meeting that is
// running. showMeetingStartOptions opens the type sheet, waits for it to close, asks the invite
// picker for members and passes both answers to startMeeting. A successful reply is stored as
// _activeMeeting, which is announced through activeMeetingChanged, and the meeting page is opened.
// joinActiveMeeting enters the page from that stored state. The coroutines check a QPointer to the
// controller and m_mounted after each await, because the page can go while a sheet or a request is
// open.
bool meetingDark(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

// An option card of the meeting type sheet: the whole card reacts.
class MeetingOptionCard : public QFrame {
public:
    MeetingOptionCard(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets the card be reached by Tab as well as by click, which a plain QFrame
        // does not offer.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleTap(this, [this] {
            // Runs a local copy of the callback, so the callable stays alive for the whole call
            // even if the tap leads to the card being deleted.
            if (const std::function<void()> tap = m_onTap)
                tap();
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release has to fall inside the card: pressing and then dragging off it cancels the
        // tap, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Everything follows from the side: 44 gives a corner radius of 11 and an icon of 22, 28 gives 7
// and 14. The colour is read from the parent, which therefore must not be null.
QLabel* meetingIconSquare(HeaderIcon icon, int side, QWidget* parent) {
    auto* square = new QLabel(parent);
    square->setFixedSize(side, side);
    square->setAlignment(Qt::AlignCenter);
    const QColor primary = AppColors::primaryFor(parent);
    square->setStyleSheet(u"QLabel { background: %1; border-radius: %2px; }"_s.arg(
        AppColors::withOpacity(primary, 0.12).name(QColor::HexArgb), QString::number(side / 4)));
    square->setPixmap(headerIcon(icon, primary, side / 2).pixmap(side / 2, side / 2));
    return square;
}

}  // namespace

// The limit counts the kept characters without the dots. With a limit of 16, a title of 16
// characters is returned whole and one of 20 becomes its first 16 plus "...", 19 in all.
QString ChatMeetingController::compactMeetingTitle(const QString& text, int limit) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() > limit)
        return trimmed.left(limit) + u"..."_s;
    return trimmed;
}

QWidget* ChatMeetingController::_buildMeetingStartOptionCard(bool meetingVideo, const QString& title,
                                                             const QString& description,
                                                             std::function<void()> onTap, QWidget* parent) {
    auto* card = new MeetingOptionCard(std::move(onTap), parent);
    card->setAccessibleName(title);
    card->setAccessibleDescription(description);
    // The name also serves as the selector of the style sheet below, so it has to be set first.
    card->setObjectName(meetingVideo ? u"meeting_option_video"_s : u"meeting_option_voice"_s);
    // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
    // also paint the background and rounding on the labels inside the card.
    card->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 12px; }"_s.arg(
        card->objectName(), AppColors::inputBackgroundFor(parent).name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(meetingIconSquare(meetingVideo ? HeaderIcon::videoCamera : HeaderIcon::phone, 44, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, card);
    QFont bold = titleLabel->font();
    bold.setPixelSize(15);
    bold.setWeight(QFont::Bold);
    titleLabel->setFont(bold);
    texts->addWidget(titleLabel);
    auto* descriptionLabel = new QLabel(description, card);
    QFont small = descriptionLabel->font();
    small.setPixelSize(12);
    descriptionLabel->setFont(small);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(
        headerIcon(HeaderIcon::chevron, AppColors::textTertiaryFor(parent), 18).pixmap(18, 18));
    row->addWidget(chevron);
    return card;
}

// Takes the brightness as an argument instead of reading it from the parent, so a sheet that is
// not yet in a window can still get the right colours. The returned widget is a QLabel, and the
// invite picker's cast relies on that.
QWidget* ChatMeetingController::buildSheetTag(bool isDark, const QString& text, QWidget* parent) {
    auto* tag = new QLabel(text, parent);
    const Brightness brightness = isDark ? Brightness::dark : Brightness::light;
    // As tall as its rounding: a radius over half the height is dropped, and the chip drawn square.
    tag->setFixedHeight(22);
    tag->setAlignment(Qt::AlignCenter);
    tag->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 11px; padding: 0 10px; "
        u"font-size: 12px; }"_s.arg(AppColors::primaryWithOpacity(brightness, 0.12).name(QColor::HexArgb),
                                    AppColors::primaryFor(brightness).name()));
    return tag;
}

// Private chats have no group meetings and return at once. The sheet only records the choice; the
// work goes on in this coroutine after the sheet has closed.
QCoro::Task<void> ChatMeetingController::showMeetingStartOptions() {
    if (!m_mounted || m_page.chatType() == ChatType::private_)
        co_return;
    const QPointer<ChatMeetingController> self(this);
    auto content = new QWidget();
    content->setObjectName(u"meeting_type_sheet"_s);
    styleSheetCard(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(10);
    auto* title = new QLabel(
        chat_texts::localized(u"Start Group Meeting"_s, u"发起群会议"_s, u"發起群會議"_s), content);
    title->setObjectName(u"meeting_type_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* subtitle = new QLabel(
        chat_texts::localized(u"Choose meeting type"_s, u"选择会议类型"_s, u"選擇會議類型"_s), content);
    column->addWidget(subtitle);

    // Both are shared with the callbacks, which hold their own references and so do not depend on
    // this coroutine's frame still existing.
    auto chosen = std::make_shared<std::optional<MeetingType>>();
    auto done = std::make_shared<Completion>();
    auto* sheet = new ModalBottomSheet(m_page.window(), content);
    sheet->setObjectName(u"meeting_type_bottom_sheet"_s);
    const QPointer<ModalBottomSheet> guard(sheet);
    // The choice is stored before the sheet is dismissed, because closing resumes the coroutine,
    // which then reads it.
    const auto choose = [guard, chosen](MeetingType type) {
        *chosen = type;
        if (guard)
            guard->dismiss();
    };
    // The cards are added after the sheet is created, since their callbacks need the pointer to
    // it.
    column->addWidget(_buildMeetingStartOptionCard(
        false, chat_texts::localized(u"Voice Meeting"_s, u"语音会议"_s, u"語音會議"_s),
        chat_texts::localized(u"Lightweight and quick to join"_s, u"轻量沟通，快速加入"_s,
                              u"輕量溝通，快速加入"_s),
        [choose] { choose(MeetingType::Voice); }, content));
    column->addWidget(_buildMeetingStartOptionCard(
        true, chat_texts::localized(u"Video Meeting"_s, u"视频会议"_s, u"視訊會議"_s),
        chat_texts::localized(u"Supports grid view"_s, u"支持九宫格展示"_s, u"支援九宮格展示"_s),
        [choose] { choose(MeetingType::Video); }, content));
    connect(sheet, &ModalBottomSheet::closed, this, [done] { done->complete(); });
    // If the controller is destroyed while the sheet is open, this ends the wait, so the coroutine
    // can resume, see that self is null and finish.
    connect(this, &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    // A sheet closed without a tap on a card leaves chosen empty, and no meeting is started.
    if (!self || !self->m_mounted || !*chosen)
        co_return;
    const MeetingType type = **chosen;
    const std::optional<QStringList> invitees = co_await self->_showMeetingInvitePickerCompact();
    // No value means the picker was given up and stops here. An empty list is an answer too and
    // starts the meeting without invitees.
    if (!self || !self->m_mounted || !invitees)
        co_return;
    co_await self->startMeeting(type, *invitees);
}

// ---- the banner ----

ChatMeetingBanner::ChatMeetingBanner(QWidget* parent) : QFrame(parent) {
    // Builds the fixed parts only. Texts and colours come from setMeeting, which finds the labels
    // and the button by the object names given here, so a name changed in one place must change in
    // the other.
    auto* banner = this;
    banner->setObjectName(u"chat_meeting_banner"_s);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(meetingIconSquare(HeaderIcon::videoCamera, 28, banner));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    // Both lines are one line, cut with "…": a long host name gives way to the Join button.
    auto* title = new LineClampLabel(QString(), 1, banner);
    title->setObjectName(u"chat_meeting_banner_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    texts->addWidget(title);
    auto* host = new LineClampLabel(QString(), 1, banner);
    host->setObjectName(u"chat_meeting_banner_host"_s);
    QFont hostFont = host->font();
    hostFont.setPixelSize(12);
    host->setFont(hostFont);
    texts->addWidget(host);
    // The stretch of 1 gives the texts the spare width and leaves the button at its own size.
    row->addLayout(texts, 1);
    auto* join = new QPushButton(banner);
    join->setObjectName(u"chat_meeting_banner_join"_s);
    join->setCursor(Qt::PointingHandCursor);
    row->addWidget(join);
    connect(join, &QPushButton::clicked, this, &ChatMeetingBanner::joinRequested);
    // The banner starts hidden and setMeeting does not show it, so whoever fills it also decides
    // when it appears.
    banner->hide();
}

void ChatMeetingBanner::setMeeting(const MeetingActiveInfo& meeting) {
    QWidget* banner = this;
    // Colours are worked out on each call, so calling this again after a theme change repaints the
    // banner.
    const bool dark = meetingDark(banner);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    banner->setStyleSheet(
        u"QFrame#chat_meeting_banner { background: %1; border-bottom: 1px solid %2; }"_s.arg(
            AppColors::surfaceFor(brightness).name(), AppColors::dividerFor(brightness).name()));
    // A title of blanks only counts as missing and gets the general text.
    QString title = meeting.title.trimmed();
    if (title.isEmpty())
        title = chat_texts::localized(u"Group Meeting in Progress"_s, u"群会议进行中"_s, u"群會議進行中"_s);
    if (auto* label = banner->findChild<QLabel*>(u"chat_meeting_banner_title"_s))
        label->setText(ChatMeetingController::compactMeetingTitle(title, 16));
    // Without a host name the second line invites to join, so it is never left blank.
    const QString hostName = meeting.hostName.trimmed();
    if (auto* label = banner->findChild<QLabel*>(u"chat_meeting_banner_host"_s)) {
        label->setText(
            hostName.isEmpty()
                ? chat_texts::localized(u"Tap to join directly"_s, u"点击可直接进入"_s, u"點擊可直接進入"_s)
                : chat_texts::localized(u"Host: "_s + hostName, u"主持人："_s + hostName,
                                        u"主持人："_s + hostName));
    }
    if (auto* join = banner->findChild<QPushButton*>(u"chat_meeting_banner_join"_s)) {
        join->setText(chat_texts::localized(u"Join"_s, u"进入"_s, u"進入"_s));
        join->setIcon(headerIcon(HeaderIcon::join, AppColors::primaryFor(brightness), 16));
        join->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
            u"padding: 6px 14px; font-weight: 600; }"_s.arg(
                AppColors::primaryWithOpacity(brightness, 0.14).name(QColor::HexArgb),
                AppColors::primaryFor(brightness).name()));
    }
}

// ---- the controller ----

ChatMeetingController::ChatMeetingController(ProviderContainer& container, ChatDetailPage& page,
                                             QObject* parent)
    : QObject(parent), m_container(container), m_page(page) {}

ChatMeetingController::~ChatMeetingController() = default;

// The way to change the meeting state: the change runs first and the signal follows, so listeners
// read the new value. Once the controller is unmounted neither happens.
void ChatMeetingController::_updateState(const std::function<void()>& change) {
    if (!m_mounted)
        return;
    change();
    Q_EMIT activeMeetingChanged();
}

QString ChatMeetingController::_chatDisplayName() const {
    return ChatMetadata(m_container, m_page).displayName();
}

void ChatMeetingController::joinActiveMeeting() {
    if (_activeMeeting)
        openMeetingPage(_activeMeeting->meetingId);
}

// ---- meetings ----

QCoro::Task<void> ChatMeetingController::startMeeting(MeetingType type, QStringList inviteeUserIds) {
    const QPointer<ChatMeetingController> self(this);
    ProviderContainer& container = m_container;
    // Chat id and title are read before the request. The same title is sent to the server and used
    // as the fallback below, even if the chat is renamed meanwhile.
    const QString chatId = m_page.chatId();
    const QString title = _chatDisplayName();
    const api::ApiResponse<MeetingCreateResult> reply =
        co_await container.read(meetingServiceProvider).createMeeting(chatId, inviteeUserIds, type, title);
    if (!self || !self->m_mounted)
        co_return;
    // Success needs both code 0 and a body; a reply with code 0 but no data is reported as a
    // failure as well.
    if (reply.code() != 0 || !reply.data()) {
        Q_EMIT self->noticeRequested(
            chat_texts::displayServerMessage(reply.message(), u"Failed to start the meeting"_s,
                                             u"发起会议失败"_s, u"發起會議失敗"_s),
            true);
        co_return;
    }
    // Refers into reply, which is a local of this coroutine and lives until it ends.
    const MeetingCreateResult& created = *reply.data();
    const AuthState& auth = container.read(authServiceProvider).state();
    MeetingActiveInfo active;
    active.hasActive = true;
    active.meetingId = created.meetingId;
    // The server's title comes first, and the chat's name stands in when it is empty.
    active.title = created.title.isEmpty() ? title : created.title;
    active.hostName = auth.user ? auth.user->nickname : QString();
    // The stored state is filled from the reply, so the banner's listeners learn of the meeting
    // before its page opens. The lambda may capture locals by reference because _updateState runs
    // it at once.
    self->_updateState([&self, &active] { self->_activeMeeting = active; });
    self->openMeetingPage(created.meetingId);
}

// An empty id is ignored, since it would give a route without a meeting.
void ChatMeetingController::openMeetingPage(const QString& meetingId) {
    if (!m_mounted || meetingId.isEmpty())
        return;
    // Meeting "m1" in chat "c1" named "Team" gives "/meeting/m1?chat_id=c1&name=Team". Encoding
    // matters most for the name: a "&" or "#" in it would otherwise cut the parameter short.
    const QString location = u"/meeting/"_s + router::encodePathSegment(meetingId) + u"?chat_id="_s +
                             router::encodeQueryComponent(m_page.chatId()) + u"&name="_s +
                             router::encodeQueryComponent(_chatDisplayName());
    m_container.read(appRouterProvider).push(location);
}

}  // namespace zuvaro::app

#include "moc_chat_detail_meetings.cpp"
