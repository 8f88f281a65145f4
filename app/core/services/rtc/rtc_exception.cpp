/*
 * Builds the text of media-layer failures, including the one for time-outs.
 */
#include "app/core/services/rtc/rtc_exception.h"

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

RtcException::RtcException(QString message, std::optional<int> code)
    : m_code(code), m_message(std::move(message)) {
    // Kept as a member because what() returns a pointer into it; code -7 gives "[-7] " and the
    // message.
    m_what = (m_code ? u'[' + QString::number(*m_code) + u"] "_s + m_message : m_message).toUtf8();
}

RtcException RtcException::timedOut(const QString& operation) {
    return RtcException(u"timeout: "_s + operation + u" got no answer within 10 s"_s);
}

}  // namespace zuvaro::rtc
