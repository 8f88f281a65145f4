#pragma once

#include "engine/method_channel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace zuvaro::testing {

// Plays a plug-in: answers every call on `channel` with `answer` and records it. The handler
// goes when the double does.
class ChannelDouble {
public:
    using Answer = std::function<zuvaro::engine::MethodResult(const zuvaro::engine::MethodCall&)>;

    ChannelDouble(const QString& channel, Answer answer);
    ~ChannelDouble();
    ChannelDouble(const ChannelDouble&) = delete;
    ChannelDouble& operator=(const ChannelDouble&) = delete;

    QList<zuvaro::engine::MethodCall> calls;
    QStringList methods() const;
    // The calls of one method.
    QList<zuvaro::engine::MethodCall> callsOf(const QString& method) const;
    Answer answer;

private:
    static QCoro::Task<zuvaro::engine::MethodResult> handle(ChannelDouble* self,
                                                            zuvaro::engine::MethodCall call);

    QString m_channel;
};

}  // namespace zuvaro::testing
