#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// Start-up steps are timed under this prefix followed by the step's name.
inline constexpr char16_t kStartupSpanPrefix[] = u"app_startup.";

// One timed step. Ending or failing it writes one "[Perf] " line with the time since it was
// started on the app's clock; only the first end or fail counts, and a span that is never
// ended writes nothing. The lines go to the diagnostic sink, so a release build, whose sink
// discards them, records nothing.
class PerformanceTraceSpan {
public:
    PerformanceTraceSpan(PerformanceTraceSpan&& other) noexcept;
    PerformanceTraceSpan& operator=(PerformanceTraceSpan&& other) noexcept;
    PerformanceTraceSpan(const PerformanceTraceSpan&) = delete;
    PerformanceTraceSpan& operator=(const PerformanceTraceSpan&) = delete;
    ~PerformanceTraceSpan();

    const QString& name() const { return m_name; }
    bool isOpen() const { return m_open; }

    // "[Perf] <name>: <ms> ms", followed by " (<detail>)" when a detail is given.
    void end(const QString& detail = {});
    // "[Perf] <name> failed after <ms> ms: <error>", followed by " (<detail>)" when given.
    void fail(const QString& error, const QString& detail = {});

private:
    friend class PerformanceTraceService;
    PerformanceTraceSpan(QString name, qint64 startMs);

    qint64 elapsedMs() const;

    QString m_name;
    qint64 m_startMs = 0;
    bool m_open = false;
};

class PerformanceTraceService {
public:
    PerformanceTraceService() = delete;

    // A new span named `name`, started now.
    static PerformanceTraceSpan start(const QString& name);
    // "app_startup." followed by `step`.
    static QString startupSpanName(QStringView step);
};

}  // namespace zuvaro::app
