#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::router {

// An in-app location such as "/chat/42?name=Ann%20Lee&type=group": a path and an optional
// query and fragment, kept in their encoded form. An empty path counts as "/".
class Location {
public:
    Location() = default;
    static Location parse(const QString& text);

    // The encoded path, "/" at least.
    const QString& path() const { return m_path; }
    const QString& query() const { return m_query; }
    const QString& fragment() const { return m_fragment; }
    bool hasQuery() const { return m_hasQuery; }

    // The path's segments, still encoded; "/" has none.
    QStringList segments() const;
    // The first value of a query key, decoded ("+" reads as a blank, as in form encoding).
    std::optional<QString> queryParameter(const QString& key) const;
    // Every key with its first value, decoded.
    QHash<QString, QString> queryParameters() const;

    // Path, "?" and the query when there is one, "#" and the fragment when there is one.
    QString toString() const;

    friend bool operator==(const Location&, const Location&) = default;

private:
    QString m_path = QStringLiteral("/");
    QString m_query;
    QString m_fragment;
    bool m_hasQuery = false;
    bool m_hasFragment = false;
};

// `text` percent-encoded as one path segment: "/", "?", "#" and "%" included.
QString encodePathSegment(const QString& text);
// `text` percent-encoded as one query component: every reserved character encoded.
QString encodeQueryComponent(const QString& text);
// `text` encoded as a script's URI component: letters, digits and "-_.!~*'()" stay, everything
// else (blanks, "&", "/", every non-ASCII character as UTF-8) is percent-encoded. For the query
// values of in-app locations the profile screens build.
QString encodeUriComponent(const QString& text);
// `text` encoded as an HTML form field: as encodeUriComponent, except that a blank becomes "+"
// and "!~*'()" are encoded.
QString encodeFormComponent(const QString& text);
// A decoded path segment or query value ("+" kept as is for paths).
QString decodeComponent(const QString& text, bool plusIsSpace = false);
// "path?key=value&..." with each value encoded as a query component; empty values are kept,
// absent ones (nullopt) left out.
QString withQuery(const QString& path, const QList<QPair<QString, std::optional<QString>>>& query);

// A route's path such as "/chat/:chatId" or the child path "recharge". A segment that starts
// with a colon is a parameter and matches any one non-empty segment.
class PathPattern {
public:
    explicit PathPattern(const QString& pattern);

    const QString& text() const { return m_text; }
    int segmentCount() const { return int(m_segments.size()); }
    QStringList parameterNames() const;

    // Matches the first segmentCount() segments of `segments` from `offset`; the decoded
    // parameters go to `parameters`. False leaves `parameters` unchanged.
    bool matchPrefix(const QStringList& segments, int offset, QHash<QString, QString>& parameters) const;

private:
    QString m_text;
    QStringList m_segments;
};

}  // namespace zuvaro::router
