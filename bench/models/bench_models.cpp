// Read rates of the wire models on one core: Message.fromJson over already parsed objects, a
// page of messages and a 500-chat list body from the text the service sends.
#include "app/core/models/chat.h"
#include "app/core/models/message.h"
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "framework/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Media addresses resolve against a fixed base, without touching the user's own settings.
struct Media {
    // The order of these members matters: the preferences need the directory's path and the
    // endpoints need the preferences. Destruction runs the other way, so the directory is removed
    // last.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    api::EndpointManager endpoints{
        api::EndpointSettings::forDefaults(QStringLiteral("https://api.zuvaro.test"),
                                           QStringLiteral("wss://ws.zuvaro.test")),
        preferences};
    // The readers take nothing but JSON, so the endpoints are published once here instead of being
    // passed along with each call.
    Media() { endpoints.publish(); }
};

// The static is built on the first call and lives until the program ends. Callers run this before
// their timed loop, so the set-up is not part of any figure.
void ensureMedia() {
    static Media media;
}

// A text message as a group chat page carries it: sender with avatar and VIP mark, a quote,
// a reaction, server times.
QJsonObject textMessage(int i) {
    // Only the id, the message id and the sequence number depend on i; for 1 they are 900001, a
    // text ending in 000000000001, and 10001. The number is padded to 12 digits, so every message
    // id has the same length.
    return QJsonObject{
        {QStringLiteral("id"), 900000 + i},
        {QStringLiteral("msg_id"),
         QStringLiteral("0b6f7f8e-5d1c-4a51-9a3e-%1").arg(i, 12, 10, QLatin1Char('0'))},
        {QStringLiteral("chat_id"), QStringLiteral("4711")},
        {QStringLiteral("seq"), 10000 + i},
        {QStringLiteral("sender_id"), QStringLiteral("10023")},
        {QStringLiteral("sender_name"), QStringLiteral("Lina")},
        {QStringLiteral("sender_avatar"), QStringLiteral("/uploads/avatars/10023.jpg")},
        {QStringLiteral("sender_nickname_color"), QStringLiteral("name:4")},
        {QStringLiteral("sender_vip"),
         QJsonObject{{QStringLiteral("level"), 3},
                     {QStringLiteral("badge"), QStringLiteral("gold")},
                     {QStringLiteral("badge_icon"), QStringLiteral("/uploads/vip/gold.png")},
                     {QStringLiteral("is_active"), true}}},
        {QStringLiteral("type"), 1},
        {QStringLiteral("content"),
         QJsonObject{{QStringLiteral("text"),
                      QStringLiteral("See you at the station at eight, the train leaves at 8:15.")}}},
        {QStringLiteral("reply_to"),
         QJsonObject{{QStringLiteral("msg_id"), QStringLiteral("c-1")},
                     {QStringLiteral("sender_id"), QStringLiteral("10001")},
                     {QStringLiteral("sender_name"), QStringLiteral("Demo")},
                     {QStringLiteral("content"), QStringLiteral("When do we meet?")}}},
        {QStringLiteral("reactions"),
         QJsonArray{
             QJsonObject{{QStringLiteral("emoji"), QStringLiteral("👍")},
                         {QStringLiteral("user_id"), QStringLiteral("10001")},
                         {QStringLiteral("user_name"), QStringLiteral("Demo")},
                         {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:01:02.345678Z")}}}},
        {QStringLiteral("status"), 2},
        {QStringLiteral("is_revoked"), false},
        {QStringLiteral("is_edited"), false},
        {QStringLiteral("burn_after_read"), false},
        {QStringLiteral("burn_after_seconds"), 0},
        {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00.123456Z")},
    };
}

// Starts from the text message and replaces what differs: inserting under an existing key
// overwrites its value. The quote and the reaction are removed, so this row exercises the media
// object instead of those two readers.
QJsonObject imageMessage(int i) {
    QJsonObject message = textMessage(i);
    message.insert(QStringLiteral("type"), 2);
    message.remove(QStringLiteral("reply_to"));
    message.remove(QStringLiteral("reactions"));
    // The addresses are relative paths, the form for which the base set up by ensureMedia is
    // needed.
    message.insert(
        QStringLiteral("content"),
        QJsonObject{{QStringLiteral("media"),
                     QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/chat/4711/p.jpg")},
                                 {QStringLiteral("thumbnail"), QStringLiteral("/uploads/chat/4711/p_t.jpg")},
                                 {QStringLiteral("width"), 1280},
                                 {QStringLiteral("height"), 960},
                                 {QStringLiteral("size"), 284113},
                                 {QStringLiteral("mime_type"), QStringLiteral("image/jpeg")}}}});
    return message;
}

// Every third row, starting with 0, is a one-to-one chat and the others are groups: 167 and 333 of
// the 500 rows. Unread counts run from 0 to 6, the first three rows are pinned and every eleventh
// is muted, so both values of each flag occur.
QJsonObject chatRow(int i) {
    const bool group = i % 3 != 0;
    QJsonObject row{
        {QStringLiteral("id"), 50000 + i},
        {QStringLiteral("chat_id"), QString::number(7000 + i)},
        {QStringLiteral("last_msg_text"), QStringLiteral("Sounds good, talk tomorrow")},
        {QStringLiteral("last_msg_sender"), QStringLiteral("Lina")},
        {QStringLiteral("last_msg_time"), QStringLiteral("2024-05-01T08:00:00.123456Z")},
        {QStringLiteral("last_msg_type"), 1},
        {QStringLiteral("last_msg_seq"), 1200 + i},
        {QStringLiteral("unread_count"), i % 7},
        {QStringLiteral("is_pinned"), i < 3},
        {QStringLiteral("is_muted"), i % 11 == 0},
        {QStringLiteral("name"),
         group ? QStringLiteral("Weekend hikers %1").arg(i) : QStringLiteral("Lina %1").arg(i)},
        {QStringLiteral("avatar"), QStringLiteral("/uploads/avatars/%1.jpg").arg(7000 + i)},
        {QStringLiteral("type"), group ? 2 : 1},
        {QStringLiteral("member_count"), group ? 48 : 2},
    };
    // Only one-to-one rows carry the other person's fields, so the two kinds differ in their keys
    // as well as in their values.
    if (!group) {
        row.insert(QStringLiteral("target_id"), 10000 + i);
        row.insert(QStringLiteral("target_uuid"),
                   QStringLiteral("5c1f0d6e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        row.insert(QStringLiteral("username"), QStringLiteral("lina%1").arg(i));
        row.insert(QStringLiteral("vip"),
                   QJsonObject{{QStringLiteral("level"), 2}, {QStringLiteral("is_active"), true}});
    }
    return row;
}

// Wraps the data the way the two body benchmarks unwrap it. The data may be an array, as for the
// message page, or an object, as for the chat list. The compact form adds no white space to the
// bytes that are parsed.
QByteArray envelope(const QJsonValue& data) {
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                     {QStringLiteral("message"), QStringLiteral("ok")},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// The object is parsed before the loop, so the rate is that of the reader alone. Each iteration
// also destroys the message it made, and that cost is included.
void messageRate(benchmark::State& state, const QJsonObject& json) {
    ensureMedia();
    for (auto _ : state) {
        std::optional<Message> message = Message::fromJson(json);
        benchmark::DoNotOptimize(message);
        // A message that cannot be read ends the run with an error; otherwise the rate of a quick
        // refusal could pass for a good result. The break is needed because SkipWithError does not
        // leave the loop by itself.
        if (!message) {
            state.SkipWithError("message not read");
            break;
        }
    }
    // Turns the iterations into messages per second, one for each iteration.
    state.SetItemsProcessed(state.iterations());
}

void BM_MessageFromJson_Text(benchmark::State& state) {
    messageRate(state, textMessage(1));
}
BENCHMARK(BM_MessageFromJson_Text);

void BM_MessageFromJson_Image(benchmark::State& state) {
    messageRate(state, imageMessage(1));
}
BENCHMARK(BM_MessageFromJson_Image);

void BM_MessageFromJson_Minimal(benchmark::State& state) {
    // Has no sender name, avatar, VIP mark, quote or reaction, and its time has no fraction of a
    // second. Compared with the full text message it shows what those fields cost.
    messageRate(state, QJsonObject{{QStringLiteral("id"), 1},
                                   {QStringLiteral("msg_id"), QStringLiteral("m")},
                                   {QStringLiteral("chat_id"), QStringLiteral("4711")},
                                   {QStringLiteral("seq"), 1},
                                   {QStringLiteral("sender_id"), QStringLiteral("10023")},
                                   {QStringLiteral("type"), 1},
                                   {QStringLiteral("content"),
                                    QJsonObject{{QStringLiteral("text"), QStringLiteral("hi")}}},
                                   {QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:00:00Z")}});
}
BENCHMARK(BM_MessageFromJson_Minimal);

// A 100-message page from its text: JSON parse plus the readers.
void BM_MessagePageBody(benchmark::State& state) {
    ensureMedia();
    QJsonArray list;
    for (int i = 0; i < 100; ++i) {
        // Every fourth row is a picture, so the page holds 25 pictures and 75 texts.
        list.append(i % 4 == 0 ? imageMessage(i) : textMessage(i));
    }
    const QByteArray body = envelope(list);
    for (auto _ : state) {
        // Parsing belongs to the timed part here, unlike in messageRate, so the figure covers the
        // whole way from bytes to models.
        const QJsonArray rows =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
        QList<Message> messages;
        // One allocation up front, so growing the list does not blur the cost of reading.
        messages.reserve(rows.size());
        for (const QJsonValue& row : rows) {
            if (std::optional<Message> message = Message::fromJson(row.toObject())) {
                messages.append(std::move(*message));
            }
        }
        benchmark::DoNotOptimize(messages);
    }
    // Rates are given per row and per byte: 10 iterations count as 1,000 messages and ten times
    // the body's length.
    state.SetItemsProcessed(state.iterations() * 100);
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_MessagePageBody);

// A chat list body of 500 rows from its text: JSON parse plus UserChat.fromJson of each row.
void BM_ChatListBody500(benchmark::State& state) {
    ensureMedia();
    QJsonArray list;
    for (int i = 0; i < 500; ++i) {
        list.append(chatRow(i));
    }
    // The rows sit one level deeper than in the message page, under "list" inside the data object,
    // so the loop below has one more step to reach them.
    const QByteArray body =
        envelope(QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("has_more"), false}});
    for (auto _ : state) {
        const QJsonArray rows = QJsonDocument::fromJson(body)
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toObject()
                                    .value(QStringLiteral("list"))
                                    .toArray();
        QList<UserChat> chats;
        chats.reserve(rows.size());
        for (const QJsonValue& row : rows) {
            // A row that cannot be read is left out of the list, and the count check after the
            // loop then notices it.
            if (std::optional<UserChat> chat = UserChat::fromJson(row.toObject())) {
                chats.append(std::move(*chat));
            }
        }
        // The item rate below assumes 500 rows in each iteration, so a shorter list stops the run
        // with an error.
        if (chats.size() != 500) {
            state.SkipWithError("rows not read");
            break;
        }
        benchmark::DoNotOptimize(chats);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.SetBytesProcessed(state.iterations() * body.size());
    // A rate counter is divided by the measured time: 200 bodies in half a second show as 400 per
    // second.
    state.counters["bodies/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatListBody500);

}  // namespace

// The models need no widgets, so the core application object is enough and no display is required.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows. Anything left over is reported and ends the program
    // with status 1 before a benchmark runs, so a mistyped option does not pass unnoticed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
