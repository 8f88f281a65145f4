// Choosing the members to invite to a group meeting.
#include "app/features/chat/pages/chat_detail_meeting_invite_picker.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"
#include "framework/state/provider_container.h"

#include <QLabel>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Asks which group members to invite and returns their ids to the meeting start. The picker waits
// until the member list has a value or an error, leaves out the user's own account, shows the rest
// in a bottom sheet and waits again until that closes. Its result has three meanings: no value
// stops the start, an empty list goes on without invitees, and a filled list names them. The
// options function gives the shared invite sheet its texts, measures and colours for this use.
QString pickerText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return chat_texts::localized(en, zhCN, zhTW);
}

}  // namespace

MeetingInviteSheetOptions chatMeetingInvitePickerOptions(bool dark) {
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    MeetingInviteSheetOptions options;
    options.dark = dark;
    options.objectName = u"meeting_invite_picker"_s;
    options.dragHandle = false;
    options.cornerRadius = 16;
    options.subtitle = pickerText(u"Choose members to invite"_s, u"从群成员里选择需要加入的人"_s,
                                  u"從群成員中選擇需要加入的人"_s);
    options.searchHint = pickerText(u"Search nickname / username / UUID"_s, u"搜索昵称 / 用户名 / UUID"_s,
                                    u"搜尋暱稱 / 使用者名稱 / UUID"_s);
    options.emptyText =
        pickerText(u"No members available to invite"_s, u"未找到可邀请成员"_s, u"未找到可邀請成員"_s);
    options.confirmName = u"invite_start"_s;
    // The label ignores the number it is given and reads the same for any selection.
    options.confirmText = [](int) { return pickerText(u"Start"_s, u"发起"_s, u"發起"_s); };
    options.equalButtons = false;
    options.buttonHeight = 48;
    options.outlineSelected = false;
    options.styledRowTexts = false;
    options.circleAvatars = false;
    options.card = AppColors::cardFor(brightness);
    options.text = AppColors::textPrimaryFor(brightness);
    options.secondaryText = AppColors::textSecondaryFor(brightness);
    // Cancel and Skip read on the card of the same brightness.
    options.outlinedText = AppColors::textPrimaryFor(brightness);
    options.outline = AppColors::controlBorderFor(brightness);
    options.accent = AppColors::primaryFor(brightness);
    options.selectedTint = AppColors::primaryWithOpacity(brightness, 0.10);
    options.buildTag = [dark](const QString& text, QWidget* parent) {
        // The cast holds because buildSheetTag creates a QLabel and returns it as a QWidget.
        return static_cast<QLabel*>(ChatMeetingController::buildSheetTag(dark, text, parent));
    };
    return options;
}

// ---- the meetings' side ----

QCoro::Task<std::optional<QStringList>> ChatMeetingController::_showMeetingInvitePickerCompact() {
    const QPointer<ChatMeetingController> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    // Held in the coroutine's frame, so the subscription lasts from the loading until the picker
    // is answered.
    ProviderSubscription watch = container.watch(chatMembersProvider(chatId));
    std::optional<QList<ChatMember>> members;
    // Each pass reads the provider afresh, because a state change may be just another loading step
    // and the notifier itself may have been replaced.
    for (;;) {
        if (!self || !self->m_mounted)
            co_return std::nullopt;
        ChatMembersNotifier& notifier = container.read(chatMembersProvider(chatId));
        const AsyncValue<QList<ChatMember>>& value = notifier.state();
        // Checked before the error, so a list that is already there is used even if a later reload
        // failed.
        if (value.hasValue()) {
            members = *value.value;
            break;
        }
        if (value.hasError()) {
            Q_EMIT self->noticeRequested(chat_texts::localized(u"Failed to load group members"_s,
                                                               u"加载群成员失败"_s, u"載入群成員失敗"_s),
                                         true);
            co_return std::nullopt;
        }
        auto done = std::make_shared<Completion>();
        // A new receiver for each pass: it is destroyed at the end of the pass and takes the three
        // connections with it, so they do not pile up over the loop.
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        // A notifier or controller that is destroyed will not report another state, so their end
        // has to wake the wait too.
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(self.data(), &QObject::destroyed, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        co_await waiter;
    }
    const QString me = container.read(authServiceProvider).state().accountId();
    QList<ChatMember> candidates;
    for (const ChatMember& member : std::as_const(*members)) {
        // The user starts the meeting and needs no invitation; members without an id could not be
        // named in the request.
        if (!member.userId.isEmpty() && member.userId != me)
            candidates.append(member);
    }
    // With nobody to choose, the sheet is not shown and the meeting can start without invitees.
    if (candidates.isEmpty())
        co_return QStringList();

    QWidget* host = self->m_page.window();
    // The sheet's colours are the screen's, read now: the sheet has no place in the window yet.
    const bool dark = AppColors::brightnessOf(&self->m_page) == Brightness::dark;
    auto* picker = new MeetingInviteSheet(candidates, chatMeetingInvitePickerOptions(dark));
    ModalBottomSheet::Options options;
    // The three fractions are equal, which fixes the sheet at 82 percent with no room to drag it
    // to another height.
    options.initialFraction = 0.82;
    options.minFraction = 0.82;
    options.maxFraction = 0.82;
    auto* sheet = new ModalBottomSheet(host, picker, options);
    sheet->setObjectName(u"meeting_invite_sheet"_s);
    auto answer = std::make_shared<std::optional<QStringList>>();
    auto done = std::make_shared<Completion>();
    const QPointer<ModalBottomSheet> guard(sheet);
    QObject::connect(picker, &MeetingInviteSheet::answered, sheet,
                     [answer, guard](const std::optional<QStringList>& ids) {
                         *answer = ids;
                         if (guard)
                             guard->dismiss();
                     });
    QObject::connect(sheet, &ModalBottomSheet::closed, self.data(), [done] { done->complete(); });
    // Ends the wait if the controller goes first; the check after it then returns no value.
    QObject::connect(self.data(), &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    if (!self || !self->m_mounted)
        co_return std::nullopt;
    // Stays without a value when the sheet was closed without an answer, which the caller takes as
    // giving up.
    co_return *answer;
}

}  // namespace zuvaro::app

#include "moc_chat_detail_meeting_invite_picker.cpp"
