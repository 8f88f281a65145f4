/*
 * Shows one red packet in a sheet: it first draws the record the card handed over, then fetches
 * the packet and draws again from the answer. A fetched record, or a claim that starts, succeeds
 * or fails, is written to the sheet's members first, and rebuild() then makes the whole body anew
 * from them. Fetch and claim are coroutines sharing those members; once an answer is in, they
 * check that the sheet is not ending before touching anything. Numbered requests keep a late
 * answer from undoing a successful claim. The gold button and the letter disc are helper widgets
 * of that body.
 */
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api/request_client.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_helpers.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet_sheet_parts.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/shared/utils/money_text.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace wallet_sheet_texts {
// The title's fallback when no sender name is known, giving "Friend's red packet". The text is
// picked on each call, so it is not fixed at start-up.
QString friendName() {
    return pickText(u"Friend"_s, u"好友"_s, u"好友"_s);
}
QString me() {
    return pickText(u"Me"_s, u"我"_s, u"我"_s);
}
}  // namespace wallet_sheet_texts

using wallet_sheet_parts::sheetCloseButton;
using wallet_sheet_parts::sheetLabel;
using wallet_sheet_parts::walletSheetRequest;

namespace {

// The round gold "Open" button; a turning arc in place of its label while the claim runs.
class RedPacketOpenButton : public QAbstractButton {
public:
    // The timer is a child of the button, so it goes with it when rebuild() deletes the body. It
    // runs only between setBusy(true) and setBusy(false).
    explicit RedPacketOpenButton(QWidget* parent) : QAbstractButton(parent), m_ticks(new ClockTimer(this)) {
        setObjectName(u"red_packet_open"_s);
        setFixedSize(100, 100);
        setCursor(Qt::PointingHandCursor);
        setText(pickText(u"Open"_s, u"开"_s, u"開"_s));
        setAccessibleName(text());
        m_ticks->setInterval(16);
        connect(m_ticks, &ClockTimer::timeout, this, [this] {
            // 6 degrees every 16 ms makes a full turn in 60 ticks, just under a second; the
            // remainder keeps the angle within 0 to 354.
            m_turn = (m_turn + 6) % 360;
            update();
        });
    }

    // Disabling the button while busy stops further clicks. The sheet makes a new button on each
    // rebuild and passes its own m_claiming here, so a running claim still shows its arc after the
    // body is replaced.
    void setBusy(bool busy) {
        m_busy = busy;
        setEnabled(!busy);
        if (busy)
            m_ticks->start();
        else
            m_ticks->stop();
        update();
    }
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x00, 0x00, 0x00, 40));
        // The shadow is the gold disc's shape moved down 2 px, so it must be painted first and
        // only its lower rim stays visible.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 4, -2, 0));
        painter.setBrush(QColor(0xFF, 0xD7, 0x00));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        const QColor label(0xB8, 0x86, 0x0B);
        if (m_busy) {
            painter.setPen(QPen(label, 3, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree, counter-clockwise when positive. The
            // negated start makes the arc turn clockwise as m_turn grows, and 270 * 16 leaves a
            // quarter of the circle open.
            painter.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), -m_turn * 16, 270 * 16);
            return;
        }
        painter.setFont(labelFont());
        painter.setPen(label);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // The label at 36 px, smaller where its ink would reach past a circle of 36 around the middle
    // ("Open" at 36 px is wider than the button).
    QFont labelFont() const {
        QFont font = this->font();
        font.setWeight(QFont::Bold);
        // Tries 36, 34 and so on down to 14, and keeps 14 even if that is still too wide. The test
        // is half the diagonal of the ink: 70 by 30 gives about 38 and is refused, 60 by 30 gives
        // about 33.5 and is taken.
        for (int size = 36; size > 12; size -= 2) {
            font.setPixelSize(size);
            const QRect ink = QFontMetrics(font).tightBoundingRect(text());
            if (std::hypot(ink.width() / 2.0, ink.height() / 2.0) <= 36)
                break;
        }
        return font;
    }

    ClockTimer* m_ticks;
    int m_turn = 0;
    bool m_busy = false;
};

// The letter on the avatar's translucent disc.
class LetterDisc : public QWidget {
public:
    LetterDisc(QString letter, QWidget* parent) : QWidget(parent), m_letter(std::move(letter)) {
        setObjectName(u"red_packet_avatar_letter"_s);
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
        painter.setBrush(QColor(255, 255, 255, 64));
        // The inset of 1 keeps the 2 px outline, which is centred on the ellipse's edge, inside
        // the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QFont font = this->font();
        // A text longer than one character, such as "Me", gets the smaller size so that it stays
        // within the disc.
        font.setPixelSize(m_letter.size() > 1 ? 22 : 30);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

}  // namespace

// Pointers into the widget tree, which owns what they point to. `body` is replaced by each
// rebuild(), and `open` is null unless the current body has the "Open" button.
struct RedPacketDetailSheet::Ui {
    QVBoxLayout* layout = nullptr;
    QWidget* body = nullptr;
    RedPacketOpenButton* open = nullptr;
};

RedPacketDetailSheet::RedPacketDetailSheet(ProviderContainer& container, Input input, QWidget* parent)
    : QWidget(parent), m_container(&container), m_input(std::move(input)), ui_(std::make_unique<Ui>()) {
    setObjectName(u"RedPacketDetailSheet"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    ui_->layout = new QVBoxLayout(this);
    ui_->layout->setContentsMargins(0, 0, 0, 0);
    // Drawn before the fetch is started, so the card's record is on show while the answer is
    // awaited and stays there if the fetch fails.
    rebuild();
    fireAndForget(_fetchRedPacketDetail());
}

RedPacketDetailSheet::~RedPacketDetailSheet() {
    // Must come before the requests are ended: a coroutine that resumes because its request was
    // ended then sees the flag and leaves without rebuilding a sheet that is being destroyed.
    m_dying = true;
    endWalletRequests(m_requestClients);
}

// The result may be empty, also after a fetch, since the fetched name is taken as it is;
// titleText() and avatarLetter() each have their own fallback.
QString RedPacketDetailSheet::senderName() const {
    // The content's name is a hint only: until the server's record is in, the sender is the one
    // the server delivered the message from.
    if (m_fetched)
        return m_fetched->sender_name;
    return m_input.confirmed ? m_input.record.sender_name : m_input.messageSenderName;
}

QString RedPacketDetailSheet::titleText() const {
    if (m_input.isMine)
        return m_input.isGroup ? pickText(u"My Group Red Packet"_s, u"我发出的群红包"_s, u"我發出的群紅包"_s)
                               : pickText(u"My Red Packet"_s, u"我发出的红包"_s, u"我發出的紅包"_s);
    const QString name = senderName();
    return (name.isEmpty() ? wallet_sheet_texts::friendName() : name) +
           pickText(u"'s red packet"_s, u"的红包"_s, u"的紅包"_s);
}

// Uses the same test for a picture as rebuild(), on the message's avatar and the card's record
// rather than the fetched one. Change both together, or the disc could be drawn without a letter.
QString RedPacketDetailSheet::avatarLetter() const {
    const QString messageAvatar = m_input.senderAvatar.value_or(QString());
    const QString recordAvatar = m_input.record.sender_avatar.value_or(QString());
    if (!messageAvatar.isEmpty() || !recordAvatar.isEmpty())
        return {};
    const QString name = senderName();
    if (!name.isEmpty())
        return name.left(1);
    if (m_input.isMine)
        return wallet_sheet_texts::me();
    // Never "Me" for somebody else's packet.
    return m_input.messageSenderName.isEmpty() ? u"?"_s : m_input.messageSenderName.left(1);
}

// A claimed share goes before everything else. The user's own packet shows as sent whatever its
// status, unless it went to a group, where the sender may open it too. m_claimed is set by a fetch
// or a successful claim, not by the card's record.
RedPacketDetailSheet::MainArea RedPacketDetailSheet::mainArea() const {
    if (m_claimed)
        return MainArea::claimed;
    if (!m_input.isMine || m_input.isGroup) {
        switch (shownRecord().status) {
            case RedPacketStatus::finished:
                return MainArea::fullyClaimed;
            case RedPacketStatus::expired:
                return MainArea::expired;
            case RedPacketStatus::active:
                return MainArea::open;
        }
    }
    return MainArea::sent;
}

QList<QPair<QString, QString>> RedPacketDetailSheet::detailRows() const {
    const RedPacketInfo& shown = shownRecord();
    const QString unit = pickText(QString(), u"个"_s, u"個"_s);
    QList<QPair<QString, QString>> rows;
    rows.append({pickText(u"Amount"_s, u"红包金额"_s, u"紅包金額"_s), formatMoney(shown.total_amount)});
    rows.append(
        {pickText(u"Count"_s, u"红包个数"_s, u"紅包個數"_s), QString::number(shown.total_count) + unit});
    // A packet for one person needs no progress or type row. With a total of 5 and 2 remaining the
    // row reads "3/5", followed by the unit where the language has one.
    if (shown.total_count > 1) {
        rows.append({pickText(u"Claimed"_s, u"已领取"_s, u"已領取"_s),
                     QString::number(shown.total_count - shown.remaining_count) + u'/' +
                         QString::number(shown.total_count) + unit});
        if (shown.type == RedPacketType::lucky)
            rows.append({pickText(u"Type"_s, u"类型"_s, u"類型"_s),
                         pickText(u"Lucky Red Packet"_s, u"拼手气红包"_s, u"拼手氣紅包"_s)});
    }
    return rows;
}

// Replaces the body with one made from the current members. Callers must set those members first,
// as nothing is updated in place. It ends with changed(), also on the first call from the
// constructor.
void RedPacketDetailSheet::rebuild() {
    if (ui_->body) {
        ui_->layout->removeWidget(ui_->body);
        // Deleting the body deletes all its children, the "Open" button among them, so the kept
        // pointer to it is cleared with it.
        delete ui_->body;
        ui_->open = nullptr;
    }
    auto* body = new QWidget(this);
    ui_->body = body;
    ui_->layout->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->addStretch();
    QToolButton* close = sheetCloseButton(body, Qt::white);
    connect(close, &QToolButton::clicked, this, &RedPacketDetailSheet::closeRequested);
    top->addWidget(close);
    column->addLayout(top);

    const QString messageAvatar = m_input.senderAvatar.value_or(QString());
    const QString recordAvatar = m_input.record.sender_avatar.value_or(QString());
    // The message's avatar is preferred; the record's is used only when that one is missing or
    // empty.
    const QString picture = !messageAvatar.isEmpty() ? messageAvatar : recordAvatar;
    if (!picture.isEmpty()) {
        auto* avatar = new AvatarWidget(senderName(), api::ApiConfig::getMediaUrl(picture), std::nullopt, 72,
                                        std::nullopt, true, body);
        avatar->setObjectName(u"red_packet_avatar"_s);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(new LetterDisc(avatarLetter(), body), 0, Qt::AlignHCenter);
    }
    column->addWidget(sheetLabel(titleText(), 18, Qt::white, body, u"red_packet_title"_s, QFont::DemiBold));
    column->addWidget(
        sheetLabel(m_input.record.message, 15, QColor(255, 255, 255, 220), body, u"red_packet_greeting"_s));
    column->addSpacing(16);

    const QColor soft(255, 255, 255, 220);
    switch (mainArea()) {
        case MainArea::claimed:
            column->addWidget(sheetLabel(formatMoney(m_claimedAmount), 40, Qt::white, body,
                                         u"red_packet_amount"_s, QFont::Bold));
            column->addWidget(sheetLabel(pickText(u"Added to balance"_s, u"已存入余额"_s, u"已存入餘額"_s),
                                         14, soft, body, u"red_packet_caption"_s));
            break;
        case MainArea::fullyClaimed:
            column->addWidget(
                sheetLabel(pickText(u"Red packet fully claimed"_s, u"红包已被领完"_s, u"紅包已被領完"_s), 16,
                           soft, body, u"red_packet_caption"_s));
            break;
        case MainArea::expired:
            column->addWidget(sheetLabel(pickText(u"Red packet expired"_s, u"红包已过期"_s, u"紅包已過期"_s),
                                         16, soft, body, u"red_packet_caption"_s));
            break;
        case MainArea::open: {
            ui_->open = new RedPacketOpenButton(body);
            ui_->open->setBusy(m_claiming);
            connect(ui_->open, &QAbstractButton::clicked, this, [this] { fireAndForget(_claimRedPacket()); });
            column->addWidget(ui_->open, 0, Qt::AlignHCenter);
            // The error shows only beneath the button. If the fetch after a refused claim finds
            // the packet finished or expired, that caption takes its place; if the packet is still
            // active, the error stays.
            if (m_error)
                column->addWidget(
                    sheetLabel(*m_error, 13, QColor(0xFF, 0xF1, 0x76), body, u"red_packet_error"_s));
            break;
        }
        case MainArea::sent:
            column->addWidget(sheetLabel(formatMoney(shownRecord().total_amount), 40, Qt::white, body,
                                         u"red_packet_amount"_s, QFont::Bold));
            column->addWidget(sheetLabel(pickText(u"Sent"_s, u"已发出"_s, u"已發出"_s), 14, soft, body,
                                         u"red_packet_caption"_s));
            break;
    }
    column->addStretch();

    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* panel = new QWidget(body);
    panel->setObjectName(u"red_packet_details"_s);
    // A plain QWidget paints its palette's window colour only with this set; without it the red
    // gradient would show through the panel.
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white));
    panel->setPalette(panelPalette);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(16, 14, 16, 14);
    rows->setSpacing(10);
    const QColor text = dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    const QColor secondary = dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75);
    QLabel* heading = sheetLabel(pickText(u"Red Packet Details"_s, u"红包详情"_s, u"紅包詳情"_s), 15, text,
                                 panel, u"red_packet_details_title"_s, QFont::DemiBold);
    // sheetLabel() centres its text, so the heading and both columns of the rows set their own
    // alignment.
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->addWidget(heading);
    int index = 0;
    for (const auto& [label, value] : detailRows()) {
        auto* line = new QHBoxLayout;
        QLabel* left = sheetLabel(label, 14, secondary, panel, u"detail_label_%1"_s.arg(index));
        left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLabel* right = sheetLabel(value, 14, text, panel, u"detail_value_%1"_s.arg(index));
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(left);
        line->addStretch();
        line->addWidget(right);
        rows->addLayout(line);
        ++index;
    }
    column->addWidget(panel);
    // A child made while its parent is already on screen starts hidden. It is shown here, before
    // changed() is sent, so that listeners find the new body visible.
    body->show();
    Q_EMIT changed();
}

void RedPacketDetailSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the current height, so it is made on each paint and follows the sheet as
    // rebuilds change its size.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xFF, 0x6B, 0x6B));
    gradient.setColorAt(1, QColor(0xEE, 0x5A, 0x5A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(bubble_rules::roundedPath(QRectF(rect()), BubbleRadii{20, 20, 0, 0}));
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

// Run once at opening and again after a claim is answered. It catches its own errors, so a failed
// refresh after a successful claim does not reach the claim's handler and show "Failed to claim".
QCoro::Task<void> RedPacketDetailSheet::_fetchRedPacketDetail() {
    // The number is taken before the wait, so it records when the request was sent, not when it
    // was answered.
    const quint64 request = ++m_requests;
    // The id is copied so that the call keeps its own and does not read the sheet's members later.
    const QString id = m_input.record.id;
    try {
        auto call = [id](WalletService& service) { return service.getRedPacket(id); };
        // The tracker puts the request's client into m_requestClients, which is how the destructor
        // can end it. It refuses when the sheet is gone or ending, and the result is then empty.
        QCoro::Task<std::optional<api::ApiResponse<RedPacketInfo>>> task = walletSheetRequest<RedPacketInfo>(
            m_container, call, wallet_sheet_parts::tracker(this, m_requestClients, m_dying));
        const std::optional<api::ApiResponse<RedPacketInfo>> response =
            co_await whileAlive(this, std::move(task));
        if (m_dying)
            co_return;
        if (!response)
            throw std::runtime_error("no client");
        // An answer to a request sent before a successful claim would undo it.
        if (request < m_claimedAt)
            co_return;
        // An answer without success or without a record changes nothing, so what was shown before
        // stays.
        if (response->isSuccess() && response->data()) {
            m_fetched = *response->data();
            // The server's word replaces the local claim state, and a missing share counts as 0.
            m_claimed = m_fetched->is_claimed;
            m_claimedAmount = m_fetched->claimed_amount.value_or(0);
            rebuild();
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[RedPacket] Fetch detail error: "_s + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> RedPacketDetailSheet::_claimRedPacket() {
    // A second call does nothing while a claim runs or once the share is in. m_claiming is set
    // before the first wait, so two quick clicks send one request.
    if (m_claiming || m_claimed)
        co_return;
    m_claiming = true;
    m_error.reset();
    rebuild();
    const QString id = m_input.record.id;
    try {
        auto call = [id](WalletService& service) { return service.claimRedPacket(id); };
        QCoro::Task<std::optional<api::ApiResponse<QJsonObject>>> task = walletSheetRequest<QJsonObject>(
            m_container, call, wallet_sheet_parts::tracker(this, m_requestClients, m_dying));
        const std::optional<api::ApiResponse<QJsonObject>> response =
            co_await whileAlive(this, std::move(task));
        if (m_dying)
            co_return;
        // A request that never reached the service is a failure, not a refusal.
        if (!response || response->code() < 0)
            throw std::runtime_error(response ? response->message().toStdString() : "no client");
        // A refusal, which includes a success without data, shows the server's message in the
        // user's language, with the given text as fallback. The packet is then fetched again,
        // because its status may have changed since it was drawn.
        if (!response->isSuccess() || !response->data()) {
            m_claiming = false;
            m_error = localizeServerMessage(response->message(),
                                            {u"Failed to claim"_s, u"领取失败"_s, u"領取失敗"_s});
            rebuild();
            co_await _fetchRedPacketDetail();
            co_return;
        }
        const QJsonValue amount = response->data()->value(u"amount"_s);
        // An amount that is missing or not a JSON number shows as 0 until the fetch below brings
        // the claimed share.
        m_claimedAmount = amount.isDouble() ? amount.toDouble() : 0;
        m_claimed = true;
        m_claiming = false;
        // Takes a number above that of each request already sent. If the opening fetch is 1 and
        // still running, the claim becomes 2 and answer 1 is dropped as older; the fetch that
        // follows is 3 and is accepted.
        m_claimedAt = ++m_requests;
        GlobalHaptics::medium();
        rebuild();
        // The packet's figures as they stand after this claim.
        co_await _fetchRedPacketDetail();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"[RedPacket] Claim error: "_s + QString::fromUtf8(error.what());
        // Clearing the flag brings back an enabled button, so the user can try again. The
        // exception's own text goes to the log only.
        m_claiming = false;
        m_error =
            pickText(u"Failed to claim, please try again"_s, u"领取失败，请重试"_s, u"領取失敗，請重試"_s);
        rebuild();
    }
}

}  // namespace zuvaro::app
