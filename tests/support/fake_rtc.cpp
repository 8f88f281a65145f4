/*
 * Links media sessions and scripted peers inside one process through the hub's shared member list.
 * A join, publication change or leave alters that list at once, while the signal about it goes out
 * later on the framework clock with copies of the member. Operations passed to enter() are
 * recorded first, then refused or held as a test arranged beforehand. The hub shares ownership of
 * the engines and rooms it makes, so the raw pointers it hands out stay valid while it lives.
 */
#include "tests/support/fake_rtc.h"

#include "app/core/services/rtc/rtc_exception.h"
#include "framework/clock.h"
#include "framework/completion.h"

#include <QJsonDocument>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

using Form = FakeRtcPeer::Form;

}  // namespace

// ---- records --------------------------------------------------------------------------------

QString RtcOperation::text() const {
    QStringList parts;
    for (const QJsonValue& arg : args) {
        // QJsonDocument takes an array or object, not a bare value, so each argument is wrapped in
        // an array and the brackets cut off again: "ch" becomes ["ch"], then "ch".
        const QByteArray compact = QJsonDocument(QJsonArray{arg}).toJson(QJsonDocument::Compact);
        parts.append(QString::fromUtf8(compact.mid(1, compact.size() - 2)));
    }
    return name + u'(' + parts.join(u',') + u')';
}

// ---- peers ----------------------------------------------------------------------------------

FakeRtcPeer::FakeRtcPeer(FakeRtcHub& hub, Form form, QString space, qint64 uid, QString identity,
                         QObject* parent)
    : QObject(parent)
    , m_hub(&hub)
    , m_form(form)
    , m_space(std::move(space))
    , m_uid(uid)
    , m_identity(std::move(identity)) {}

FakeRtcPeer::~FakeRtcPeer() = default;

void FakeRtcPeer::run(Step step) {
    // Steps scheduled by play() can come due after the hub is gone.
    if (!m_hub)
        return;
    // setPublishing() takes both flags, so the current ones are read first and a step on one track
    // passes the other unchanged.
    const FakeRtcHub::Member* self = m_memberId ? m_hub->member(m_memberId) : nullptr;
    const bool video = self && self->video;
    const bool audio = self && self->audio;
    switch (step) {
        case Step::join:
            // Joining twice keeps the first membership; the null session marks a member without an
            // engine or room.
            if (!m_memberId)
                m_memberId = m_hub->join(m_form, m_space, m_uid, m_identity, nullptr, false, false);
            return;
        case Step::publishVideo:
            if (m_memberId)
                m_hub->setPublishing(m_memberId, true, audio);
            return;
        case Step::publishAudio:
            if (m_memberId)
                m_hub->setPublishing(m_memberId, video, true);
            return;
        case Step::unpublishVideo:
            if (m_memberId)
                m_hub->setPublishing(m_memberId, false, audio);
            return;
        case Step::unpublishAudio:
            if (m_memberId)
                m_hub->setPublishing(m_memberId, video, false);
            return;
        case Step::leave:
            // The id is zeroed before the hub is called, so isJoined() is already false and a
            // second leave does nothing.
            if (m_memberId)
                m_hub->leave(std::exchange(m_memberId, 0));
            return;
    }
}

void FakeRtcPeer::play(const QList<Step>& steps, std::chrono::milliseconds interval) {
    // All timers start now with growing delays: an interval of 100 ms runs three steps at 100, 200
    // and 300 ms.
    std::chrono::milliseconds at = interval;
    for (const Step step : steps) {
        ClockTimer::singleShot(at, this, [this, step] { run(step); });
        at += interval;
    }
}

// ---- hub ------------------------------------------------------------------------------------

FakeRtcHub::FakeRtcHub(QObject* parent) : QObject(parent) {}

FakeRtcHub::~FakeRtcHub() {
    // The sessions go first, while the members they leave are still here; nobody is told.
    m_closing = true;
    // A session held nowhere else is destroyed here; one that is still shared outlives the hub.
    m_engines.clear();
    m_rooms.clear();
}

QStringList FakeRtcHub::calls(const QString& session, const QStringList& names) const {
    QStringList found;
    for (const RtcOperation& operation : m_operations) {
        if (operation.session == session && (names.isEmpty() || names.contains(operation.name)))
            found.append(operation.text());
    }
    return found;
}

// Refusals queue up, and the oldest with a matching name applies first. A `times` of zero or less
// still refuses once.
void FakeRtcHub::refuseNext(const QString& name, std::optional<int> code, const QString& message, int times) {
    m_refusals.append(Refusal{name, code, message, times});
}

// Each call adds one entry, so two calls with the same name hold two operations.
void FakeRtcHub::holdNext(const QString& name) {
    m_holdNext.append(name);
}

int FakeRtcHub::heldCount(const QString& name) const {
    return int(
        std::count_if(m_held.begin(), m_held.end(), [&](const Hold& hold) { return hold.name == name; }));
}

// Matching holds leave m_held before any is completed, so code resumed by a completion can change
// the list without disturbing these loops.
void FakeRtcHub::releaseHeld(const QString& name, std::optional<QString> failure) {
    QList<Hold> released;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->name == name) {
            released.append(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    // The failure is stored before complete() because enter() reads it on waking.
    for (const Hold& hold : released) {
        *hold.failure = failure;
        hold.done->complete();
    }
}

void FakeRtcHub::grantToken(const QString& token, const QString& room, const QString& identity) {
    m_grants.insert(token, Grant{room, identity});
}

std::optional<FakeRtcHub::Grant> FakeRtcHub::grantOf(const QString& token) const {
    const auto it = m_grants.constFind(token);
    if (it == m_grants.constEnd())
        return std::nullopt;
    return *it;
}

QList<FakeRtcEngine*> FakeRtcHub::engines() const {
    QList<FakeRtcEngine*> made;
    for (const std::shared_ptr<FakeRtcEngine>& engine : m_engines)
        made.append(engine.get());
    return made;
}

QList<FakeRtcRoom*> FakeRtcHub::rooms() const {
    QList<FakeRtcRoom*> made;
    for (const std::shared_ptr<FakeRtcRoom>& room : m_rooms)
        made.append(room.get());
    return made;
}

FakeRtcEngine* FakeRtcHub::lastEngine() const {
    return m_engines.empty() ? nullptr : m_engines.back().get();
}

FakeRtcRoom* FakeRtcHub::lastRoom() const {
    return m_rooms.empty() ? nullptr : m_rooms.back().get();
}

// Numbering follows the list's size, which works because entries stay until the hub's destructor;
// engines and rooms count separately.
std::shared_ptr<FakeRtcEngine> FakeRtcHub::makeEngine() {
    const QString session = u"engine-"_s + QString::number(m_engines.size() + 1);
    auto engine = std::make_shared<FakeRtcEngine>(*this, session);
    m_engines.push_back(engine);
    record(session, u"createEngine"_s);
    return engine;
}

std::shared_ptr<FakeRtcRoom> FakeRtcHub::makeRoom() {
    const QString session = u"room-"_s + QString::number(m_rooms.size() + 1);
    auto room = std::make_shared<FakeRtcRoom>(*this, session);
    m_rooms.push_back(room);
    record(session, u"createRoom"_s);
    return room;
}

void FakeRtcHub::record(const QString& session, const QString& name, const QJsonArray& args) {
    m_operations.append(RtcOperation{session, name, args});
}

// The order matters: a refused operation is still recorded, and it leaves a hold of the same name
// for the next call.
QCoro::Task<void> FakeRtcHub::enter(QString session, QString name, QJsonArray args) {
    record(session, name, args);
    for (auto it = m_refusals.begin(); it != m_refusals.end(); ++it) {
        if (it->name != name)
            continue;
        // The exception is built before erase() invalidates the iterator. With `times` 2, the
        // first call leaves 1 and the second reaches 0 and removes the entry.
        const rtc::RtcException refusal(it->message, it->code);
        if (--it->times <= 0)
            m_refusals.erase(it);
        throw refusal;
    }
    if (!m_holdNext.removeOne(name))
        co_return;
    // The copy in m_held shares both pointers with this one, so a failure set by releaseHeld() is
    // seen here after that entry is erased.
    Hold hold{name, std::make_shared<Completion>(), std::make_shared<std::optional<QString>>()};
    m_held.append(hold);
    Completion::Awaiter released = hold.done->wait();
    co_await released;
    if (*hold.failure)
        throw rtc::RtcException(**hold.failure);
}

// Latency is read when the event is scheduled, so changing it does not move pending ones. While
// the hub closes, events are dropped.
void FakeRtcHub::later(std::function<void()> work) {
    if (m_closing)
        return;
    ClockTimer::singleShot(latency, this, std::move(work));
}

// The member is visible to membersOf() before memberJoined is emitted. Ids start at 1, which
// leaves 0 to mean "not joined".
int FakeRtcHub::join(Form form, const QString& space, qint64 uid, const QString& identity, QObject* session,
                     bool video, bool audio) {
    Member member{m_nextMemberId++, form, space, uid, identity, video, audio, session};
    m_members.append(member);
    later([this, member] { Q_EMIT memberJoined(member); });
    return member.id;
}

// Setting the flags a member already has emits nothing, and an unknown id is ignored.
void FakeRtcHub::setPublishing(int memberId, bool video, bool audio) {
    for (Member& member : m_members) {
        if (member.id != memberId)
            continue;
        const Member before = member;
        member.video = video;
        member.audio = audio;
        if (before.video != video || before.audio != audio) {
            // Copies fix the state of this change, so two quick switches arrive as two signals,
            // each with its own before and after.
            const Member after = member;
            later([this, before, after] { Q_EMIT memberChanged(before, after); });
        }
        return;
    }
}

void FakeRtcHub::leave(int memberId) {
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->id != memberId)
            continue;
        // Copied before erase() so that memberLeft can still carry the member's last flags.
        const Member gone = *it;
        m_members.erase(it);
        later([this, gone] { Q_EMIT memberLeft(gone); });
        return;
    }
}

// The default `except` of 0 matches no member id and leaves nobody out.
QList<FakeRtcHub::Member> FakeRtcHub::membersOf(Form form, const QString& space, int except) const {
    QList<Member> found;
    for (const Member& member : m_members) {
        if (member.form == form && member.space == space && member.id != except)
            found.append(member);
    }
    return found;
}

// The pointer leads into m_members, so use it before the next join or leave, which can move or
// remove entries.
const FakeRtcHub::Member* FakeRtcHub::member(int memberId) const {
    for (const Member& member : m_members) {
        if (member.id == memberId)
            return &member;
    }
    return nullptr;
}

// ---- factory --------------------------------------------------------------------------------

std::shared_ptr<rtc::RtcEngine> FakeRtcFactory::createEngine() {
    // Once the hub is gone the factory returns null instead of a session.
    return m_hub ? m_hub->makeEngine() : nullptr;
}

std::shared_ptr<rtc::RtcRoom> FakeRtcFactory::createRoom() {
    return m_hub ? m_hub->makeRoom() : nullptr;
}

}  // namespace zuvaro::testing

#include "moc_fake_rtc.cpp"
