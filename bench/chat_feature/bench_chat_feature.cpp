// Rates of the chat feature's pure units on one core: the two conversions to message items
// over a mixed 120-item window (target above 300,000 items/s each), system-message texts over
// payloads and legacy texts (above 100,000/s) and call-record previews (above 500,000/s).
// Each benchmark reports its rate ("items/s") beside the target ("target/s").
#include "app/core/models/message.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "app/features/chat/utils/system_message_text.h"
#include "framework/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// A multiple of 20, the longest cycle in mixedWindow, so every kind appears in full cycles: 60
// texts, 12 each of images, voice notes, stickers and calls, 6 locations and 6 system texts.
constexpr int kWindow = 120;

// Media addresses resolve against a fixed base, without touching the user's own settings.
struct Media {
    // The order of the three members is needed: the preferences file lies in the directory, and
    // the endpoints are built on the preferences.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(u"preferences.ini"_s)};
    api::EndpointManager endpoints{
        api::EndpointSettings::forDefaults(u"https://api.zuvaro.test"_s, u"wss://ws.zuvaro.test"_s),
        preferences};
    Media() { endpoints.publish(); }
};

// The static is built on the first call and later calls do nothing, so each conversion benchmark
// can call this whichever of them runs first, or alone.
void ensureMedia() {
    static Media media;
}

// To be called after the loop, when iterations() is final. With 1,000 iterations of 120 items in
// 0.2 s it shows 600,000 items/s. The target is a plain counter printed for comparison; a lower
// rate fails nothing.
void reportRate(benchmark::State& state, qint64 perIteration, double target) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["items/s"] =
        benchmark::Counter(double(state.iterations() * perIteration), benchmark::Counter::kIsRate);
    state.counters["target/s"] = target;
}

// Everything that varies follows from `i`, so each run converts the same data. The index, padded
// to 12 digits, ends the msg_id: 7 gives 000000000007. Every third message is the user's own, 40
// of the 120.
QJsonObject wireMessage(int i, qint64 type, const QJsonObject& content) {
    QJsonObject message{
        {u"id"_s, 900000 + i},
        {u"msg_id"_s, u"0b6f7f8e-5d1c-4a51-9a3e-%1"_s.arg(i, 12, 10, QLatin1Char('0'))},
        {u"chat_id"_s, u"4711"_s},
        {u"seq"_s, 10000 + i},
        {u"sender_id"_s, i % 3 == 0 ? u"uuid-me"_s : u"uuid-lina"_s},
        {u"sender_name"_s, u"Lina"_s},
        {u"sender_avatar"_s, u"/uploads/avatars/10023.jpg"_s},
        {u"sender_vip"_s, QJsonObject{{u"level"_s, 3}, {u"badge"_s, u"gold"_s}, {u"is_active"_s, true}}},
        {u"type"_s, type},
        {u"content"_s, content},
        {u"status"_s, 2},
        {u"created_at"_s, u"2024-05-01T08:00:00.123456Z"_s},
    };
    // Replies fall on every fifth message and reactions on every fourth, so the 120 hold 24 and 30
    // of them, and 6 messages (0, 20, 40 and so on) carry both. The conversions thus meet the
    // optional parts alone, together and missing.
    if (i % 5 == 0) {
        message.insert(u"reply_to"_s, QJsonObject{{u"msg_id"_s, u"c-1"_s},
                                                  {u"sender_name"_s, u"Demo"_s},
                                                  {u"content"_s, u"When do we meet?"_s}});
    }
    if (i % 4 == 0) {
        message.insert(u"reactions"_s, QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s},
                                                              {u"user_id"_s, u"uuid-me"_s},
                                                              {u"user_name"_s, u"Demo"_s},
                                                              {u"created_at"_s, u"2024-05-01T08:01:02Z"_s}}});
    }
    return message;
}

// Mostly text, with images, voice notes, files, locations, stickers, calls and system texts,
// as a busy group chat's newest page holds them.
QList<Message> mixedWindow() {
    QList<Message> window;
    for (int i = 0; i < kWindow; ++i) {
        QJsonObject json;
        // Odd last digits pick the special kinds and even ones fall to the default text, so half
        // the window is text and no two special messages are neighbours.
        switch (i % 10) {
            case 1:
                json =
                    wireMessage(i, 2,
                                {{u"media"_s, QJsonObject{{u"url"_s, u"/uploads/p/%1.jpg"_s.arg(i)},
                                                          {u"thumbnail"_s, u"/uploads/p/%1_t.jpg"_s.arg(i)},
                                                          {u"width"_s, 1280},
                                                          {u"height"_s, 960},
                                                          {u"size"_s, 345678}}}});
                break;
            case 3:
                json = wireMessage(i, 4,
                                   {{u"voice"_s, QJsonObject{{u"url"_s, u"/uploads/v/%1.m4a"_s.arg(i)},
                                                             {u"duration"_s, 7},
                                                             {u"size"_s, 20480},
                                                             {u"transcript"_s, u"see you at eight"_s}}}});
                break;
            case 5:
                // Stickers alternate between a .json and a .webp address: 5, 25 and 45 take the
                // first, 15, 35 and 55 the second.
                json = wireMessage(
                    i, 8,
                    {{u"sticker"_s,
                      QJsonObject{{u"url"_s, i % 20 == 5 ? u"/uploads/stickers/duck/duck_03.json"_s
                                                         : u"/uploads/stickers/mine/a.webp"_s},
                                  {u"emoji"_s, u"🦆"_s}}}});
                break;
            case 7:
                json = wireMessage(i, 11,
                                   {{u"text"_s, u"Voice call"_s},
                                    {u"call_type"_s, u"voice"_s},
                                    {u"status"_s, u"hangup"_s},
                                    {u"duration"_s, 65}});
                break;
            case 9:
                // The last digit 9 is split in the same way: 9 and 29 are locations, 19 and 39
                // system messages. The system payload is JSON held as a string inside the text
                // field, not a nested object.
                json = i % 20 == 9
                           ? wireMessage(i, 6,
                                         {{u"location"_s, QJsonObject{{u"latitude"_s, 31.2},
                                                                      {u"longitude"_s, 121.5},
                                                                      {u"title"_s, u"Bund"_s}}}})
                           : wireMessage(
                                 i, 99,
                                 {{u"text"_s, uR"({"type":"red_packet_claimed","claimer_name":"Bo"})"_s}});
                break;
            default:
                json = wireMessage(
                    i, 1, {{u"text"_s, u"See you at the station at eight, the train leaves at 8:15."_s}});
        }
        // A new case above must be a message that fromJson accepts, as its result is dereferenced
        // here.
        window.append(*Message::fromJson(json));
    }
    return window;
}

void BM_FromApiMessage(benchmark::State& state) {
    ensureMedia();
    // Parsing the JSON stays outside the loop, so only the step from Message to MessageItem is
    // timed.
    const QList<Message> window = mixedWindow();
    const QString me = u"uuid-me"_s;
    for (auto _ : state) {
        QList<MessageItem> items;
        // Reserving keeps the list from growing during the loop. One allocation of the list and
        // the destruction of its items still count in each iteration.
        items.reserve(window.size());
        for (const Message& message : window) {
            items.append(MessageItem::fromApiMessage(message, me));
        }
        benchmark::DoNotOptimize(items);
    }
    // At the target one pass over the 120 items takes 400 µs.
    reportRate(state, kWindow, 300000);
}
BENCHMARK(BM_FromApiMessage);

// The same window as stored rows, as the local cache gives them back.
void BM_FromMessageModel(benchmark::State& state) {
    ensureMedia();
    QList<storage::MessageModel> rows;
    // A fixed write time, 2024-05-01 08:00:00 UTC, the same second as the messages' created_at, so
    // the rows do not change from run to run.
    const Timestamp written = Timestamp::fromMillisecondsSinceEpoch(1'714'550'400'000);
    for (const Message& message : mixedWindow()) {
        // The rows are made by converting each message to an item and that item to a row, so they
        // hold what toMessageModel writes. A change there also changes the input of this
        // benchmark.
        rows.append(MessageItem::fromApiMessage(message, u"uuid-me"_s).toMessageModel(u"uuid-me"_s, written));
    }
    for (auto _ : state) {
        QList<MessageItem> items;
        items.reserve(rows.size());
        for (const storage::MessageModel& row : rows) {
            items.append(MessageItem::fromMessageModel(row));
        }
        benchmark::DoNotOptimize(items);
    }
    reportRate(state, kWindow, 300000);
}
BENCHMARK(BM_FromMessageModel);

void BM_ResolveSystemMessageText(benchmark::State& state) {
    // Twelve inputs: four JSON payloads, five Chinese sentences, a bare key, an English sentence
    // and a line meant to match nothing. The rate is an average over this mix, so adding or
    // dropping a text moves it even when the code stays the same.
    const QStringList texts{
        uR"({"type":"red_packet_claimed","claimer_name":"Lina"})"_s,
        uR"({"type":"contact_added_system_message","adder_id":"u1","adder_name":"Al","target_id":"u2","target_name":"Bo"})"_s,
        uR"({"type":"meeting_started","host_user_id":"u2","host_name":"Han","title":"Weekly planning and review","meeting_type":"voice"})"_s,
        uR"({"type":"meeting_ended","title":"","end_reason":"timeout"})"_s,
        u"Lina 领取了红包"_s,
        u"A 已被 B 禁言 3天"_s,
        u"Ou 更新了群会议名称：新名字"_s,
        u"视频群会议已结束（无人加入）"_s,
        u"消息已撤回"_s,
        u"meeting_member_left"_s,
        u"The voice group meeting has ended (host_end)"_s,
        u"an ordinary line that matches nothing"_s,
    };
    // The same id as the adder in the contact payload, so that text is resolved for the person who
    // did the adding, while the meeting's host, u2, is somebody else.
    const std::optional<QString> me = u"u1"_s;
    for (auto _ : state) {
        for (const QString& text : texts) {
            benchmark::DoNotOptimize(resolveSystemMessageText(text, me));
        }
    }
    // Counted per text, not per pass: at the target the twelve texts together take 120 µs.
    reportRate(state, texts.size(), 100000);
}
BENCHMARK(BM_ResolveSystemMessageText);

void BM_FormatChatCallPreview(benchmark::State& state) {
    struct Call {
        QString text;
        ChatCallPreviewArgs args;
    };
    // The entries differ in where the facts are. Some have fields beside the text, some leave the
    // arguments empty so that the text is the only source, and the last has an empty text with
    // only the fields to go by.
    const QList<Call> calls{
        {u"Voice call"_s, {.callType = u"voice"_s, .status = u"hangup"_s, .durationSeconds = 65}},
        {u"Video call"_s, {.callType = u"video"_s, .status = u"timeout"_s, .isOutgoing = true}},
        {u"语音通话 已取消"_s, {}},
        {u"视频通话 00:45"_s, {}},
        {QString::fromUtf16(u"\u7487\uE162\u7176\u95AB\u6C33\u763D 01:05"), {}},
        {QString::fromUtf16(u"\u95AB\u763D\u7459 cancelled"), {}},
        {u"Missed voice call"_s, {.status = u"missed"_s}},
        {QString(), {.callType = u"voice"_s, .status = u"busy"_s}},
    };
    for (auto _ : state) {
        for (const Call& call : calls) {
            benchmark::DoNotOptimize(formatChatCallPreview(call.text, call.args));
        }
    }
    // Eight previews a pass, so the target leaves 16 µs for all of them.
    reportRate(state, calls.size(), 500000);
}
BENCHMARK(BM_FormatChatCallPreview);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows. Whatever is left ends the program with 1 before
    // anything runs, so a mistyped filter does not start the whole set.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
