#include "framework/diagnostics.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace zuvaro {

namespace {

// The sink and the redaction's patterns are made once and never destroyed: a line logged
// while the process ends (by a static's destructor, an exit handler or Qt's own teardown)
// is still redacted and printed, never read from a destroyed object.
struct SinkSlot {
    QMutex mutex;
    // Null means the default sink.
    std::shared_ptr<const DiagnosticSink> sink;
};

SinkSlot& sinkSlot() {
    static SinkSlot* const slot = new SinkSlot;
    return *slot;
}

QMutex& sinkMutex() {
    return sinkSlot().mutex;
}

std::shared_ptr<const DiagnosticSink>& currentSink() {
    return sinkSlot().sink;
}

void defaultSink(QStringView line) {
#if defined(NDEBUG) && !defined(ZUVARO_DIAGNOSTICS)
    Q_UNUSED(line);
#else
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
#endif
}

std::shared_ptr<const DiagnosticSink> exchangeSink(std::shared_ptr<const DiagnosticSink> sink) {
    QMutexLocker locker(&sinkMutex());
    std::swap(currentSink(), sink);
    return sink;
}

// Names whose values are never logged: tokens, passwords, secrets, verification codes, keys.
constexpr auto kSecretName =
    R"([A-Za-z0-9_\-]*(?:token|password|passwd|pwd|secret|code|otp|api[_\-]?key)[A-Za-z0-9_\-]*)";
// The same without codes, for the loose "name: value" form, where "code: 500" is a status.
constexpr auto kSecretHeaderName =
    R"([A-Za-z0-9_\-]*(?:token|password|passwd|pwd|secret|api[_\-]?key)[A-Za-z0-9_\-]*)";
constexpr auto kRedacted = "<redacted>";

QRegularExpression caseless(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

struct RedactionPatterns {
    const QRegularExpression url = caseless(
        uR"(\b([a-z][a-z0-9+.\-]*://)(?:([^\s/?#@:"'<>]*):([^\s/?#@"'<>]*)@)?([^\s?#"'<>]*)([?#][^\s"'<>]*)?)"_s);
    const QRegularExpression authorization = caseless(
        uR"((\bauthorization"?\s*[:=]\s*"?)(?:(bearer|basic|digest|token|negotiate)\s+)?[^\s,;"'<]+)"_s);
    const QRegularExpression strayspace = caseless(uR"((\bauthorization"?\s*[:=]\s*"?) <redacted>)"_s);
    const QRegularExpression bearer = caseless(uR"(\b(bearer)\s+[A-Za-z0-9\-._~+/]+=*)"_s);
    const QRegularExpression cookie = caseless(uR"(\b((?:set-)?cookie\s*:\s*)[^\r\n]+)"_s);
    const QRegularExpression jsonMember =
        caseless(u"(\"%1\"\\s*:\\s*)(?:\"(?:[^\"\\\\]|\\\\.)*\"|-?[0-9][0-9.eE+\\-]*|true|false)"_s.arg(
            QLatin1StringView(kSecretName)));
    const QRegularExpression assignment = caseless(
        u"(?<![A-Za-z0-9_\\-])(%1)=(?!<redacted>)[^&\\s\"',;]+"_s.arg(QLatin1StringView(kSecretName)));
    const QRegularExpression header =
        caseless(u"(?<![A-Za-z0-9_\\-\"])(%1)(\\s*:\\s*)(?!<redacted>)[^\\s,;\"']+"_s.arg(
            QLatin1StringView(kSecretHeaderName)));
};

// Keeps scheme, host and path of every URL; drops a password in the user part and everything
// after the path.
QString redactUrls(const QString& text, const QRegularExpression& url) {
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += match.capturedView(1);
        if (match.capturedStart(3) >= 0) {
            out += match.capturedView(2) + u':' + QLatin1StringView(kRedacted) + u'@';
        }
        out += match.capturedView(4);
        if (match.capturedLength(5) > 0) {
            out += match.capturedView(5).left(1) + QLatin1StringView(kRedacted);
        }
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The logging category of each area, made on its first line and never destroyed (a line may
// be logged while the process ends). QLoggingCategory keeps the name's pointer, so the name
// lives beside it.
struct AreaCategory {
    explicit AreaCategory(const QString& area) : name(area.toLatin1()), category(name.constData()) {}
    QByteArray name;
    QLoggingCategory category;
};

const QLoggingCategory& categoryOf(QStringView line) {
    static QMutex* mutex = new QMutex;
    static auto* categories = new QHash<QString, AreaCategory*>;
    const QString name = diagnosticCategoryName(line);
    QMutexLocker locker(mutex);
    AreaCategory*& entry = (*categories)[name];
    if (!entry)
        entry = new AreaCategory(name);
    return entry->category;
}

void printToSink(QStringView line) {
    std::shared_ptr<const DiagnosticSink> sink;
    {
        QMutexLocker locker(&sinkMutex());
        sink = currentSink();
    }
    // Called outside the lock, so that a sink may print itself.
    if (sink) {
        (*sink)(line);
    } else {
        defaultSink(line);
    }
}

}  // namespace

QString diagnosticCategoryName(QStringView line) {
    static const QString kRoot = QStringLiteral("zuvaro");
    if (!line.startsWith(u'['))
        return kRoot;
    const qsizetype end = line.indexOf(u']');
    if (end <= 1)
        return kRoot;
    // Letters, digits and underscores, lower-cased; anything else in a prefix becomes "_".
    QString area;
    area.reserve(end - 1);
    for (const QChar c : line.mid(1, end - 1)) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        area.append(plain ? c.toLower() : u'_');
    }
    return kRoot + u'.' + area;
}

void debugPrint(QStringView line) {
    if (categoryOf(line).isDebugEnabled())
        printToSink(line);
}

void infoPrint(QStringView line) {
    if (categoryOf(line).isInfoEnabled())
        printToSink(line);
}

void warningPrint(QStringView line) {
    if (categoryOf(line).isWarningEnabled())
        printToSink(line);
}

void setDiagnosticSink(DiagnosticSink sink) {
    exchangeSink(sink ? std::make_shared<const DiagnosticSink>(std::move(sink)) : nullptr);
}

QString exceptionText(const std::exception_ptr& error) {
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString redactSecrets(const QString& text) {
    static const RedactionPatterns* const patterns = new RedactionPatterns;
    const RedactionPatterns& p = *patterns;
    QString out = redactUrls(text, p.url);
    out.replace(p.authorization, u"\\1\\2 <redacted>"_s);
    // An authorization without a scheme leaves a stray space behind the separator.
    out.replace(p.strayspace, u"\\1<redacted>"_s);
    out.replace(p.bearer, u"\\1 <redacted>"_s);
    out.replace(p.cookie, u"\\1<redacted>"_s);
    out.replace(p.jsonMember, u"\\1\"<redacted>\""_s);
    out.replace(p.assignment, u"\\1=<redacted>"_s);
    out.replace(p.header, u"\\1\\2<redacted>"_s);
    return out;
}

struct DiagnosticCapture::State {
    mutable QMutex mutex;
    QStringList lines;
};

DiagnosticCapture::DiagnosticCapture() : m_state(std::make_shared<State>()) {
    std::weak_ptr<State> weak = m_state;
    auto sink = std::make_shared<const DiagnosticSink>([weak](QStringView line) {
        if (const auto state = weak.lock()) {
            QMutexLocker locker(&state->mutex);
            state->lines.append(line.toString());
        }
    });
    m_previous = exchangeSink(std::move(sink));
}

DiagnosticCapture::~DiagnosticCapture() {
    exchangeSink(std::move(m_previous));
}

QStringList DiagnosticCapture::lines() const {
    QMutexLocker locker(&m_state->mutex);
    return m_state->lines;
}

bool DiagnosticCapture::contains(QStringView fragment) const {
    QMutexLocker locker(&m_state->mutex);
    for (const QString& line : std::as_const(m_state->lines)) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

void DiagnosticCapture::clear() {
    QMutexLocker locker(&m_state->mutex);
    m_state->lines.clear();
}

}  // namespace zuvaro
