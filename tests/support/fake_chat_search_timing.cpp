// Timings of the in-chat message search per keyword (fake_chat_search_timing.h), applied as
// one-time scripts on the search route when a request for that keyword comes in.
#include "tests/support/fake_chat_search_timing.h"

#include "tests/support/fake_service.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

constexpr int kHeld = -1;

// Per keyword: a delay in ms, or -1 to hold the answer.
struct ChatSearchTimings {
    QHash<QString, int> byKeyword;
    bool watching = false;
};

ChatSearchTimings& timingsOf(FakeService& service) {
    ChatSearchTimings& timings = service.familyState<ChatSearchTimings>();
    if (timings.watching)
        return timings;
    timings.watching = true;
    // A request is logged before the scripts are consulted, so a script added now meets it.
    QObject::connect(
        &service, &FakeService::requestReceived, &service, [&service](const RecordedRequest& request) {
            static const QRegularExpression searchPath(u"^/api/v1/chat/[^/]+/search$"_s);
            if (!searchPath.match(request.path).hasMatch())
                return;
            const auto& byKeyword = service.familyState<ChatSearchTimings>().byKeyword;
            const auto timing =
                byKeyword.constFind(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded));
            if (timing == byKeyword.cend())
                return;
            Script script;
            script.method = "GET";
            script.path = u"/api/v1/chat/{id}/search"_s;
            script.holdAnswer = *timing == kHeld;
            script.delayMs = *timing == kHeld ? 0 : *timing;
            script.times = 1;
            service.addScript(script);
        });
    return timings;
}

}  // namespace

void setChatSearchDelay(FakeService& service, const QString& keyword, int delayMs) {
    timingsOf(service).byKeyword.insert(keyword, qMax(0, delayMs));
}

void holdChatSearch(FakeService& service, const QString& keyword) {
    timingsOf(service).byKeyword.insert(keyword, kHeld);
}

void clearChatSearchTimings(FakeService& service) {
    timingsOf(service).byKeyword.clear();
}

}  // namespace zuvaro::testing
