/*
 * Takes in-app location text apart into path, query and fragment, puts it back together, and
 * matches route patterns against the path's segments. The parts stay encoded as they came in: the
 * text is cut at its separators first and decoded afterwards by decodeComponent, so an encoded "/"
 * or "&" remains data. The encode functions and withQuery work the other way and build text that
 * parse can take apart again.
 */
#include "framework/router/location.h"

#include <QUrl>

namespace zuvaro::router {

Location Location::parse(const QString& text) {
    Location location;
    QString rest = text;
    // The fragment has to go first, since a "?" behind the "#" belongs to it: "/a#b?c" has the
    // fragment "b?c" and no query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        location.m_fragment = rest.mid(hash + 1);
        location.m_hasFragment = true;
        rest.truncate(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        location.m_query = rest.mid(question + 1);
        // Tells "/a?" from "/a", so that toString gives back the "?" of an empty query.
        location.m_hasQuery = true;
        rest.truncate(question);
    }
    location.m_path = rest.isEmpty() ? QStringLiteral("/") : rest;
    return location;
}

QStringList Location::segments() const {
    return m_path.split(u'/', Qt::SkipEmptyParts);
}

std::optional<QString> Location::queryParameter(const QString& key) const {
    if (!m_hasQuery) {
        return std::nullopt;
    }
    // Splitting comes before decoding: "a=x%26y" stays one pair and reads as "x&y".
    for (const QString& pair : m_query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString name = decodeComponent(equals < 0 ? pair : pair.left(equals), true);
        if (name == key) {
            // A key without "=" is present with an empty value, unlike an absent key, which gives
            // nullopt. Only the first "=" separates, so "a=b=c" reads as "b=c".
            return equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1), true);
        }
    }
    return std::nullopt;
}

QHash<QString, QString> Location::queryParameters() const {
    QHash<QString, QString> parameters;
    if (!m_hasQuery) {
        return parameters;
    }
    for (const QString& pair : m_query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString name = decodeComponent(equals < 0 ? pair : pair.left(equals), true);
        // The check keeps the first of repeated keys, in agreement with queryParameter; a bare
        // insert would keep the last.
        if (!parameters.contains(name)) {
            parameters.insert(name, equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1), true));
        }
    }
    return parameters;
}

QString Location::toString() const {
    QString text = m_path;
    if (m_hasQuery) {
        text += u'?' + m_query;
    }
    if (m_hasFragment) {
        text += u'#' + m_fragment;
    }
    return text;
}

QString encodePathSegment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encodeQueryComponent(const QString& text) {
    // Unreserved characters stay; everything else, "!*'()" included, is encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString encodeFormComponent(const QString& text) {
    // Blanks are spared from encoding and then turned into "+". A "+" in the text is already "%2B"
    // by then, so the two stay apart: "a b+c" becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+'));
}

QString decodeComponent(const QString& text, bool plusIsSpace) {
    QByteArray bytes = text.toUtf8();
    if (plusIsSpace) {
        // Must run before percent-decoding, or a "+" that was sent as "%2B" would become a blank
        // too.
        bytes.replace('+', ' ');
    }
    return QUrl::fromPercentEncoding(bytes);
}

QString withQuery(const QString& path, const QList<QPair<QString, std::optional<QString>>>& query) {
    QString text = path;
    // Stays "?" until a pair is really written, so skipped values at the front leave no stray "&".
    // The path must not bring a query of its own.
    QChar separator = u'?';
    for (const auto& [key, value] : query) {
        if (!value) {
            continue;
        }
        text += separator + encodeQueryComponent(key) + u'=' + encodeQueryComponent(*value);
        separator = u'&';
    }
    return text;
}

PathPattern::PathPattern(const QString& pattern)
    : m_text(pattern), m_segments(pattern.split(u'/', Qt::SkipEmptyParts)) {}

QStringList PathPattern::parameterNames() const {
    QStringList names;
    for (const QString& segment : m_segments) {
        if (segment.startsWith(u':')) {
            names.append(segment.mid(1));
        }
    }
    return names;
}

bool PathPattern::matchPrefix(const QStringList& segments, int offset,
                              QHash<QString, QString>& parameters) const {
    if (offset + m_segments.size() > segments.size()) {
        return false;
    }
    // Collected apart, so that a mismatch in a later segment leaves the caller's parameters as
    // they were.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const QString& expected = m_segments.at(i);
        const QString& actual = segments.at(offset + i);
        if (expected.startsWith(u':')) {
            found.insert(expected.mid(1), decodeComponent(actual));
        } else if (decodeComponent(actual) != expected) {
            return false;
        }
    }
    parameters.insert(found);
    return true;
}

}  // namespace zuvaro::router
