// The prompt of an invitation to a meeting of this group.
#include "app/features/chat/pages/chat_detail_meetings.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Builds a bottom sheet that asks the user to join a group meeting, waits as a coroutine until the
// sheet is gone, and opens the meeting page if Join was pressed. Both buttons merely dismiss the
// sheet; the answer travels in a shared flag that Join sets first. The wait ends on the sheet's
// closed signal or on the controller's destruction, so the controller is looked at again only
// through a guarded pointer. The strings are taken by value because the coroutine outlives the
// call that started it.
QCoro::Task<void> ChatMeetingController::_showMeetingInvitePromptCompact(QString inviterName,
                                                                         QString meetingId,
                                                                         QString meetingType, QString title) {
    if (!m_mounted)
        co_return;
    const QPointer<ChatMeetingController> self(this);
    // Only the exact text "voice" gives the voice wording; any other type is announced as a video
    // meeting.
    const QString label =
        meetingType == u"voice"
            ? chat_texts::localized(u"voice group meeting"_s, u"语音群会议"_s, u"語音群會議"_s)
            : chat_texts::localized(u"video group meeting"_s, u"视频群会议"_s, u"視訊群會議"_s);
    // May come out empty for a blank title, in which case the meeting box further down is left
    // out.
    const QString shortTitle = compactMeetingTitle(title, 18);

    auto* content = new QFrame();
    content->setObjectName(u"meeting_invite_prompt"_s);
    // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would give
    // the labels inside the card its background and rounding.
    content->setStyleSheet(u"QFrame#meeting_invite_prompt { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::cardFor(m_page.window()).name()));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* square = new QLabel(content);
    square->setFixedSize(38, 38);
    square->setAlignment(Qt::AlignCenter);
    const QColor primary = AppColors::primaryFor(m_page.window());
    // HexArgb writes the 12 percent alpha into the style sheet; the plain name() would drop it and
    // paint the square in the full primary colour.
    square->setStyleSheet(u"QLabel { background: %1; border-radius: 10px; }"_s.arg(
        AppColors::withOpacity(primary, 0.12).name(QColor::HexArgb)));
    square->setPixmap(headerIcon(HeaderIcon::videoCamera, primary, 20).pixmap(20, 20));
    header->addWidget(square);
    auto* heading = new QLabel(
        chat_texts::localized(u"Group Meeting Invite"_s, u"群会议邀请"_s, u"群會議邀請"_s), content);
    heading->setObjectName(u"invite_prompt_title"_s);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    header->addWidget(heading, 1);
    column->addLayout(header);
    // Two lines at most, cut with "…": the inviter's name is the user's own text.
    auto* text = new LineClampLabel(
        chat_texts::localized(inviterName + u" invited you to join the "_s + label,
                              inviterName + u" 邀请你加入"_s + label, inviterName + u" 邀請你加入"_s + label),
        2, content);
    text->setObjectName(u"invite_prompt_text"_s);
    column->addWidget(text);
    if (!shortTitle.isEmpty()) {
        auto* box = new QLabel(chat_texts::localized(u"Meeting: "_s + shortTitle, u"会议："_s + shortTitle,
                                                     u"會議："_s + shortTitle),
                               content);
        box->setObjectName(u"invite_prompt_meeting"_s);
        box->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 8px 10px; }"_s.arg(
            AppColors::inputBackgroundFor(m_page.window()).name()));
        column->addWidget(box);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* later = new QPushButton(chat_texts::localized(u"Later"_s, u"稍后"_s, u"稍後"_s), content);
    later->setObjectName(u"invite_prompt_later"_s);
    later->setFixedHeight(44);
    // Its own text colour: the application's push button draws a filled button's white label.
    later->setStyleSheet(
        u"QPushButton { background: transparent; color: %2; border: 1px solid %1; border-radius: 12px; }"_s
            .arg(AppColors::controlBorderFor(m_page.window()).name(),
                 AppColors::textPrimaryFor(m_page.window()).name()));
    auto* join = new QPushButton(chat_texts::localized(u"Join"_s, u"加入"_s, u"加入"_s), content);
    join->setObjectName(u"invite_prompt_join"_s);
    join->setFixedHeight(44);
    join->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
        u"font-weight: 600; }"_s.arg(primary.name()));
    buttons->addWidget(later);
    buttons->addWidget(join);
    column->addLayout(buttons);

    auto* sheet = new ModalBottomSheet(m_page.window(), content);
    sheet->setObjectName(u"meeting_invite_prompt_sheet"_s);
    // The flag and the completion are shared between the lambdas and this coroutine, so they stay
    // valid whichever of the sheet and the controller goes first.
    auto accepted = std::make_shared<bool>(false);
    auto done = std::make_shared<Completion>();
    const QPointer<ModalBottomSheet> guard(sheet);
    connect(later, &QPushButton::clicked, sheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    // The flag is set before dismissing, since closing the sheet is what resumes the coroutine
    // that reads it. Later, or any other way of closing, leaves it false.
    connect(join, &QPushButton::clicked, sheet, [guard, accepted] {
        *accepted = true;
        if (guard)
            guard->dismiss();
    });
    connect(sheet, &ModalBottomSheet::closed, this, [done] { done->complete(); });
    // The connection above dies with the controller, its receiver. Completing on destruction as
    // well lets the coroutine finish instead of staying suspended when the controller goes while
    // the sheet is open.
    connect(this, &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    // The guard is tested first because m_mounted can only be read from a living controller. A
    // dispose() during the wait cancels the join even if Join was pressed.
    if (!self || !self->m_mounted || !*accepted)
        co_return;
    self->openMeetingPage(meetingId);
}

}  // namespace zuvaro::app
