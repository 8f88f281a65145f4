/*
 * Registers a handler on a named method channel for as long as the object lives; each call is
 * appended to a public list before the answer function sees it, and the query methods filter that
 * list in arrival order.
 */
#include "tests/support/channel_double.h"

namespace zuvaro::testing {

using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodChannel;
using zuvaro::engine::MethodResult;

ChannelDouble::ChannelDouble(const QString& channel, Answer answerFunction)
    : answer(std::move(answerFunction)), m_channel(channel) {
    MethodChannel(m_channel).setMethodCallHandler(
        [this](MethodCall call) { return handle(this, std::move(call)); });
}

ChannelDouble::~ChannelDouble() {
    // The handler captures `this`, so it is replaced by an empty one before the object goes.
    MethodChannel(m_channel).setMethodCallHandler({});
}

QStringList ChannelDouble::methods() const {
    QStringList names;
    for (const MethodCall& call : calls)
        names.append(call.method);
    return names;
}

QList<MethodCall> ChannelDouble::callsOf(const QString& method) const {
    QList<MethodCall> found;
    for (const MethodCall& call : calls) {
        if (call.method == method)
            found.append(call);
    }
    return found;
}

QCoro::Task<MethodResult> ChannelDouble::handle(ChannelDouble* self, MethodCall call) {
    self->calls.append(call);
    // `answer` is looked up at each call, so a test may swap it midway; an empty one yields plain
    // success.
    co_return self->answer ? self->answer(call) : MethodResult::success();
}

}  // namespace zuvaro::testing
