#pragma once

#include "app/features/chat/models/message_item.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <QCoroTask>

#include <optional>

class QPainter;
class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class AudioPlayer;
class BubbleContent;
class ClockAnimation;
enum class AudioPlayerState;

// The rules of the voice bubble, pure.
namespace voice_rules {

inline constexpr int kBarCount = 20;
inline constexpr qreal kBarsWidth = 100;
inline constexpr qreal kBarsHeight = 24;
inline constexpr int kWaveMs = 600;

// The path of an existing local file that `value` names (the value itself or, for a file URI,
// its local path), or none: blanks, "null", "undefined" and web addresses name nothing.
std::optional<QString> existingLocalVoicePath(const std::optional<QString>& value);

// What a voice plays: this device's own file (`localPath` only; a server value is never read
// as a path of this machine), else the media host's address of `mediaUrl`.
struct VoiceSource {
    enum class Kind { file, url };
    Kind kind = Kind::url;
    QString location;

    friend bool operator==(const VoiceSource&, const VoiceSource&) = default;
};
std::optional<VoiceSource> buildVoiceSource(const MessageItem& item);

// Position over length in whole milliseconds; 0 for a length under 1 ms; not clamped.
double progressOf(qint64 positionMs, qint64 totalMs);

// The bars' heights for a drawing area `height` high, from the generator seeded with 42.
QList<qreal> barHeights(qreal height);
// Bar `index`'s centre line for a drawing area `width` wide.
qreal barX(int index, qreal width);
// The bars as painted: played ones in `accent`, the others in `accent` at 30 %.
void paintWave(QPainter& painter, const QRectF& box, double progress, bool playing, qreal wave,
               const QColor& accent);

}  // namespace voice_rules

// A voice message's player and display state, held for as long as the message is on screen (a
// row built anew for the same message takes it over, so a read mark or a reaction does not stop
// the voice). One voice plays at a time in the whole program: the process-wide slot holds the
// player that started last.
class VoicePlaybackState : public QObject {
    Q_OBJECT

public:
    VoicePlaybackState(QPointer<ProviderContainer> container, MessageItem item);
    ~VoicePlaybackState() override;

    // The row's latest copy of the message.
    void setItem(const MessageItem& item) { m_item = item; }
    const MessageItem& item() const { return m_item; }
    // The view the bars and texts are shown in now (the latest row's); bars go to it.
    void setView(QWidget* view);
    // The latest of those views still shown, or null.
    QWidget* shownView() const;

    bool isPlaying() const { return m_isPlaying; }
    bool showsTranscript() const { return m_showTranscript; }
    bool isTranscribing() const { return m_isTranscribing; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 totalDurationMs() const { return m_totalDurationMs; }
    double progress() const;
    qreal waveValue() const;
    bool waveRunning() const;
    AudioPlayer* player() const;
    // The fetched transcript, else the message's own, trimmed.
    QString voiceTranscript() const;
    const std::optional<QString>& transcriptHint() const { return m_transcriptHint; }
    // The panel's text and the button's label in the current language.
    QString panelText() const;
    QString buttonText() const;

    QCoro::Task<void> togglePlay();
    QCoro::Task<void> toggleTranscript();

    // The slot: the player playing last (for display, its message's id).
    static AudioPlayer* activePlayer();
    static QString activeMessageId();

Q_SIGNALS:
    // Flags or texts changed (the whole bubble repaints; its size may change).
    void changed();
    // Only the position moved (the progress column repaints).
    void positionChanged();
    // The wave's value moved.
    void waveChanged();

private:
    QCoro::Task<void> requestTranscript();
    void subscribe();
    void onPlayerState(AudioPlayerState state);
    void onCompleted();
    void showFailureBar(const QString& text);

    QPointer<ProviderContainer> m_container;
    MessageItem m_item;
    QList<QPointer<QWidget>> m_views;
    QPointer<AudioPlayer> m_player;
    bool m_isPlaying = false;
    bool m_showTranscript = false;
    bool m_isTranscribing = false;
    std::optional<QString> m_transcript;
    std::optional<QString> m_transcriptHint;
    qint64 m_totalDurationMs = 0;
    qint64 m_positionMs = 0;
    ClockAnimation* m_wave;
    QList<QMetaObject::Connection> m_subscriptions;
    QPointer<api::ApiClient> m_transcriptClient;
};

// What a voice bubble shows, for its tests.
struct VoiceBubbleFacts {
    bool isVoice = false;
    QPointer<VoicePlaybackState> state;
    QPointer<QWidget> view;
    QString lengthText;
    QString buttonText;
    bool buttonEnabled = true;
    QString panelText;  // empty while the panel is hidden
    QRectF buttonRect;  // in the content's coordinates
    QColor accent;
};
VoiceBubbleFacts voiceBubbleFacts(const BubbleContent& content);

namespace voice_texts {
QString fileUnavailable();
QString playbackFailed();
}  // namespace voice_texts

}  // namespace zuvaro::app
