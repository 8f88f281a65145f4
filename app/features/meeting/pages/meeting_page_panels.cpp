// The meeting screen's participants panel with the host's operations on other people, and the
// invitation of group members through the picker sheet.
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/pages/meeting_page_style.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "app/features/meeting/widgets/meeting_invite_sheet.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/glyph_text_label.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/shared_flag.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro::app::meeting_style;

namespace zuvaro::app {

namespace {

// The status dot, painted: a style sheet of its own on every row's dot made each reload repolish
// a hundred widgets.
class StatusDot : public QLabel {
public:
    StatusDot(const QColor& color, QWidget* parent) : QLabel(parent), m_color(color) {
        setObjectName(u"participant_status_dot"_s);
        setProperty("dotColor", color);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(m_color);
        // The pen is 2 wide and centred on the outline, so the ellipse is inset by 1 to keep the
        // whole ring inside: in an 11 by 11 dot it spans 1 to 10 and the ring reaches from 0 to
        // 11.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor m_color;
};

// The avatar with its status dot at the lower right.
QWidget* participantAvatar(const MeetingParticipant& participant, const QColor& dotColor, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(38, 38);
    auto* avatar = new AvatarWidget(participant.userName, participant.userAvatar, participant.userId, 34,
                                    std::nullopt, true, box);
    avatar->setGeometry(0, 0, 34, 34);
    auto* dot = new StatusDot(dotColor, box);
    // The dot runs from 26 to 37, so it hangs 3 over the 34 wide avatar and still fits in the 38
    // wide box.
    dot->setGeometry(26, 26, 11, 11);
    return box;
}

// The participants panel's look, set once on the panel: its rows' labels and pills follow it by
// name and by the pill's kind. The role pills are pale in the light theme and tinted on the dark
// card in the dark one.
QString participantsPanelRules(bool dark) {
    // Matches a label on its `meetingPill` property. The colours are written with HexArgb because
    // some backgrounds are translucent: 536DFE with alpha 28 becomes #1c536dfe, where the plain
    // name would lose the 1c.
    const auto pill = [](const char* kind, const QColor& foreground, const QColor& background) {
        return u"QLabel[meetingPill=\"%1\"] { color: %2; background: %3; border-radius: 10px; "
               u"padding: 3px 9px; font-size: 12px; font-weight: 600; }"_s.arg(
                   QString::fromLatin1(kind), foreground.name(QColor::HexArgb),
                   background.name(QColor::HexArgb));
    };
    // The leading space separates these rules from the card's own sheet, to which they are
    // appended.
    return u" QLabel#participants_title { font-size: 15px; font-weight: 700; border: none; }"
           u" QLabel#participant_name { font-weight: 700; }"
           u" QLabel#participant_status { font-size: 12px; color: #6B7280; }"_s +
           pill("count", kBlue, QColor(0x53, 0x6D, 0xFE, 28)) +
           (dark ? pill("host", QColor(0xFC, 0xD3, 0x4D), QColor(0xF5, 0x9F, 0x00, 41)) +
                       pill("member", QColor(0xCB, 0xD5, 0xE1), QColor(0x33, 0x41, 0x55))
                 : pill("host", QColor(0xB4, 0x53, 0x09), QColor(0xFF, 0xF3, 0xBF)) +
                       pill("member", QColor(0x47, 0x55, 0x69), QColor(0xF1, 0xF5, 0xF9)));
}

// A pill of the participants panel, drawn by the panel's rules for `kind`.
QLabel* panelPill(AppGlyph glyph, const QString& text, const char* kind, QWidget* parent) {
    // `kind` has to be "count", "host" or "member"; another one matches no rule and gets no pill
    // look. It is set before the label is first shown, as a style sheet is not applied again by
    // itself when a property changes later.
    auto* pill = new GlyphTextLabel(glyph, text, parent);
    pill->setProperty("pillText", text);
    pill->setProperty("meetingPill", QString::fromLatin1(kind));
    return pill;
}

// A participant's row reads as one element: the person's name, then the status and the role it
// shows; the host's menu button is its one child.
class ParticipantRow : public QWidget, public AccessibleText {
public:
    ParticipantRow(QString name, QString details) : m_name(std::move(name)), m_details(std::move(details)) {}

    QString accessibleTextName() const override { return m_name; }
    QString accessibleTextDescription() const override { return m_details; }
    Role accessibleTextRole() const override { return Role::listItem; }

private:
    QString m_name;
    QString m_details;
};

// What a participant's row shows: a row whose signature stays is kept as it is.
size_t rowSignature(const MeetingParticipant& participant, const QString& statusText, bool hostMenu) {
    // A value shown in the row but missing here would leave an outdated row standing. The mutes
    // are covered by `statusText`: "Joined" becoming "Joined / Audio Muted" changes the result,
    // and the row is made anew. An absent avatar and an empty one count as the same.
    return qHashMulti(0, participant.userId, participant.userName, participant.userAvatar.value_or(QString()),
                      participant.role, participant.status, statusText, hostMenu,
                      _meetingText(u"Host"_s, u"主持人"_s, u"主持人"_s));
}

}  // namespace

// A status outside the four known ones is shown as it came. The mute marks are appended whatever
// the status, audio first, so a member with both reads "Joined / Audio Muted / Video Off".
QString MeetingPage::participantStatusText(const MeetingParticipant& participant) {
    QString text;
    const QString& status = participant.status;
    if (status == u"joined"_s)
        text = _meetingText(u"Joined"_s, u"已加入"_s, u"已加入"_s);
    else if (status == u"invited"_s)
        text = _meetingText(u"Invited"_s, u"已邀请"_s, u"已邀請"_s);
    else if (status == u"left"_s)
        text = _meetingText(u"Left"_s, u"已离开"_s, u"已離開"_s);
    else if (status == u"kicked"_s)
        text = _meetingText(u"Removed"_s, u"已移出"_s, u"已移出"_s);
    else
        text = status;
    if (participant.mutedAudio)
        text += u" / "_s + _meetingText(u"Audio Muted"_s, u"音频静音"_s, u"音訊靜音"_s);
    if (participant.mutedVideo)
        text += u" / "_s + _meetingText(u"Video Off"_s, u"视频关闭"_s, u"視訊關閉"_s);
    return text;
}

QColor MeetingPage::participantStatusColor(const QString& status) {
    if (status == u"joined"_s)
        return QColor(0x21, 0xB2, 0x6F);
    if (status == u"invited"_s)
        return QColor(0x53, 0x6D, 0xFE);
    if (status == u"left"_s)
        return QColor(0x94, 0xA3, 0xB8);
    if (status == u"kicked"_s)
        return QColor(0xE0, 0x31, 0x31);
    return QColor(Qt::gray);
}

// In a row the menu takes the place of the role pill. The user must be host, the meeting active,
// and the entry neither the user's own nor a removed person's. Someone who has left or is still
// invited therefore keeps the menu.
bool MeetingPage::showsHostMenu(const MeetingParticipant& participant) const {
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    const bool active = detail && detail->status == u"active"_s;
    return m_controller->isCurrentUserHost() && active &&
           participant.userId != m_controller->currentUserId() && participant.status != u"kicked"_s;
}

// The first of each pair is the key that `runHostMenuItem` compares and `_showHostMenu` sets as
// the action's object name, so a renamed key must change there too. The mute texts offer the
// opposite of the current state. Another person who joined a video meeting as a member gets four
// items; one invited to an audio meeting gets just "mute_audio" and "kick".
QList<std::pair<QString, QString>> MeetingPage::hostMenuItems(const MeetingParticipant& participant) const {
    QList<std::pair<QString, QString>> items;
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    items.append({u"mute_audio"_s, participant.mutedAudio
                                       ? _meetingText(u"Unmute Audio"_s, u"取消音频静音"_s, u"取消音訊靜音"_s)
                                       : _meetingText(u"Mute Audio"_s, u"音频静音"_s, u"音訊靜音"_s)});
    if (detail && detail->meetingType == u"video"_s)
        items.append(
            {u"mute_video"_s, participant.mutedVideo
                                  ? _meetingText(u"Turn On Video"_s, u"开启视频"_s, u"開啟視訊"_s)
                                  : _meetingText(u"Turn Off Video"_s, u"关闭视频"_s, u"關閉視訊"_s)});
    const bool ownEntry = participant.userId == m_controller->currentUserId();
    if (participant.role != u"host"_s && participant.status == u"joined"_s && !ownEntry)
        items.append(
            {u"transfer_host"_s, _meetingText(u"Transfer Host"_s, u"转移主持人"_s, u"轉移主持人"_s)});
    if (participant.role != u"host"_s && participant.status != u"kicked"_s)
        items.append({u"kick"_s, _meetingText(u"Remove Member"_s, u"移出成员"_s, u"移出成員"_s)});
    return items;
}

// The mute calls send the wanted state, worked out from the `participant` passed in, and nullopt
// for the mute that is not meant. The operations are started and not waited for, so their failures
// do not come back to the caller. An unknown key does nothing.
void MeetingPage::runHostMenuItem(const QString& item, const MeetingParticipant& participant) {
    if (item == u"mute_audio"_s)
        fireAndForget(toggleMemberMute(participant, !participant.mutedAudio, std::nullopt));
    else if (item == u"mute_video"_s)
        fireAndForget(toggleMemberMute(participant, std::nullopt, !participant.mutedVideo));
    else if (item == u"transfer_host"_s)
        fireAndForget(m_controller->transferHost(participant));
    else if (item == u"kick"_s)
        fireAndForget(kickMember(participant));
}

// popup() returns at once and the menu stays open after this method has ended. It is therefore on
// the heap, deletes itself when closed, and its actions hold copies of the key and the
// participant.
void MeetingPage::_showHostMenu(const MeetingParticipant& participant, QWidget* anchor) {
    auto* menu = new QMenu(this);
    menu->setObjectName(u"participant_host_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<MeetingPage> self(this);
    for (const auto& [item, text] : hostMenuItems(participant)) {
        QAction* action = menu->addAction(text);
        action->setObjectName(item);
        if (item == u"kick"_s)
            action->setProperty("danger", true);
        const QString key = item;
        connect(action, &QAction::triggered, this, [self, key, participant] {
            if (self)
                self->runHostMenuItem(key, participant);
        });
    }
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

// Returns a row without a parent and without the "participantId" and "rowSignature" properties;
// `_updateParticipantsPanel` adds these. `active` and `host` go unused because `showsHostMenu`
// asks the controller itself.
QWidget* MeetingPage::_buildParticipantRow(const MeetingParticipant& participant, bool active, bool host) {
    Q_UNUSED(active);
    Q_UNUSED(host);
    const QString shownName = participant.userName.isEmpty() ? participant.userId : participant.userName;
    const bool menu = showsHostMenu(participant);
    const QString roleText = participant.role == u"host"_s ? _meetingText(u"Host"_s, u"主持人"_s, u"主持人"_s)
                                                           : _meetingText(u"Member"_s, u"成员"_s, u"成員"_s);
    // With the menu there is no role pill, so the role is left out of the accessible text as well.
    auto* row = new ParticipantRow(
        shownName, joinAccessibleParts({participantStatusText(participant), menu ? QString() : roleText}));
    row->setObjectName(u"participant_row_"_s + participant.userId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(participantAvatar(participant, participantStatusColor(participant.status), row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* name = new QLabel(shownName, row);
    name->setObjectName(u"participant_name"_s);
    // Ignored lets the label shrink below its text, so a long name is cut instead of pushing the
    // menu or the pill out of the row; the status below does the same.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    auto* status = new QLabel(participantStatusText(participant), row);
    status->setObjectName(u"participant_status"_s);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(status);
    line->addLayout(texts, 1);
    if (menu) {
        auto* more = new QToolButton(row);
        more->setObjectName(u"participant_menu"_s);
        // Named by whom it acts on, as every row has one.
        more->setAccessibleName(
            _meetingText(u"More for %1"_s, u"%1 的更多操作"_s, u"%1 的更多操作"_s).arg(shownName));
        more->setText(u"⋯"_s);
        more->setAutoRaise(true);
        more->setFixedSize(32, 32);
        more->setCursor(Qt::PointingHandCursor);
        const QPointer<MeetingPage> self(this);
        const QString id = participant.userId;
        // The participant as the latest detail has them: a kept row outlives the detail it was made of.
        connect(more, &QToolButton::clicked, this, [self, id, participant, more] {
            if (!self)
                return;
            const std::optional<MeetingDetail>& detail = self->m_controller->detail();
            // The row's own copy is the fallback when there is no detail or the person is no
            // longer in it.
            MeetingParticipant current = participant;
            if (detail)
                for (const MeetingParticipant& candidate : detail->participants)
                    if (candidate.userId == id) {
                        current = candidate;
                        break;
                    }
            self->_showHostMenu(current, more);
        });
        line->addWidget(more);
    } else {
        QLabel* role = participant.role == u"host"_s ? panelPill(AppGlyph::shield, roleText, "host", row)
                                                     : panelPill(AppGlyph::person, roleText, "member", row);
        role->setObjectName(u"participant_role"_s);
        line->addWidget(role);
    }
    return row;
}

// Makes the frame with an empty count and no rows, then lets `_updateParticipantsPanel` fill it,
// so the first build and later changes take the same path. That method finds the count and the
// rows by object name among the card's direct children; renaming them or nesting them deeper would
// break the update.
QWidget* MeetingPage::_buildParticipantsPanel(bool active, bool host) {
    QWidget* card = buildCard(u"meeting_participants"_s, this);
    card->setStyleSheet(card->styleSheet() + participantsPanelRules(isDark(card)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout();
    auto* title = new QLabel(_meetingText(u"Participants"_s, u"参会成员"_s, u"參會成員"_s), card);
    title->setObjectName(u"participants_title"_s);
    heading->addWidget(title, 1);
    QLabel* count = panelPill(AppGlyph::group, QString(), "count", card);
    count->setObjectName(u"participants_count"_s);
    heading->addWidget(count);
    column->addLayout(heading);
    auto* rows = new QWidget(card);
    rows->setObjectName(u"participants_rows"_s);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(6);
    column->addWidget(rows);
    _updateParticipantsPanel(card, active, host);
    return card;
}

// Existing rows are indexed by user id, then the detail is walked in its order: a person's row is
// taken out of the index or built, and put at the next position. What stays in the index is
// dropped. With rows A, B, C and a detail of A, C, D: A stays, C moves to position 1, D is built
// at 2, and B goes. A loaded detail is required.
void MeetingPage::_updateParticipantsPanel(QWidget* card, bool active, bool host) {
    const MeetingDetail& detail = *m_controller->detail();
    if (auto* count = card->findChild<QLabel*>(u"participants_count"_s, Qt::FindDirectChildrenOnly)) {
        const QString text = QString::number(detail.participants.size());
        count->setText(text);
        count->setProperty("pillText", text);
    }
    auto* rows = card->findChild<QWidget*>(u"participants_rows"_s, Qt::FindDirectChildrenOnly);
    auto* column = rows ? qobject_cast<QVBoxLayout*>(rows->layout()) : nullptr;
    if (!column)
        return;
    // The rows there are, by participant; each is kept, moved, made anew or dropped.
    QHash<QString, QWidget*> existing;
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* row = column->itemAt(i)->widget())
            existing.insert(row->property("participantId").toString(), row);
    QList<QWidget*> placed;
    placed.reserve(detail.participants.size());
    for (const MeetingParticipant& participant : detail.participants) {
        const QString statusText = participantStatusText(participant);
        const size_t signature = rowSignature(participant, statusText, showsHostMenu(participant));
        QWidget* row = existing.take(participant.userId);
        // The signature is stored and compared as quint64, so both sides have the same type. An
        // outdated row goes back into the index under the id with a suffix, where it is not taken
        // for the person's current row and waits for the closing loop.
        if (row && row->property("rowSignature").value<quint64>() != quint64(signature)) {
            existing.insert(participant.userId + u"\u0001"_s, row);  // replaced: dropped below
            row = nullptr;
        }
        if (!row) {
            row = _buildParticipantRow(participant, active, host);
            row->setParent(rows);
            row->setProperty("participantId", participant.userId);
            row->setProperty("rowSignature", quint64(signature));
        }
        const int index = int(placed.size());
        // Positions before `index` are settled by now, so one comparison is enough. A new row is
        // not in the layout yet: indexOf gives -1, and the same branch inserts it.
        if (column->indexOf(row) != index) {
            column->removeWidget(row);
            column->insertWidget(index, row);
        }
        // A widget given an already visible parent stays hidden until it is shown.
        row->show();
        placed.append(row);
    }
    // These rows are hidden and detached now but deleted later, as an event of the row, such as a
    // click on its menu button, may still be running.
    for (QWidget* gone : std::as_const(existing)) {
        column->removeWidget(gone);
        gone->hide();
        gone->setParent(nullptr);  // out of the panel at once: the new row takes its name
        gone->deleteLater();
    }
}

// ---- the host's operations ------------------------------------------------------------------

QCoro::Task<void> MeetingPage::toggleMemberMute(MeetingParticipant participant,
                                                std::optional<bool> mutedAudio,
                                                std::optional<bool> mutedVideo) {
    // `participant` is taken by value so that it lives in the coroutine's frame; a reference from
    // the menu's action could be gone after the wait. The page can go during the wait too, so
    // `self` is asked before it is used again.
    const QPointer<MeetingPage> self(this);
    MeetingService& service = m_container.read(meetingServiceProvider);
    const QString meetingId = m_meetingId;
    api::ApiResponse<QJsonObject> reply =
        co_await service.muteMember(meetingId, participant.userId, mutedAudio, mutedVideo);
    if (!self)
        co_return;
    if (reply.code() != 0) {
        PlainSnackBar::show(
            self, friendlyMeetingError(reply.message(),
                                       _meetingText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s)));
        co_return;
    }
    PlainSnackBar::show(self,
                        _meetingText(u"Member status updated"_s, u"成员状态已更新"_s, u"成員狀態已更新"_s));
    // The page does not change the participant itself: the row follows when the reloaded detail
    // arrives.
    fireAndForget(self->m_controller->loadMeetingDetail(true));
}

// Asks first, then sends. The page can go during either wait, the dialog or the request, so `self`
// is checked after both and the members are reached through it. A failed request shows its message
// and ends without a reload.
QCoro::Task<void> MeetingPage::kickMember(MeetingParticipant participant) {
    const QPointer<MeetingPage> self(this);
    const QString name = participant.userName.isEmpty() ? participant.userId : participant.userName;
    const bool yes = co_await _confirm(
        _meetingText(u"Remove Member"_s, u"移出成员"_s, u"移出成員"_s),
        _meetingText(u"Remove "_s + name + u" from the meeting?"_s, u"确认移出 "_s + name + u" 吗？"_s,
                     u"確認移出 "_s + name + u" 嗎？"_s),
        _meetingText(u"Cancel"_s, u"取消"_s, u"取消"_s), _meetingText(u"Remove"_s, u"移出"_s, u"移出"_s));
    if (!yes || !self)
        co_return;
    MeetingService& service = self->m_container.read(meetingServiceProvider);
    const QString meetingId = self->m_meetingId;
    api::ApiResponse<QJsonObject> reply = co_await service.kickMember(meetingId, participant.userId);
    if (!self)
        co_return;
    if (reply.code() != 0) {
        PlainSnackBar::show(
            self, friendlyMeetingError(reply.message(), _meetingText(u"Failed to remove member"_s,
                                                                     u"移出失败"_s, u"移出失敗"_s)));
        co_return;
    }
    PlainSnackBar::show(self, _meetingText(u"Member removed"_s, u"成员已移出"_s, u"成員已移出"_s));
    fireAndForget(self->m_controller->loadMeetingDetail(true));
}

// The chat the page was opened with wins over the detail's, unless it is blank. With "  " as the
// page's id and " 42 " in the detail the result is "42"; blank in both gives an empty id, on which
// `inviteMembers` stops.
QString MeetingPage::inviteChatId() const {
    if (m_chatId && !m_chatId->trimmed().isEmpty())
        return m_chatId->trimmed();
    const std::optional<MeetingDetail>& detail = m_controller->detail();
    if (detail && detail->chatId)
        return detail->chatId->trimmed();
    return {};
}

// Whoever stands in the detail is left out whatever their status, so people who left or were
// removed are not offered while they are still listed. The user and members without an id are left
// out too, and the order of `members` is kept. Without a detail nobody counts as a participant.
QList<ChatMember> MeetingPage::inviteCandidates(const QList<ChatMember>& members) const {
    QSet<QString> excluded;
    if (const std::optional<MeetingDetail>& detail = m_controller->detail())
        for (const MeetingParticipant& participant : detail->participants)
            excluded.insert(participant.userId);
    const QString me = m_controller->currentUserId();
    QList<ChatMember> candidates;
    for (const ChatMember& member : members)
        if (!member.userId.isEmpty() && member.userId != me && !excluded.contains(member.userId))
            candidates.append(member);
    return candidates;
}

// Runs in four steps: find the chat, wait for its members, let the user choose, send the
// invitations. The busy mark is checked at the start but set just around the request, so an open
// picker does not count as a running action.
QCoro::Task<void> MeetingPage::inviteMembers() {
    if (m_controller->isActionBusy())
        co_return;
    const QPointer<MeetingPage> self(this);
    // Read before `self` after every wait: the page's own destruction may be what resumed us.
    const std::shared_ptr<SharedFlag> alive = m_alive;
    const QString chatId = inviteChatId();
    if (chatId.isEmpty()) {
        PlainSnackBar::show(this,
                            _meetingText(u"This meeting is not linked to a group chat, so members cannot be "
                                         u"invited from the member list."_s,
                                         u"当前会议未绑定群聊，无法从成员列表邀请"_s,
                                         u"目前會議未綁定群聊，無法從成員列表邀請"_s));
        co_return;
    }
    // The members, awaited from the chat's provider while it loads.
    ProviderContainer& container = m_container;
    ProviderSubscription watch = container.watch(chatMembersProvider(chatId));
    std::optional<QList<ChatMember>> members;
    // A round looks at the state afresh: a value ends the loop, an error ends the whole operation,
    // and otherwise it sleeps until something changes. The value is asked for first, so members
    // already at hand are used even if an error is there too.
    for (;;) {
        if (!*alive)
            co_return;
        // Read again in each round, because the notifier's destruction is one of the wake-ups and
        // an older reference would then dangle.
        ChatMembersNotifier& notifier = container.read(chatMembersProvider(chatId));
        const AsyncValue<QList<ChatMember>>& value = notifier.state();
        if (value.hasValue()) {
            members = *value.value;
            break;
        }
        if (value.hasError()) {
            PlainSnackBar::show(
                self, _meetingText(u"Failed to load group members. Please try again later."_s,
                                   u"加载群成员失败，请稍后重试"_s, u"載入群成員失敗，請稍後重試"_s));
            co_return;
        }
        auto done = std::make_shared<Completion>();
        // Ends with the round and takes the three connections with it, so that they do not pile up
        // from round to round.
        QObject context;
        // Three things can end the sleep: a new state, the notifier going away, or the page going
        // away. Without the last two the coroutine would stay suspended for good if either
        // disappeared during loading.
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(self.data(), &QObject::destroyed, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        co_await waiter;
    }
    if (!*alive)
        co_return;
    const QList<ChatMember> candidates = self->inviteCandidates(*members);
    if (candidates.isEmpty()) {
        PlainSnackBar::show(self,
                            _meetingText(u"No members are available to invite. All group members are already "
                                         u"in the meeting."_s,
                                         u"暂无可邀请成员（群成员已全部在会议中）"_s,
                                         u"暫無可邀請成員（群成員已全部在會議中）"_s));
        co_return;
    }
    const std::optional<QStringList> chosen = co_await self->_showInviteMembersPickerCompact(candidates);
    // nullopt means closed without an answer, an empty list that nobody was chosen; both end here
    // without a message.
    if (!*alive || !chosen || chosen->isEmpty())
        co_return;
    self->m_controller->setActionBusy(true);
    MeetingService& service = self->m_container.read(meetingServiceProvider);
    const QString meetingId = self->m_meetingId;
    const QStringList ids = *chosen;
    api::ApiResponse<QJsonObject> reply = co_await service.inviteMembers(ids, meetingId);
    if (!*alive)
        co_return;
    // Cleared before the reply is judged, so that a failure frees the actions as well.
    self->m_controller->setActionBusy(false);
    if (reply.code() != 0) {
        PlainSnackBar::show(
            self, friendlyMeetingError(reply.message(), _meetingText(u"Failed to send invitations"_s,
                                                                     u"邀请失败"_s, u"邀請失敗"_s)));
        co_return;
    }
    PlainSnackBar::show(self, _meetingText(u"Invitations sent"_s, u"邀请已发送"_s, u"邀請已發送"_s));
    fireAndForget(self->m_controller->loadMeetingDetail(true));
}

// Turns the sheet's signals into one awaited answer. `answer` and `done` are shared pointers
// because the signal handlers may outlast this coroutine. `answer` starts as nullopt and stays so
// if the sheet closes without one.
QCoro::Task<std::optional<QStringList>> MeetingPage::_showInviteMembersPickerCompact(
    QList<ChatMember> candidates) {
    const std::shared_ptr<SharedFlag> alive = m_alive;
    QWidget* host = window();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* picker = new MeetingInviteSheet(std::move(candidates), dark);
    // The desktop has no on-screen keyboard: the sheet keeps 16 above the window's bottom.
    auto* frame = new QWidget();
    frame->setObjectName(u"meeting_invite_frame"_s);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 16);
    frameLayout->addWidget(picker);
    ModalBottomSheet::Options options;
    options.initialFraction = 0.82;
    options.minFraction = 0.82;
    options.maxFraction = 0.82;
    auto* sheet = new ModalBottomSheet(host, frame, options);
    sheet->setObjectName(u"meeting_invite_sheet"_s);
    m_inviteSheet = picker;
    auto answer = std::make_shared<std::optional<QStringList>>();
    auto done = std::make_shared<Completion>();
    const QPointer<ModalBottomSheet> guard(sheet);
    // The answer is stored before dismiss(), because closing completes `done` and the coroutine
    // then reads it.
    connect(picker, &MeetingInviteSheet::answered, sheet,
            [answer, guard](const std::optional<QStringList>& ids) {
                *answer = ids;
                if (guard)
                    guard->dismiss();
            });
    connect(sheet, &ModalBottomSheet::closed, this, [done] { done->complete(); });
    // The connection above ends with the page, so the page's own destruction needs this one to
    // wake the coroutine. The sheet is its context, as it was opened on the window and not on the
    // page.
    connect(this, &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    // Resumed by the page's destruction, or after it: nothing of the page is touched.
    if (!*alive)
        co_return std::nullopt;
    co_return *answer;
}

}  // namespace zuvaro::app
