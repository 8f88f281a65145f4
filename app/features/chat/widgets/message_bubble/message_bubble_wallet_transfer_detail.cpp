/*
 * Shows one wallet transfer as a sheet and lets the receiving side accept or return it. The
 * constructor draws the record it was given, then asks the service for the current one; accepting
 * and returning send their own request and, on success, fetch again. Each of these first sets the
 * state fields (accepted, returned, busy, error, fetched record) and then calls rebuild(), which
 * replaces the whole widget tree with one made from them. Fetches and settlements draw numbers
 * from one counter, so that an answer older than a settlement can be told apart and dropped.
 */
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet_sheet_parts.h"
#include "app/features/wallet/widgets/transfer_bubble.h"
#include "app/features/wallet/widgets/wallet_card_painting.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/global_haptics.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <stdexcept>

namespace zuvaro::app {

using namespace Qt::StringLiterals;
using wallet_sheet_parts::sheetCloseButton;
using wallet_sheet_parts::sheetLabel;
using wallet_sheet_parts::walletSheetRequest;

namespace {

// Used by the buttons, the strip and the status text. TransferHeader and the strip's tint spell
// the same values out for themselves, so a change of shade has to be made there too.
const QColor kTransferGreen(0x07, 0xC1, 0x60);
const QColor kTransferOrange(0xFF, 0xA9, 0x40);

// The header's picture: the transfer asset on a translucent tile, or a yuan sign without it.
class TransferPictureTile : public QWidget {
public:
    explicit TransferPictureTile(QWidget* parent) : QWidget(parent) {
        setObjectName(u"transfer_picture"_s);
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Loaded on the first paint, at the pixel ratio the widget has then, and kept. While the
        // picture is null each paint asks for it again and draws the yuan sign instead.
        if (m_picture.isNull())
            m_picture = wallet_card::assetPicture(QString::fromUtf16(TransferBubble::kPicture), 36,
                                                  devicePixelRatioF());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 51));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // Centred in the tile: (56 - 36) / 2 leaves 10 on each side.
        const QRectF inner(10, 10, 36, 36);
        if (!m_picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(inner, m_picture, QRectF(m_picture.rect()));
            return;
        }
        QFont font = this->font();
        font.setPixelSize(28);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignCenter, u"\u00a5"_s);
    }

private:
    QPixmap m_picture;
};

// A button of the action area: outlined or filled, a turning arc in place of its label while
// busy.
class TransferActionButton : public QAbstractButton {
public:
    TransferActionButton(const QString& text, bool filled, QWidget* parent)
        : QAbstractButton(parent), m_filled(filled), m_ticks(new ClockTimer(this)) {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(46);
        m_ticks->setInterval(16);
        // One step of 6 degrees every 16 ms makes 60 steps a turn, so the arc goes round in about
        // a second. The modulo keeps m_turn between 0 and 354.
        connect(m_ticks, &ClockTimer::timeout, this, [this] {
            m_turn = (m_turn + 6) % 360;
            update();
        });
    }
    // Busy disables the button, so it sends no clicks, whether or not it spins; the second flag
    // only chooses the arc over the label. The timer runs only while the arc is shown.
    void setBusy(bool busy, bool spinner) {
        setEnabled(!busy);
        m_spinning = busy && spinner;
        if (m_spinning)
            m_ticks->start();
        else
            m_ticks->stop();
        update();
    }
    QSize sizeHint() const override { return {120, 46}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is 1.5 wide and half of it falls outside the box; the inset of 1 keeps that
        // 0.75 within the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor fore = m_filled ? QColor(Qt::white) : kTransferGreen;
        if (m_filled) {
            painter.setPen(Qt::NoPen);
            // A spinning button is disabled as well but keeps its full green; the lighter shade is
            // for one disabled without the arc.
            painter.setBrush(isEnabled() || m_spinning ? kTransferGreen : kTransferGreen.lighter(140));
        } else {
            painter.setPen(QPen(kTransferGreen, 1.5));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(box, 23, 23);
        if (m_spinning) {
            painter.setPen(QPen(fore, 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise. The negated start
            // therefore turns the arc clockwise, and a span of 270 degrees leaves a quarter open.
            painter.drawArc(QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), -m_turn * 16, 270 * 16);
            return;
        }
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // The outline keeps its colour when disabled, so for the outlined button the fainter label
        // is the only sign of it.
        painter.setPen(isEnabled() ? fore : QColor(fore.red(), fore.green(), fore.blue(), 150));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_filled;
    ClockTimer* m_ticks;
    bool m_spinning = false;
    int m_turn = 0;
};

// The header on its gradient: green once accepted, orange otherwise.
class TransferHeader : public QWidget {
public:
    // The colour is fixed for the widget's life: rebuild() makes a new header when the state
    // changes. The object name tells the two looks apart without reading pixels.
    TransferHeader(bool green, QWidget* parent) : QWidget(parent), m_green(green) {
        setObjectName(green ? u"transfer_header_green"_s : u"transfer_header_orange"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Made anew on each paint because it spans the current height, which the layout decides.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_green ? QColor(0x07, 0xC1, 0x60) : QColor(0xFF, 0xA9, 0x40));
        gradient.setColorAt(1, m_green ? QColor(0x06, 0xAD, 0x56) : QColor(0xE6, 0x93, 0x30));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        // The same radii as the sheet's own background in TransferDetailSheet::paintEvent(); with
        // others the header would stick out over the sheet's corners or leave a gap there.
        painter.drawPath(bubble_rules::roundedPath(QRectF(rect()), BubbleRadii{16, 16, 0, 0}));
        painter.setBrush(QColor(255, 255, 255, 110));
        painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
    }

private:
    bool m_green;
};

// The "Received ¥…" strip with its check mark.
class ReceivedStrip : public QWidget {
public:
    ReceivedStrip(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        setObjectName(u"transfer_received_strip"_s);
        setMinimumHeight(48);
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x07, 0xC1, 0x60, 26));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal textWidth = metrics.horizontalAdvance(m_text);
        // Mark, gap and text are centred as one block. In a strip 300 wide with a text of 100 the
        // total is 130, the mark starts at 85 and ends at 107, and the text starts at 115.
        const qreal total = 22 + 8 + textWidth;
        const qreal left = (width() - total) / 2;
        const QRectF mark(left, (height() - 22) / 2.0, 22, 22);
        painter.setBrush(kTransferGreen);
        painter.drawEllipse(mark);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Measured from the mark's top left corner the check runs through (6, 11), (9.5, 14.5) and
        // (16.5, 7.5).
        painter.drawPolyline(QList<QPointF>{{mark.left() + 6, mark.center().y()},
                                            {mark.left() + 9.5, mark.center().y() + 3.5},
                                            {mark.right() - 5.5, mark.top() + 7.5}});
        painter.setFont(font);
        painter.setPen(kTransferGreen);
        // The 4 spare pixels keep a rounded text width from cutting off the last character.
        painter.drawText(QRectF(mark.right() + 8, 0, textWidth + 4, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

}  // namespace

// The layout lives as long as the sheet, while the body is replaced by each rebuild(). Keep no
// pointer to a widget inside the body across such a call.
struct TransferDetailSheet::Ui {
    QVBoxLayout* layout = nullptr;
    QWidget* body = nullptr;
};

// The layout must exist before rebuild(), which adds the body to it. Building before fetching
// gives the sheet its content from the given record, so it does not wait for the service, and a
// failed fetch leaves that content standing.
TransferDetailSheet::TransferDetailSheet(ProviderContainer& container, Input input, QWidget* parent)
    : QWidget(parent), m_container(&container), m_input(std::move(input)), ui_(std::make_unique<Ui>()) {
    setObjectName(u"TransferDetailSheet"_s);
    m_accepted = m_input.record.status == TransferStatus::accepted;
    m_returned = m_input.record.status == TransferStatus::rejected;
    ui_->layout = new QVBoxLayout(this);
    ui_->layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    fireAndForget(_fetchTransferDetail());
}

// The flag is set before the requests are ended: a coroutine that resumes in the course of it
// finds m_dying set and returns before it touches fields or widgets.
TransferDetailSheet::~TransferDetailSheet() {
    m_dying = true;
    endWalletRequests(m_requestClients);
}

// For display only; requests send the full id. An id of 16 characters is shown whole, one of 20 as
// its first 16 and three dots.
QString TransferDetailSheet::shortId(const QString& id) {
    return id.size() > 16 ? id.left(16) + u"..."_s : id;
}

// The flags are asked besides the record because they change first: after a successful accept the
// shown record can still say pending until the next fetch is in.
bool TransferDetailSheet::isActionable() const {
    return !m_accepted && !m_returned && shownRecord().status == TransferStatus::pending;
}

// The flags win over the record's own status, for the same reason as in isActionable(). Whatever
// is neither accepted, returned nor expired reads as pending.
QString TransferDetailSheet::statusText() const {
    if (m_accepted)
        return pickText(u"Received"_s, u"已收款"_s, u"已收款"_s);
    if (m_returned)
        return pickText(u"Returned"_s, u"已退还"_s, u"已退還"_s);
    if (shownRecord().status == TransferStatus::expired)
        return pickText(u"Expired"_s, u"已过期"_s, u"已過期"_s);
    return pickText(u"Pending"_s, u"待收款"_s, u"待收款"_s);
}

TransferDetailSheet::StatusTone TransferDetailSheet::statusTone() const {
    if (m_accepted)
        return StatusTone::received;
    if (m_returned)
        return StatusTone::returned;
    // Inactive is what remains when neither flag is set and the record is not pending, as with an
    // expired transfer.
    return isActionable() ? StatusTone::actionable : StatusTone::inactive;
}

QColor TransferDetailSheet::statusColor() const {
    switch (statusTone()) {
        case StatusTone::received:
            return kTransferGreen;
        case StatusTone::returned:
            return QColor(0xF4, 0x43, 0x36);
        case StatusTone::actionable:
            return kTransferOrange;
        case StatusTone::inactive:
            // Leaves the switch for the grey below, which also serves a value outside the enum.
            break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

// Names the other side of the transfer: the receiver for an own one, else the sender. The English
// prefixes end in a blank and the Chinese ones do not, so the name is appended as it is. An empty
// name becomes the general friend text.
QString TransferDetailSheet::partyText() const {
    const TransferInfo& shown = shownRecord();
    if (m_input.isMine) {
        const QString name = shown.receiver_name;
        return pickText(u"Transfer to "_s, u"转账给"_s, u"轉帳給"_s) +
               (name.isEmpty() ? wallet_sheet_texts::friendName() : name);
    }
    // Until the server's record is in, the sender is the one the message came from.
    const QString name = (m_fetched || m_input.confirmed) ? shown.sender_name : m_input.messageSenderName;
    return pickText(u"Transfer from "_s, u"来自"_s, u"來自"_s) +
           (name.isEmpty() ? wallet_sheet_texts::friendName() : name);
}

// The status must stay the first row: rebuild() gives row 0 the status colour and the name
// "transfer_status". The note is optional and shifts the rows after it, so the time is row 2 with
// a note and row 1 without.
QList<QPair<QString, QString>> TransferDetailSheet::rows() const {
    const TransferInfo& shown = shownRecord();
    QList<QPair<QString, QString>> rows;
    rows.append({pickText(u"Status"_s, u"当前状态"_s, u"目前狀態"_s), statusText()});
    if (shown.remark && !shown.remark->isEmpty())
        rows.append({pickText(u"Transfer Note"_s, u"转账说明"_s, u"轉帳說明"_s), *shown.remark});
    rows.append({pickText(u"Transfer Time"_s, u"转账时间"_s, u"轉帳時間"_s),
                 shown.created_at.instant.toLocalDateTime().toString(u"yyyy-MM-dd HH:mm"_s)});
    rows.append({pickText(u"Transfer ID"_s, u"转账单号"_s, u"轉帳單號"_s), shortId(shown.id)});
    return rows;
}

// The sender gets no buttons, however the transfer stands. A running request does not hide them
// either; rebuild() disables them instead.
bool TransferDetailSheet::showsButtons() const {
    return !m_input.isMine && isActionable();
}

QString TransferDetailSheet::receivedStripText() const {
    if (showsButtons() || !m_accepted)
        return {};
    return pickText(u"Received"_s, u"已收款"_s, u"已收款"_s) + u" "_s + formatMoney(shownRecord().amount);
}

// Replaces the body with one made from the current fields. The widgets hold no state worth saving,
// so callers set the flags, m_error and m_fetched first and call this last; a field changed
// afterwards stays unseen until the next call.
void TransferDetailSheet::rebuild() {
    if (ui_->body) {
        ui_->layout->removeWidget(ui_->body);
        delete ui_->body;
    }
    auto* body = new QWidget(this);
    ui_->body = body;
    ui_->layout->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Only acceptance turns the header green; a returned or expired transfer keeps the orange one.
    auto* header = new TransferHeader(m_accepted, body);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 12, 12, 20);
    headerColumn->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addStretch();
    QToolButton* close = sheetCloseButton(header, Qt::white);
    // The sheet does not close itself: whoever shows it must act on closeRequested.
    connect(close, &QToolButton::clicked, this, &TransferDetailSheet::closeRequested);
    top->addWidget(close);
    headerColumn->addLayout(top);
    headerColumn->addWidget(new TransferPictureTile(header), 0, Qt::AlignHCenter);
    headerColumn->addWidget(sheetLabel(formatMoney(shownRecord().amount), 34, Qt::white, header,
                                       u"transfer_amount"_s, QFont::Bold));
    headerColumn->addWidget(
        sheetLabel(partyText(), 14, QColor(255, 255, 255, 230), header, u"transfer_party"_s));
    column->addWidget(header);

    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const QColor text = dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    const QColor secondary = dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75);
    const QColor divider = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
    auto* rowsBox = new QVBoxLayout;
    rowsBox->setContentsMargins(20, 8, 20, 8);
    rowsBox->setSpacing(0);
    int index = 0;
    const QList<QPair<QString, QString>> lines = rows();
    for (const auto& [label, value] : lines) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 12, 0, 12);
        QLabel* left = sheetLabel(label, 14, secondary, body, u"transfer_label_%1"_s.arg(index));
        left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        left->setWordWrap(false);
        QLabel* right = sheetLabel(value, 14, index == 0 ? statusColor() : text, body,
                                   index == 0 ? u"transfer_status"_s : u"transfer_value_%1"_s.arg(index));
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(left);
        line->addSpacing(16);
        // The value takes all the spare width, while the label, which does not wrap, keeps its
        // own.
        line->addWidget(right, 1);
        rowsBox->addLayout(line);
        // Lines go between rows only: four rows get three.
        if (index + 1 < lines.size()) {
            auto* rule = new QWidget(body);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette palette = rule->palette();
            palette.setColor(QPalette::Window, divider);
            rule->setPalette(palette);
            rowsBox->addWidget(rule);
        }
        ++index;
    }
    column->addLayout(rowsBox);
    // The message stays through rebuilds, including those a fetch causes, until the next accept or
    // return attempt resets it.
    if (m_error) {
        QLabel* error = sheetLabel(*m_error, 13, QColor(0xF4, 0x43, 0x36), body, u"transfer_error"_s);
        column->addWidget(error);
    }
    column->addStretch();

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 16);
    actions->setSpacing(12);
    if (showsButtons()) {
        auto* giveBack = new TransferActionButton(pickText(u"Return"_s, u"退还"_s, u"退還"_s), false, body);
        giveBack->setObjectName(u"transfer_return"_s);
        // One m_busy stands for both requests, so the two buttons go dead together and an accept
        // and a return cannot be started side by side.
        giveBack->setBusy(m_busy, false);
        auto* accept = new TransferActionButton(pickText(u"Accept Transfer"_s, u"确认收款"_s, u"確認收款"_s),
                                                true, body);
        accept->setObjectName(u"transfer_accept"_s);
        accept->setBusy(m_busy, true);
        connect(giveBack, &QAbstractButton::clicked, this, [this] { fireAndForget(_rejectTransfer()); });
        connect(accept, &QAbstractButton::clicked, this, [this] { fireAndForget(_acceptTransfer()); });
        // Stretch 1 to 2: accepting gets about twice the width of returning.
        actions->addWidget(giveBack, 1);
        actions->addWidget(accept, 2);
    } else if (m_accepted) {
        actions->addWidget(new ReceivedStrip(receivedStripText(), body), 1);
    }
    // With neither buttons nor strip, as for a pending transfer seen by its sender, the row is
    // empty and adds only its margins.
    column->addLayout(actions);
    // A child made while its parent is already visible starts out hidden, so the new body is shown
    // explicitly.
    body->show();
    // Sent last, when the new tree is complete, so that a listener can measure or read it.
    Q_EMIT changed();
}

void TransferDetailSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white));
    painter.drawPath(bubble_rules::roundedPath(QRectF(rect()), BubbleRadii{16, 16, 0, 0}));
}

QCoro::Task<void> TransferDetailSheet::_fetchTransferDetail() {
    // Numbered when sent. Say the first fetch takes 1 and an accept then succeeds, setting
    // m_settledAt to 2: a late answer to 1 is dropped, since 1 < 2, while the fetch after the
    // accept takes 3 and counts.
    const quint64 request = ++m_requests;
    const QString id = m_input.record.id;
    try {
        // The lambda carries its own copy of the id and so needs nothing from the sheet when it
        // runs.
        auto call = [id](WalletService& service) { return service.getTransfer(id); };
        QCoro::Task<std::optional<api::ApiResponse<TransferInfo>>> task = walletSheetRequest<TransferInfo>(
            m_container, call, wallet_sheet_parts::tracker(this, m_requestClients, m_dying));
        const std::optional<api::ApiResponse<TransferInfo>> response =
            co_await whileAlive(this, std::move(task));
        // Comes straight after the wait, before any other field is used, because the sheet may
        // have begun to go away meanwhile.
        if (m_dying)
            co_return;
        if (!response)
            throw std::runtime_error("no client");
        // An answer to a request sent before a successful accept or return would undo it.
        if (request < m_settledAt)
            co_return;
        // A refused or empty answer changes nothing and shows no error; failures of a fetch are
        // only logged.
        if (response->isSuccess() && response->data()) {
            m_fetched = *response->data();
            // Both flags are set anew from the server's record, which thus overrules what an
            // accept or return had set here. m_busy is left alone, so a fetch that lands during a
            // request keeps the buttons disabled.
            m_accepted = m_fetched->status == TransferStatus::accepted;
            m_returned = m_fetched->status == TransferStatus::rejected;
            rebuild();
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[Transfer] Fetch detail error: "_s + QString::fromUtf8(error.what());
    }
}

// Ends in one of three ways: a failure shows the general text, a refusal shows the server's
// message and fetches the record, and a success marks the transfer accepted and fetches too. Each
// way clears m_busy before its rebuild(), or the buttons would come back disabled.
QCoro::Task<void> TransferDetailSheet::_acceptTransfer() {
    if (m_busy || m_accepted)
        co_return;
    // Set before the first wait, so that a second click finds it and returns at the guard above.
    m_busy = true;
    m_error.reset();
    rebuild();
    const QString id = m_input.record.id;
    try {
        auto call = [id](WalletService& service) { return service.acceptTransfer(id); };
        QCoro::Task<std::optional<api::ApiResponse<QJsonValue>>> task = walletSheetRequest<QJsonValue>(
            m_container, call, wallet_sheet_parts::tracker(this, m_requestClients, m_dying));
        const std::optional<api::ApiResponse<QJsonValue>> response =
            co_await whileAlive(this, std::move(task));
        if (m_dying)
            co_return;
        // A request that never reached the service is a failure, not a refusal.
        if (!response || response->code() < 0)
            throw std::runtime_error(response ? response->message().toStdString() : "no client");
        if (!response->isSuccess()) {
            m_busy = false;
            m_error = localizeServerMessage(response->message(),
                                            {u"Failed to accept transfer"_s, u"收款失败"_s, u"收款失敗"_s});
            rebuild();
            // Brings in the state that may lie behind the refusal, such as a transfer that has
            // expired meanwhile. The fetch does not clear m_error, so the message stays on view.
            co_await _fetchTransferDetail();
            co_return;
        }
        // Marked here without waiting for the fetch, so the sheet shows the transfer as received
        // even if that fetch fails.
        m_accepted = true;
        m_busy = false;
        // Must be taken before the fetch below: the fetch then gets a higher number and passes the
        // test, while those sent earlier fail it.
        m_settledAt = ++m_requests;
        GlobalHaptics::medium();
        rebuild();
        // The fetch catches standard exceptions itself, so its failure does not reach the handler
        // below and report an accepted transfer as failed.
        co_await _fetchTransferDetail();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[Transfer] Accept error: "_s + QString::fromUtf8(error.what());
        m_busy = false;
        m_error = pickText(u"Failed to accept transfer"_s, u"收款失败"_s, u"收款失敗"_s);
        rebuild();
    }
}

// Runs like _acceptTransfer(), with the same order of busy flag, settlement number and rebuilds. A
// refusal only shows its message here and ends without a fetch.
QCoro::Task<void> TransferDetailSheet::_rejectTransfer() {
    if (m_busy || m_accepted || m_returned)
        co_return;
    m_busy = true;
    m_error.reset();
    rebuild();
    const QString id = m_input.record.id;
    try {
        auto call = [id](WalletService& service) { return service.rejectTransfer(id); };
        QCoro::Task<std::optional<api::ApiResponse<QJsonValue>>> task = walletSheetRequest<QJsonValue>(
            m_container, call, wallet_sheet_parts::tracker(this, m_requestClients, m_dying));
        const std::optional<api::ApiResponse<QJsonValue>> response =
            co_await whileAlive(this, std::move(task));
        if (m_dying)
            co_return;
        // Thrown to join the other failures in the handler below, which logs the text and shows
        // the general message in its place.
        if (!response || response->code() < 0)
            throw std::runtime_error(response ? response->message().toStdString() : "no client");
        if (!response->isSuccess()) {
            m_busy = false;
            m_error = localizeServerMessage(response->message(),
                                            {u"Failed to return transfer"_s, u"退还失败"_s, u"退還失敗"_s});
            rebuild();
            co_return;
        }
        m_returned = true;
        m_busy = false;
        // Outdates the fetches sent so far, whose answers could still say pending and bring the
        // buttons back.
        m_settledAt = ++m_requests;
        GlobalHaptics::medium();
        rebuild();
        co_await _fetchTransferDetail();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[Transfer] Return error: "_s + QString::fromUtf8(error.what());
        m_busy = false;
        m_error = pickText(u"Failed to return transfer"_s, u"退还失败"_s, u"退還失敗"_s);
        rebuild();
    }
}

}  // namespace zuvaro::app
