/*
 * Times a step from the moment its span is started until it is ended or failed, then prints one
 * line through debugPrint. PerformanceTraceService::start reads the clock and hands out an open
 * span. end() and fail() both close the span before they build the line, so a second call of
 * either returns early.
 */
#include "app/core/services/performance_trace_service.h"

#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <utility>

namespace zuvaro::app {

namespace {

QString withDetail(QString line, const QString& detail) {
    if (!detail.isEmpty()) {
        line += u" (" + detail + u')';
    }
    // Details and errors come from callers and may quote a request or a reply.
    return redactSecrets(line);
}

}  // namespace

PerformanceTraceSpan::PerformanceTraceSpan(QString name, qint64 startMs)
    : m_name(std::move(name)), m_startMs(startMs), m_open(true) {}

// The source is left closed, so moving a span never lets one start print two lines.
PerformanceTraceSpan::PerformanceTraceSpan(PerformanceTraceSpan&& other) noexcept
    : m_name(std::move(other.m_name))
    , m_startMs(other.m_startMs)
    , m_open(std::exchange(other.m_open, false)) {}

// A span still open on the left is replaced without printing its line.
PerformanceTraceSpan& PerformanceTraceSpan::operator=(PerformanceTraceSpan&& other) noexcept {
    m_name = std::move(other.m_name);
    m_startMs = other.m_startMs;
    m_open = std::exchange(other.m_open, false);
    return *this;
}

PerformanceTraceSpan::~PerformanceTraceSpan() = default;

qint64 PerformanceTraceSpan::elapsedMs() const {
    // Both readings come from Clock::current(): started at 1200 and read at 1450 gives 250.
    return Clock::current().elapsedMs() - m_startMs;
}

void PerformanceTraceSpan::end(const QString& detail) {
    if (!m_open) {
        return;
    }
    m_open = false;
    debugPrint(withDetail(u"[Perf] " + m_name + u": " + QString::number(elapsedMs()) + u" ms", detail));
}

void PerformanceTraceSpan::fail(const QString& error, const QString& detail) {
    if (!m_open) {
        return;
    }
    m_open = false;
    debugPrint(withDetail(
        u"[Perf] " + m_name + u" failed after " + QString::number(elapsedMs()) + u" ms: " + error, detail));
}

PerformanceTraceSpan PerformanceTraceService::start(const QString& name) {
    return PerformanceTraceSpan(name, Clock::current().elapsedMs());
}

QString PerformanceTraceService::startupSpanName(QStringView step) {
    return QString::fromUtf16(kStartupSpanPrefix) + step;
}

}  // namespace zuvaro::app
