/*
 * Gathers the page assets and the fake provider script in a temporary folder, builds page options
 * that point at it, and lets plain test functions wait for coroutines. The constructor does the
 * copying and isValid() tells whether it worked, so check that before using the options. runCall()
 * and runTask() block on a wrapper that keeps the result or the exception in an Outcome, and
 * rtcErrorOf() unpacks such an exception.
 */
#include "tests/support/rtc_page_fixture.h"

#include "app/core/services/rtc/rtc_exception.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace zuvaro::rtc::testing {

RtcPageFixture::RtcPageFixture() {
    if (!m_directory.isValid())
        return;
    const QDir assets(QStringLiteral(ZUVARO_RTC_ASSET_DIR));
    bool copied = true;
    // The copy stands left of `&& copied` so that it still runs after an earlier one has failed.
    for (const QString& name : assets.entryList(QDir::Files))
        copied = QFile::copy(assets.filePath(name), QDir(m_directory.path()).filePath(name)) && copied;
    copied = QFile::copy(QStringLiteral(ZUVARO_FAKE_PROVIDER_JS),
                         QDir(m_directory.path()).filePath(u"fake_provider.js"_s)) &&
             copied;
    m_valid = copied && assets.exists(u"media_page.html"_s);
}

RtcPageOptions RtcPageFixture::fakeProviderOptions() const {
    RtcPageOptions options = realAdapterOptions();
    options.adapterOverride = u"fake_provider.js"_s;
    return options;
}

RtcPageOptions RtcPageFixture::realAdapterOptions() const {
    RtcPageOptions options;
    options.assetDirectory = m_directory.path();
    options.extraFiles = {u"fake_provider.js"_s};
    options.loopbackOnly = true;
    return options;
}

namespace {

// Holds `session` and `outcome` by reference, which works because runCall() waits for the end
// before its locals go.
QCoro::Task<void> keepCall(RtcPageSession& session, QString operation, QJsonArray args,
                           Outcome<QJsonValue>& outcome) {
    try {
        outcome.value = co_await session.call(std::move(operation), std::move(args));
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

QCoro::Task<void> keepTask(QCoro::Task<void> task, Outcome<bool>& outcome) {
    try {
        co_await std::move(task);
        outcome.value = true;
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

}  // namespace

Outcome<QJsonValue> runCall(RtcPageSession& session, const QString& operation, QJsonArray args) {
    Outcome<QJsonValue> outcome;
    QCoro::waitFor(keepCall(session, operation, std::move(args), outcome));
    return outcome;
}

Outcome<bool> runTask(QCoro::Task<void> task) {
    Outcome<bool> outcome;
    QCoro::waitFor(keepTask(std::move(task), outcome));
    return outcome;
}

std::pair<std::optional<int>, QString> rtcErrorOf(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const RtcException& rtcError) {
        return {rtcError.code(), rtcError.message()};
    } catch (...) {
    }
    // A null pointer ends here too, as nothing is thrown for it.
    return {-9999, QString()};
}

}  // namespace zuvaro::rtc::testing
