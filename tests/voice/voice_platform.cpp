/*
 * Stands in for the platform on two method channels, answering from public fields that a test sets
 * beforehand. The constructor installs one handler per channel. Each handler first appends the
 * call to `calls`, then picks its answer by method name, and a name it does not know gets
 * notImplemented. A recording spans two calls, since start keeps the path in m_recording and stop
 * takes it out again.
 */
#include "tests/voice/voice_platform.h"

#include <QCborMap>
#include <QFile>

using namespace Qt::StringLiterals;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

VoicePlatform::VoicePlatform() : m_recorder(u"audio_recorder"_s), m_permissions(u"permissions"_s) {
    m_recorder.setMethodCallHandler([this](MethodCall call) { return recorder(std::move(call)); });
    m_permissions.setMethodCallHandler([this](MethodCall call) { return permissions(std::move(call)); });
}

VoicePlatform::~VoicePlatform() {
    // The handlers capture `this`, so they are taken off before the members they use are
    // destroyed.
    m_recorder.setMethodCallHandler({});
    m_permissions.setMethodCallHandler({});
}

QCoro::Task<MethodResult> VoicePlatform::recorder(MethodCall call) {
    calls.append(u"audio_recorder."_s + call.method);
    if (call.method == u"hasPermission")
        co_return MethodResult::success(hasInput);
    if (call.method == u"isEncoderSupported")
        co_return MethodResult::success(aacSupported &&
                                        call.arguments.toMap().value(u"encoder"_s).toString() == u"aacLc");
    if (call.method == u"start") {
        if (startFails)
            co_return MethodResult::error(u"start-failed"_s, u"device busy"_s);
        m_recording = call.arguments.toMap().value(u"path"_s).toString();
        startedPaths.append(m_recording);
        co_return MethodResult::success();
    }
    if (call.method == u"stop") {
        if (stopFails)
            co_return MethodResult::error(u"stop-failed"_s, u"encoder crashed"_s);
        // The exchange empties m_recording, so a second stop without a new start succeeds with no
        // path and touches no file.
        const QString recorded = std::exchange(m_recording, QString());
        if (recorded.isEmpty() || stopGivesNoPath)
            co_return MethodResult::success();
        QFile file(recorded);
        // With recordedBytes at 0 the file is neither created nor changed, yet its path is still
        // returned.
        if (recordedBytes > 0 && file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QByteArray(recordedBytes, 'a'));
        co_return MethodResult::success(recorded);
    }
    if (call.method == u"getAmplitude")
        co_return MethodResult::success(amplitude);
    if (call.method == u"dispose")
        co_return MethodResult::success();
    co_return MethodResult::notImplemented();
}

QCoro::Task<MethodResult> VoicePlatform::permissions(MethodCall call) {
    calls.append(u"permissions."_s + call.method);
    if (call.method == u"status") {
        // With two entries the reads use index 0, 1, 1 and so on. An empty list gives index -1,
        // for which value() returns an empty string.
        const QString status = statuses.value(std::min(m_statusReads, int(statuses.size()) - 1));
        ++m_statusReads;
        co_return MethodResult::success(status);
    }
    if (call.method == u"request")
        co_return MethodResult::success(requestAnswer);
    if (call.method == u"openAppSettings")
        co_return MethodResult::success(true);
    co_return MethodResult::notImplemented();
}
