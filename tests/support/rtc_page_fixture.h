#pragma once

#include "app/core/services/rtc/rtc_page_session.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>

#include <exception>
#include <optional>

namespace zuvaro::rtc::testing {

// The media page's files of this build and the tests' fake provider, in a folder of the test's
// own, with page options that serve them over the media scheme on a closed network.
class RtcPageFixture {
public:
    RtcPageFixture();

    bool isValid() const { return m_valid; }
    // Pages that run the fake provider in place of the form's adapter.
    RtcPageOptions fakeProviderOptions() const;
    // Pages that run the form's real adapter and library.
    RtcPageOptions realAdapterOptions() const;

private:
    QTemporaryDir m_directory;
    bool m_valid = false;
};

// Runs `task` to its end, giving its result or the exception it raised.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

Outcome<QJsonValue> runCall(RtcPageSession& session, const QString& operation, QJsonArray args = {});
Outcome<bool> runTask(QCoro::Task<void> task);

// The code and text of an RtcException in `error` (nullopt code when it had none); an empty
// text and code -9999 for anything else.
std::pair<std::optional<int>, QString> rtcErrorOf(const std::exception_ptr& error);

}  // namespace zuvaro::rtc::testing
