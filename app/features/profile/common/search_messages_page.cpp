/*
 * Searches the messages of one chat for the text in a field and shows what is found as cards. A
 * change of the text goes to _search, which resets the page, waits for a pause in typing or starts
 * runSearch; the outcome lands in m_results, m_loading and m_failed, from which rebuild() picks
 * one of four views. The user copy starts with a member's id and first has to get the chat's id
 * through _getChatId. Requests can overlap, so an answer counts only while its text is still in
 * the field. A tap on a card opens the chat at that message.
 */
#include "app/features/profile/common/search_messages_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// For the request that creates a chat: after a timeout the server may still have handled it, so it
// is not sent a second time.
constexpr api::ApiRequestOptions kCreatedOnce{.repeatAfterTimeout = false};

// Draws a glyph at the screen's own resolution: size 20 at a ratio of 2 gives 40 by 40 pixels,
// while the painter still works in 0 to 20. The ratio therefore has to be set before the painter
// is opened. A new pixmap has undefined content, hence the transparent fill.
QPixmap searchGlyphPixmap(MediaGlyph glyph, const QColor& color, int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintMediaGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return pixmap;
}

QLabel* searchLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, int lines,
                    QWidget* parent) {
    // Several lines wrap and end in "…" where they are cut; one line is cut at its width.
    QLabel* label = lines > 1 ? new LineClampLabel(QString(), lines, parent) : new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setProfileTextColor(label, color);
    // Lets presses through to the widget below, so that a tap on the text of a card reaches the
    // card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    if (lines > 1)
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A single line is shortened here only beyond a fixed 4000 pixels, whatever width the label
    // gets later. This happens once: a text given to the label afterwards is not shortened.
    label->setText(lines > 1 ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, 4000));
    return label;
}

// A result card: the whole card answers a tap, and a screen reader's press; it reads as the
// message's text, with the sender and the date after it.
class ResultCard : public QWidget, public AccessibleText {
public:
    ResultCard(std::function<void()> onTap, QString name, QString description, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_name(std::move(name))
        , m_description(std::move(description)) {
        setCursor(Qt::PointingHandCursor);
    }

    QString accessibleTextName() const override { return m_name; }
    QString accessibleTextDescription() const override { return m_description; }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override {
        // The tap may lead to this card being deleted, and m_onTap with it, so a copy is called
        // that lives until the call returns. The mouse release below does the same.
        const std::function<void()> tap = m_onTap;
        tap();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        // The painted card is inset by 16 at the sides and 2 above and below, but the widget takes
        // taps over its whole area.
        painter.drawRoundedRect(QRectF(rect()).adjusted(16, 2, -16, -2), 10, 10);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressAt = event->position();
        // Accepting the press makes this widget the one that gets the release.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release counts as a tap only on the card and less than 8 pixels from the press, across
        // and down added together: 5 across and 4 down make 9 and open nothing.
        if (rect().contains(event->position().toPoint()) &&
            (event->position() - m_pressAt).manhattanLength() < 8) {
            const std::function<void()> tap = m_onTap;
            tap();
        }
        event->accept();
    }

private:
    std::function<void()> m_onTap;
    QString m_name;
    QString m_description;
    QPointF m_pressAt;
};

}  // namespace

SearchMessagesPage::SearchMessagesPage(ProviderContainer& container, SearchMessagesCopy copy, QString id,
                                       QString name, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_copy(std::move(copy))
    , m_id(std::move(id))
    , m_name(std::move(name))
    , m_debounce(new ClockTimer(this)) {
    setObjectName(u"searchMessagesPage"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);
    const qreal ratio = devicePixelRatioF();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar and the search band, in the surface colour.
    auto* top = new QWidget(this);
    top->setObjectName(u"searchMessagesTop"_s);
    top->setAutoFillBackground(true);
    QPalette topPalette = top->palette();
    topPalette.setColor(QPalette::Window, AppColors::surfaceFor(this));
    top->setPalette(topPalette);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    auto* bar = new QWidget(top);
    bar->setFixedHeight(56);
    auto* barGrid = new QGridLayout(bar);
    barGrid->setContentsMargins(8, 0, 8, 0);
    auto* back = new QPushButton(bar);
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    // The object names set here and below are also what style rules such as the one for the search
    // box select by.
    back->setObjectName(u"searchMessagesBack"_s);
    back->setFlat(true);
    // Only the arrow: no button face under the application's style sheet.
    back->setStyleSheet(u"QPushButton { background: transparent; border: none; }"_s);
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(QIcon(searchGlyphPixmap(MediaGlyph::back, AppColors::primaryFor(this), 20, ratio)));
    back->setIconSize(QSize(20, 20));
    connect(back, &QPushButton::clicked, this, &SearchMessagesPage::closeRequested);
    closeOnEscape(this, [this] { Q_EMIT closeRequested(); });
    auto* title = searchLabel(m_copy.title(), 17, QFont::DemiBold, AppColors::textPrimaryFor(this), 1, bar);
    title->setObjectName(u"searchMessagesTitle"_s);
    title->setText(m_copy.title());
    // The title spans all three columns and the button shares the first, so the title is centred
    // on the bar and not on the space beside the arrow. It lets presses through, so a title long
    // enough to reach the arrow does not block it.
    barGrid->addWidget(title, 0, 0, 1, 3, Qt::AlignCenter);
    barGrid->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    topColumn->addWidget(bar);

    auto* band = new QWidget(top);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 16, 16, 16);
    auto* box = new QWidget(band);
    box->setObjectName(u"searchMessagesBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule selects the box by its name, so the widgets inside it do not take on its background
    // and round corners.
    box->setStyleSheet(u"#searchMessagesBox { background: %1; border-radius: 10px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(12, 4, 8, 4);
    boxLayout->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(searchGlyphPixmap(MediaGlyph::search, AppColors::textTertiaryFor(this), 20, ratio));
    boxLayout->addWidget(icon);
    m_field = new QLineEdit(box);
    m_field->setObjectName(u"searchMessagesField"_s);
    m_field->setFrame(false);
    m_field->setPlaceholderText(m_copy.hint(m_name));
    m_field->setAccessibleName(m_field->placeholderText());
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(17);
    m_field->setFont(fieldFont);
    // The box gives the room; the application's padding for fields would leave the text less
    // than a line.
    m_field->setStyleSheet(
        u"QLineEdit { background: transparent; border: none; padding: 0px; color: %1; }"_s.arg(
            AppColors::textPrimaryFor(this).name(QColor::HexArgb)));
    m_field->setMinimumHeight(36);
    boxLayout->addWidget(m_field, 1);
    m_clear = new QToolButton(box);
    setAccessibleNameTexts(m_clear, u"Clear"_s, u"清除"_s, u"清除"_s);
    m_clear->setObjectName(u"searchMessagesClear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setIcon(
        QIcon(searchGlyphPixmap(MediaGlyph::clear, AppColors::textTertiaryFor(this), 20, ratio)));
    m_clear->setIconSize(QSize(20, 20));
    m_clear->hide();
    boxLayout->addWidget(m_clear);
    bandLayout->addWidget(box);
    topColumn->addWidget(band);
    column->addWidget(top);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        _search(text);
    });
    // Clearing the field emits textChanged, so this button takes the same way through _search as
    // deleting the text by hand.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    column->addWidget(body, 1);

    m_spinnerView = buildPanelSpinnerView(AppColors::primaryFor(this), body);
    m_spinnerView->setObjectName(u"searchMessagesSpinner"_s);
    m_stack->addWidget(m_spinnerView);

    m_list = new LazyListView(600, body);
    m_list->setObjectName(u"searchMessagesList"_s);
    setAccessibleNameTexts(m_list, u"Messages Found"_s, u"搜索结果"_s, u"搜尋結果"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);

    m_emptyView = new QWidget(body);
    m_emptyView->setObjectName(u"searchMessagesEmpty"_s);
    auto* emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(m_emptyView);
    emptyIcon->setPixmap(searchGlyphPixmap(MediaGlyph::search, profileGrey(), 64, ratio));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignCenter);
    emptyLayout->addSpacing(16);
    // Starts with the prompt; rebuild() changes this text when a search has found nothing.
    m_emptyText = searchLabel(m_copy.promptText(), 17, QFont::Normal, profileGrey(), 1, m_emptyView);
    m_emptyText->setObjectName(u"searchMessagesEmptyText"_s);
    emptyLayout->addWidget(m_emptyText, 0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_emptyView);

    m_errorView = new QWidget(body);
    m_errorView->setObjectName(u"searchMessagesError"_s);
    auto* errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->addStretch(1);
    auto* errorText = searchLabel(AppLocalizations::current().get(u"loading_failed"), 17, QFont::Normal,
                                  profileGrey(), 1, m_errorView);
    errorText->setObjectName(u"searchMessagesErrorText"_s);
    errorLayout->addWidget(errorText, 0, Qt::AlignCenter);
    errorLayout->addSpacing(12);
    auto* retryButton = new QPushButton(AppLocalizations::current().get(u"retry"), m_errorView);
    retryButton->setObjectName(u"searchMessagesRetry"_s);
    retryButton->setCursor(Qt::PointingHandCursor);
    connect(retryButton, &QPushButton::clicked, this, &SearchMessagesPage::retry);
    errorLayout->addWidget(retryButton, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorView);

    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        // Only the text still in the field is searched.
        if (!m_lastQuery.isEmpty() && m_lastQuery == m_field->text())
            fireAndForget(runSearch(m_lastQuery));
    });

    // Needs all four views to exist. With nothing typed and no flag set it shows the prompt.
    rebuild();
    // Only the user copy lacks a chat id. It is asked for ahead of the first search, so false: no
    // search follows by itself.
    if (m_copy.copy == ProfileCopy::user)
        fireAndForget(_getChatId(false));
}

SearchMessagesPage::~SearchMessagesPage() {
    // A coroutine may go on while the page is being torn down. Its QPointer is cleared only in the
    // base class's destructor, so this flag covers the time before that.
    m_closing = true;
}

void SearchMessagesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus at the first showing only; when the page is shown again, the focus stays
    // where it is.
    if (m_copy.focusOnOpen && !m_focused) {
        m_focused = true;
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

std::optional<QString> SearchMessagesPage::searchedChatId() const {
    // In the user copy m_id is a member's id, which must not be searched as a chat. An empty
    // private id counts as not known yet.
    if (m_copy.copy == ProfileCopy::user)
        return m_privateChatId && !m_privateChatId->isEmpty() ? m_privateChatId : std::nullopt;
    return m_id;
}

void SearchMessagesPage::_search(const QString& text) {
    // Any change of the text cancels the search that was still waiting for its turn.
    m_debounce->stop();
    if (text.isEmpty()) {
        // Emptying the field ends any search: a running one's answer is dropped as stale.
        m_results.clear();
        m_lastQuery.clear();
        m_loading = false;
        m_failed = false;
        rebuild();
        return;
    }
    m_lastQuery = text;
    if (!searchedChatId()) {
        // The user copy before its private chat is known: nothing to search yet.
        m_results.clear();
        m_loading = false;
        // The error view, with its retry button, comes only when the last request for the id has
        // ended without reaching the server. While one is running, the empty view is shown
        // instead.
        m_failed = m_chatIdUnreachable && !m_chatIdPending;
        rebuild();
        return;
    }
    // The timer starts anew at each change. With a debounce of 300 ms, letters typed at 0, 200 and
    // 400 ms start one search, at 700 ms. The view stays as it is meanwhile; a debounce of zero
    // searches at once.
    if (m_copy.debounce.count() > 0) {
        m_debounce->start(m_copy.debounce);
        return;
    }
    fireAndForget(runSearch(text));
}

void SearchMessagesPage::retry() {
    const QString text = m_field->text();
    if (text.isEmpty())
        return;
    // Without a chat id the retry has to begin one step earlier: _getChatId asks for it again and
    // then searches by itself.
    if (!searchedChatId()) {
        fireAndForget(_getChatId(true));
        return;
    }
    m_lastQuery = text;
    fireAndForget(runSearch(text));
}

// Takes the text by value, since a reference might not last until the answer is there. Before the
// wait it shows the spinner; after it, the page may be gone or the text changed, and both are
// checked before any state is written.
QCoro::Task<void> SearchMessagesPage::runSearch(QString text) {
    const std::optional<QString> chatId = searchedChatId();
    if (!chatId)
        co_return;
    const QPointer<SearchMessagesPage> self(this);
    m_loading = true;
    m_failed = false;
    rebuild();
    // Stays empty when the request throws, which is then treated like an answer with a negative
    // code.
    std::optional<api::ApiResponse<SearchMessageResult>> answer;
    try {
        QCoro::Task<api::ApiResponse<SearchMessageResult>> request =
            m_container.read(chatServiceProvider).searchMessages(*chatId, text);
        answer = co_await std::move(request);
    } catch (const std::exception&) {
    }
    if (!self || m_closing)
        co_return;
    // Only the answer for the text in the field now is shown; an older one is dropped.
    if (text != m_field->text())
        co_return;
    // A dropped answer returns before this line and leaves the spinner on. That is right because
    // the text has changed since: _search has then either reset the flags or arranged a newer
    // search that ends the spinner itself.
    m_loading = false;
    m_results.clear();
    // No answer or a negative code shows the error view. A success fills the list. Any other code
    // leaves the results empty without a failure, so the page says that nothing was found.
    if (!answer || answer->code() < 0) {
        m_failed = true;
    } else if (answer->isSuccess() && answer->data()) {
        m_results = answer->data()->items;
    }
    rebuild();
}

// Asks the server for the private chat with the member m_id and keeps its uuid. The constructor
// calls it to have the id ready; retry() calls it with thenSearch, and the search for the field's
// text then follows.
QCoro::Task<void> SearchMessagesPage::_getChatId(bool thenSearch) {
    const QPointer<SearchMessagesPage> self(this);
    m_chatIdPending = true;
    if (thenSearch) {
        // The spinner is switched on here and stays on into runSearch, so the two requests look
        // like one to the user.
        m_loading = true;
        m_failed = false;
        rebuild();
    }
    const QJsonObject body{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{m_id}}};
    std::optional<api::ApiResponse<QJsonValue>> created;
    try {
        QCoro::Task<api::ApiResponse<QJsonValue>> request =
            m_container.read(apiClientProvider).post(u"/chat/create"_s, QJsonValue(body), {}, kCreatedOnce);
        created = co_await std::move(request);
    } catch (const std::exception&) {
    }
    if (!self || m_closing)
        co_return;
    m_chatIdPending = false;
    // Means that no usable reply came at all. A refusal by the server is not counted here and so
    // does not lead to the error view.
    m_chatIdUnreachable = !created || created->code() < 0;
    // The id is set only from a success whose data is an object with a non-empty uuid string.
    // Anything else leaves it unset, and searchedChatId() goes on answering nothing.
    if (created && created->isSuccess() && created->data() && created->data()->isObject()) {
        const QJsonValue uuid = created->data()->toObject().value(u"uuid"_s);
        if (uuid.isString() && !uuid.toString().isEmpty())
            m_privateChatId = uuid.toString();
    }
    // A failure of the early request shows only if something has been typed. With an empty field
    // the prompt stays, and _search brings up the error at the next text.
    if (!thenSearch) {
        // Text typed meanwhile is not searched now, only at its next change.
        if (m_chatIdUnreachable && !m_field->text().isEmpty())
            m_failed = true;
        rebuild();
        co_return;
    }
    // Read after the wait, so a text changed since the retry is the one searched. _search could
    // not start it in the meantime, as the id was still unknown.
    const QString text = m_field->text();
    if (text.isEmpty() || !searchedChatId()) {
        m_loading = false;
        m_failed = m_chatIdUnreachable;
        rebuild();
        co_return;
    }
    m_lastQuery = text;
    fireAndForget(runSearch(text));
}

// Shows the view that fits the current state and has to be called after each change of it. The
// order of the checks matters: a running search hides older results, which are still in m_results,
// and a failure comes before them too.
void SearchMessagesPage::rebuild() {
    if (m_loading) {
        m_stack->setCurrentWidget(m_spinnerView);
        return;
    }
    if (m_failed) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (!m_results.isEmpty()) {
        QList<LazyListView::Row> rows;
        for (qsizetype i = 0; i < m_results.size(); ++i) {
            const SearchMessageItem item = m_results.at(i);
            LazyListView::Row row;
            // The position keeps the keys apart even if an id occurs twice: an id "abc" at the
            // first and third place gives "r_0_abc" and "r_2_abc".
            row.key = u"r_"_s + QString::number(i) + u'_' + item.id;
            // Combines the text and the time, so that a row with the same key but other content
            // gets another revision.
            row.revision = quint64(qHash(item.text())) ^ quint64(item.createdAt.microsecondsSinceEpoch());
            row.estimatedHeight = m_copy.senderRows ? 84 : 76;
            // The item is captured by value, because m_results may have been replaced by the time
            // the row is built.
            row.build = [this, item](QWidget* parent) { return buildRow(item, parent); };
            rows.append(row);
        }
        m_list->setRows(std::move(rows));
        m_stack->setCurrentWidget(m_list);
        return;
    }
    m_emptyText->setText(m_field->text().isEmpty() ? m_copy.promptText() : m_copy.noResultText());
    m_stack->setCurrentWidget(m_emptyView);
}

// Builds one card in one of two forms: with senderRows an avatar, the sender, the text and the
// date at the right; otherwise only the text with the date below it.
QWidget* SearchMessagesPage::buildRow(const SearchMessageItem& item, QWidget* parent) {
    const QString date =
        profile_media::formatSearchDate(item.createdAt.toLocalDateTime(),
                                        Clock::current().now().toLocalDateTime(), m_copy.earlierYearPattern);
    const QString sender =
        item.senderName && !item.senderName->isEmpty() ? *item.senderName : unknownUserText();
    // The item is copied into the tap handler, since the reference passed in need not last as long
    // as the card. The sender is read out only where the card also displays it.
    auto* card = new ResultCard([this, item] { openMessage(item); }, item.text(),
                                joinAccessibleParts({m_copy.senderRows ? sender : QString(), date}), parent);
    card->setObjectName(u"searchResult_"_s + item.id);
    if (m_copy.senderRows) {
        auto* row = new QHBoxLayout(card);
        // The 28 at the sides is the card's painted inset of 16 and a padding of 12 within it.
        row->setContentsMargins(28, 12, 28, 12);
        row->setSpacing(12);
        // Gets the sender's name as received, or an empty one, and not the text for an unknown
        // user that the label shows.
        auto* avatar = new AvatarWidget(item.senderName.value_or(QString()), item.senderAvatar, std::nullopt,
                                        40, std::nullopt, true, card);
        avatar->setObjectName(u"searchResultAvatar"_s);
        // Like the labels, the avatar lets presses through, so that the whole card answers a tap.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = searchLabel(sender, 15, QFont::Medium, AppColors::textPrimaryFor(card), 1, card);
        name->setObjectName(u"searchResultName"_s);
        texts->addWidget(name);
        auto* text = searchLabel(item.text(), 14, QFont::Normal, profileGrey(), 2, card);
        text->setObjectName(u"searchResultText"_s);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        auto* when = searchLabel(date, 12, QFont::Normal, QColor(0xFF9E9E9E), 1, card);
        when->setObjectName(u"searchResultDate"_s);
        row->addWidget(when, 0, Qt::AlignTop);
        return card;
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 12, 28, 12);
    column->setSpacing(6);
    // Up to two lines; the card's accessible name carries the whole text even where the label cuts
    // it.
    auto* text = searchLabel(item.text(), 15, QFont::Normal, AppColors::textPrimaryFor(card), 2, card);
    text->setObjectName(u"searchResultText"_s);
    column->addWidget(text);
    auto* when = searchLabel(date, 12, QFont::Normal, AppColors::textTertiaryFor(card), 1, card);
    when->setObjectName(u"searchResultDate"_s);
    column->addWidget(when);
    return card;
}

void SearchMessagesPage::openMessage(const SearchMessageItem& item) {
    // The id is looked up at the time of the tap, and without one nothing opens.
    const std::optional<QString> chatId = searchedChatId();
    if (!chatId || chatId->isEmpty())
        return;
    // The id and the name are encoded because they could contain characters that divide an
    // address: a name like "A&B" would otherwise end at the ampersand, and a slash in the id would
    // split the path.
    const QString location = u"/chat/"_s + router::encodePathSegment(*chatId) + u"?name="_s +
                             router::encodeUriComponent(m_name) + u"&type="_s + m_copy.routeType +
                             u"&messageId="_s + router::encodeUriComponent(item.id);
    m_container.read(appRouterProvider).push(location);
}

}  // namespace zuvaro::app

#include "moc_search_messages_page.cpp"
