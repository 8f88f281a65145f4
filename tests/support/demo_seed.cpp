// The demo account of the dev service: its people, chats, contacts, wallet and media.
#include "tests/support/demo_seed.h"

#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_video.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <tuple>

namespace zuvaro::testing {

namespace {

// Fills a fake service with a demo account through calls that each take the FakeService and change
// it. One user's seeding returns a small record of id and names, which later steps turn into
// members, senders and contacts. Accounts come before the chats that list them, and a chat before
// its messages, since addChat gives the id that messages are added under. Times are counted back
// from the clock at the moment of seeding, so the history looks recent on each run. Account and
// wallet ids are fixed, while chat uuids and message ids are new each time.
QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// Used for messages whose body is itself a record: the result goes in as the "text" string, so the
// reader finds JSON inside a string and has to parse it a second time, unlike "media" or "voice",
// which are nested objects.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// "语音通话" and "视频通话" as older clients stored them: their UTF-8 bytes read as GB18030.
QString garbledTitle(bool video) {
    // Neither array ends in a zero, so the length 6 is passed below by hand. Both must keep
    // exactly six units, or that number has to change with them. The QString constructor copies
    // the units.
    static constexpr char16_t voice[] = {0x7487, 0xE162, 0x7176, 0x95AB, 0x6C33, 0x763D};
    static constexpr char16_t videoUnits[] = {0x7459, 0x55DB, 0xE576, 0x95AB, 0x6C33, 0x763D};
    return QString(reinterpret_cast<const QChar*>(video ? videoUnits : voice), 6);
}

// One account of the demo. Its "uuid" is the id's text, the form the double's chat records
// use for "sender_id" and "user_id", so the client's own-message test (sender id against the
// signed-in uuid) holds here.
struct DemoUser {
    qint64 id = 0;
    QString username;
    QString nickname;

    // The decimal text, so 10001 becomes "10001". Messages, members, contacts and wallet records
    // must all take this form, as a number in one of them would not equal the text in another.
    QString idText() const { return QString::number(id); }
};

// Registers the account and hands back just the parts that later messages and member lists need;
// the phone and password stay with the service. The "id" is sent as a number and the "uuid" as its
// text, and the avatar is empty for each account made here.
DemoUser addDemoUser(FakeService& service, qint64 id, const QString& username, const QString& nickname,
                     const QString& phone, const QString& password) {
    service.addUser(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("uuid"), QString::number(id)},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("nickname"), nickname},
                                {QStringLiteral("avatar"), QString()},
                                {QStringLiteral("phone"), phone}},
                    password);
    return DemoUser{id, username, nickname};
}

// A chat member as GET /chat/{id}/members gives it; role 3 owner, 1 member.
QJsonObject member(const DemoUser& user, int role) {
    // The id goes in as text to match "sender_id" in the messages. Everyone starts offline and
    // unmuted, whichever chat the entry is for.
    return QJsonObject{
        {QStringLiteral("user_id"), user.idText()},
        {QStringLiteral("username"), user.username},
        {QStringLiteral("nickname"), user.nickname},
        {QStringLiteral("avatar"), QString()},
        {QStringLiteral("role"), role},
        {QStringLiteral("is_online"), false},
        {QStringLiteral("is_muted"), false},
    };
}

// Adds messages to one chat, oldest first, one minute apart.
class ChatSeed {
public:
    // Holds the service by reference, so the service must outlive this object. The start must be
    // large enough for the messages to come: with a start of 20, the twenty-first message is
    // stamped with the present and the next one with the future.
    ChatSeed(FakeService& service, qint64 chatId, int startMinutesAgo)
        : m_service(service), m_chatId(chatId), m_minutesAgo(startMinutesAgo) {}

    // The post-decrement stamps the message with the current count and leaves one less for the
    // next, so calls must be made in reading order. The private chat starts at 90 and has 24
    // messages, which gives 90 minutes ago for the first and 67 for the last.
    void add(const DemoUser& sender, int type, const QJsonObject& content) {
        m_service.addMessage(
            m_chatId, QJsonObject{
                          {QStringLiteral("msg_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {QStringLiteral("sender_id"), sender.idText()},
                          {QStringLiteral("sender_name"), sender.nickname},
                          {QStringLiteral("type"), type},
                          {QStringLiteral("content"), content},
                          {QStringLiteral("status"), 1},
                          {QStringLiteral("created_at"), minutesAgo(m_minutesAgo--)},
                      });
    }
    // For kinds whose whole body is one string: plain words, a system line, or the output of
    // compact(). Kinds with a nested object go through add() instead.
    void text(const DemoUser& sender, int type, const QString& text) {
        add(sender, type, QJsonObject{{QStringLiteral("text"), text}});
    }

private:
    FakeService& m_service;
    qint64 m_chatId;
    // Age in minutes of the next message, not of the last one added.
    int m_minutesAgo;
};

// Each in the other's contact list, as the service lists contacts.
void befriend(FakeService& service, const DemoUser& one, const DemoUser& other) {
    // Both "id" and "uuid" carry the same text id, in step with addDemoUser, where the uuid is the
    // id's text.
    const auto contact = [](const DemoUser& user) {
        return QJsonObject{{QStringLiteral("id"), user.idText()},
                           {QStringLiteral("uuid"), user.idText()},
                           {QStringLiteral("nickname"), user.nickname},
                           {QStringLiteral("username"), user.username},
                           {QStringLiteral("avatar"), QString()}};
    };
    // Two entries are needed because each list belongs to one owner: the first argument after the
    // service is the owner, the entry describes the other person.
    addFakeContact(service, one.id, contact(other));
    addFakeContact(service, other.id, contact(one));
}

// A file of the demo's messages, where pictures, players and downloads ask for it: the media
// host's upload path and the origin's and API's "/uploads" paths.
void seedDemoFile(FakeService& service, const QString& path, const QByteArray& body, const QByteArray& type) {
    // The first nine characters are cut without a check, so the path must begin with "/uploads/".
    // What is left is split at its first slash: "/uploads/demo/clip.webm" gives the folder "demo"
    // and the name "clip.webm". A path without a folder would find no slash, and both halves would
    // then be the whole name.
    const QString below = path.mid(QStringLiteral("/uploads/").size());
    const qsizetype slash = below.indexOf(u'/');
    seedFakeMediaFile(service, below.left(slash), below.mid(slash + 1), body, type);
    // The same bytes are registered again under the full path, so that a request by either route
    // gets the same file.
    seedFakeMediaDownload(service, path, body, type);
}

// The shortest document a PDF reader opens: one empty page.
QByteArray onePagePdf() {
    QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // An object's number is its place in this list plus one, and the objects refer to each other
    // by number: the catalog (1) names the page tree (2), which names the page (3). Reordering or
    // inserting an entry means rewriting these references. The page is 595 by 842 points, which is
    // A4.
    const QList<QByteArray> objects{
        QByteArrayLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
        QByteArrayLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        QByteArrayLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>")};
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset has to be taken before the object is appended, since the cross-reference
        // table points at the object's first byte. The header line is 9 bytes, so object 1 starts
        // at 9; it takes 49 bytes, so object 2 starts at 58, and object 3 at 115.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    // Where the "xref" word will begin, 186 for these three objects. It is kept now because the
    // end of the file must repeat it after "startxref", which is where a reader starts.
    const qsizetype table = pdf.size();
    // The count is one more than the objects, 4 here, because entry 0 is the head of the free list
    // and has to be present.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // The format fixes each entry at 20 bytes: ten digits of offset, five of generation, a letter
    // and a two-byte line end. Hence the padding with zeros (58 becomes 0000000058) and the space
    // before the newline, which must not be trimmed.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// The pictures, clip, voice note, document and stickers that the demo's messages name. The clip
// and the voice note are made with GStreamer's tools; without them those two stay unserved and
// the service says so.
void seedDemoMedia(FakeService& service) {
    // These paths have no leading slash, while the messages in seedDemo and the calls to
    // seedDemoFile write "/uploads/...". Apart from that the two must agree, and the width and
    // height here are repeated in the message that shows the picture.
    seedFakeMediaPicture(service, QStringLiteral("uploads/demo/harbour.jpg"), 1280, 960, 0x2E86AB);
    seedFakeMediaPicture(service, QStringLiteral("uploads/demo/harbour_thumb.jpg"), 320, 240, 0x2E86AB);
    seedFakeMediaPicture(service, QStringLiteral("uploads/demo/sketch.png"), 640, 480, 0xF6AE2D);
    seedFakeMediaPicture(service, QStringLiteral("uploads/demo/clip_thumb.jpg"), 480, 270, 0x33658A);
    seedDemoFile(service, QStringLiteral("/uploads/demo/itinerary.pdf"), onePagePdf(),
                 QByteArrayLiteral("application/pdf"));
    seedFakeMediaAnimation(service, QStringLiteral("uploads/stickers/duck/duck_03.json"));
    seedFakeMediaPicture(service, QStringLiteral("uploads/stickers/lina_pack/wave.webp"), 128, 128, 0xF26419);
    // The folder and what is made in it are deleted when this function returns, so the files have
    // to be read into memory before then, as the loop below does.
    QTemporaryDir folder;
    QString error;
    const QString clip = makeTestVideo(folder.path(), &error, QSize(320, 180), 60);
    // The sound is tried only after the clip succeeded. An empty tone therefore stands for either
    // failure, one test covers both, and the error text still tells of the step that failed.
    const QString tone = clip.isEmpty() ? QString() : makeTestSound(folder.path(), &error);
    // The clip and the voice note are served together or not at all: when just the sound fails,
    // the finished clip is left out too. The rest of the seeding goes on, and the messages that
    // name the two files are still added.
    if (tone.isEmpty()) {
        QTextStream(stderr) << "the demo's clip and voice note are not served: " << error << '\n';
        return;
    }
    // Pairs each made file with the path its message uses. The paths must match the "url" values
    // of the video and voice messages in seedDemo.
    for (const auto& [made, path, type] :
         {std::tuple{clip, QStringLiteral("/uploads/demo/clip.webm"), QByteArrayLiteral("video/webm")},
          std::tuple{tone, QStringLiteral("/uploads/demo/note.webm"), QByteArrayLiteral("audio/webm")}}) {
        QFile file(made);
        if (file.open(QIODevice::ReadOnly))
            seedDemoFile(service, path, file.readAll(), type);
    }
}

// The wallet's messages carry their record as it was when sent, as the service writes them.
struct DemoWalletRecords {
    QJsonObject packet;
    QJsonObject transfer;
};

// The red packet Lina sent in her chat, claimed by Demo, and the transfer Demo sent her, which
// she accepted: in the states the chat's messages tell.
DemoWalletRecords seedDemoWallet(FakeService& service, const DemoUser& demo, const DemoUser& lina,
                                 qint64 chatId) {
    // The packet and the transfer share this creation time and the expiry below, which lies a day
    // after seeding, so neither has run out while a fresh demo is in use.
    const QString created = minutesAgo(70);
    const QString expires = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
    DemoWalletRecords records;
    // Written in its unclaimed state: all of the 8.88 and the single share remain, and the status
    // is "active". This is the body that the type 12 message will carry.
    records.packet = QJsonObject{{QStringLiteral("id"), QStringLiteral("rp-1001")},
                                 {QStringLiteral("sender_id"), lina.idText()},
                                 {QStringLiteral("sender_name"), lina.nickname},
                                 {QStringLiteral("chat_id"), QString::number(chatId)},
                                 {QStringLiteral("type"), QStringLiteral("normal")},
                                 {QStringLiteral("total_amount"), 8.88},
                                 {QStringLiteral("total_count"), 1},
                                 {QStringLiteral("remaining_amount"), 8.88},
                                 {QStringLiteral("remaining_count"), 1},
                                 {QStringLiteral("message"), QStringLiteral("Happy Friday!")},
                                 {QStringLiteral("status"), QStringLiteral("active")},
                                 {QStringLiteral("expired_at"), expires},
                                 {QStringLiteral("created_at"), created}};
    addFakeRedPacket(service, records.packet);
    // The packet must have been added first, as the claim finds it by its id. Only the service and
    // ids are passed here, so the record returned to the caller still reads as unclaimed.
    claimFakeRedPacket(service, QStringLiteral("rp-1001"), demo.idText());
    records.transfer = QJsonObject{{QStringLiteral("id"), QStringLiteral("tf-2001")},
                                   {QStringLiteral("sender_id"), demo.idText()},
                                   {QStringLiteral("sender_name"), demo.nickname},
                                   {QStringLiteral("receiver_id"), lina.idText()},
                                   {QStringLiteral("receiver_name"), lina.nickname},
                                   {QStringLiteral("amount"), 120.0},
                                   {QStringLiteral("remark"), QStringLiteral("Train tickets")},
                                   {QStringLiteral("status"), QStringLiteral("pending")},
                                   {QStringLiteral("expired_at"), expires},
                                   {QStringLiteral("created_at"), created}};
    addFakeTransfer(service, records.transfer);
    // Settled by id after being added, in the same way as the packet; the returned record keeps
    // "pending" for the type 13 message, while the service's wallet goes on to the accepted state.
    settleFakeTransfer(service, QStringLiteral("tf-2001"), true);
    return records;
}

// Body of a type 11 message. The duration is in seconds, as the garbled voice title shows, where "
// 01:05" goes with 65; calls that were never connected, "timeout" and "cancel", have 0.
QJsonObject call(const QString& text, const QString& callType, const QString& status, int duration) {
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("call_type"), callType},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("duration"), duration}};
}

// One message of every wire type (1 to 13 and 99) with the bodies the client reads, in a
// private chat; the group chat holds the group's system texts.
DemoUser seedDemo(FakeService& service, DemoAccount& account) {
    const DemoUser demo = addDemoUser(service, 10001, QStringLiteral("demo"), QStringLiteral("Demo"),
                                      QStringLiteral("13800000001"), QStringLiteral("demo1234"));
    const DemoUser lina = addDemoUser(service, 10002, QStringLiteral("lina"), QStringLiteral("Lina"),
                                      QStringLiteral("13800000002"), QStringLiteral("lina1234"));
    const DemoUser bo = addDemoUser(service, 10003, QStringLiteral("bo"), QStringLiteral("Bo"),
                                    QStringLiteral("13800000003"), QStringLiteral("bo123456"));

    // The account is filled in as the ids become known: people here, each chat right after it is
    // added. The announcement channel's id is left to seedDemoAccount.
    account.demo = demo.id;
    account.lina = lina.id;
    account.bo = bo.id;
    // Only Lina and Bo become contacts. The echo account further down gets a chat with Demo but no
    // contact entry.
    befriend(service, demo, lina);
    befriend(service, demo, bo);
    seedDemoMedia(service);

    // The chat's own id comes back from the service and is what messages are added under; the
    // "uuid" is a separate random value. Type 1 is a private chat, and both sides have the plain
    // member role.
    const qint64 privateChat = service.addChat(QJsonObject{
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("type"), 1},
        {QStringLiteral("members"), QJsonArray{member(demo, 1), member(lina, 1)}},
        {QStringLiteral("created_at"), minutesAgo(120)},
    });
    account.linaChat = privateChat;
    ChatSeed chat(service, privateChat, 90);
    // A type 99 text comes in two forms in this demo: compact JSON with a "type" key, as here, and
    // a ready sentence, as near the end of this chat. Both are seeded so that the client meets
    // each.
    chat.text(lina, 99,
              compact({{QStringLiteral("type"), QStringLiteral("contact_added_system_message")},
                       {QStringLiteral("adder_id"), demo.idText()},
                       {QStringLiteral("adder_name"), demo.nickname},
                       {QStringLiteral("target_id"), lina.idText()},
                       {QStringLiteral("target_name"), lina.nickname}}));
    chat.text(lina, 1, QStringLiteral("Hi Demo, welcome to Zuvaro!"));
    chat.text(demo, 1, QStringLiteral("Thanks Lina!"));
    chat.add(lina, 2,
             {{QStringLiteral("text"), QString()},
              {QStringLiteral("media"),
               QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/demo/harbour.jpg")},
                           {QStringLiteral("thumbnail"), QStringLiteral("/uploads/demo/harbour_thumb.jpg")},
                           {QStringLiteral("width"), 1280},
                           {QStringLiteral("height"), 960},
                           {QStringLiteral("size"), 245760},
                           {QStringLiteral("mime_type"), QStringLiteral("image/jpeg")}}}});
    // Has words and no "thumbnail" key, where the picture before it has a thumbnail and empty
    // words, so the two cover both cases of a type 2 body.
    chat.add(demo, 2,
             {{QStringLiteral("text"), QStringLiteral("the sketch, no thumbnail")},
              {QStringLiteral("media"),
               QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/demo/sketch.png")},
                           {QStringLiteral("width"), 640},
                           {QStringLiteral("height"), 480},
                           {QStringLiteral("size"), 51200},
                           {QStringLiteral("mime_type"), QStringLiteral("image/png")}}}});
    // This body has no "text" key at all, which differs from the empty text of the first picture.
    chat.add(lina, 3,
             {{QStringLiteral("media"),
               QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/demo/clip.webm")},
                           {QStringLiteral("thumbnail"), QStringLiteral("/uploads/demo/clip_thumb.jpg")},
                           {QStringLiteral("width"), 1920},
                           {QStringLiteral("height"), 1080},
                           {QStringLiteral("duration"), 2},
                           {QStringLiteral("size"), 3145728},
                           {QStringLiteral("mime_type"), QStringLiteral("video/webm")}}}});
    chat.add(
        lina, 4,
        {{QStringLiteral("text"), QStringLiteral("[Voice]")},
         {QStringLiteral("voice"),
          QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/demo/note.webm")},
                      {QStringLiteral("duration"), 6},
                      {QStringLiteral("size"), 24576},
                      {QStringLiteral("transcript"), QStringLiteral("See you at the station at eight.")}}}});
    chat.add(demo, 5,
             {{QStringLiteral("text"), QStringLiteral("Itinerary")},
              {QStringLiteral("file"),
               QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/demo/itinerary.pdf")},
                           {QStringLiteral("name"), QStringLiteral("itinerary.pdf")},
                           {QStringLiteral("mime_type"), QStringLiteral("application/pdf")},
                           {QStringLiteral("size"), 183500}}}});
    chat.add(lina, 6,
             {{QStringLiteral("location"),
               QJsonObject{{QStringLiteral("latitude"), 31.2397},
                           {QStringLiteral("longitude"), 121.4998},
                           {QStringLiteral("title"), QStringLiteral("The Bund")},
                           {QStringLiteral("address"), QStringLiteral("Zhongshan East 1st Rd, Shanghai")}}}});
    chat.text(lina, 7, QStringLiteral("A message of a kind this client shows as text"));
    // The two type 8 messages differ in their file: this one names an animation in JSON, the one
    // from Demo a still webp picture. seedDemoMedia serves each by its own helper.
    chat.add(lina, 8,
             {{QStringLiteral("text"), QStringLiteral("[Sticker]")},
              {QStringLiteral("sticker"),
               QJsonObject{{QStringLiteral("pack_id"), QStringLiteral("duck")},
                           {QStringLiteral("sticker_id"), QStringLiteral("duck_03")},
                           {QStringLiteral("url"), QStringLiteral("/uploads/stickers/duck/duck_03.json")},
                           {QStringLiteral("emoji"), QStringLiteral("\U0001F986")}}}});
    chat.add(demo, 8,
             {{QStringLiteral("text"), QStringLiteral("[Sticker]")},
              {QStringLiteral("sticker"),
               QJsonObject{{QStringLiteral("pack_id"), QStringLiteral("lina_pack")},
                           {QStringLiteral("sticker_id"), QStringLiteral("wave")},
                           {QStringLiteral("url"), QStringLiteral("/uploads/stickers/lina_pack/wave.webp")},
                           {QStringLiteral("emoji"), QStringLiteral("\U0001F44B")}}}});
    chat.text(demo, 9, QStringLiteral("Another kind this client shows as text"));
    // Shares Bo's card, with the id as text like everywhere else. Bo was added above, so the card
    // leads to an account that exists.
    chat.add(
        lina, 10,
        {{QStringLiteral("text"), QStringLiteral("[Contact card]")},
         {QStringLiteral("contact"), QJsonObject{{QStringLiteral("user_id"), bo.idText()},
                                                 {QStringLiteral("nickname"), bo.nickname},
                                                 {QStringLiteral("username"), bo.username},
                                                 {QStringLiteral("avatar"), QString()},
                                                 {QStringLiteral("bio"), QStringLiteral("Weekend hiker")}}}});
    chat.add(demo, 11,
             call(QStringLiteral("Voice call"), QStringLiteral("voice"), QStringLiteral("hangup"), 65));
    chat.add(lina, 11,
             call(QStringLiteral("Video call"), QStringLiteral("video"), QStringLiteral("timeout"), 0));
    // The same kind of call as the two before, but with the title garbled and a suffix in plain
    // characters. The "call_type" and "status" fields stay readable, so the body still tells what
    // the call was.
    chat.add(lina, 11,
             call(garbledTitle(false) + QStringLiteral(" 01:05"), QStringLiteral("voice"),
                  QStringLiteral("hangup"), 65));
    chat.add(demo, 11,
             call(garbledTitle(true) + QStringLiteral(" cancelled"), QStringLiteral("video"),
                  QStringLiteral("cancel"), 0));
    // Seeded at this point because the next messages quote the returned records. Keeping one
    // source for both means the ids "rp-1001" and "tf-2001" in the chat are the ones the wallet
    // knows.
    const DemoWalletRecords wallet = seedDemoWallet(service, demo, lina, privateChat);
    chat.text(lina, 12, compact(wallet.packet));
    chat.text(demo, 99,
              compact({{QStringLiteral("type"), QStringLiteral("red_packet_claimed")},
                       {QStringLiteral("claimer_name"), demo.nickname}}));
    chat.text(demo, 13, compact(wallet.transfer));
    // A ready sentence, not JSON: it says that Lina has received the money, and follows the
    // transfer it belongs to. The next one says "you withdrew a message".
    chat.text(lina, 99, QStringLiteral("Lina 已收款"));
    chat.text(demo, 99, QStringLiteral("你撤回了一条消息"));
    chat.text(lina, 1, QStringLiteral("See you on Saturday!"));

    // A type 2 chat, with a name and description that the private chats lack. Demo is its owner
    // through role 3, which is why Demo also sends the system lines about creating and inviting.
    const qint64 group = service.addChat(QJsonObject{
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("type"), 2},
        {QStringLiteral("name"), QStringLiteral("Weekend hikers")},
        {QStringLiteral("description"), QStringLiteral("Trails, weather and who brings the tea.")},
        {QStringLiteral("is_public"), false},
        {QStringLiteral("members"), QJsonArray{member(demo, 3), member(lina, 1), member(bo, 1)}},
        {QStringLiteral("created_at"), minutesAgo(60)},
    });
    account.hikersChat = group;
    ChatSeed hikers(service, group, 55);
    // The three lines say that Demo created the group, invited Lina, and invited one member: the
    // last gives a count in place of a name.
    hikers.text(demo, 99, QStringLiteral("Demo 创建了群聊"));
    hikers.text(demo, 99, QStringLiteral("Demo 邀请 Lina 加入了群组"));
    hikers.text(demo, 99, QStringLiteral("Demo 邀请 1 位成员加入了群组"));
    hikers.text(bo, 1, QStringLiteral("Hello everyone"));
    // Start and end of one meeting, tied together here by the same title and meeting type, so the
    // pair must stay in this order. The later plain sentence is another form, for a video meeting
    // that ended with nobody joining.
    hikers.text(demo, 99,
                compact({{QStringLiteral("type"), QStringLiteral("meeting_started")},
                         {QStringLiteral("host_user_id"), demo.idText()},
                         {QStringLiteral("host_name"), demo.nickname},
                         {QStringLiteral("title"), QStringLiteral("Saturday route")},
                         {QStringLiteral("meeting_type"), QStringLiteral("voice")}}));
    hikers.text(demo, 99,
                compact({{QStringLiteral("type"), QStringLiteral("meeting_ended")},
                         {QStringLiteral("title"), QStringLiteral("Saturday route")},
                         {QStringLiteral("meeting_type"), QStringLiteral("voice")},
                         {QStringLiteral("end_reason"), QStringLiteral("host_end")}}));
    hikers.text(demo, 99, QStringLiteral("视频群会议已结束（无人加入）"));
    hikers.text(lina, 1, QStringLiteral("Bring rain jackets."));
    // An account that answers calls by itself, and calls back on "call me".
    const DemoUser echo = addDemoUser(service, 10004, QStringLiteral("echo"), QStringLiteral("Echo test"),
                                      QStringLiteral("13800000004"), QStringLiteral("echo1234"));
    const qint64 echoChat = service.addChat(QJsonObject{
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("type"), 1},
        {QStringLiteral("members"), QJsonArray{member(demo, 1), member(echo, 1)}},
        {QStringLiteral("created_at"), minutesAgo(30)},
    });
    ChatSeed echoSeed(service, echoChat, 20);
    echoSeed.text(
        echo, 1,
        QStringLiteral("Call me to test a call; send \"call me\" or \"video call me\" and I call you."));
    // Set on the service for the echo account's id alone; the other accounts seeded here get no
    // such answer.
    zuvaro::testing::setAutoAnswer(service, echo.id, std::chrono::seconds(2), std::chrono::minutes(2));
    // Handed back so that the further chats and the channel can list the same Demo as a member.
    return demo;
}

// Private chats with more people until `demo` has `total`, each with a short exchange; the
// newest are the last added.
void seedMoreChats(FakeService& service, const DemoUser& demo, int total) {
    // The private chats that seedDemo has already made, with Lina and with the echo account. It
    // must follow any change there, or the total comes out wrong. A total of 5 runs the loop for n
    // = 1 to 3; a total of 2 or less adds nothing.
    constexpr int kDemoChats = 2;
    for (int n = 1; n <= total - kDemoChats; ++n) {
        // Pads to two digits without cutting longer numbers: 7 gives "07" and 100 gives "100".
        const QString number = QString::number(n).rightJustified(2, u'0');
        // Ids start at 20001, well clear of the 10001 to 10009 used for the named accounts. The
        // phone keeps eleven digits up to n = 9999: for n = 7 it is "13900000007". These friends
        // are not put in the contact list.
        const DemoUser friendUser = addDemoUser(
            service, 20000 + n, QStringLiteral("friend") + number, QStringLiteral("Friend ") + number,
            QStringLiteral("1390000") + QString::number(n).rightJustified(4, u'0'),
            QStringLiteral("friend1234"));
        const qint64 chatId = service.addChat(QJsonObject{
            {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("type"), 1},
            {QStringLiteral("members"), QJsonArray{member(demo, 1), member(friendUser, 1)}},
            {QStringLiteral("created_at"), minutesAgo(600 + 10 * n)},
        });
        // The messages, not the creation times, make later chats newer. Chat 1 is stamped 299, 298
        // and 297 minutes ago, chat 2 298, 297 and 296, although chat 2 was created ten minutes
        // earlier. The three stamps stay in the past up to n = 298.
        ChatSeed chat(service, chatId, 300 - n);
        chat.text(friendUser, 1, QStringLiteral("Hello from ") + friendUser.nickname);
        chat.text(demo, 1,
                  QStringLiteral("Hi ") + friendUser.nickname + QStringLiteral(", good to hear from you"));
        chat.text(friendUser, 1, QStringLiteral("Talk soon"));
    }
}

// The announcement channel: 40 posts of texts and pictures, spread over the last ten days.
qint64 seedAnnouncementChannel(FakeService& service, const DemoUser& demo) {
    const DemoUser team =
        addDemoUser(service, 10009, QStringLiteral("zuvaro_team"), QStringLiteral("Zuvaro Team"),
                    QStringLiteral("13800000009"), QStringLiteral("team12345"));
    // Type 3 marks the channel. It is dated eleven days back so that it exists before its first
    // post, which is just under ten days old. The team has role 3 and sends every post, while Demo
    // is a plain member.
    const qint64 channel = service.addChat(QJsonObject{
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("type"), 3},
        {QStringLiteral("name"), QStringLiteral("Official Announcements")},
        {QStringLiteral("members"), QJsonArray{member(demo, 1), member(team, 3)}},
        {QStringLiteral("created_at"), minutesAgo(60 * 24 * 11)},
    });
    for (int i = 0; i < 40; ++i) {
        // One post every six hours, from ten days ago to a few minutes ago.
        const int minutes = (39 - i) * 6 * 60 + 5;
        QJsonObject content{
            {QStringLiteral("text"), QStringLiteral("Announcement %1: what is new this week.").arg(i + 1)}};
        int type = 1;
        // Takes i = 2, 7, 12 and so on to 37: eight pictures among 32 texts.
        if (i % 5 == 2) {
            // The file is named by i, while the text posts count from i + 1. The colour moves on
            // with i so that the pictures can be told apart: i = 2 adds 0x1414 and gives 0x348D0A.
            zuvaro::testing::seedFakeMediaPicture(service,
                                                  QStringLiteral("uploads/announcements/%1.png").arg(i), 640,
                                                  360, 0x3478F6 + quint32(i) * 0x0A0A);
            // Replaces the whole body, so the numbered text made above is dropped; the post for i
            // = 2 shows a picture and no "Announcement 3" appears.
            content = QJsonObject{
                {QStringLiteral("text"), QString()},
                {QStringLiteral("media"),
                 QJsonObject{{QStringLiteral("url"), QStringLiteral("/uploads/announcements/%1.png").arg(i)},
                             {QStringLiteral("width"), 640},
                             {QStringLiteral("height"), 360},
                             {QStringLiteral("size"), 2048},
                             {QStringLiteral("mime_type"), QStringLiteral("image/png")}}}};
            type = 2;
        }
        // Built directly instead of through ChatSeed, which steps one minute per message and could
        // not space the posts six hours apart. The fields are the same as there and should be kept
        // in step.
        service.addMessage(channel,
                           QJsonObject{
                               {QStringLiteral("msg_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {QStringLiteral("sender_id"), team.idText()},
                               {QStringLiteral("sender_name"), team.nickname},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("content"), content},
                               {QStringLiteral("status"), 1},
                               {QStringLiteral("created_at"), minutesAgo(minutes)},
                           });
    }
    return channel;
}

}  // namespace

// seedDemo has to run first: the other two need the Demo account it returns, and seedMoreChats
// counts on its two private chats being there. `chats` covers private chats only, so the group and
// the channel come on top, and a value below 2 still leaves those two.
DemoAccount seedDemoAccount(FakeService& service, int chats) {
    DemoAccount account;
    const DemoUser demo = seedDemo(service, account);
    seedMoreChats(service, demo, chats);
    account.announcementChannel = seedAnnouncementChannel(service, demo);
    return account;
}

}  // namespace zuvaro::testing
