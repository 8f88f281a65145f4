// The page's bottom area: which area a chat gets, and the composer in it, whose signals the
// page follows.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_input_access.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_realtime_state.h"
#include "app/features/chat/services/voice_record_service.h"
#include "app/features/chat/widgets/voice_record_overlay.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Chooses the bottom area of the chat page and connects what sits in it to the page state. A
// private chat gets the composer directly, while other chat types get a ChatAccessArea that
// receives the composer builder as a callback and calls back into this state. Composer signals are
// routed to typing, scrolling, notices, calls, meetings and favorites. A change of the recording
// state asks for a rebuild, and refreshVoiceRecordBar matches the overlay in its slot to that
// state. The media capture flag outlasts a capture by three seconds.
QWidget* ChatDetailPageState::_buildInputArea(QWidget* parent) {
    if (page().chatType() == ChatType::private_)
        return _buildInputWithPreview(parent);
    return _buildInputAreaForGroupChannel(parent);
}

QWidget* ChatDetailPageState::_buildInputAreaForGroupChannel(QWidget* parent) {
    // The area follows the details, the mute status and the account itself; the composer in it
    // is built once.
    auto* area = new ChatAccessArea(
        m_container, m_page.chatId(), m_page.chatType(),
        [this](QWidget* host) { return _buildInputWithPreview(host); }, parent);
    m_accessArea = area;
    connect(area, &ChatAccessArea::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    return area;
}

QWidget* ChatDetailPageState::_buildInputWithPreview(QWidget* parent) {
    auto* composer = new ChatComposer(m_container, m_page.chatId(), m_page.chatType(), parent);
    m_composer = composer;
    connect(composer, &ChatComposer::sendRequested, this, [this] { m_realtime->stopTyping(); });
    connect(composer, &ChatComposer::inputChanged, this, &ChatDetailPageState::_onInputChanged);
    connect(composer, &ChatComposer::messageSent, this, [this] { _scrollToBottom(); });
    connect(composer, &ChatComposer::noticeRequested, this,
            [this](const QString& text, bool isError) { _showFloatingSnackBar(text, isError); });
    connect(composer, &ChatComposer::typingStopRequested, this, [this] { m_realtime->stopTyping(); });
    // Calls, meeting options and favorites need a mounted page, so a request outside that time is
    // dropped.
    connect(composer, &ChatComposer::callRequested, this, [this](CallType type) {
        if (m_mounted)
            startCall(type);
    });
    connect(composer, &ChatComposer::meetingOptionsRequested, this, [this] {
        if (m_mounted)
            fireAndForget(m_meetings->showMeetingStartOptions());
    });
    connect(composer, &ChatComposer::favoritesRequested, this, [this] {
        if (m_mounted)
            _openFavoriteMessages();
    });
    connect(composer, &ChatComposer::recordingVoiceChanged, this, [this] { requestRebuild(); });
    connect(composer, &ChatComposer::mediaCaptureStarted, this, &ChatDetailPageState::onMediaCaptureStarted);
    connect(composer, &ChatComposer::mediaCaptureEnded, this, &ChatDetailPageState::onMediaCaptureEnded);
    return composer;
}

void ChatDetailPageState::_onInputChanged() {
    // Without the realtime connection (before the first frame, after the page ended) neither
    // typing nor mentions are followed.
    if (!m_mounted || !m_composer || !m_realtime->hasRealtimeConnection())
        return;
    // The flag is true when the input is empty, so clearing the text is reported as well as
    // typing. Mentions are looked for only outside private chats.
    m_realtime->onOwnInputChanged(m_composer->text().isEmpty());
    if (m_page.chatType() != ChatType::private_)
        m_composer->detectMentionQuery();
}

// The layout is made here because refreshVoiceRecordBar adds the overlay through slot->layout().
QWidget* ChatDetailPageState::_buildVoiceRecordSlot(QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(u"chat_voice_record_slot"_s);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    slot->hide();
    return slot;
}

// Acts only when the recording state and the bar disagree, so repeated calls neither stack bars
// nor restart a running one.
void ChatDetailPageState::refreshVoiceRecordBar() {
    QWidget* slot = _pageUi.voiceRecordSlot;
    if (!slot)
        return;
    const bool recording = m_composer && m_composer->isRecordingVoice();
    if (recording && !m_voiceRecordBar) {
        // The callbacks hold a guarded pointer, because the overlay sits outside the composer and
        // may still be clicked after the composer is gone.
        const QPointer<ChatComposer> composer = m_composer;
        auto* bar = new VoiceRecordOverlay(
            m_container.read(voiceRecordProvider),
            [composer] {
                if (composer)
                    fireAndForget(composer->stopVoiceRecord());
            },
            [composer] {
                if (composer)
                    fireAndForget(composer->cancelVoiceRecord());
            },
            slot);
        slot->layout()->addWidget(bar);
        m_voiceRecordBar = bar;
    } else if (!recording && m_voiceRecordBar) {
        // The bar and its pulse go with the recording.
        QWidget* bar = m_voiceRecordBar;
        // The member is cleared before the delayed delete, so a recording that starts in between
        // gets a new bar. Deleting later also keeps the bar alive if this runs inside one of its
        // own callbacks.
        m_voiceRecordBar = nullptr;
        bar->hide();
        bar->deleteLater();
    }
}

void ChatDetailPageState::onMediaCaptureStarted() {
    // Drops the timer of an earlier capture, which would otherwise clear the flag in the middle of
    // this one.
    delete _captureClearTimer.data();
    setCapturingMedia(true);
}

// Each end restarts the wait: captures ending at 0 s and 2 s clear the flag once, at 5 s.
void ChatDetailPageState::onMediaCaptureEnded() {
    delete _captureClearTimer.data();
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, timer] {
        setCapturingMedia(false);
        // The timer is still emitting here, so it must not be deleted on the spot.
        timer->deleteLater();
    });
    _captureClearTimer = timer;
    timer->start(std::chrono::milliseconds(3000));
}

// A private chat is built without an access area, so callers must expect null.
ChatAccessArea* ChatDetailPageState::accessArea() const {
    return m_accessArea.data();
}

void ChatDetailPageState::_cancelReply() {
    if (m_composer)
        m_composer->cancelReply();
}

}  // namespace zuvaro::app
