#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace zuvaro::rtc {

// The codes a media step fails with; a failure without a code carries the library's own text.
namespace RtcErrorCode {
inline constexpr int invalidArgument = -2;     // an empty channel or token, an invalid parameter
inline constexpr int notInitialized = -7;      // used before initialize, or the page did not load
inline constexpr int joinRejected = -17;       // already in a channel, or the uid is taken
inline constexpr int invalidToken = 110;       // the media server refused the token, or it expired
inline constexpr int publishNotAllowed = 403;  // the token does not allow publishing this track
}  // namespace RtcErrorCode

// What a waiting operation of the media layer raises. `code` is one of RtcErrorCode or absent;
// `message` is the media library's text (tokens already replaced) or the layer's own.
class RtcException : public std::exception {
public:
    explicit RtcException(QString message, std::optional<int> code = std::nullopt);

    const std::optional<int>& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // "<message>" or "[<code>] <message>".
    const char* what() const noexcept override { return m_what.constData(); }

    // A call into the page that got no answer in time; its text reads as a time-out.
    static RtcException timedOut(const QString& operation);

private:
    std::optional<int> m_code;
    QString m_message;
    QByteArray m_what;
};

}  // namespace zuvaro::rtc
