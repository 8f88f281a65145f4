#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

// A failure of placing or answering a call, as the classifier tells them apart.
struct CallError {
    enum class Kind {
        timeout,  // a wait ran out
        media,    // the media client refused, with its numeric code
        other,    // anything else, with its text
    };

    Kind kind = Kind::other;
    qint64 code = 0;
    QString text;

    static CallError timeout(QString text = {}) { return {Kind::timeout, 0, std::move(text)}; }
    static CallError media(qint64 code, QString text = {}) { return {Kind::media, code, std::move(text)}; }
    static CallError other(QString text) { return {Kind::other, 0, std::move(text)}; }
};

// The text shown for a failure of `action` ("call" or "answer") in the current language.
QString classifyError(const CallError& error, const QString& action);

// The controller's fixed texts in the current language.
QString genericCallFailureText();
QString mediaServiceUnavailableText();
QString callConnectionNotReadyText();
QString callAlreadyInProgressText();
QString blockedCallText();
// A server's refusal text in the current language; "Call failed. Please try again." when it
// cannot be shown.
QString callServerMessage(const std::optional<QString>& message);

}  // namespace zuvaro::app
