/*
 * Builds the page on which a user reports a target, and sends the report. The constructor lays out
 * the target, one row for each reason and a length-limited details field; after that,
 * selectReason() and the submit steps change the state and the render methods bring the widgets in
 * line with it. A click on submit runs through fireAndForgetSubmit() and _submitReport(), which
 * check the state, to send(), which posts the body and waits for the answer. m_submitting blocks a
 * second send meanwhile: a failure clears it for another try, while a success closes the page.
 */
#include "app/features/profile/pages/report_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A report is filed once: a time-out after it went out is a failure the user may retry, not a
// second report.
constexpr api::ApiRequestOptions kReportSentOnce{.repeatAfterTimeout = false};

QLabel* reportCaption(const QString& text, QWidget* parent) {
    QLabel* label = subpageLabel(text, 14, QFont::Medium, AppColors::textSecondaryFor(parent), parent);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

class ReportDivider : public QWidget {
public:
    // The indent is the x position where the line starts, which lets it begin under the row titles
    // and leave the icon column free.
    ReportDivider(int indent, QWidget* parent) : QWidget(parent), m_indent(indent) {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(AppColors::dividerFor(this), 0.5));
        painter.drawLine(QPointF(m_indent, 0.5), QPointF(width(), 0.5));
    }

private:
    int m_indent;
};

}  // namespace

// The order here is the order of the rows, and renderReasons() pairs rows with entries by index.
// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The ids go into the request as they stand; the titles come from
// reportReasonTitle().
const QList<ReportReason>& reportReasons() {
    static const QList<ReportReason> reasons{
        {u"spam"_s, SubpageIcon::envelope},        {u"fake"_s, SubpageIcon::warning},
        {u"violence"_s, SubpageIcon::danger},      {u"porn"_s, SubpageIcon::noEntry},
        {u"harassment"_s, SubpageIcon::personOff}, {u"copyright"_s, SubpageIcon::copyright},
        {u"other"_s, SubpageIcon::dots},
    };
    return reasons;
}

// An id without a branch gets the title of "other", so a reason added to the list needs one here
// too, or two rows would read the same.
QString reportReasonTitle(const QString& id) {
    if (id == u"spam")
        return pickText(u"Spam"_s, u"垃圾信息"_s, u"垃圾訊息"_s);
    if (id == u"fake")
        return pickText(u"False Information / Scam"_s, u"虚假信息/诈骗"_s, u"虛假資訊／詐騙"_s);
    if (id == u"violence")
        return pickText(u"Violence or Dangerous Content"_s, u"暴力或危险内容"_s, u"暴力或危險內容"_s);
    if (id == u"porn")
        return pickText(u"Sexual Content"_s, u"色情内容"_s, u"色情內容"_s);
    if (id == u"harassment")
        return pickText(u"Harassment or Bullying"_s, u"骚扰或欺凌"_s, u"騷擾或霸凌"_s);
    if (id == u"copyright")
        return pickText(u"Copyright Infringement"_s, u"侵犯版权"_s, u"侵犯版權"_s);
    return pickText(u"Other"_s, u"其他"_s, u"其他"_s);
}

ReportPage::ReportPage(ProviderContainer& container, QString targetId, QString targetType, QString targetName,
                       std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_targetId(std::move(targetId))
    , m_targetType(std::move(targetType))
    , m_targetName(std::move(targetName))
    , m_close(std::move(close)) {
    // The parameters have been moved into the members by now, so the body has to read m_targetName
    // and the others, not the parameters. Texts and colours are picked while the page is being
    // built.
    setObjectName(u"ReportPage"_s);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(page);

    // The submit button and, while a report is on its way, the spinner in its place.
    auto* submitSlot = new QWidget;
    // The slot has no parent yet; buildSubpageTopBar() takes it over further down.
    auto* submitRow = new QHBoxLayout(submitSlot);
    submitRow->setContentsMargins(0, 0, 0, 0);
    m_submit = new QToolButton(submitSlot);
    m_submit->setObjectName(u"reportSubmit"_s);
    m_submit->setAutoRaise(true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setText(pickText(u"Submit"_s, u"提交"_s, u"提交"_s));
    m_submit->setFont(subpageFont(16, QFont::DemiBold));
    m_submit->setStyleSheet(u"QToolButton { color: %1; border: none; background: transparent; }"_s.arg(
        AppColors::linkFor(this).name(QColor::HexArgb)));
    connect(m_submit, &QToolButton::clicked, this, [this] { fireAndForgetSubmit(); });
    submitRow->addWidget(m_submit);
    m_spinner = new PanelSpinner(20, 2, AppColors::primaryFor(this), submitSlot);
    m_spinner->setObjectName(u"reportSpinner"_s);
    // Hidden before the top bar measures the slot: a layout leaves hidden widgets out of its size
    // hint, so the side width comes from the button alone and not from button and spinner next to
    // each other.
    m_spinner->hide();
    submitRow->addWidget(m_spinner);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSubpageTopBar(
        this, pickText(u"Report"_s, u"举报"_s, u"檢舉"_s),
        [this] {
            if (m_close)
                m_close();
        },
        submitSlot));

    // The body stays without a parent while it is filled; the scroll area takes it over at the end
    // of the constructor.
    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(16, 16, 16, 24);
    content->setSpacing(8);

    // The reported target.
    auto* targetCard = new SubpageCard(12, body);
    auto* targetRow = new QHBoxLayout(targetCard);
    targetRow->setContentsMargins(16, 14, 16, 14);
    targetRow->setSpacing(12);
    auto* personIcon = new QLabel(targetCard);
    personIcon->setPixmap(
        subpageIconPixmap(SubpageIcon::person, AppColors::primaryFor(this), 28, devicePixelRatioF()));
    targetRow->addWidget(personIcon);
    auto* targetTexts = new QVBoxLayout;
    targetTexts->setSpacing(2);
    targetTexts->addWidget(subpageLabel(pickText(u"Reported Target"_s, u"举报对象"_s, u"檢舉對象"_s), 13,
                                        QFont::Normal, AppColors::textSecondaryFor(this), targetCard));
    m_targetLabel =
        subpageLabel(m_targetName, 16, QFont::DemiBold, AppColors::textPrimaryFor(this), targetCard);
    m_targetLabel->setObjectName(u"reportTargetName"_s);
    targetTexts->addWidget(m_targetLabel);
    targetRow->addLayout(targetTexts, 1);
    content->addWidget(targetCard);
    content->addSpacing(12);

    // The reasons.
    content->addWidget(
        reportCaption(pickText(u"Select a Report Reason"_s, u"选择举报原因"_s, u"選擇檢舉原因"_s), body));
    auto* reasonsCard = new SubpageCard(12, body);
    auto* reasonsColumn = new QVBoxLayout(reasonsCard);
    reasonsColumn->setContentsMargins(0, 0, 0, 0);
    reasonsColumn->setSpacing(0);
    const QList<ReportReason>& reasons = reportReasons();
    for (int i = 0; i < reasons.size(); ++i) {
        const ReportReason& reason = reasons.at(i);
        // The lambda holds its own copy of the id, so the row does not depend on the loop's
        // variables.
        auto* row = new SubpageTapArea([this, id = reason.id] { selectReason(id); }, reasonsCard);
        row->setObjectName(u"reason_"_s + reason.id);
        row->setMinimumHeight(52);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 0, 16, 0);
        rowLayout->setSpacing(14);
        auto* icon = new QLabel(row);
        // The row's three labels let the mouse through, so the release lands on the row itself,
        // whose handler makes the choice.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setPixmap(subpageIconPixmap(reason.icon, profileGrey(), 22, devicePixelRatioF()));
        rowLayout->addWidget(icon);
        QLabel* title = subpageLabel(reportReasonTitle(reason.id), 16, QFont::Normal,
                                     AppColors::textPrimaryFor(this), row);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setObjectName(u"reasonTitle"_s);
        rowLayout->addWidget(title, 1);
        auto* check = new QLabel(row);
        check->setObjectName(u"reasonCheck"_s);
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setPixmap(
            subpageIconPixmap(SubpageIcon::check, AppColors::primaryFor(this), 22, devicePixelRatioF()));
        check->setFixedSize(22, 22);
        rowLayout->addWidget(check);
        // Both lists grow in step with the loop, so index i is the same reason in them and in
        // reportReasons().
        m_reasonRows.append(row);
        m_reasonChecks.append(check);
        reasonsColumn->addWidget(row);
        // No line follows the last row. The indent of 52 is the row's left margin of 16, the
        // icon's 22 and the spacing of 14, which is where the title starts.
        if (i + 1 < reasons.size())
            reasonsColumn->addWidget(new ReportDivider(52, reasonsCard));
    }
    content->addWidget(reasonsCard);
    content->addSpacing(12);

    // The description.
    content->addWidget(reportCaption(
        pickText(u"Additional Details (Optional)"_s, u"补充说明（可选）"_s, u"補充說明（選填）"_s), body));
    auto* detailsCard = new SubpageCard(12, body);
    auto* detailsColumn = new QVBoxLayout(detailsCard);
    detailsColumn->setContentsMargins(12, 8, 12, 8);
    detailsColumn->setSpacing(4);
    m_details = new QPlainTextEdit(detailsCard);
    m_details->setObjectName(u"reportDetails"_s);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setPlaceholderText(pickText(u"Please describe the issue in detail to help us review it."_s,
                                           u"请详细描述问题，帮助我们更好地处理..."_s,
                                           u"請詳細描述問題，幫助我們更好地處理..."_s));
    // The caption above is a separate label that is not tied to the field, so the prompt also
    // serves as the field's name for screen readers.
    m_details->setAccessibleName(m_details->placeholderText());
    m_details->setFont(subpageFont(15));
    // Tab moves on to the next control instead of typing a tab character into the report.
    m_details->setTabChangesFocus(true);
    // The application's rule for text fields pads them and sets their font; this field sits in
    // its card with neither, so that its four lines show.
    m_details->setStyleSheet(
        u"QPlainTextEdit { background: transparent; color: %1; border: none; padding: 0px; font-size: 15px; }"_s
            .arg(AppColors::textPrimaryFor(this).name(QColor::HexArgb)));
    // Four lines show; more scroll inside the field.
    const QFontMetrics metrics(m_details->font());
    // The document's margin counts twice, for top and bottom. With a line spacing of 18 and a
    // margin of 4, this gives 72 + 8 + 4 = 84.
    m_details->setFixedHeight(metrics.lineSpacing() * 4 + int(m_details->document()->documentMargin() * 2) +
                              4);
    // Where the last edit's added text ends, for the limiter.
    connect(m_details->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                m_lastEditStart = position;
                m_lastEditEnd = position + added;
            });
    // The document reports contentsChange before the field signals textChanged, so the span of the
    // edit is already recorded when onDetailsChanged() reads it.
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] { onDetailsChanged(); });
    detailsColumn->addWidget(m_details);
    m_counter = subpageLabel(u"0/%1"_s.arg(kDescriptionLimit), 12, QFont::Normal, profileGrey(), detailsCard);
    m_counter->setObjectName(u"reportCounter"_s);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    detailsColumn->addWidget(m_counter);
    content->addWidget(detailsCard);
    content->addSpacing(12);

    QLabel* note = subpageLabel(
        pickText(
            u"We will review the reported content and take action if violations are confirmed. Thank you for "
            u"helping keep the community safe."_s,
            u"我们会对举报内容进行审核，如确认违规将采取相应措施。感谢您帮助维护社区环境。"_s,
            u"我們會審核檢舉內容，如確認違規將採取相應措施。感謝您協助維護社群環境。"_s),
        13, QFont::Normal, AppColors::textSecondaryFor(this), body);
    note->setObjectName(u"reportNote"_s);
    note->setWordWrap(true);
    note->setContentsMargins(4, 0, 4, 0);
    content->addWidget(note);
    content->addStretch(1);
    // The body is complete with its layout by now, as the scroll area needs it to be. The stretch
    // gives the area all the height below the bar.
    column->addWidget(buildSubpageScroll(this, body, AppColors::backgroundFor(this)), 1);

    // Nothing above sets the marks, so without this first pass every row would show its check
    // before a choice is made.
    renderReasons();
    renderSubmit();
}

// Keeps the id rather than a row index, as the id is what the request carries. A choice made while
// a report is on its way moves the mark but not the report, whose body is already built.
void ReportPage::selectReason(const QString& id) {
    // A single choice; tapping the chosen row again keeps it.
    m_selectedReason = id;
    renderReasons();
}

void ReportPage::renderReasons() {
    const QList<ReportReason>& reasons = reportReasons();
    for (int i = 0; i < m_reasonChecks.size(); ++i) {
        QLabel* check = m_reasonChecks.at(i);
        // Hidden marks keep their room, so the titles do not move.
        QSizePolicy policy = check->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        check->setSizePolicy(policy);
        // With no choice yet the first test fails and all marks are hidden; otherwise exactly the
        // row with the chosen id shows its mark.
        check->setVisible(m_selectedReason && *m_selectedReason == reasons.at(i).id);
    }
}

// Shows either the button or the spinner, never both. It reads m_submitting, so it has to run
// after each change of that flag.
void ReportPage::renderSubmit() {
    m_submit->setVisible(!m_submitting);
    m_spinner->setVisible(m_submitting);
}

void ReportPage::onDetailsChanged() {
    // The trimming below changes the text and so signals textChanged again; the flag keeps that
    // from starting a second trim inside the first.
    if (m_limiting)
        return;
    QString text = m_details->toPlainText();
    if (text.size() > kDescriptionLimit) {
        // Our own limit: the field has none. What goes past it is refused where it came in, from
        // the end of the last edit's added text back, so a character typed into a full field is
        // dropped rather than the field's last one; what the added text cannot cover (the text was
        // over the limit before) goes from the end. A surrogate pair goes whole.
        const int editEnd = std::clamp(m_lastEditEnd, 0, int(text.size()));
        const int editStart = std::clamp(m_lastEditStart, 0, editEnd);
        // Cuts back from the end of the added text, but never past its start. With a limit of 10,
        // a text of 12 and an edit that filled 4 to 9, the excess of 2 gives a cut from 7 to 9.
        // Had the edit filled only 8 to 9 of a text of 13, the cut would stop at 8 and leave 12
        // for the second trim.
        int cutStart = std::max(editEnd - int(text.size() - kDescriptionLimit), editStart);
        // A cut that starts on the second half of a pair moves back one unit to take the first
        // half too, so the text may end one short of the limit. The range tests come first, as
        // they keep both at() calls inside the text.
        if (cutStart > 0 && cutStart < editEnd && text.at(cutStart).isLowSurrogate() &&
            text.at(cutStart - 1).isHighSurrogate())
            --cutStart;
        m_limiting = true;
        // One undo step with the edit it trims.
        QTextCursor cursor(m_details->document());
        cursor.joinPreviousEditBlock();
        cursor.setPosition(cutStart);
        cursor.setPosition(editEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        text = m_details->toPlainText();
        // Reached when the edit added less than the excess, for example when it only deleted from
        // a text that was too long. The rest is cut from the end.
        if (text.size() > kDescriptionLimit) {
            int keep = kDescriptionLimit;
            // The last unit kept would be the first half of a pair whose second half is cut, so it
            // goes as well.
            if (text.at(keep - 1).isHighSurrogate())
                --keep;
            cursor.setPosition(keep);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        // The block has to close while m_limiting is still set, since closing it is what can
        // signal the change.
        cursor.endEditBlock();
        m_limiting = false;
        text = m_details->toPlainText();
        QTextCursor caret = m_details->textCursor();
        // The caret goes to where the refused text began. The second trim may have made the text
        // shorter than that, and a position past the end would be rejected.
        caret.setPosition(std::min(cutStart, int(text.size())));
        m_details->setTextCursor(caret);
    }
    // The count is in UTF-16 units, the same as the limit, so an emoji stored as a surrogate pair
    // counts as 2. Spaces at the ends count here, although send() trims them.
    m_counter->setText(u"%1/%2"_s.arg(text.size()).arg(kDescriptionLimit));
}

void ReportPage::fireAndForgetSubmit() {
    if (m_submitting)
        return;
    // A click handler cannot await, so the task is started here and left to finish by itself;
    // send() reports the outcome to the user.
    zuvaro::fireAndForget(_submitReport());
}

QCoro::Task<void> ReportPage::_submitReport() {
    // Nothing is awaited between this test and setting the flag below, so two calls cannot both
    // get through.
    if (m_submitting)
        co_return;
    // Checked before the flag is set, so the button stays in place and the user can choose a
    // reason and submit again.
    if (!m_selectedReason) {
        showProfileBar(
            this, pickText(u"Please select a report reason"_s, u"请选择举报原因"_s, u"請選擇檢舉原因"_s));
        co_return;
    }
    m_submitting = true;
    renderSubmit();
    co_await send();
}

QCoro::Task<void> ReportPage::send() {
    // The body as it stands now: later edits do not change what was sent.
    const QJsonObject body{{u"target_id"_s, m_targetId},
                           {u"target_type"_s, m_targetType},
                           {u"reason"_s, m_selectedReason.value_or(QString())},
                           {u"description"_s, m_details->toPlainText().trimmed()}};
    api::ApiResponse<QJsonValue> response;
    // Tells an exception, which leaves no answer to read, from an answer that reports a failure;
    // the two get different messages below.
    bool raised = false;
    try {
        const QString path = u"/report"_s;
        QCoro::Task<api::ApiResponse<QJsonValue>> sending =
            m_container.read(apiClientProvider).post(path, QJsonValue(body), {}, kReportSentOnce);
        // What follows uses the page's members and widgets, so the wait has to stay tied to the
        // page: a bare co_await on the task would resume here even after the page was destroyed.
        response = co_await whileAlive(this, std::move(sending));
    } catch (const std::exception&) {
        raised = true;
    }
    if (!raised && response.isSuccess()) {
        // The page goes first; the confirmation shows over the screen below it.
        QWidget* host = PlainSnackBar::defaultHost(this);
        // The host is looked up while the page still exists, because m_close() may destroy the
        // page. From there to the end of this branch only locals are used. The pointer turns null
        // if the host is destroyed as well, and then no confirmation is shown.
        const QPointer<QWidget> hostGuard(host);
        if (m_close)
            m_close();
        const QString done = pickText(u"Report submitted. We will review it as soon as possible."_s,
                                      u"举报已提交，我们会尽快处理"_s, u"檢舉已提交，我們會盡快處理"_s);
        if (hostGuard) {
            PlainSnackBar::Options options;
            options.host = hostGuard;
            options.behavior = PlainSnackBar::Behavior::fixed;
            PlainSnackBar::show(hostGuard, done, options);
        }
        // Leaves m_submitting set, so a late click on a page that is still closing sends nothing.
        co_return;
    }
    if (raised) {
        showProfileBar(this, pickText(u"Submission failed. Please try again."_s, u"提交失败，请重试"_s,
                                      u"提交失敗，請重試"_s));
    } else {
        // The server did answer, so its own message is used, localised with the same three texts
        // passed along.
        showProfileBar(
            this, localizeServerMessage(response.message(), {u"Submission failed. Please try again."_s,
                                                             u"提交失败，请重试"_s, u"提交失敗，請重試"_s}));
    }
    // Only the failure paths get here. The chosen reason and the details are untouched, so the
    // next click builds a new body from them.
    m_submitting = false;
    renderSubmit();
}

}  // namespace zuvaro::app

#include "moc_report_page.cpp"
