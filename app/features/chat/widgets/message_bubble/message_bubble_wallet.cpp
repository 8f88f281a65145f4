/*
 * Shows a red packet or a transfer in a chat row as a live card. The message's content is parsed
 * into a record whose status and sender are reset, and that record seeds a LiveWalletState taken
 * from a registry. The state looks in the memory cache, then the stored cache, then asks the
 * server, and announces each new record through changed(). WalletCardContent hosts the card widget
 * in the row, rebuilds it on that signal and turns a tap into a detail sheet. Signals must be
 * connected before start(), because a cached record can be announced while start() is still
 * running.
 */
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet_sheet_parts.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/request_client.h"
#include "app/core/utils/stable_hash.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"
#include "app/features/chat/widgets/message_bubble/wallet_status_cache.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/widgets/red_packet_bubble.h"
#include "app/features/wallet/widgets/transfer_bubble.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// ---- the rules ----------------------------------------------------------------------------------

namespace wallet_bubble_rules {

namespace {

// The message's creation instant is marked as UTC, so a fallback record carries the time of its
// message.
WalletTime messageTime(const MessageItem& item) {
    WalletTime time;
    time.instant = item.createdAt;
    time.isUtc = true;
    return time;
}

// The content as a JSON object's text when it looks like one; none otherwise.
template <typename Record>
std::optional<Record> readContent(const MessageItem& item, QStringView area) {
    if (!item.content.startsWith(u'{'))
        return std::nullopt;
    QString error;
    std::optional<Record> record;
    // Parsing can fail in two ways: by returning no record and filling the error text, or by
    // throwing. Both end in the same warning and an empty result, so callers have one failure case
    // to handle.
    try {
        record = Record::fromJsonText(item.content.toUtf8(), &error);
    } catch (const std::exception& thrown) {
        error = QString::fromUtf8(thrown.what());
    }
    if (!record)
        qWarning().noquote() << u"["_s + area + u"] Parse error: "_s + error;
    return record;
}

}  // namespace

// Content that is not JSON or fails to parse still yields a record, so a card can be drawn. The
// message's id then stands in for the record's id, amounts are zero, and the status is active so
// that the record counts as open.
RedPacketInfo redPacketRecordOf(const MessageItem& item) {
    if (std::optional<RedPacketInfo> record = readContent<RedPacketInfo>(item, u"RedPacket"))
        return *record;
    RedPacketInfo fallback;
    fallback.id = item.id;
    fallback.sender_id = item.senderId;
    fallback.type = RedPacketType::normal;
    fallback.total_amount = 0;
    fallback.total_count = 1;
    fallback.remaining_amount = 0;
    fallback.remaining_count = 0;
    fallback.message = AppLocalizations::current().get(u"best_wishes_and_good_luck");
    fallback.status = RedPacketStatus::active;
    fallback.created_at = messageTime(item);
    return fallback;
}

// Works like the red-packet version: a parsed record is returned as it is, otherwise a pending
// transfer of amount 0 is built from the message's id, sender and time.
TransferInfo transferRecordOf(const MessageItem& item) {
    if (std::optional<TransferInfo> record = readContent<TransferInfo>(item, u"Transfer"))
        return *record;
    TransferInfo fallback;
    fallback.id = item.id;
    fallback.sender_id = item.senderId;
    fallback.amount = 0;
    fallback.status = TransferStatus::pending;
    fallback.created_at = messageTime(item);
    return fallback;
}

// A message's content can claim any status or sender, so neither is kept. The packet goes back to
// active and unclaimed, and the sender comes from the message itself. For example, content that
// says the packet was claimed for 5 is still shown as open until a cached or fetched record
// replaces it.
RedPacketInfo unconfirmedRedPacket(RedPacketInfo record, const MessageItem& item) {
    record.status = RedPacketStatus::active;
    record.is_claimed = false;
    record.claimed_amount.reset();
    record.sender_id = item.senderId;
    record.sender_name = item.senderName;
    return record;
}

// Same rule as for red packets: the content's status and sender are overwritten, while the amount
// and the other fields stay as parsed.
TransferInfo unconfirmedTransfer(TransferInfo record, const MessageItem& item) {
    record.status = TransferStatus::pending;
    record.sender_id = item.senderId;
    record.sender_name = item.senderName;
    return record;
}

// Open means the status may still change. A cached record that is not open ends the loading
// without a server request, and global refreshes skip it.
bool isOpen(const RedPacketInfo& record) {
    return record.status == RedPacketStatus::active;
}

bool isOpen(const TransferInfo& record) {
    return record.status == TransferStatus::pending;
}

// The pause before the first server request depends on the record's id, so cards that appear
// together do not all ask at the same moment. An index of 0 gives 200 ms and an index of 350 gives
// 550 ms.
int staggerMs(const QString& recordId) {
    return 200 + stableHashIndex(recordId, 800);
}

}  // namespace wallet_bubble_rules

// ---- the live state -----------------------------------------------------------------------------

namespace {

QString idOf(const WalletRecord& record) {
    return std::visit([](const auto& info) { return info.id; }, record);
}

// The visit picks the isOpen overload for the held type: active for a red packet, pending for a
// transfer.
bool openRecord(const WalletRecord& record) {
    return std::visit([](const auto& info) { return wallet_bubble_rules::isOpen(info); }, record);
}

// One status request on a client of its own; none for any answer that is not a record.
template <typename Info, typename Call>
QCoro::Task<std::optional<WalletRecord>> fetchWalletRecordOf(QPointer<ProviderContainer> container, Call call,
                                                             std::function<bool(api::ApiClient*)> started) {
    QCoro::Task<std::optional<api::ApiResponse<Info>>> request =
        wallet_sheet_parts::walletSheetRequest<Info>(container, call, std::move(started));
    const std::optional<api::ApiResponse<Info>> response = co_await std::move(request);
    // A missing response, an unsuccessful one and a successful one without data all become an
    // empty result, so the caller keeps whatever record it has.
    if (response && response->isSuccess() && response->data())
        co_return WalletRecord(*response->data());
    co_return std::nullopt;
}

// The parameters are taken by value because the coroutine can suspend, and its frame must own them
// until the request ends.
QCoro::Task<std::optional<WalletRecord>> fetchWalletRecord(QPointer<ProviderContainer> container, QString id,
                                                           bool redPacket,
                                                           std::function<bool(api::ApiClient*)> started) {
    if (redPacket) {
        auto call = [id](WalletService& service) { return service.getRedPacket(id); };
        QCoro::Task<std::optional<WalletRecord>> task =
            fetchWalletRecordOf<RedPacketInfo>(container, call, std::move(started));
        co_return co_await std::move(task);
    }
    auto call = [id](WalletService& service) { return service.getTransfer(id); };
    QCoro::Task<std::optional<WalletRecord>> task =
        fetchWalletRecordOf<TransferInfo>(container, call, std::move(started));
    co_return co_await std::move(task);
}

}  // namespace

LiveWalletState::LiveWalletState(ProviderContainer& container, WalletRecord original)
    : m_container(&container), m_original(std::move(original)) {}

// The listener goes first so that no refresh can start a request during teardown. The dying flag
// is set before the clients are disposed, so a _fetchStatus() that resumes because of the disposal
// stops at its check.
LiveWalletState::~LiveWalletState() {
    WalletBubbleRefreshNotifier::removeListener(m_listening);
    m_dying = true;
    endWalletRequests(m_requestClients);
}

// Ties the requests to the life of another object. Just one holder is watched: once connected,
// later calls do nothing, while a null holder leaves the way open for a later call. When the
// holder is destroyed the dying flag stays set, so this state sends no more status requests even
// if it lives on.
void LiveWalletState::endRequestsWhenGone(QObject* holder) {
    if (m_watchingHolder || !holder)
        return;
    m_watchingHolder = true;
    connect(holder, &QObject::destroyed, this, [this] {
        m_dying = true;
        endWalletRequests(m_requestClients);
    });
}

void endWalletRequests(QList<QPointer<api::ApiClient>>& clients) {
    // Ended at once: a client of a request that runs on may outlive its container otherwise.
    const QList<QPointer<api::ApiClient>> running = std::exchange(clients, {});
    for (const QPointer<api::ApiClient>& client : running) {
        if (client)
            client->dispose();
    }
}

// The id comes from the original record, not the live one, so cache lookups and requests keep
// using the same id whatever an answer contains.
QString LiveWalletState::recordId() const {
    return idOf(m_original);
}

bool LiveWalletState::currentIsOpen() const {
    return openRecord(current());
}

// Rows built later for the same message call this again, and the flag makes those calls do
// nothing. With the container gone the flag stays unset.
void LiveWalletState::start() {
    if (m_started || !m_container)
        return;
    m_started = true;
    // The task runs at once up to its first suspension, so a record found in memory is set and
    // announced before this call returns.
    fireAndForget(_loadCachedThenFetch());
    m_listening = m_container->read(walletBubbleRefreshNotifierProvider).addListener(this, [this] {
        _onGlobalRefresh();
    });
}

// The signal is emitted even when the new record equals the old one, and directly connected cards
// are rebuilt before this returns.
void LiveWalletState::setLive(WalletRecord record) {
    m_live = std::move(record);
    Q_EMIT changed();
}

// Goes from the cheapest source to the dearest and stops at the first record that is no longer
// open. A finished packet in memory ends it with no storage read and no request; an open one in
// memory skips storage and goes on to the server.
QCoro::Task<void> LiveWalletState::_loadCachedThenFetch() {
    if (!m_container)
        co_return;
    WalletStatusCache* cache = &m_container->read(walletStatusCacheProvider);
    const QPointer<WalletStatusCache> cacheAlive(cache);
    const QString id = recordId();
    bool found = false;
    std::optional<WalletRecord> memory;
    if (isRedPacket()) {
        if (std::optional<RedPacketInfo> cached = cache->getCachedRedPacket(id))
            memory = WalletRecord(*cached);
    } else if (std::optional<TransferInfo> cached = cache->getCachedTransfer(id)) {
        memory = WalletRecord(*cached);
    }
    if (memory) {
        found = true;
        setLive(*memory);
        if (!openRecord(*memory))
            co_return;
    }
    // A memory hit has already set m_live, so storage is read just when memory had nothing.
    if (!m_live && cacheAlive) {
        std::optional<WalletRecord> stored;
        if (isRedPacket()) {
            QCoro::Task<std::optional<RedPacketInfo>> read = cache->getCachedRedPacketAsync(id);
            // The wait is tied to this state, because the code after it uses the state's members.
            const std::optional<RedPacketInfo> record = co_await whileAlive(this, std::move(read));
            if (record)
                stored = WalletRecord(*record);
        } else {
            QCoro::Task<std::optional<TransferInfo>> read = cache->getCachedTransferAsync(id);
            const std::optional<TransferInfo> record = co_await whileAlive(this, std::move(read));
            if (record)
                stored = WalletRecord(*record);
        }
        if (stored) {
            found = true;
            setLive(*stored);
            if (!openRecord(*stored))
                co_return;
        }
    }
    // Without any cached entry the message's own record is only a hint: the server is asked
    // whatever status it claims.
    if (currentIsOpen() || !found) {
        if (!co_await delay(std::chrono::milliseconds(wallet_bubble_rules::staggerMs(id)), this))
            co_return;  // the state went during the pause
        co_await _fetchStatus();
    }
}

// One request runs at a time: a call made while another is under way is dropped, not queued.
// Besides the first load, global refreshes and the closing of a detail sheet come through here.
QCoro::Task<void> LiveWalletState::_fetchStatus() {
    if (m_fetching || !m_container)
        co_return;
    if (m_dying)
        co_return;
    m_fetching = true;
    std::function<bool(api::ApiClient*)> started =
        wallet_sheet_parts::tracker(this, m_requestClients, m_dying);
    QCoro::Task<std::optional<WalletRecord>> request =
        fetchWalletRecord(m_container, recordId(), isRedPacket(), std::move(started));
    const std::optional<WalletRecord> answer = co_await whileAlive(this, std::move(request));
    if (m_dying)
        co_return;
    // The flag is cleared before the answer is examined, so a failed request leaves the shown
    // record alone and a later refresh can try again.
    m_fetching = false;
    if (!answer || !m_container)
        co_return;
    // The card gets the new record first, then the cache, so the next state built for this id can
    // start from it.
    setLive(*answer);
    WalletStatusCache& cache = m_container->read(walletStatusCacheProvider);
    if (const auto* redPacket = std::get_if<RedPacketInfo>(&*answer))
        cache.cacheRedPacket(*redPacket);
    else
        cache.cacheTransfer(std::get<TransferInfo>(*answer));
}

void LiveWalletState::_onGlobalRefresh() {
    if (currentIsOpen())
        fireAndForget(_fetchStatus());
}

// ---- the row's content --------------------------------------------------------------------------

namespace {

// Measured once from a card with an empty record and kept for the rest of the run. Transfer cards
// use this same size, so a change to the red packet's size hint resizes both kinds.
QSize walletCardSize() {
    static QSize size;
    if (size.isEmpty()) {
        RedPacketBubble probe(RedPacketInfo{}, {});
        size = probe.sizeHint();
    }
    return size;
}

// A red-packet or transfer message: the live card as a hosted view of the row; a tap opens the
// detail sheet, and its closing asks the server again.
class WalletCardContent : public BubbleContent {
public:
    WalletCardContent(const BubbleContext& context, bool redPacket, bool isGroup)
        : BubbleContent(context), m_redPacket(redPacket), m_isGroup(isGroup) {}

    // Deleting the frame also deletes the card, its child, and drops the changed() connection,
    // whose lambda captures this object. If the row has already destroyed the frame, the pointer
    // is null and the delete does nothing.
    ~WalletCardContent() override { delete m_frame.data(); }

    MessageContentView view() const override {
        return m_redPacket ? MessageContentView::redPacket : MessageContentView::transfer;
    }

    // The offered width is ignored, since the card has a fixed size. placeViews() uses the size
    // stored here, so layout must come first.
    QSizeF layout(qreal) override {
        m_size = walletCardSize();
        return m_size;
    }

    // Nothing is painted here because the hosted card widget draws itself.
    void paint(QPainter&, qreal) const override {}

    // The point can be compared with the card's own rectangle because the card sits at (0, 0) of a
    // frame placed at the content's top left corner.
    std::optional<BubbleHit> hitTest(const QPointF& point) const override {
        if (!m_card || !QRectF(m_card->cardRect()).contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.kind = BubbleHit::Kind::action;
        return hit;
    }

    void runAction(const BubbleHit&, MessageBubble& host) override {
        if (!m_card)
            return;
        // Updated before the events are sent, since the tap leads to showDetail(), which takes its
        // window and container from this host.
        m_host = &host;
        // The card gives its own haptic and then calls back; it takes no pointer events of its
        // own, as the row keeps every gesture.
        const QPointF at = QRectF(m_card->cardRect()).center();
        // Events sent directly reach the card even though it is transparent for mouse events; that
        // attribute affects the normal routing of pointer input. The press lists the left button
        // as held, the release lists none.
        QMouseEvent press(QEvent::MouseButtonPress, at, m_card->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_card, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_card->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_card, &release);
    }

    void attachViews(MessageBubble& host) override {
        m_host = &host;
        ProviderContainer& container = host.container();
        const MessageItem& message = item();
        WalletRecord original = m_redPacket ? WalletRecord(wallet_bubble_rules::unconfirmedRedPacket(
                                                  wallet_bubble_rules::redPacketRecordOf(message), message))
                                            : WalletRecord(wallet_bubble_rules::unconfirmedTransfer(
                                                  wallet_bubble_rules::transferRecordOf(message), message));
        ProviderContainer* owner = &container;
        BubbleStateRegistry& registry = container.read(bubbleStateRegistryProvider);
        // The state is requested by account, chat, message and kind. The lambda that builds one
        // copies the original record, so it does not depend on this function's locals.
        m_handle = registry
                       .acquire(bubbleAccountId(container), message.chatId, message.id,
                                m_redPacket ? u"red_packet"_s : u"transfer"_s, [owner, original] {
                                    return std::make_unique<LiveWalletState>(*owner, original);
                                });
        m_frame = new QWidget(&host);
        m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frame->setObjectName(m_redPacket ? u"live_red_packet"_s : u"live_transfer"_s);
        m_frame->show();
        if (LiveWalletState* live = state()) {
            // The frame is the connection's context, so the link ends with the frame and a state
            // shared with a later row does not call into this content.
            QObject::connect(live, &LiveWalletState::changed, m_frame, [this] { rebuildCard(); });
            live->endRequestsWhenGone(&registry);
            live->start();
        }
        // Needed even after start(): a state that was already started announces nothing here, and
        // this row would have no card until the next change.
        rebuildCard();
    }

    void placeViews(const QRectF& contentRect) override {
        // Only the position comes from the given rectangle; the size is the one layout() stored.
        if (m_frame)
            m_frame->setGeometry(QRect(contentRect.topLeft().toPoint(), m_size.toSize()));
    }

    WalletCardFacts facts() const {
        WalletCardFacts facts;
        facts.isWalletCard = true;
        facts.isRedPacket = m_redPacket;
        if (const LiveWalletState* live = state())
            facts.shown = live->current();
        facts.state = state();
        facts.card = m_card.data();
        return facts;
    }

private:
    LiveWalletState* state() const { return m_handle.as<LiveWalletState>(); }

    // The card is replaced as a whole on each change. Its tap callback captures this object, which
    // holds because the destructor deletes the frame and the card with it.
    void rebuildCard() {
        LiveWalletState* live = state();
        if (!m_frame || !live)
            return;
        delete m_card.data();
        std::function<void()> onTap = [this] { showDetail(); };
        const bool mine = context().isMine;
        if (const auto* redPacket = std::get_if<RedPacketInfo>(&live->current()))
            m_card = new RedPacketBubble(*redPacket, std::move(onTap), m_frame);
        else
            m_card =
                new TransferBubble(std::get<TransferInfo>(live->current()), mine, std::move(onTap), m_frame);
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_card->setGeometry(QRect(QPoint(0, 0), walletCardSize()));
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_card->show();
    }

    // Opens the detail sheet with the current record; its closing asks the server again.
    void showDetail() {
        LiveWalletState* live = state();
        // The host pointer becomes null when the row is destroyed, and without a row there is no
        // window to open the sheet over.
        if (!live || !m_host)
            return;
        ProviderContainer& container = m_host->container();
        const MessageItem& message = item();
        QWidget* sheetContent = nullptr;
        ModalBottomSheet::Options options;
        if (const auto* redPacket = std::get_if<RedPacketInfo>(&live->current())) {
            auto* sheet = new RedPacketDetailSheet(
                container, RedPacketDetailSheet::Input{*redPacket, context().isMine, message.senderAvatar,
                                                       m_isGroup, message.senderName, live->hasLiveRecord()});
            sheetContent = sheet;
            // Equal initial, minimum and maximum fractions leave the sheet a single height, 0.7
            // here and 0.65 for a transfer.
            options = {.initialFraction = 0.7, .minFraction = 0.7, .maxFraction = 0.7};
        } else {
            auto* sheet = new TransferDetailSheet(
                container,
                TransferDetailSheet::Input{std::get<TransferInfo>(live->current()), context().isMine,
                                           message.senderName, live->hasLiveRecord()});
            sheetContent = sheet;
            options = {.initialFraction = 0.65, .minFraction = 0.65, .maxFraction = 0.65};
        }
        auto* bottomSheet = new ModalBottomSheet(m_host->window(), sheetContent, options);
        if (auto* redPacket = qobject_cast<RedPacketDetailSheet*>(sheetContent))
            QObject::connect(redPacket, &RedPacketDetailSheet::closeRequested, bottomSheet,
                             &ModalBottomSheet::dismiss);
        else if (auto* transfer = qobject_cast<TransferDetailSheet*>(sheetContent))
            QObject::connect(transfer, &TransferDetailSheet::closeRequested, bottomSheet,
                             &ModalBottomSheet::dismiss);
        // Closing asks the server whatever the shown status is, unlike a global refresh, which
        // skips finished records. The state is the connection's context, so nothing is called once
        // it has gone.
        QObject::connect(bottomSheet, &ModalBottomSheet::closed, live,
                         [weak = QPointer<LiveWalletState>(live)] {
                             if (weak)
                                 fireAndForget(weak->_fetchStatus());
                         });
        bottomSheet->open();
    }

    bool m_redPacket;
    bool m_isGroup;
    // Empty until layout() has run.
    QSizeF m_size;
    BubbleStateHandle m_handle;
    QPointer<QWidget> m_frame;
    // A child of m_frame, replaced by rebuildCard(); it is null before the first build.
    QPointer<WalletCard> m_card;
    QPointer<MessageBubble> m_host;
};

}  // namespace

// Content of another kind gives default facts, so callers can pass any bubble content.
WalletCardFacts walletCardFacts(const BubbleContent& content) {
    if (const auto* wallet = dynamic_cast<const WalletCardContent*>(&content))
        return wallet->facts();
    return {};
}

std::unique_ptr<BubbleContent> buildRedPacketContent(const BubbleContext& context, bool isGroup) {
    return std::make_unique<WalletCardContent>(context, true, isGroup);
}

// The group flag is fixed to false because only the red packet's sheet receives it.
std::unique_ptr<BubbleContent> buildTransferContent(const BubbleContext& context) {
    return std::make_unique<WalletCardContent>(context, false, false);
}

}  // namespace zuvaro::app

#include "moc_message_bubble_wallet.cpp"
