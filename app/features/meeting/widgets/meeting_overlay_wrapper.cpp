/*
 * Keeps a floating chip above the app's pages for as long as the meeting session reports itself
 * visible, and lets the user reopen the meeting or leave it from there. A wrapper widget holds the
 * pages and creates or removes the chip when the session's state changes. The chip listens to the
 * same session to redraw its texts, and its buttons push a meeting page or ask for confirmation
 * and then call the meeting service. That last flow is a coroutine which can outlast the chip, so
 * after its first wait it relies on copies and guarded pointers and not on members.
 */
#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/features/call/widgets/call_controls.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/glyph_text_label.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The parent must not be null: its pixel ratio sets the icon's resolution. The background is
// written with its alpha, so white at 40 becomes #28ffffff and the chip shines through the button.
QPushButton* meetingChipButton(const QString& name, CallIcon icon, const QString& text,
                               const QColor& background, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setIcon(QIcon(callIconPixmap(icon, Qt::white, 14, parent->devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(28);
    button->setStyleSheet(
        u"QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
        u"padding: 0px 6px; font-size: 12px; font-weight: 600; }"_s.arg(background.name(QColor::HexArgb)));
    return button;
}

// Comes back without glyph or text; the refresh fills in both.
GlyphTextLabel* meetingChipTag(const QString& name, QWidget* parent) {
    auto* tag = new GlyphTextLabel(parent);
    tag->setObjectName(name);
    tag->setStyleSheet(
        u"QLabel { color: white; background: rgba(255,255,255,36); border-radius: 9px; "
        u"padding: 1px 7px; font-size: 11px; }"_s);
    return tag;
}

}  // namespace

// ---- the chip -----------------------------------------------------------------------------

MeetingOverlay::MeetingOverlay(ProviderContainer& container, QWidget* parent)
    : FloatingChip(QSize(kWidth, kHeight), parent)
    , m_container(container)
    , m_session(&container.read(meetingSessionProvider)) {
    setObjectName(u"meeting_overlay"_s);
    setCursor(Qt::PointingHandCursor);

    m_icon = new QLabel(this);
    m_icon->setObjectName(u"meeting_overlay_icon"_s);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setStyleSheet(u"background: #536DFE; border-radius: 9px; color: white;"_s);
    m_title = new QLabel(this);
    m_title->setObjectName(u"meeting_overlay_title"_s);
    m_title->setStyleSheet(u"color: white; font-size: 13px; font-weight: 600;"_s);
    // What is left beside the icon: the chip's width less two 10px margins, the 32px icon and the
    // 8px gap. It is fixed because the refresh cuts the title to the label's width, and the first
    // refresh runs in this constructor, before a layout has given the label a size.
    m_title->setFixedWidth(kWidth - 20 - 32 - 8);
    m_role = new QLabel(this);
    m_role->setObjectName(u"meeting_overlay_role"_s);
    m_role->setStyleSheet(u"color: rgba(255,255,255,170); font-size: 11px;"_s);
    m_kind = meetingChipTag(u"meeting_overlay_kind"_s, this);
    m_people = meetingChipTag(u"meeting_overlay_people"_s, this);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(m_icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_role);
    top->addLayout(texts, 1);
    auto* tags = new QHBoxLayout();
    tags->setSpacing(6);
    tags->addWidget(m_kind);
    tags->addWidget(m_people);
    tags->addStretch(1);

    auto* open =
        meetingChipButton(u"meeting_overlay_open"_s, CallIcon::expand,
                          pickText(u"Open"_s, u"打开"_s, u"開啟"_s), QColor(255, 255, 255, 40), this);
    // Has no text yet, since End or Leave depends on whether the user hosts the meeting, which the
    // refresh looks up.
    auto* end = meetingChipButton(u"meeting_overlay_end"_s, CallIcon::hangUp, QString(),
                                  QColor(0xE0, 0x31, 0x31), this);
    m_open = open;
    m_end = end;
    connect(open, &QPushButton::clicked, this, &MeetingOverlay::_openMeetingPage);
    // A click handler cannot wait for a coroutine, so the task is started and left to run; it
    // tells its outcome itself with a snack bar.
    connect(end, &QPushButton::clicked, this, [this] { fireAndForget(_leaveOrEndMeeting()); });
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addWidget(open, 1);
    buttons->addWidget(end, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    layout->addLayout(top);
    layout->addLayout(tags);
    layout->addLayout(buttons);

    if (m_session)
        connect(m_session, &NotifierBase::stateChanged, this, &MeetingOverlay::_refresh);
    move(kStart);
    // The signal reports later changes only, so the present state has to be drawn once by hand.
    _refresh();
}

MeetingOverlay::~MeetingOverlay() = default;

RootDialog* MeetingOverlay::openDialog() const {
    return m_dialog.data();
}

void MeetingOverlay::_refresh() {
    if (!m_session)
        return;
    const MeetingSessionState& state = m_session->state();
    // Only the exact value "video" counts as video. Any other type, an empty one included, is
    // shown as audio.
    const bool video = state.meetingType == u"video"_s;
    m_icon->setPixmap(video ? callIconPixmap(CallIcon::videoCamera, Qt::white, 18, devicePixelRatioF())
                            : glyphPixmap(AppGlyph::group, Qt::white, 18, devicePixelRatioF()));
    m_icon->setProperty("video", video);
    const QString title = state.displayTitle();
    // The label's own text may be shortened with an ellipsis, so the whole title is kept in this
    // property and in the tooltip.
    m_title->setProperty("fullText", title);
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, m_title->width()));
    m_title->setToolTip(title);
    m_role->setText(state.isHost ? pickText(u"Hosting"_s, u"主持中"_s, u"主持中"_s)
                                 : pickText(u"In Meeting"_s, u"会议中"_s, u"會議中"_s));
    m_kind->setGlyph(video ? AppGlyph::videoCamera : AppGlyph::mic);
    m_kind->setText(video ? pickText(u"Video"_s, u"视频"_s, u"視訊"_s)
                          : pickText(u"Audio"_s, u"语音"_s, u"語音"_s));
    m_people->setGlyph(AppGlyph::group);
    // Three people in a meeting for 50 read "3/50".
    m_people->setText(QString::number(state.participantCount) + u"/"_s +
                      QString::number(state.maxParticipants));
    // The cast holds because the member is only set in the constructor, from a QPushButton.
    static_cast<QPushButton*>(m_end)->setText(state.isHost ? pickText(u"End"_s, u"结束"_s, u"結束"_s)
                                                           : pickText(u"Leave"_s, u"离开"_s, u"離開"_s));
}

void MeetingOverlay::_openMeetingPage() {
    GlobalHaptics::selection();
    if (!m_session)
        return;
    // A copy, not a reference: the next call changes the session's state, and the page must be
    // built from the values the chip was showing.
    const MeetingSessionState snapshot = m_session->state();
    // May make the wrapper remove this chip while the function is still running. The wrapper
    // deletes it later, not at once, which is why members can still be used below.
    m_session->setMinimized(false);
    const QString meetingId = snapshot.meetingId;
    // An empty id or name becomes an absent one, so the page does not receive an empty string as
    // if it were a chat.
    const std::optional<QString> chatId =
        snapshot.chatId.isEmpty() ? std::nullopt : std::optional<QString>(snapshot.chatId);
    const std::optional<QString> name =
        snapshot.chatName.isEmpty() ? std::nullopt : std::optional<QString>(snapshot.chatName);
    router::Page page;
    // The page builder captures this pointer and copied strings, not the chip, because it may run
    // when the chip is already gone. The container has to outlive the page.
    ProviderContainer* container = &m_container;
    page.view = [container, meetingId, chatId, name](const router::RouterState&) -> QWidget* {
        return new MeetingPage(*container, meetingId, chatId, name);
    };
    m_container.read(appRouterProvider).pushPage(QString(), std::move(page));
}

QCoro::Task<void> MeetingOverlay::_leaveOrEndMeeting() {
    if (!m_session)
        co_return;
    // Copied before the first wait, since the session can be cleared while the dialog is open.
    // Without a meeting id there is nothing to ask about, and the flow ends quietly.
    const MeetingSessionState snapshot = m_session->state();
    if (snapshot.meetingId.isEmpty())
        co_return;
    // A local reference to the container itself, which stays valid when the chip, and with it the
    // member, is destroyed during a wait.
    ProviderContainer& container = m_container;
    const bool host = snapshot.isHost;
    const QString meetingId = snapshot.meetingId;
    // The chip lies outside the pages: the dialog goes to its window's page layer, over the
    // current page, and outlives the chip.
    QWidget* root = window();
    // Turns null if the window is destroyed while the flow waits; it is tested again before the
    // result is shown.
    const QPointer<QWidget> barHost(root);
    auto* dialog = new RootDialog(host ? pickText(u"End Meeting"_s, u"结束会议"_s, u"結束會議"_s)
                                       : pickText(u"Leave Meeting"_s, u"离开会议"_s, u"離開會議"_s),
                                  host ? pickText(u"End the current group meeting?"_s,
                                                  u"确认结束当前群会议吗？"_s, u"確認結束目前群會議嗎？"_s)
                                       : pickText(u"Leave the current group meeting?"_s,
                                                  u"确认离开当前群会议吗？"_s, u"確認離開目前群會議嗎？"_s),
                                  {{u"cancelButton"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
                                   {.objectName = u"confirmButton"_s,
                                    .text = host ? pickText(u"End"_s, u"结束"_s, u"結束"_s)
                                                 : pickText(u"Leave"_s, u"离开"_s, u"離開"_s),
                                    .filled = true}},
                                  true, root);
    dialog->setObjectName(u"meetingOverlayConfirmDialog"_s);
    // The dialog frees itself on closing, so nothing here has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    m_dialog = dialog;
    // Shows the dialog without blocking; the waiting is done by the co_await below, and the event
    // loop goes on running meanwhile.
    dialog->open();
    // The chip lies above the page layer: while its own question is open it takes no click.
    alsoCoverBeneathModal(dialog->barrier(), this);
    // From here on the chip may no longer exist. Use only the locals above, not members.
    const QString answer = co_await dialog->waitClosed();
    // The answer is compared with the confirm button's object name, so renaming that button means
    // changing this too. Any other way of closing ends the flow with no request sent.
    if (answer != u"confirmButton"_s)
        co_return;
    // The request goes even when the chip went while the dialog was open.
    MeetingService& service = container.read(meetingServiceProvider);
    // Two statements: g++ 12 mishandles a co_await on each side of a conditional.
    api::ApiResponse<QJsonObject> reply;
    // Uses the role read before the question, so the request matches what the dialog asked even if
    // the host changed in the meantime.
    if (host)
        reply = co_await service.endMeeting(meetingId);
    else
        reply = co_await service.leaveMeeting(meetingId);
    // The outcome is told on the window even when the chip went meanwhile: the service's own
    // "meeting_ended" may clear the session, and with it the chip, before the answer comes.
    if (!barHost)
        co_return;
    QWidget* context = barHost;
    // Zero is success, and only then is the session cleared. After a failure it stays as it was,
    // so the chip is not taken away by this flow and the user can try again.
    if (reply.code() == 0) {
        container.read(meetingSessionProvider).clear();
        PlainSnackBar::show(context, host
                                         ? pickText(u"Meeting ended"_s, u"会议已结束"_s, u"會議已結束"_s)
                                         : pickText(u"Left the meeting"_s, u"已离开会议"_s, u"已離開會議"_s));
        co_return;
    }
    // The fallback texts follow the same role as the request, so a failed end is not described as
    // a failed leave.
    const ServerMessageFallbacks fallbacks =
        host ? ServerMessageFallbacks{u"Failed to end the meeting"_s, u"结束会议失败"_s, u"結束會議失敗"_s}
             : ServerMessageFallbacks{u"Failed to leave the meeting"_s, u"离开会议失败"_s, u"離開會議失敗"_s};
    PlainSnackBar::show(context, localizeServerMessage(reply.message(), fallbacks));
}

// ---- the wrapper --------------------------------------------------------------------------

MeetingOverlayWrapper::MeetingOverlayWrapper(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_session(&container.read(meetingSessionProvider))
    , m_child(child) {
    setObjectName(u"MeetingOverlayWrapper"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the child goes into the layout, which also makes it the wrapper's own. The chip is a
    // plain child widget laid over it, so it takes no space from the pages.
    if (child)
        layout->addWidget(child);
    if (m_session)
        connect(m_session, &NotifierBase::stateChanged, this, &MeetingOverlayWrapper::_sync);
    // Covers a session that is already visible when the wrapper is built, for which no change
    // would be signalled.
    _sync();
}

MeetingOverlayWrapper::~MeetingOverlayWrapper() {
    // The pages beneath go after this body has run; a meeting page ending its session then must
    // not reach a wrapper that is no longer one.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
}

// The chip is in no layout, so resizing does not move it by itself. A drag by zero distance is
// used to have its position checked against the new size.
void MeetingOverlayWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A smaller window keeps the chip inside.
    if (m_overlay)
        m_overlay->dragBy(QPoint());
}

void MeetingOverlayWrapper::_sync() {
    // Compares what should be shown with what exists. When the two agree nothing happens, so
    // frequent state changes neither stack up chips nor rebuild the present one.
    const bool shown = m_session && m_session->state().isVisible();
    if (shown && !m_overlay) {
        m_overlay = new MeetingOverlay(m_container, this);
        // A child added to a parent that is already on screen stays hidden until shown, and
        // raising puts it above the pages.
        m_overlay->show();
        m_overlay->raise();
    } else if (!shown && m_overlay) {
        // Later: one of its buttons may be what hid it.
        m_overlay->hide();
        // The pointer is cleared at once although the chip still exists for a moment. If the
        // session becomes visible again before the deletion runs, a new chip is made and the one
        // about to go is not reused.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

}  // namespace zuvaro::app

#include "moc_meeting_overlay_wrapper.cpp"
