// Group meetings from the conversation: the meeting type sheet, the option cards and tags of
// the meeting sheets, and the banner of the group's running meeting.
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"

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

bool meetingDark(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

// An option card of the meeting type sheet: the whole card reacts.
class MeetingOptionCard : public QFrame {
public:
    MeetingOptionCard(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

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

QString ChatDetailPageState::_compactMeetingTitle(const QString& text, int limit) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() > limit)
        return trimmed.left(limit) + u"..."_s;
    return trimmed;
}

QWidget* ChatDetailPageState::_buildMeetingStartOptionCard(bool meetingVideo, const QString& title,
                                                           const QString& description,
                                                           std::function<void()> onTap, QWidget* parent) {
    auto* card = new MeetingOptionCard(std::move(onTap), parent);
    card->setObjectName(meetingVideo ? u"meeting_option_video"_s : u"meeting_option_voice"_s);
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

QWidget* ChatDetailPageState::_buildSheetTag(bool isDark, const QString& text, QWidget* parent) {
    auto* tag = new QLabel(text, parent);
    const Brightness brightness = isDark ? Brightness::dark : Brightness::light;
    tag->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 11px; padding: 3px 10px; "
        u"font-size: 12px; }"_s.arg(AppColors::primaryWithOpacity(brightness, 0.12).name(QColor::HexArgb),
                                    AppColors::primaryFor(brightness).name()));
    return tag;
}

QCoro::Task<void> ChatDetailPageState::_showMeetingStartOptionsCompact() {
    if (!m_mounted || m_page.chatType() == ChatType::private_)
        co_return;
    const QPointer<ChatDetailPageState> self(this);
    auto content = new QWidget();
    content->setObjectName(u"meeting_type_sheet"_s);
    styleSheetCard(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(10);
    auto* title =
        new QLabel(_localizedText(u"Start Group Meeting"_s, u"发起群会议"_s, u"發起群會議"_s), content);
    title->setObjectName(u"meeting_type_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* subtitle =
        new QLabel(_localizedText(u"Choose meeting type"_s, u"选择会议类型"_s, u"選擇會議類型"_s), content);
    column->addWidget(subtitle);

    auto chosen = std::make_shared<std::optional<MeetingType>>();
    auto done = std::make_shared<Completion>();
    auto* sheet = new ModalBottomSheet(m_page.window(), content);
    sheet->setObjectName(u"meeting_type_bottom_sheet"_s);
    const QPointer<ModalBottomSheet> guard(sheet);
    const auto choose = [guard, chosen](MeetingType type) {
        *chosen = type;
        if (guard)
            guard->dismiss();
    };
    column->addWidget(_buildMeetingStartOptionCard(
        false, _localizedText(u"Voice Meeting"_s, u"语音会议"_s, u"語音會議"_s),
        _localizedText(u"Lightweight and quick to join"_s, u"轻量沟通，快速加入"_s, u"輕量溝通，快速加入"_s),
        [choose] { choose(MeetingType::Voice); }, content));
    column->addWidget(_buildMeetingStartOptionCard(
        true, _localizedText(u"Video Meeting"_s, u"视频会议"_s, u"視訊會議"_s),
        _localizedText(u"Supports grid view"_s, u"支持九宫格展示"_s, u"支援九宮格展示"_s),
        [choose] { choose(MeetingType::Video); }, content));
    connect(sheet, &ModalBottomSheet::closed, this, [done] { done->complete(); });
    connect(this, &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    if (!self || !self->m_mounted || !*chosen)
        co_return;
    const MeetingType type = **chosen;
    const std::optional<QStringList> invitees = co_await self->_showMeetingInvitePickerCompact();
    if (!self || !self->m_mounted || !invitees)
        co_return;
    co_await self->_startMeeting(type, *invitees);
}

// ---- the banner ----

QWidget* ChatDetailPageState::_buildActiveMeetingBannerCompact(QWidget* parent) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(u"chat_meeting_banner"_s);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(meetingIconSquare(HeaderIcon::videoCamera, 28, banner));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* title = new QLabel(banner);
    title->setObjectName(u"chat_meeting_banner_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    texts->addWidget(title);
    auto* host = new QLabel(banner);
    host->setObjectName(u"chat_meeting_banner_host"_s);
    QFont hostFont = host->font();
    hostFont.setPixelSize(12);
    host->setFont(hostFont);
    texts->addWidget(host);
    row->addLayout(texts, 1);
    auto* join = new QPushButton(banner);
    join->setObjectName(u"chat_meeting_banner_join"_s);
    join->setCursor(Qt::PointingHandCursor);
    row->addWidget(join);
    connect(join, &QPushButton::clicked, this, [this] {
        if (_activeMeeting)
            _openMeetingPage(_activeMeeting->meetingId);
    });
    banner->hide();
    return banner;
}

void ChatDetailPageState::_refreshMeetingBanner() {
    QWidget* banner = _pageUi.meetingBanner;
    if (!banner || !_activeMeeting)
        return;
    const bool dark = meetingDark(banner);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    banner->setStyleSheet(
        u"QFrame#chat_meeting_banner { background: %1; border-bottom: 1px solid %2; }"_s.arg(
            AppColors::surfaceFor(brightness).name(), AppColors::dividerFor(brightness).name()));
    QString title = _activeMeeting->title.trimmed();
    if (title.isEmpty())
        title = _localizedText(u"Group Meeting in Progress"_s, u"群会议进行中"_s, u"群會議進行中"_s);
    if (auto* label = banner->findChild<QLabel*>(u"chat_meeting_banner_title"_s))
        label->setText(_compactMeetingTitle(title, 16));
    const QString hostName = _activeMeeting->hostName.trimmed();
    if (auto* label = banner->findChild<QLabel*>(u"chat_meeting_banner_host"_s)) {
        label->setText(
            hostName.isEmpty()
                ? _localizedText(u"Tap to join directly"_s, u"点击可直接进入"_s, u"點擊可直接進入"_s)
                : _localizedText(u"Host: "_s + hostName, u"主持人："_s + hostName, u"主持人："_s + hostName));
    }
    if (auto* join = banner->findChild<QPushButton*>(u"chat_meeting_banner_join"_s)) {
        join->setText(_localizedText(u"Join"_s, u"进入"_s, u"進入"_s));
        join->setIcon(headerIcon(HeaderIcon::join, AppColors::primaryFor(brightness), 16));
        join->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
            u"padding: 6px 14px; font-weight: 600; }"_s.arg(
                AppColors::primaryWithOpacity(brightness, 0.14).name(QColor::HexArgb),
                AppColors::primaryFor(brightness).name()));
    }
}

}  // namespace zuvaro::app
