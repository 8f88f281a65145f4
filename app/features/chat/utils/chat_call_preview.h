#pragma once

#include "app/core/i18n/app_language.h"

#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

enum class ChatCallKind { voice, video };

// In index order; missed to busy (1 to 5) are the failures.
enum class ChatCallOutcome { completed, missed, noAnswer, declined, cancelled, busy, ended, unknown };

// How a call record is shown: its kind, a title, the duration or outcome, and whether the
// call failed. Built by formatChatCallPreview.
struct ChatCallPreview {
    ChatCallKind kind = ChatCallKind::voice;
    QString title;  // never empty
    std::optional<QString> detail;
    bool isFailure = false;

    // The title, a blank and the trimmed detail; the title alone when the detail is blank.
    QString summary() const;

    friend bool operator==(const ChatCallPreview&, const ChatCallPreview&) = default;
};

QDebug operator<<(QDebug debug, const ChatCallPreview& preview);
QDebug operator<<(QDebug debug, ChatCallKind kind);
QDebug operator<<(QDebug debug, ChatCallOutcome outcome);

// What the call record carries beside its text: the content's "call_type", "status" and
// "duration" (seconds), whether the current user placed the call, and the language to show
// it in (the current language when absent).
struct ChatCallPreviewArgs {
    std::optional<QString> callType{};
    std::optional<QString> status{};
    std::optional<qint64> durationSeconds{};
    bool isOutgoing = false;
    std::optional<AppLanguage> language{};
};

// The display form of a call record whose text may be English, Chinese, or Chinese that an
// older client stored garbled. Never fails.
ChatCallPreview formatChatCallPreview(const std::optional<QString>& text,
                                      const ChatCallPreviewArgs& args = {});

}  // namespace zuvaro::app
