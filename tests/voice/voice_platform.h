#pragma once

#include "engine/method_channel.h"

#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

// Plays the platform on the "audio_recorder" and "permissions" channels for the voice
// recorder: answers as told and records every call. A stopped recording gets `recordedBytes`
// bytes written into its file, as a recorder would have.
class VoicePlatform {
public:
    VoicePlatform();
    ~VoicePlatform();
    VoicePlatform(const VoicePlatform&) = delete;
    VoicePlatform& operator=(const VoicePlatform&) = delete;

    // Recorder.
    bool hasInput = true;
    bool aacSupported = true;
    bool startFails = false;
    bool stopFails = false;
    bool stopGivesNoPath = false;
    int recordedBytes = 64;
    QCborValue amplitude = -30.0;

    // Permissions: each status read takes the next entry; the last one repeats.
    QStringList statuses{QStringLiteral("granted")};
    QCborValue requestAnswer = QStringLiteral("granted");

    // What the application asked, "<channel>.<method>" in order.
    QStringList calls;
    QStringList startedPaths;
    int count(const QString& call) const { return int(calls.count(call)); }

private:
    QCoro::Task<zuvaro::engine::MethodResult> recorder(zuvaro::engine::MethodCall call);
    QCoro::Task<zuvaro::engine::MethodResult> permissions(zuvaro::engine::MethodCall call);

    zuvaro::engine::MethodChannel m_recorder;
    zuvaro::engine::MethodChannel m_permissions;
    QString m_recording;
    int m_statusReads = 0;
};
