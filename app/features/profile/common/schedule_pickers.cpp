/*
 * Shows a date or a time dialog and hands the choice to a coroutine. Both dialogs work alike: the
 * finished handler stores the answer if the dialog was accepted and then completes a Completion,
 * for which result() waits before it reads the answer. Both objects are held by shared pointers,
 * so that a waiting result() can outlive its dialog. The functions at the end open a dialog that
 * deletes itself on close and pass its result on.
 */
#include "app/features/profile/common/schedule_pickers.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "framework/completion.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Builds the button row of both dialogs and gives the OK button back through `ok`. The buttons
// only reject or accept; the answer is stored later, in the finished handler. The row has no
// parent until the caller adds it to its own layout.
QHBoxLayout* pickerButtons(QDialog* dialog, QPushButton*& ok) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(AppLocalizations::current().get(u"cancel"), dialog);
    cancel->setObjectName(u"pickerCancel"_s);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    ok = new QPushButton(pickText(u"OK"_s, u"确定"_s, u"確定"_s), dialog);
    ok->setObjectName(u"pickerOk"_s);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    return row;
}

}  // namespace

ScheduleDateDialog::ScheduleDateDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_done(std::make_shared<Completion>())
    , m_answer(std::make_shared<std::optional<QDate>>()) {
    setObjectName(u"scheduleDateDialog"_s);
    setWindowTitle(pickText(u"Send time"_s, u"发送时间"_s, u"發送時間"_s));
    auto* column = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    // The initial day is brought into the range from both sides: with 10 to 20 March, the 5th
    // opens on the 10th and the 25th on the 20th.
    m_calendar->setDateRange(first, last);
    // A day outside the range (an older rule's) opens on the first day.
    m_calendar->setSelectedDate(initial < first ? first : (initial > last ? last : initial));
    column->addWidget(m_calendar);
    column->addLayout(pickerButtons(this, m_ok));
    connect(this, &QDialog::finished, this, [this](int code) {
        // The answer has to be stored before complete(), because the waiting coroutine reads it as
        // soon as it goes on.
        if (code == QDialog::Accepted)
            *m_answer = m_calendar->selectedDate();
        m_done->complete();
    });
}

ScheduleDateDialog::~ScheduleDateDialog() {
    // Covers a dialog destroyed without having finished, for instance along with its parent: the
    // waiter would hang otherwise. The answer is then still empty.
    m_done->complete();
}

QCoro::Task<std::optional<QDate>> ScheduleDateDialog::result() {
    // Copies for the coroutine's own frame: the dialog may be gone when the wait ends, so no
    // member is read after it.
    const std::shared_ptr<Completion> done = m_done;
    const std::shared_ptr<std::optional<QDate>> answer = m_answer;
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    const std::optional<QDate> picked = *answer;
    co_return picked;
}

ScheduleTimeDialog::ScheduleTimeDialog(QTime initial, QWidget* parent)
    : QDialog(parent)
    , m_done(std::make_shared<Completion>())
    , m_answer(std::make_shared<std::optional<QTime>>()) {
    setObjectName(u"scheduleTimeDialog"_s);
    setWindowTitle(pickText(u"Send time"_s, u"发送时间"_s, u"發送時間"_s));
    auto* column = new QVBoxLayout(this);
    m_edit = new QTimeEdit(initial, this);
    m_edit->setDisplayFormat(u"HH:mm"_s);
    column->addWidget(m_edit);
    column->addLayout(pickerButtons(this, m_ok));
    connect(this, &QDialog::finished, this, [this](int code) {
        // Keeps only what the field displays: an initial 14:05:37 accepted unchanged answers
        // 14:05:00.
        if (code == QDialog::Accepted)
            *m_answer = QTime(m_edit->time().hour(), m_edit->time().minute());
        m_done->complete();
    });
}

ScheduleTimeDialog::~ScheduleTimeDialog() {
    m_done->complete();
}

QCoro::Task<std::optional<QTime>> ScheduleTimeDialog::result() {
    // As with the date, only these copies are used once the wait is over.
    const std::shared_ptr<Completion> done = m_done;
    const std::shared_ptr<std::optional<QTime>> answer = m_answer;
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    const std::optional<QTime> picked = *answer;
    co_return picked;
}

namespace {

QCoro::Task<std::optional<QDate>> openDateDialog(QWidget* parent, QDate initial, QDate first, QDate last) {
    auto* dialog = new ScheduleDateDialog(initial, first, last, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // A QCoro task starts running when it is called, so result() has taken its copies before this
    // function suspends. The dialog pointer is not used after that.
    QCoro::Task<std::optional<QDate>> closing = dialog->result();
    co_return co_await std::move(closing);
}

QCoro::Task<std::optional<QTime>> openTimeDialog(QWidget* parent, QTime initial) {
    auto* dialog = new ScheduleTimeDialog(initial, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QCoro::Task<std::optional<QTime>> closing = dialog->result();
    co_return co_await std::move(closing);
}

}  // namespace

SchedulePickers SchedulePickers::dialogs() {
    return SchedulePickers{openDateDialog, openTimeDialog};
}

}  // namespace zuvaro::app

#include "moc_schedule_pickers.cpp"
