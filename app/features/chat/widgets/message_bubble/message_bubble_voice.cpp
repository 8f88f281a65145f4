/*
 * Plays a voice message inside its chat bubble, draws its progress as a row of bars and fetches a
 * written transcript on demand. A tap goes through hitTest and runAction to a coroutine of
 * VoicePlaybackState, whose signals then make the view repaint or the host lay the bubble out
 * again. One process-wide slot holds the player in use, so starting a voice first stops the one
 * another bubble had there. The content has no playback state until attachViews has acquired one,
 * so layout and painting also work without it. The rectangles computed by layout are what
 * painting, hit testing and placeViews rely on, so layout has to run first.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_voice.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/request_client.h"
#include "app/core/services/audio/audio_player.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/services/voice_playback_audio.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"
#include "app/shared/utils/media_duration.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- rules ----

namespace voice_rules {

// Gives a path only if it names an existing regular file by an absolute path. Blank text, the
// words "null" and "undefined" and web addresses count as no path, so the caller goes on to the
// media address.
std::optional<QString> existingLocalVoicePath(const std::optional<QString>& value) {
    const QString text = value.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString lower = text.toLower();
    if (lower == u"null" || lower == u"undefined" || lower.startsWith(u"http://") ||
        lower.startsWith(u"https://") || lower.startsWith(u"//"))
        return std::nullopt;
    QStringList candidates{text};
    if (lower.startsWith(u"file://")) {
        const QUrl uri(text);
        if (uri.isValid() && uri.isLocalFile() && !uri.toLocalFile().isEmpty())
            candidates.append(uri.toLocalFile());
    }
    for (const QString& candidate : std::as_const(candidates)) {
        const QFileInfo info(candidate);
        // A relative path would depend on the working directory, and isFile turns directories
        // away.
        if (info.isAbsolute() && info.isFile())
            return candidate;
    }
    return std::nullopt;
}

// A local copy wins over the remote address, so a message that has both plays without the network.
// With neither, the result is empty and togglePlay reports the file as unavailable.
std::optional<VoiceSource> buildVoiceSource(const MessageItem& item) {
    if (const std::optional<QString> path = existingLocalVoicePath(item.localPath))
        return VoiceSource{VoiceSource::Kind::file, QFileInfo(*path).absoluteFilePath()};
    const QString address = api::ApiConfig::getMediaUrl(item.mediaUrl);
    if (address.isEmpty())
        return std::nullopt;
    return VoiceSource{VoiceSource::Kind::url, address};
}

// An unknown length (0) gives 0 and avoids a division by zero. Otherwise 1500 of 6000 ms gives
// 0.25. The result is not capped, so a position past the total gives more than 1, which paintWave
// shows as all bars played.
double progressOf(qint64 positionMs, qint64 totalMs) {
    if (totalMs < 1)
        return 0;
    return double(positionMs) / double(totalMs);
}

QList<qreal> barHeights(qreal height) {
    // A fixed pattern: the generator is made anew with the same seed for every paint.
    std::mt19937 generator(42);
    // Each height lies between 30% and 100% of the given one: for 20 that is from 6 to just under
    // 20.
    QList<qreal> heights;
    heights.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i) {
        // Dividing the 32-bit output by 2^32 gives a number from 0 up to but not including 1. The
        // standard fixes the output of mt19937 but not that of its distributions, so doing it by
        // hand keeps the pattern equal on all platforms.
        const double u = double(generator()) / 4294967296.0;
        heights.append((0.3 + 0.7 * u) * height);
    }
    return heights;
}

// Gives the centre line of a bar 3 wide, hence the 1.5. Twenty bars take 60 and the rest is shared
// by 19 gaps: at width 136 a gap is 4 and the step 7, so index 19 is at 134.5 and its right edge
// meets 136.
qreal barX(int index, qreal width) {
    return 1.5 + index * (3 + (width - 60) / 19);
}

// Draws each bar as a vertical line centred in the box. The round caps reach 1.5 beyond the line's
// ends, which is why the repaint rectangles for the bars are grown by 2.
void paintWave(QPainter& painter, const QRectF& box, double progress, bool playing, qreal wave,
               const QColor& accent) {
    QColor unplayed = accent;
    unplayed.setAlphaF(float(accent.alphaF() * 0.3));
    const QList<qreal> heights = barHeights(box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kBarCount; ++i) {
        // At progress 0 no bar counts as played; at 0.5 the first half of them does.
        const bool played = i < progress * kBarCount;
        qreal h = heights.at(i);
        // The factor swings between 0.4 and 1.0, and each bar runs 0.3 radians ahead of the one
        // before, so a wave seems to travel. A wave value going from 0 to 1 is one full turn, so
        // the repeat has no visible jump.
        if (played && playing)
            h *= 0.7 + 0.3 * std::sin(0.3 * i + 2 * M_PI * wave);
        painter.setPen(QPen(played ? accent : unplayed, 3, Qt::SolidLine, Qt::RoundCap));
        const qreal x = box.left() + barX(i, box.width());
        painter.drawLine(QPointF(x, box.top() + (box.height() - h) / 2),
                         QPointF(x, box.top() + (box.height() + h) / 2));
    }
    painter.restore();
}

}  // namespace voice_rules

namespace voice_texts {

QString fileUnavailable() {
    return bubble_rules::localizedUiText(u"Voice file is unavailable. Please try again later."_s,
                                         u"语音文件不存在，请稍后重试"_s, u"語音檔案不存在，請稍後重試"_s);
}

QString playbackFailed() {
    return bubble_rules::localizedUiText(u"Playback failed. Please try again."_s, u"播放失败，请重试"_s,
                                         u"播放失敗，請重試"_s);
}

}  // namespace voice_texts

// ---- the state and the slot ----

namespace {

// The process-wide voice slot: the playing player itself; the message id only names it.
QPointer<AudioPlayer>& slotPlayer() {
    // The QPointer turns null by itself when the player is destroyed, so the slot cannot dangle.
    static QPointer<AudioPlayer> player;
    return player;
}

QString& slotMessageId() {
    // This text is not cleared when the player is merely destroyed, so it counts only while
    // slotPlayer() is set; activeMessageId checks that.
    static QString id;
    return id;
}

// Why a call of the player failed; empty when it succeeded.
QString voiceCallError(const engine::MethodResult& result) {
    // A failed result always gives some text: the message, else the code, else a fixed phrase. The
    // callers rely on this, since they take an empty string as success.
    if (result.isSuccess())
        return {};
    if (!result.errorMessage().isEmpty())
        return result.errorMessage();
    return result.errorCode().isEmpty() ? u"not implemented"_s : result.errorCode();
}

void emptyVoiceSlot() {
    slotPlayer() = nullptr;
    slotMessageId().clear();
}

}  // namespace

// A missing or negative duration becomes 0, which progressOf treats as unknown. The duration is
// read from m_item because the parameter has already been moved from.
VoicePlaybackState::VoicePlaybackState(QPointer<ProviderContainer> container, MessageItem item)
    : m_container(std::move(container))
    , m_item(std::move(item))
    , m_totalDurationMs(qMax<qint64>(0, m_item.mediaDuration.value_or(0)))
    , m_wave(
          new ClockAnimation(std::chrono::milliseconds(voice_rules::kWaveMs), QEasingCurve::Linear, this)) {
    connect(m_wave, &ClockAnimation::valueChanged, this, &VoicePlaybackState::waveChanged);
}

VoicePlaybackState::~VoicePlaybackState() {
    // A transcript still on its way is not wanted any more.
    if (m_transcriptClient)
        m_transcriptClient->dispose();
    // The player's signals are cut before it is stopped below, so that stopping cannot call back
    // into an object being destroyed.
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    // Only this message's own player leaves the slot; another bubble's stays reachable.
    if (m_player && slotPlayer() == m_player) {
        AudioPlayer* player = m_player;
        // A destructor cannot wait for a coroutine, so the stop is started and left to itself.
        fireAndForget(player->stop());
        player->dispose();
        emptyVoiceSlot();
    }
    if (m_player)
        m_player->dispose();
}

AudioPlayer* VoicePlaybackState::player() const {
    return m_player;
}

AudioPlayer* VoicePlaybackState::activePlayer() {
    return slotPlayer();
}

QString VoicePlaybackState::activeMessageId() {
    // The id is trusted only while there is a player, because the player can vanish without the id
    // being cleared.
    return slotPlayer() ? slotMessageId() : QString();
}

double VoicePlaybackState::progress() const {
    return voice_rules::progressOf(m_positionMs, m_totalDurationMs);
}

qreal VoicePlaybackState::waveValue() const {
    return m_wave->value();
}

bool VoicePlaybackState::waveRunning() const {
    return m_wave->isRunning();
}

// A fetched transcript, even an empty one, takes precedence over the text that came with the
// message.
QString VoicePlaybackState::voiceTranscript() const {
    if (m_transcript)
        return m_transcript->trimmed();
    return m_item.content.trimmed();
}

// The first that applies wins: the running request, a hint from the last one, the transcript, then
// a placeholder. An empty hint is passed over.
QString VoicePlaybackState::panelText() const {
    if (m_isTranscribing)
        return bubble_rules::localizedUiText(u"Transcribing voice..."_s, u"正在识别语音..."_s,
                                             u"正在識別語音..."_s);
    if (m_transcriptHint && !m_transcriptHint->isEmpty())
        return *m_transcriptHint;
    const QString transcript = voiceTranscript();
    if (!transcript.isEmpty())
        return transcript;
    return bubble_rules::localizedUiText(u"No transcript yet"_s, u"暂未生成文字"_s, u"暫未生成文字"_s);
}

// A running request is named even while the panel is open, so "Hide" appears only once it has
// ended.
QString VoicePlaybackState::buttonText() const {
    if (m_isTranscribing)
        return bubble_rules::localizedUiText(u"Text..."_s, u"识别中"_s, u"識別中"_s);
    if (m_showTranscript)
        return bubble_rules::localizedUiText(u"Hide"_s, u"收起"_s, u"收起"_s);
    return bubble_rules::localizedUiText(u"Text"_s, u"转文字"_s, u"轉文字"_s);
}

void VoicePlaybackState::setView(QWidget* view) {
    // Null entries go first, so the list does not grow with views that no longer exist. The new
    // view goes last, where shownView starts looking.
    m_views.removeAll(nullptr);
    m_views.append(view);
}

// Searches from the newest view back, since more than one view can have been set on the same
// state.
QWidget* VoicePlaybackState::shownView() const {
    for (auto it = m_views.crbegin(); it != m_views.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

void VoicePlaybackState::showFailureBar(const QString& text) {
    // Only while the bubble is on screen.
    if (QWidget* view = shownView())
        PlainSnackBar::show(
            view, text,
            {.background = PlainSnackBar::failureBackground(), .mark = PlainSnackBar::Mark::error});
}

// The old connections go first: togglePlay calls this on every start, also with the same player,
// and each signal would otherwise arrive twice.
void VoicePlaybackState::subscribe() {
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    if (!m_player)
        return;
    m_subscriptions.append(
        connect(m_player, &AudioPlayer::stateChanged, this, &VoicePlaybackState::onPlayerState));
    // Position has a signal of its own, apart from changed, so that frequent updates cost a
    // repaint of the column and no layout check.
    m_subscriptions.append(connect(m_player, &AudioPlayer::positionChanged, this, [this](qint64 position) {
        m_positionMs = position;
        Q_EMIT positionChanged();
    }));
}

// Completion is handled apart because it also rewinds. Every state other than playing stops the
// wave.
void VoicePlaybackState::onPlayerState(AudioPlayerState state) {
    if (state == AudioPlayerState::completed) {
        onCompleted();
        return;
    }
    m_isPlaying = state == AudioPlayerState::playing;
    // Starting from the wave's present value lets the bars go on from where they stood.
    if (m_isPlaying)
        m_wave->repeat(m_wave->value());
    else
        m_wave->stop();
    Q_EMIT changed();
}

void VoicePlaybackState::onCompleted() {
    // All fields are reset before the first signal, so that listeners see a consistent rewound
    // state: not playing, progress 0, and the length text back to the total.
    m_positionMs = 0;
    m_isPlaying = false;
    m_wave->stop();
    m_wave->setValue(0);
    Q_EMIT changed();
    Q_EMIT positionChanged();
}

// Works in three parts: clear the slot of another player, pause if this voice is playing,
// otherwise set up and start. Each wait gives other code a chance to run, another bubble's
// togglePlay included, so pointers are checked again after it.
QCoro::Task<void> VoicePlaybackState::togglePlay() {
    GlobalHaptics::selection();
    // The hand-over: any other player in the slot stops (waited for) and is released.
    if (const QPointer<AudioPlayer> other = slotPlayer(); other && other != m_player) {
        co_await whileAlive(this, other->stop());
        if (other)
            other->dispose();
        // The slot may have been taken by a third voice during the wait, and that one must stay.
        // If the old player was destroyed meanwhile, both pointers are null and equal, so the
        // left-over id is cleared too.
        if (slotPlayer() == other)
            emptyVoiceSlot();
    }
    if (m_isPlaying && m_player && !m_player->isDisposed()) {
        // A paused player stays in the slot. The next call finds m_isPlaying false and takes the
        // full start path below.
        co_await whileAlive(this, m_player->pause());
        m_wave->stop();
        m_isPlaying = false;
        Q_EMIT changed();
        co_return;
    }
    // Another voice's hand-over disposes this player without telling this state, so a disposed one
    // is replaced here.
    if (!m_player || m_player->isDisposed()) {
        // Deletion is put off to the event loop, so that a call still running on the old player
        // can finish.
        if (m_player)
            m_player->deleteLater();
        m_player = new AudioPlayer(this);
    }
    // The slot is taken before the first wait of the set-up. A tap on another bubble during the
    // set-up then finds this player and stops it.
    slotPlayer() = m_player;
    slotMessageId() = m_item.id;
    subscribe();
    // Looked up anew on each start, since setItem can have changed the message and a local file
    // can have appeared or gone.
    const std::optional<voice_rules::VoiceSource> source = voice_rules::buildVoiceSource(m_item);
    if (!source) {
        showFailureBar(voice_texts::fileUnavailable());
        co_return;
    }
    // A separate guarded pointer keeps to the player this call began with, even if m_player is
    // replaced during a wait.
    const QPointer<AudioPlayer> player = m_player;
    QString error;
    // Named steps: g++ 12 mishandles temporaries inside a co_await expression.
    const engine::MethodResult mode = co_await whileAlive(this, player->setReleaseMode(u"stop"_s));
    error = voiceCallError(mode);
    // The first error makes the remaining steps fall through to the check at the end, so its text
    // is the one logged.
    if (error.isEmpty() && player) {
        const engine::MethodResult stopped = co_await whileAlive(this, player->stop());
        error = voiceCallError(stopped);
    }
    if (error.isEmpty() && player)
        co_await whileAlive(this, configureVoicePlaybackAudio(*player));
    if (error.isEmpty() && player) {
        QCoro::Task<engine::MethodResult> play = source->kind == voice_rules::VoiceSource::Kind::file
                                                     ? player->playFile(source->location)
                                                     : player->playUrl(source->location);
        const engine::MethodResult played = co_await whileAlive(this, std::move(play));
        error = voiceCallError(played);
    }
    // Another voice took over while this one was being set up: not a failure of this one.
    if (!player || player->isDisposed())
        co_return;
    if (!error.isEmpty()) {
        qWarning().noquote() << u"[VoiceBubble] Play error: "_s + error;
        showFailureBar(voice_texts::playbackFailed());
        co_return;
    }
    // Does what onPlayerState does for playing, so the bubble shows it as soon as the call
    // succeeds, without depending on the signal.
    m_wave->repeat(m_wave->value());
    m_isPlaying = true;
    Q_EMIT changed();
}

// Hiding only closes the panel and keeps the transcript. Opening drops an old hint and sends a
// request only when there is no text, so after a failed or empty answer, hiding and showing again
// retries.
QCoro::Task<void> VoicePlaybackState::toggleTranscript() {
    GlobalHaptics::selection();
    if (m_showTranscript) {
        m_showTranscript = false;
        Q_EMIT changed();
        co_return;
    }
    m_showTranscript = true;
    m_transcriptHint.reset();
    Q_EMIT changed();
    if (voiceTranscript().isEmpty())
        co_await requestTranscript();
}

namespace {

// One transcript request on a client of its own, which it lets go when it ends. It runs to its
// end whether or not its bubble is still there; `started` tells the bubble the client, so that
// a bubble going away can end the request at once.
QCoro::Task<std::optional<api::ApiResponse<QJsonValue>>> fetchVoiceTranscript(
    QPointer<ProviderContainer> container, QString chatId, QString messageId,
    std::function<void(api::ApiClient*)> started) {
    // The parameters are taken by value, so they live in the coroutine across its waits. An empty
    // result means no request could be made, which the caller turns into its failure hint.
    if (!container)
        co_return std::nullopt;
    api::RequestClient client = co_await api::newRequestClient(*container);
    if (!client)
        co_return std::nullopt;
    // Told before the request starts, so that the state's destructor can dispose the client during
    // the wait. Ownership stays here.
    started(client.get());
    // Both ids as text, whatever their form.
    QString path = u"/message/voice/transcribe"_s;
    std::optional<QJsonValue> body =
        QJsonValue(QJsonObject{{u"chat_id"_s, chatId}, {u"msg_id"_s, messageId}});
    api::ApiResponse<QJsonValue> response =
        co_await client->post<QJsonValue>(std::move(path), std::move(body));
    co_return response;
}

}  // namespace

// Runs one request at a time and puts its outcome into m_transcript or m_transcriptHint, which
// panelText reads.
QCoro::Task<void> VoicePlaybackState::requestTranscript() {
    if (m_isTranscribing || !m_container)
        co_return;
    m_isTranscribing = true;
    m_transcriptHint.reset();
    Q_EMIT changed();
    try {
        // Named locals: g++ 12 mishandles temporaries inside a co_await expression.
        const QPointer<VoicePlaybackState> self(this);
        // The fetch can outlive this state, so the callback holds a guarded pointer instead of a
        // bare this.
        std::function<void(api::ApiClient*)> started = [self](api::ApiClient* client) {
            if (self)
                self->m_transcriptClient = client;
        };
        QCoro::Task<std::optional<api::ApiResponse<QJsonValue>>> fetch =
            fetchVoiceTranscript(m_container, m_item.chatId, m_item.id, std::move(started));
        const std::optional<api::ApiResponse<QJsonValue>> answer =
            co_await whileAlive(this, std::move(fetch));
        // The client ends with the fetch that owns it, so the destructor must no longer reach for
        // it.
        m_transcriptClient = nullptr;
        // Caught below, so having no client shows the same hint as any other failure.
        if (!answer)
            throw std::runtime_error("no client");
        const api::ApiResponse<QJsonValue>& response = *answer;
        if (!response.isSuccess()) {
            // If the server sends no message, the empty hint is skipped by panelText and the
            // placeholder shows.
            m_transcriptHint = response.message();
        } else {
            const QJsonValue data = response.data().value_or(QJsonValue());
            // A missing or oddly shaped answer leaves the text empty and ends as "No text
            // recognized". Plain JSON values are accepted too: the number 12 becomes "12".
            const QJsonValue value = data.isObject() ? data.toObject().value(u"transcript"_s) : QJsonValue();
            QString text;
            if (value.isString())
                text = value.toString();
            else if (value.isDouble())
                text = QString::number(value.toDouble());
            else if (value.isBool())
                text = value.toBool() ? u"true"_s : u"false"_s;
            text = text.trimmed();
            // Stored even when empty; the hint set next then tells the user that nothing was
            // recognized.
            m_transcript = text;
            if (text.isEmpty())
                m_transcriptHint = bubble_rules::localizedUiText(u"No text recognized"_s, u"未识别到文字"_s,
                                                                 u"未識別到文字"_s);
            else
                m_transcriptHint.reset();
        }
    } catch (...) {
        m_transcriptHint =
            bubble_rules::localizedUiText(u"Transcription failed. Please try again."_s,
                                          u"转文字失败，请稍后重试"_s, u"轉文字失敗，請稍後重試"_s);
    }
    // Placed after the catch so that success and failure both free the button and refresh the
    // view.
    m_isTranscribing = false;
    Q_EMIT changed();
}

// ---- the bubble ----

namespace {

// The width limits cover the whole bubble. Paddings, disc and gaps take 12 + 40 + 12 + 8 + 12 = 84
// of it, which leaves 196 for column and button at the widest.
constexpr qreal kVoiceMinWidth = 160;
constexpr qreal kVoiceMaxWidth = 280;
constexpr qreal kVoicePadH = 12;
constexpr qreal kVoicePadV = 10;
constexpr qreal kVoiceDisc = 40;
constexpr qreal kVoiceGap = 12;
constexpr qreal kVoiceButtonGap = 8;
constexpr qreal kVoiceLengthSize = 13;
constexpr qreal kVoiceTimeSize = 12;
constexpr qreal kVoiceButtonSize = 12;
constexpr qreal kVoicePanelSize = 14;
constexpr qreal kVoicePanelPad = 8;
constexpr int kVoiceDiscMs = 200;

// Scales the alpha the colour already has: 0.5 with factor 0.8 becomes 0.4.
QColor voiceFaded(const QColor& color, qreal factor) {
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * factor));
    return faded;
}

// Mixes each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. t is
// not clamped.
QColor voiceMix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The hosted view of a voice message: it paints the whole bubble; the row keeps the gestures.
class VoiceBubbleView : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    VoiceBubbleView(Painter painter, QWidget* parent) : QWidget(parent), m_painter(std::move(painter)) {
        // Mouse events pass through to the widget beneath, so the view on top does not swallow the
        // taps meant for the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"voice_bubble"_s);
    }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override {
        ++m_paints;
        QPainter painter(this);
        m_painter(painter, event->rect());
    }

private:
    Painter m_painter;
    int m_paints = 0;
};

// Joins the shared playback state to one bubble on screen. It owns the view and the disc
// animation, while the state is held through a handle, so playback is not tied to this object's
// fields.
class VoiceBubbleContent : public BubbleContent {
public:
    explicit VoiceBubbleContent(const BubbleContext& context)
        : BubbleContent(context), m_timeRow(measureTimeRow(false, kVoiceTimeSize)) {}

    ~VoiceBubbleContent() override {
        // The view goes first, because its paint function and the connections bound to it use this
        // object and the animation. If the host has already deleted the view, the pointer is null
        // and the delete does nothing.
        delete m_view.data();
        delete m_discAnimation;
    }

    MessageContentView view() const override { return MessageContentView::voice; }

    // Computes all rectangles relative to the bubble's top left corner and keeps them for painting
    // and hit testing. With a column no taller than the disc and no panel, the height is 10 + 40 +
    // 10 = 60.
    QSizeF layout(qreal maxWidth) override {
        const VoicePlaybackState* state = playback();
        const QFont lengthFont = lengthFontOf();
        const QFontMetricsF lengthMetrics(lengthFont);
        const QFontMetricsF buttonMetrics(buttonFont());
        // The widest length text the column can show.
        const qreal lineWidth = lengthMetrics.horizontalAdvance(lengthText()) + 8 + m_timeRow.size.width();
        const qreal columnWidth = qMax(voice_rules::kBarsWidth, lineWidth);
        const QString label = state ? state->buttonText() : QString();
        const qreal buttonWidth = buttonMetrics.horizontalAdvance(label) + 8;
        qreal width =
            kVoicePadH + kVoiceDisc + kVoiceGap + columnWidth + kVoiceButtonGap + buttonWidth + kVoicePadH;
        // The inner qMax keeps the upper limit from falling below the lower one, which qBound
        // needs. With a natural width of 300, maxWidth 220 gives 220, while maxWidth 120 still
        // gives 160.
        width = qBound(kVoiceMinWidth, width, qMin(kVoiceMaxWidth, qMax(kVoiceMinWidth, maxWidth)));
        const qreal lineHeight = qMax(lengthMetrics.height(), m_timeRow.size.height());
        const qreal columnHeight = voice_rules::kBarsHeight + lineHeight;
        const qreal rowHeight = qMax(kVoiceDisc, columnHeight);
        m_disc = QRectF(kVoicePadH, kVoicePadV + (rowHeight - kVoiceDisc) / 2, kVoiceDisc, kVoiceDisc);
        const qreal columnLeft = m_disc.right() + kVoiceGap;
        const qreal buttonLeft = width - kVoicePadH - buttonWidth;
        // The column gets what is left between disc and button, and never a negative width.
        m_column = QRectF(columnLeft, kVoicePadV + (rowHeight - columnHeight) / 2,
                          qMax<qreal>(0, buttonLeft - kVoiceButtonGap - columnLeft), columnHeight);
        m_bars = QRectF(m_column.left(), m_column.top(), voice_rules::kBarsWidth, voice_rules::kBarsHeight);
        m_lineTop = m_bars.bottom();
        m_lineHeight = lineHeight;
        m_button = QRectF(buttonLeft, kVoicePadV + (rowHeight - 28) / 2, buttonWidth, 28);
        qreal height = kVoicePadV + rowHeight + kVoicePadV;
        // An empty rectangle stands for "no panel"; paintView goes by it.
        m_panel = QRectF();
        m_panelLines.clear();
        if (state && state->showsTranscript()) {
            const QFont panelFont = bubble_rules::fontOf(context().widget, kVoicePanelSize);
            const qreal panelWidth = width - 2 * kVoicePadH;
            m_panelLines =
                media_rules::wrappedLines(state->panelText(), panelFont, panelWidth - 2 * kVoicePanelPad, 12);
            // At least one line is counted, so the panel keeps its height even without text.
            const qreal textHeight =
                QFontMetricsF(panelFont).height() * qMax<qsizetype>(1, m_panelLines.size());
            // The bottom padding is taken off and put back below the panel. With a row of 40 the
            // height was 60, so the panel starts at 58, which is 8 under the row; a text height of
            // 17 makes it 33 tall and the bubble 101.
            m_panel =
                QRectF(kVoicePadH, height - kVoicePadV + 8, panelWidth, textHeight + 2 * kVoicePanelPad);
            height = m_panel.bottom() + kVoicePadV;
        }
        // Rounding the width down keeps it within the limit; rounding the height up keeps the last
        // pixels from being cut off.
        m_box = QSizeF(std::floor(width), std::ceil(height));
        return m_box;
    }

    void paint(QPainter&, qreal spinnerTurn) const override {
        // The view paints itself as its state changes; a row's paint reaches it only for the
        // status mark's spinner.
        const bool turned = spinnerTurn != m_spinnerTurn;
        // Kept for paintView, which draws the status mark later, in the view's own paint event.
        m_spinnerTurn = spinnerTurn;
        if (m_view && turned && statusAnimates())
            m_view->update(statusMarkRect().value_or(QRectF()).toAlignedRect().adjusted(-2, -2, 2, 2));
    }

    // The whole bubble reacts: index 1 is the transcript button and 0, anywhere else, toggles
    // playback. runAction reads the same numbers.
    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        if (!QRectF(QPointF(0, 0), m_box).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        hit.index = m_button.contains(point) ? 1 : 0;
        return hit;
    }

    void runAction(const BubbleHit& hit, MessageBubble&) override {
        VoicePlaybackState* state = playback();
        if (!state)
            return;
        if (hit.index == 1) {
            // The button is disabled while a transcript is on its way.
            if (!state->isTranscribing())
                fireAndForget(state->toggleTranscript());
            return;
        }
        fireAndForget(state->togglePlay());
    }

    std::optional<QRectF> statusMarkRect() const override {
        if (!m_timeRow.showStatus)
            return std::nullopt;
        // The mark's place is relative to the time row, which shifts with the width of the length
        // text, so it is worked out on each call.
        return m_timeRow.statusRect.translated(timeOrigin());
    }

    bool animates() const override { return statusAnimates(); }

    // Acquires the state by account, chat, message and kind, then builds the view on it. Layout
    // and facts before this call see no state.
    void attachViews(MessageBubble& host) override {
        ProviderContainer& container = host.container();
        const QPointer<ProviderContainer> guard(&container);
        const MessageItem copy = item();
        m_handle = container.read(bubbleStateRegistryProvider)
                       .acquire(bubbleAccountId(container), item().chatId, item().id, u"voice"_s,
                                [guard, copy] { return std::make_unique<VoicePlaybackState>(guard, copy); });
        VoicePlaybackState* state = playback();
        // An acquired state may hold an older copy of the message, so it is given the current one.
        state->setItem(item());
        m_view = new VoiceBubbleView(
            [this](QPainter& painter, const QRect& rect) { paintView(painter, rect); }, &host);
        state->setView(m_view);
        m_view->show();
        m_discAnimation = new ClockAnimation(std::chrono::milliseconds(kVoiceDiscMs), QEasingCurve::Linear);
        // Set before the signal is connected, so a bubble built during playback shows the disc in
        // its final colour at once instead of animating to it.
        m_discAnimation->setValue(state->isPlaying() ? 1 : 0);
        QObject::connect(m_discAnimation, &ClockAnimation::valueChanged, m_view, [this] {
            if (m_view)
                m_view->update(m_disc.toAlignedRect().adjusted(-1, -1, 1, 1));
        });
        const QPointer<MessageBubble> bubble(&host);
        // The view is the context object, so the connection ends with the view although the state
        // may live on.
        QObject::connect(state, &VoicePlaybackState::changed, m_view, [this, bubble] {
            const VoicePlaybackState* current = playback();
            if (!current || !m_view)
                return;
            m_discAnimation->animateTo(current->isPlaying() ? 1 : 0);
            const bool panel = current->showsTranscript();
            const QString label = current->buttonText();
            const QString panelText = panel ? current->panelText() : QString();
            // The panel, the button label and the panel text affect the bubble's size, so a change
            // in them asks the host for a new layout. Other changes need just the repaint below.
            if (panel != m_shownPanel || label != m_shownLabel || panelText != m_shownPanelText) {
                m_shownPanel = panel;
                m_shownLabel = label;
                m_shownPanelText = panelText;
                if (bubble)
                    bubble->contentChanged();
            }
            m_view->update();
        });
        QObject::connect(state, &VoicePlaybackState::positionChanged, m_view, [this] { repaintProgress(); });
        QObject::connect(state, &VoicePlaybackState::waveChanged, m_view, [this] { repaintBarsIfMoved(); });
        m_shownPanel = state->showsTranscript();
        m_shownLabel = state->buttonText();
        m_shownPanelText = m_shownPanel ? state->panelText() : QString();
    }

    // Uses the size from the last layout. toAlignedRect rounds outwards, so a fractional position
    // loses no edge pixels.
    void placeViews(const QRectF& contentRect) override {
        if (m_view)
            m_view->setGeometry(QRectF(contentRect.topLeft(), m_box).toAlignedRect());
    }

    // A snapshot for callers that cannot see this class. The state and view pointers remain owned
    // elsewhere, and panelText stays empty while the panel is closed.
    VoiceBubbleFacts facts() const {
        VoiceBubbleFacts facts;
        facts.isVoice = true;
        facts.state = playback();
        facts.view = m_view.data();
        facts.lengthText = lengthText();
        facts.accent = accent();
        facts.buttonRect = m_button;
        if (const VoicePlaybackState* state = playback()) {
            facts.buttonText = state->buttonText();
            facts.buttonEnabled = !state->isTranscribing();
            if (state->showsTranscript())
                facts.panelText = state->panelText();
        }
        return facts;
    }

private:
    VoicePlaybackState* playback() const { return m_handle.as<VoicePlaybackState>(); }

    // Own messages have a fixed colour; the others use the theme's primary, so mixing it with the
    // disc's primary changes nothing for them.
    QColor accent() const {
        return context().isMine ? QColor(0x5D, 0x9B, 0x5D) : AppColors::primaryFor(context().widget);
    }

    QFont lengthFontOf() const {
        QFont font = bubble_rules::fontOf(context().widget, kVoiceLengthSize);
        return font;
    }

    QFont buttonFont() const {
        return bubble_rules::fontOf(context().widget, kVoiceButtonSize, QFont::DemiBold);
    }

    // Shows the elapsed time while playing and the total otherwise, also when paused. Without a
    // state the total comes from the message, with negatives cut to 0 as in the state's
    // constructor.
    QString lengthText() const {
        const VoicePlaybackState* state = playback();
        if (state && state->isPlaying())
            return formatMediaDuration(std::chrono::milliseconds(state->positionMs()));
        const qint64 total =
            state ? state->totalDurationMs() : qMax<qint64>(0, item().mediaDuration.value_or(0));
        return formatMediaDuration(std::chrono::milliseconds(total));
    }

    QPointF timeOrigin() const {
        const QFontMetricsF metrics(lengthFontOf());
        // The 8 is the same gap that layout counted between the length text and the time row.
        return QPointF(m_column.left() + metrics.horizontalAdvance(lengthText()) + 8,
                       m_lineTop + (m_lineHeight - m_timeRow.size.height()) / 2);
    }

    void repaintProgress() {
        // Covers the whole column, because the elapsed time changes along with the bars and its
        // width moves the time row.
        if (m_view)
            m_view->update(m_column.toAlignedRect().adjusted(-2, -2, 2, 2));
    }

    // The bars change with the wave only while played bars move.
    void repaintBarsIfMoved() {
        const VoicePlaybackState* state = playback();
        if (!state || !m_view)
            return;
        // Compares with what the last paint drew and skips the update if nothing would look
        // different. Exact comparison works here since the values are copied from the same
        // getters.
        if (state->progress() == m_paintedProgress && state->isPlaying() == m_paintedPlaying &&
            (state->waveValue() == m_paintedWave || !state->isPlaying()))
            return;
        m_view->update(m_bars.toAlignedRect().adjusted(-2, -2, 2, 2));
    }

    // Paints from back to front using layout's rectangles, and notes the drawn progress and wave
    // for repaintBarsIfMoved.
    void paintView(QPainter& painter, const QRect&) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const VoicePlaybackState* state = playback();
        const bool playing = state && state->isPlaying();
        painter.setPen(Qt::NoPen);
        painter.setBrush(context().colors.bubble);
        painter.drawPath(bubble_rules::roundedPath(QRectF(QPointF(0, 0), m_box), context().radii));

        // The play disc, turning to the accent while playing (only own messages change colour).
        const QColor primary = AppColors::primaryFor(context().widget);
        // The view is created before the animation, so until that exists the end value is used.
        const qreal t = m_discAnimation ? m_discAnimation->value() : (playing ? 1 : 0);
        painter.setBrush(voiceMix(primary, accent(), t));
        painter.drawEllipse(m_disc);
        painter.setBrush(Qt::white);
        const QPointF c = m_disc.center();
        if (playing) {
            // Two bars 4 wide with 4 between them, from -6 to +6 around the centre.
            painter.drawRoundedRect(QRectF(c.x() - 6, c.y() - 7, 4, 14), 1, 1);
            painter.drawRoundedRect(QRectF(c.x() + 2, c.y() - 7, 4, 14), 1, 1);
        } else {
            // Reaches from -4 to +7 so that its centre of mass, (-4 - 4 + 7) / 3, lies about a
            // third of a pixel from the disc's centre and the triangle looks centred.
            painter.drawPolygon(
                QPolygonF{{c.x() - 4, c.y() - 7}, {c.x() + 7, c.y()}, {c.x() - 4, c.y() + 7}});
        }

        // The progress column.
        const double progress = state ? state->progress() : 0;
        const qreal wave = state ? state->waveValue() : 0;
        voice_rules::paintWave(painter, m_bars, progress, playing, wave, accent());
        m_paintedProgress = progress;
        m_paintedPlaying = playing;
        m_paintedWave = wave;
        const QFont lengthFont = lengthFontOf();
        const QFontMetricsF metrics(lengthFont);
        painter.setFont(lengthFont);
        painter.setPen(voiceFaded(context().colors.text, 0.7));
        // drawText takes the baseline, hence the ascent added to the top of the centred text.
        painter.drawText(
            QPointF(m_column.left(), m_lineTop + (m_lineHeight - metrics.height()) / 2 + metrics.ascent()),
            lengthText());
        paintTimeRow(painter, m_timeRow, timeOrigin(), m_spinnerTurn);

        // The transcript button.
        const bool enabled = !(state && state->isTranscribing());
        painter.setFont(buttonFont());
        // Fainter while a request runs, matching runAction, which ignores the button then.
        painter.setPen(enabled ? accent() : voiceFaded(accent(), 0.6));
        painter.drawText(m_button, Qt::AlignCenter, state ? state->buttonText() : QString());

        // The panel.
        if (!m_panel.isEmpty()) {
            // Goes by the panel from layout and not by the state's flag, so the text drawn is the
            // text that was measured.
            painter.setPen(Qt::NoPen);
            painter.setBrush(voiceFaded(context().colors.text, 0.08));
            painter.drawRoundedRect(m_panel, 8, 8);
            const QFont panelFont = bubble_rules::fontOf(context().widget, kVoicePanelSize);
            painter.setFont(panelFont);
            painter.setPen(voiceFaded(context().colors.text, 0.78));
            media_rules::paintLines(painter, m_panelLines,
                                    m_panel.topLeft() + QPointF(kVoicePanelPad, kVoicePanelPad),
                                    QFontMetricsF(panelFont).height());
        }
    }

    TimeRow m_timeRow;
    QSizeF m_box;
    QRectF m_disc;
    QRectF m_column;
    QRectF m_bars;
    QRectF m_button;
    QRectF m_panel;
    QStringList m_panelLines;
    qreal m_lineTop = 0;
    qreal m_lineHeight = 0;
    // Mutable because the const paint functions record what they were given or have drawn.
    mutable qreal m_spinnerTurn = 0;
    // -1 lies outside the normal range, so before the first paint the comparison in
    // repaintBarsIfMoved finds a difference.
    mutable double m_paintedProgress = -1;
    mutable bool m_paintedPlaying = false;
    mutable qreal m_paintedWave = -1;
    bool m_shownPanel = false;
    QString m_shownLabel;
    QString m_shownPanelText;
    BubbleStateHandle m_handle;
    // The host is the view's parent and may delete it first; the guarded pointer notices that.
    QPointer<VoiceBubbleView> m_view;
    // Has no parent, so the destructor deletes it.
    ClockAnimation* m_discAnimation = nullptr;
};

}  // namespace

// Content of another kind gives default facts, so callers can ask about any bubble.
VoiceBubbleFacts voiceBubbleFacts(const BubbleContent& content) {
    if (const auto* voice = dynamic_cast<const VoiceBubbleContent*>(&content))
        return voice->facts();
    return {};
}

std::unique_ptr<BubbleContent> buildVoiceContent(const BubbleContext& context) {
    return std::make_unique<VoiceBubbleContent>(context);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_voice.cpp"
