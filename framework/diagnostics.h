#pragma once

#include "framework/framework_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>

namespace zuvaro {

// Receives one diagnostic line, without a trailing newline. May be called from any thread.
using DiagnosticSink = std::function<void(QStringView line)>;

// The one diagnostic print of the app. Callers redact what they pass (see redactSecrets).
//
// Each line belongs to the logging category of its area, named after the line's leading
// "[Area]" prefix: "[Window] ..." is "zuvaro.window", a line without one is "zuvaro". A line
// reaches the sink only while its category is enabled for its level, so areas and levels are
// switched at run time with Qt's logging rules (QT_LOGGING_RULES="zuvaro.window.debug=false";
// "zuvaro*" is every area and the lines without one; QLoggingCategory::setFilterRules). The text itself,
// prefix included, is passed on as it is.
ZUVARO_FRAMEWORK_EXPORT void debugPrint(QStringView line);
// The same at the info and the warning level.
ZUVARO_FRAMEWORK_EXPORT void infoPrint(QStringView line);
ZUVARO_FRAMEWORK_EXPORT void warningPrint(QStringView line);
// A line joined with + (a string builder) is made into one string first.
template <typename A, typename B>
void debugPrint(const QStringBuilder<A, B>& line) {
    debugPrint(QStringView(QString(line)));
}
template <typename A, typename B>
void infoPrint(const QStringBuilder<A, B>& line) {
    infoPrint(QStringView(QString(line)));
}
template <typename A, typename B>
void warningPrint(const QStringBuilder<A, B>& line) {
    warningPrint(QStringView(QString(line)));
}

// The name of the logging category of `line` ("zuvaro.window" for "[Window] ...").
ZUVARO_FRAMEWORK_EXPORT QString diagnosticCategoryName(QStringView line);

// Replaces the process-wide sink; an empty function restores the default one. Release builds
// (NDEBUG without ZUVARO_DIAGNOSTICS) discard by default, other builds write to stderr.
ZUVARO_FRAMEWORK_EXPORT void setDiagnosticSink(DiagnosticSink sink);

// Removes bearer tokens, passwords, secrets, verification codes and the query part of URLs
// from `text`, so that it can be logged.
ZUVARO_FRAMEWORK_EXPORT QString redactSecrets(const QString& text);

// debugPrint of a line that may carry secrets (requests, answers, errors): redacted first.
inline void debugPrintRedacted(const QString& line) {
    debugPrint(redactSecrets(line));
}

// What a caught exception says, for a log line: its what() text, "unknown error" for an
// exception of no standard type, and an empty text for no exception.
ZUVARO_FRAMEWORK_EXPORT QString exceptionText(const std::exception_ptr& error);

// Collects every line printed while it lives, in place of the sink that was set; puts that
// sink back when it goes.
class ZUVARO_FRAMEWORK_EXPORT DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    QStringList lines() const;
    // Whether some captured line contains `fragment`.
    bool contains(QStringView fragment) const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<const DiagnosticSink> m_previous;
};

}  // namespace zuvaro
