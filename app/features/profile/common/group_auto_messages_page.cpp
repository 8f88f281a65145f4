/*
 * Shows one chat's automatic messages as a scrolling list of cards and lets the user add, edit,
 * delete and switch them. The first show event starts a load, whose reply replaces m_rules;
 * render() then turns m_rules, m_saving and m_failedWithoutList into list rows. A change goes to
 * the chat service and, once it succeeds, the whole list is loaded again instead of being patched
 * locally. The coroutines test m_closing after waiting on the service and before touching members,
 * since the page can be closing by then. The helpers in the unnamed namespace draw the text, cards
 * and symbols of the rows.
 */
#include "app/features/profile/common/group_auto_messages_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/auto_message_editor_sheet.h"
#include "app/features/profile/common/auto_message_rules.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/row_menu.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QLabel* ruleLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent) {
    return profileLabel(text, pixelSize, weight, color, parent, ProfileLabelFont::inherited);
}

// Text of at most `lines` lines, the last cut with an ellipsis.
class LineLimitedText : public QWidget {
public:
    LineLimitedText(QString text, int lines, int pixelSize, QColor color, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_lines(lines), m_color(std::move(color)) {
        // The size goes on the widget's own font because measuring, layout and painting all read
        // it from there, which keeps the computed height and the drawn lines in step.
        QFont f = font();
        f.setPixelSize(pixelSize);
        setFont(f);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    const QString& text() const { return m_text; }
    // A narrower widget breaks the text into more lines, so layouts have to ask for the height at
    // a given width.
    bool hasHeightForWidth() const override { return true; }
    // Runs the same layout as painting. With a limit of 3 and a line spacing of 20, text that
    // wraps into 2 lines gives 40 and text that needs 10 lines gives 60.
    int heightForWidth(int width) const override { return int(layoutLines(width).size()) * lineHeight(); }
    // At width 0 text that isn't empty would get a height of 0, so 400 is assumed then.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(m_color);
        // Laid out anew on each paint from the current width, so no stored lines can go stale
        // after a resize.
        const QStringList lines = layoutLines(width());
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(0, int(i) * lineHeight(), width(), lineHeight()),
                             Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }

private:
    int lineHeight() const { return fontMetrics().lineSpacing(); }
    // Splits the text into at most m_lines strings. Empty text gives one empty string, so the
    // widget still takes one line's height; other text at a width of 0 or less gives none.
    QStringList layoutLines(int width) const {
        QStringList out;
        if (m_text.isEmpty() || width <= 0)
            return m_text.isEmpty() ? QStringList{QString()} : out;
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks inside a word that is wider than the line, such as a long link; wrapping at words
        // alone would let it run past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (out.size() < m_lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides how many characters the line takes, so it must be set before
            // textStart() and textLength() are read.
            line.setLineWidth(width);
            QString part = m_text.mid(line.textStart(), line.textLength());
            if (part.endsWith(u'\n'))
                part.chop(1);
            // On the last permitted line, if text is left over, the whole rest is elided and not
            // just this line's part, which would fit and get no ellipsis. With 100 characters and
            // a last line that starts at 60 and holds 30, 90 < 100, so everything from 60 on is
            // cut to the width. Newlines become spaces to keep that rest on one line.
            if (out.size() == m_lines - 1 && line.textStart() + line.textLength() < m_text.size())
                part = fontMetrics().elidedText(m_text.mid(line.textStart()).replace(u'\n', u' '),
                                                Qt::ElideRight, width);
            out.append(part);
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
    int m_lines;
    QColor m_color;
};

// One line that ends in an ellipsis where the width it is given runs out, whatever that
// width is; it asks for its whole text's width but takes less.
class ElidedLine : public QLabel {
public:
    ElidedLine(QString text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
        : QLabel(parent), m_full(std::move(text)) {
        // A title may hold characters such as angle brackets; plain text keeps QLabel from reading
        // them as markup.
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        setFont(f);
        setProfileTextColor(this, color);
        // Ignored lets the layout give the line any width, even below its hint, so a long title
        // can't push its neighbours out of the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // text() returns the cut version, so the whole text is kept here for readers outside the
        // class.
        setProperty("fullText", m_full);
        setToolTip(m_full);
        elide();
    }
    // Measured from m_full, as the text QLabel holds may already be cut and would give too small a
    // width.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        // Cuts from m_full each time, not from the shown text, so the hidden part comes back when
        // the label widens.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(width(), 1));
        // setText() can bring on another layout pass and with it another resize, so an unchanged
        // text is not set again.
        if (shown != text())
            setText(shown);
    }

    QString m_full;
};

// A rounded card on the list's background.
class RuleCard : public QWidget {
public:
    explicit RuleCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::dividerFor(this), 1));
        painter.setBrush(AppColors::cardFor(this));
        // The half-pixel inset puts the 1 wide border on pixel centres and inside the widget. A
        // card of 300 by 100 gets an outline from 0.5 to 299.5 across and 0.5 to 99.5 down, so no
        // side is clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The symbols drawn in place: a clock with a small arrow for scheduled sending, an "i" in a
// circle for the information box.
QPixmap scheduleSymbol(const QColor& color, int size, qreal ratio) {
    // The pixmap is created in device pixels but drawn in logical units once its ratio is set:
    // size 64 at ratio 2 gives 128 by 128 pixels, still painted with coordinates from 0 to 64. The
    // ratio must be set before the painter opens.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each position and the pen width are fractions of the size, so the symbol keeps its
    // proportions; at 64 the pen is 4 wide.
    const qreal s = size;
    painter.setPen(QPen(color, s / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.64, s * 0.64));
    const QPointF centre(s * 0.44, s * 0.44);
    painter.drawLine(centre, QPointF(s * 0.44, s * 0.24));
    painter.drawLine(centre, QPointF(s * 0.58, s * 0.52));
    QPainterPath arrow;
    arrow.moveTo(s * 0.70, s * 0.88);
    arrow.lineTo(s * 0.92, s * 0.78);
    arrow.lineTo(s * 0.70, s * 0.68);
    // The path is left open and the painter has no brush, so this draws two strokes that meet in a
    // tip at the right, not a filled triangle.
    painter.drawPath(arrow);
    return pixmap;
}

QPixmap infoSymbol(const QColor& color, int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    painter.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.5, s * 0.7));
    // With the round cap a single point comes out as a dot as wide as the pen, about 1.7 at size
    // 20.
    painter.drawPoint(QPointF(s * 0.5, s * 0.32));
    return pixmap;
}

// Joins the rule's fields that a card draws on into one string, which render() hashes into the
// row's revision. A field that the card comes to show must be added here too, or its change would
// leave the revision as it was. `saving` is part of it, so the revisions of the rule rows change
// when a save starts and again when it ends.
QString ruleSignature(const ChatAutoMessage& rule, bool saving) {
    // The separator keeps neighbouring fields apart: without it, title "ab" with content "c" and
    // title "a" with content "bc" would give the same string. A missing time adds an empty field,
    // so the positions stay fixed.
    return QStringList{rule.title,
                       rule.content,
                       QString::number(rule.messageType),
                       rule.scheduleType,
                       QString::number(rule.intervalSeconds),
                       rule.sendAt ? rule.sendAt->toIso8601Utc() : QString(),
                       rule.dailyTime,
                       rule.nextRunAt ? rule.nextRunAt->toIso8601Utc() : QString(),
                       rule.enabled ? u"1"_s : u"0"_s,
                       saving ? u"s"_s : QString()}
        .join(QChar(0x1f));
}

}  // namespace

// Builds the views and renders the state without rules; no request is sent until showEvent().
GroupAutoMessagesPage::GroupAutoMessagesPage(ProviderContainer& container, QString chatId,
                                             QString displayName, bool isChannel, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_chatId(std::move(chatId))
    , m_displayName(std::move(displayName))
    , m_isChannel(isChannel) {
    setObjectName(u"GroupAutoMessagesPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PanelAddBar barParts = buildPanelAddBar(u"autoMessages"_s, QString(), this);
    QWidget* bar = barParts.bar;
    m_back = barParts.back;
    m_title = barParts.title;
    m_add = barParts.add;
    connect(m_back, &QToolButton::clicked, this, [this] { _onBackPressed(); });
    // Called without a rule, the editor's result creates a new message instead of updating one.
    connect(m_add, &QToolButton::clicked, this, [this] { fireAndForget(_editAutoMessage()); });
    column->addWidget(bar);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new PanelSpinner(28, 3, AppColors::primaryFor(this), body);
    m_spinner->setObjectName(u"autoMessagesSpinner"_s);
    // The spinner and the refresh view share this layout, and render() shows one of them at a
    // time.
    bodyLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_list = new LazyListView(600, body);
    m_list->setObjectName(u"autoMessagesList"_s);
    setAccessibleNameTexts(m_list, u"Scheduled Messages"_s, u"定时消息"_s, u"定時訊息"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the scroll area leave their background unpainted so that the colour filled
    // in by paintEvent() shows between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Refreshing runs the same load as the first show, handed over as a task so that the indicator
    // can tell when it ends.
    m_refresh = new FancyRefreshIndicator(
        m_list, [this]() -> QCoro::Task<void> { return _loadAutoMessages(); }, 16, body);
    bodyLayout->addWidget(m_refresh, 1);
    column->addWidget(body, 1);
    updateHeader();
    render();
}

GroupAutoMessagesPage::~GroupAutoMessagesPage() {
    // Set first, so that callbacks and coroutines that test the flag during teardown leave before
    // they touch rules or views.
    m_closing = true;
}

void GroupAutoMessagesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; m_started limits the automatic load
    // to the first one. Later loads come from the refresh indicator, Retry or a successful change.
    if (!m_started) {
        m_started = true;
        fireAndForget(_loadAutoMessages());
    }
}

QString GroupAutoMessagesPage::titleText() const {
    return m_title->text();
}

QWidget* GroupAutoMessagesPage::row(const QString& key) const {
    return m_list->builtWidget(key);
}

// The key must match the one render() gives a rule's row, such as "rule:42" for ID 42. Callers
// have to allow for a null result, as showCardMenu() does.
QWidget* GroupAutoMessagesPage::card(qint64 ruleId) const {
    return row(u"rule:"_s + QString::number(ruleId));
}

QString GroupAutoMessagesPage::_scheduleLabel(const ChatAutoMessage& rule) {
    return auto_message_rules::scheduleLabel(rule);
}

QString GroupAutoMessagesPage::_autoMessageDisplayText(const ChatAutoMessage& rule) {
    return auto_message_rules::autoMessageDisplayText(rule);
}

void GroupAutoMessagesPage::updateHeader() {
    // A channel's page speaks of the channel throughout; a group's of the group.
    m_title->setText(m_isChannel
                         ? pickText(u"Scheduled Channel Messages"_s, u"定时频道消息"_s, u"定時頻道訊息"_s)
                         : pickText(u"Scheduled Group Messages"_s, u"定时群消息"_s, u"定時群訊息"_s));
    // The icon is a pixmap painted in a fixed colour, so it has to be made again when the theme
    // changes.
    m_back->setIcon(QIcon(
        profileIconPixmap(ProfileIcon::back, AppColors::textPrimaryFor(this), 24, devicePixelRatioF())));
    setProfileTextColor(m_title, AppColors::textPrimaryFor(this));
    // Matches the test in _editAutoMessage(), which refuses to start while a save runs.
    m_add->setEnabled(!m_saving);
}

// Must be called after each change to the state it reads, as nothing else updates the rows. The
// keys name the rows, and the revisions tell whether their content has changed.
void GroupAutoMessagesPage::render() {
    if (m_closing)
        return;
    updateHeader();
    // A reload with rules on screen, or with the error state showing, leaves those rows in view.
    // With neither, the spinner takes the list's place, also when an earlier load succeeded but
    // brought no rules.
    const bool spinning = isLoading() && m_rules.isEmpty() && !m_failedWithoutList;
    m_spinner->setVisible(spinning);
    m_refresh->setVisible(!spinning);
    // Row widgets fix their texts and colours when they are built, so language and brightness go
    // into each revision; otherwise a switch of either would leave the revisions of unchanged
    // rules the same.
    const QString look = QString::number(int(AppLocalizations::currentLanguage())) +
                         QString::number(int(AppColors::brightnessOf(this)));
    const auto revision = [&look](const QString& signature) { return quint64(qHash(look + signature)); };
    QList<LazyListView::Row> rows;
    rows.append(
        {u"info"_s, revision(u"info"_s), 80, [this](QWidget* parent) { return buildInfoBox(parent); }});
    // Tested before the empty case, because m_rules is empty after a failed first load too and
    // would otherwise be reported as having no messages.
    if (m_failedWithoutList) {
        rows.append({u"error"_s, revision(u"error"_s), 160,
                     [this](QWidget* parent) { return buildErrorState(parent); }});
    } else if (m_rules.isEmpty()) {
        rows.append({u"empty"_s, revision(u"empty"_s), 240,
                     [this](QWidget* parent) { return buildEmptyState(parent); }});
    } else {
        for (const ChatAutoMessage& rule : std::as_const(m_rules)) {
            // The builder keeps its own copy of the rule, since it may run after a reload has
            // replaced m_rules.
            rows.append({u"rule:"_s + QString::number(rule.id), revision(ruleSignature(rule, m_saving)), 140,
                         [this, rule](QWidget* parent) { return _buildAutoMessageCard(rule, parent); }});
        }
    }
    m_list->setRows(std::move(rows));
}

QWidget* GroupAutoMessagesPage::buildInfoBox(QWidget* parent) const {
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 12, 16, 4);
    auto* box = new QFrame(outer);
    box->setObjectName(u"autoMessagesInfo"_s);
    const QColor primary = AppColors::primaryFor(outer);
    // The selector limits the style to this box, so its labels don't inherit the background.
    // HexArgb is needed to carry the 10% opacity, which the default colour name leaves out.
    box->setStyleSheet(u"#autoMessagesInfo { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::withOpacity(primary, 0.10).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setPixmap(infoSymbol(primary, 20, outer->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = ruleLabel(auto_message_rules::ruleText(auto_message_rules::RuleText::notice, m_isChannel),
                             13, QFont::Normal, AppColors::textSecondaryFor(outer), box);
    text->setObjectName(u"autoMessagesInfoText"_s);
    // The notice wraps and grows in height instead of forcing the row to the width of its whole
    // text.
    text->setWordWrap(true);
    row->addWidget(text, 1);
    outerLayout->addWidget(box);
    return outer;
}

QWidget* GroupAutoMessagesPage::buildEmptyState(QWidget* parent) const {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 60, 16, 40);
    column->setSpacing(12);
    const QColor subtle = AppColors::textTertiaryFor(box);
    auto* icon = new QLabel(box);
    icon->setPixmap(scheduleSymbol(subtle, 64, box->devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* text = ruleLabel(auto_message_rules::ruleText(auto_message_rules::RuleText::empty, m_isChannel),
                             15, QFont::Normal, AppColors::textSecondaryFor(box), box);
    text->setObjectName(u"autoMessagesEmptyText"_s);
    column->addWidget(text, 0, Qt::AlignHCenter);
    return box;
}

// Stays in view while a retry runs, because m_failedWithoutList is cleared by a successful reply
// and not when the load starts.
QWidget* GroupAutoMessagesPage::buildErrorState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 60, 16, 40);
    column->setSpacing(12);
    QLabel* text = ruleLabel(AppLocalizations::current().get(u"loading_failed"), 15, QFont::Normal,
                             AppColors::textSecondaryFor(box), box);
    text->setObjectName(u"autoMessagesErrorText"_s);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* retry = new QToolButton(box);
    retry->setObjectName(u"autoMessagesRetry"_s);
    retry->setText(AppLocalizations::current().get(u"retry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QToolButton::clicked, this, [this] {
        // The row goes with the next rebuild: leave the click first.
        QMetaObject::invokeMethod(
            this, [this] { fireAndForget(_loadAutoMessages()); }, Qt::QueuedConnection);
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

// The card is a snapshot of `rule` and doesn't follow it: a change arrives through a reload, which
// gives the row a new revision.
QWidget* GroupAutoMessagesPage::_buildAutoMessageCard(const ChatAutoMessage& rule, QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 6, 16, 6);
    auto* card = new RuleCard(outer);
    card->setObjectName(u"autoMessageCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 6, 12);
    column->setSpacing(6);
    const QString schedule = _scheduleLabel(rule);

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    // A rule without a title is headed by its schedule, which the footer then shows as well.
    auto* title = new ElidedLine(rule.title.isEmpty() ? schedule : rule.title, 16, QFont::DemiBold,
                                 AppColors::textPrimaryFor(outer), card);
    title->setObjectName(u"ruleTitle"_s);
    top->addWidget(title, 1);
    auto* toggle = new PanelSwitch(card);
    toggle->setObjectName(u"ruleSwitch"_s);
    toggle->setChecked(rule.enabled);
    // The switch shows the stored value until the reload after the change.
    connect(toggle, &PanelSwitch::clicked, this, [this, rule] { fireAndForget(_toggleEnabled(rule)); });
    top->addWidget(toggle);
    auto* more = new QToolButton(card);
    setAccessibleNameTexts(more, u"More"_s, u"更多"_s, u"更多"_s);
    more->setObjectName(u"ruleMore"_s);
    more->setAutoRaise(true);
    more->setIconSize(QSize(20, 20));
    more->setIcon(QIcon(profileIconPixmap(ProfileIcon::more, AppColors::textSecondaryFor(outer), 20,
                                          outer->devicePixelRatioF())));
    more->setCursor(Qt::PointingHandCursor);
    // The menu button keeps just the ID, so showCardMenu() finds the rule as it is at the click
    // and not as it was when the card was built.
    const qint64 id = rule.id;
    connect(more, &QToolButton::clicked, this, [this, id] { showCardMenu(id); });
    top->addWidget(more);
    column->addLayout(top);

    auto* preview =
        new LineLimitedText(_autoMessageDisplayText(rule), 3, 14, AppColors::textSecondaryFor(outer), card);
    preview->setObjectName(u"rulePreview"_s);
    // text() is the whole text here, as LineLimitedText cuts lines only while laying them out.
    preview->setProperty("fullText", preview->text());
    column->addWidget(preview);

    QString footer = schedule;
    // A rule without a next run shows its schedule alone. The time is converted to the viewer's
    // local zone before it is formatted.
    if (rule.nextRunAt) {
        footer += u" · "_s + pickText(u"Next"_s, u"下次"_s, u"下次"_s) + u": "_s +
                  rule.nextRunAt->toLocalDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
    }
    QLabel* footerLabel = ruleLabel(footer, 12, QFont::Normal, AppColors::textTertiaryFor(outer), card);
    footerLabel->setObjectName(u"ruleFooter"_s);
    footerLabel->setWordWrap(true);
    column->addWidget(footerLabel);
    outerLayout->addWidget(card);
    return outer;
}

void GroupAutoMessagesPage::showCardMenu(qint64 ruleId) {
    if (m_closing)
        return;
    const auto found = std::find_if(m_rules.cbegin(), m_rules.cend(),
                                    [ruleId](const ChatAutoMessage& rule) { return rule.id == ruleId; });
    // A reload may have removed the rule since its card was built; then no menu opens.
    if (found == m_rules.cend())
        return;
    // Copied because a reload can replace m_rules while the menu is open, which would leave the
    // iterator dangling.
    const ChatAutoMessage rule = *found;
    QWidget* built = card(ruleId);
    // Without a built card there is no button to attach the menu to, and the page itself serves as
    // the anchor.
    QWidget* anchor = built ? built->findChild<QToolButton*>(u"ruleMore"_s) : nullptr;
    // While a save runs no other rule can be edited: its body would have nowhere to go.
    const QList<RowMenuEntry> entries{
        {u"edit"_s, pickText(u"Edit"_s, u"编辑"_s, u"編輯"_s), false, !m_saving},
        {u"delete"_s, pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), true, true}};
    // The choice may come after the page is deleted. The QPointer turns null then, where a
    // captured `this` would dangle.
    const QPointer<GroupAutoMessagesPage> self(this);
    showRowMenu(anchor ? anchor : this, entries, [self, rule](const QString& value) {
        if (!self || self->m_closing)
            return;
        if (value == u"edit")
            fireAndForget(self->_editAutoMessage(rule));
        else if (value == u"delete")
            fireAndForget(self->_deleteAutoMessage(rule));
    });
}

// Serves the first show, the refresh indicator, Retry and the reload after a change. If it fails
// once a list has been received, the rules shown before stay and just a notice appears.
QCoro::Task<void> GroupAutoMessagesPage::_loadAutoMessages() {
    if (m_closing)
        co_return;
    // A count and not a flag, because loads can overlap: with two running, the first reply takes
    // it from 2 to 1, so the second still counts.
    ++m_loadsRunning;
    render();
    const bool spaced = co_await spaceRepeatedRead(this, &m_lastReadUs);
    if (!spaced)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    const api::ApiResponse<QList<ChatAutoMessage>> reply =
        co_await whileAlive(this, service.getAutoMessages(m_chatId));
    if (m_closing)
        co_return;
    --m_loadsRunning;
    if (reply.code() == 0) {
        // A success without data counts as an empty list, not as a failure.
        m_rules = reply.data().value_or(QList<ChatAutoMessage>());
        // Remembered for the page's lifetime, so a later failure doesn't replace a list, even an
        // empty one, with the error state.
        m_listedOnce = true;
        m_failedWithoutList = false;
    } else if (!m_listedOnce) {
        // Nothing was ever listed: the error with Retry, not "none yet".
        m_failedWithoutList = true;
    }
    render();
    if (reply.code() != 0)
        _showError(reply.message(),
                   auto_message_rules::ruleText(auto_message_rules::RuleText::loadFailed, m_isChannel));
}

// Takes the rule by value, since a coroutine can outlast the object its caller passed in.
QCoro::Task<void> GroupAutoMessagesPage::_toggleEnabled(ChatAutoMessage rule) {
    if (m_closing)
        co_return;
    ChatAutoMessagePayload payload;
    // Sets just this field, as the opposite of the value the card was built with. m_rules is left
    // alone until the reload, so a refused change needs no undoing there.
    payload.enabled = !rule.enabled;
    ChatService& service = m_container.read(chatServiceProvider);
    const api::ApiResponse<ChatAutoMessage> reply =
        co_await whileAlive(this, service.updateAutoMessage(m_chatId, rule.id, payload));
    if (m_closing)
        co_return;
    if (reply.code() != 0) {
        _showError(reply.message(),
                   auto_message_rules::ruleText(auto_message_rules::RuleText::updateFailed, m_isChannel));
        co_return;
    }
    co_await _loadAutoMessages();
}

QCoro::Task<void> GroupAutoMessagesPage::_deleteAutoMessage(ChatAutoMessage rule) {
    if (m_closing)
        co_return;
    QCoro::Task<bool> asking = confirmProfileAction(
        this, auto_message_rules::ruleText(auto_message_rules::RuleText::deleteTitle, m_isChannel),
        auto_message_rules::ruleText(auto_message_rules::RuleText::deleteQuestion, m_isChannel),
        AppLocalizations::current().get(u"cancel"), pickText(u"Delete"_s, u"删除"_s, u"刪除"_s),
        profileRed());
    const bool confirmed = co_await whileAlive(this, std::move(asking));
    // A declined question ends here before anything is sent. The page may also have begun to close
    // while the question was open.
    if (!confirmed || m_closing)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    const api::ApiResponse<QJsonValue> reply =
        co_await whileAlive(this, service.deleteAutoMessage(m_chatId, rule.id));
    if (m_closing)
        co_return;
    if (reply.code() != 0) {
        _showError(reply.message(),
                   auto_message_rules::ruleText(auto_message_rules::RuleText::deleteFailed, m_isChannel));
        co_return;
    }
    co_await _loadAutoMessages();
}

// Handles both cases: with a rule its stored version is updated, without one a new message is
// created. Cancelling the editor gives no payload and sends nothing.
QCoro::Task<void> GroupAutoMessagesPage::_editAutoMessage(std::optional<ChatAutoMessage> rule) {
    if (m_closing || m_saving)
        co_return;
    QCoro::Task<std::optional<ChatAutoMessagePayload>> editing =
        AutoMessageEditorSheet::open(m_container, this, rule, m_pickers, m_isChannel);
    const std::optional<ChatAutoMessagePayload> payload = co_await whileAlive(this, std::move(editing));
    // m_saving is tested a second time because another save may have begun while the editor was
    // open; this keeps saves to one at a time.
    if (!payload || m_closing || m_saving)
        co_return;
    m_saving = true;
    // Rendering right after the flag is set disables the add button for the length of the request.
    render();
    ChatService& service = m_container.read(chatServiceProvider);
    api::ApiResponse<ChatAutoMessage> reply;
    if (rule) {
        reply = co_await whileAlive(this, service.updateAutoMessage(m_chatId, rule->id, *payload));
    } else {
        reply = co_await whileAlive(this, service.createAutoMessage(m_chatId, *payload));
    }
    if (m_closing)
        co_return;
    // Cleared before the reply's code is looked at, so a failed save also enables adding and
    // editing again.
    m_saving = false;
    render();
    if (reply.code() != 0) {
        _showError(reply.message(),
                   auto_message_rules::ruleText(auto_message_rules::RuleText::saveFailed, m_isChannel));
        co_return;
    }
    co_await _loadAutoMessages();
}

// `message` is optional, so each caller also passes a text that names its own failed action.
void GroupAutoMessagesPage::_showError(const std::optional<QString>& message, const QString& fallback) {
    if (m_closing)
        return;
    // These four fallbacks are one text for every language.
    showNoticeBar(this, localizeServerMessage(message, ServerMessageFallbacks{fallback, fallback, fallback}),
                  NoticeLook::failure);
}

void GroupAutoMessagesPage::_onBackPressed() {
    m_container.read(appRouterProvider).pop();
}

void GroupAutoMessagesPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void GroupAutoMessagesPage::changeEvent(QEvent* event) {
    // Texts and colours are fixed when the views are built, so both events need a new render. A
    // palette change that keeps the same brightness updates the bar but leaves the row revisions
    // equal.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace zuvaro::app

#include "moc_group_auto_messages_page.cpp"
