#pragma once
// The date and the time pickers of the scheduled message editor: small dialogs around
// QCalendarWidget and QTimeEdit, opened without a nested event loop. The editor takes them as
// functions, so that a test can answer in their place.

#include <QDate>
#include <QDialog>
#include <QTime>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace zuvaro {
class Completion;
}

namespace zuvaro::app {

// One day between `first` and `last`; "OK" answers the selected day, "Cancel", Escape or the
// window closing answer nothing.
class ScheduleDateDialog : public QDialog {
    Q_OBJECT

public:
    ScheduleDateDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
    ~ScheduleDateDialog() override;

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    // Ends once the dialog has closed.
    QCoro::Task<std::optional<QDate>> result();

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_ok;
    std::shared_ptr<Completion> m_done;
    std::shared_ptr<std::optional<QDate>> m_answer;
};

// An hour and a minute.
class ScheduleTimeDialog : public QDialog {
    Q_OBJECT

public:
    ScheduleTimeDialog(QTime initial, QWidget* parent = nullptr);
    ~ScheduleTimeDialog() override;

    QTimeEdit* timeEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QCoro::Task<std::optional<QTime>> result();

private:
    QTimeEdit* m_edit;
    QPushButton* m_ok;
    std::shared_ptr<Completion> m_done;
    std::shared_ptr<std::optional<QTime>> m_answer;
};

struct SchedulePickers {
    using PickDate = std::function<QCoro::Task<std::optional<QDate>>(QWidget* parent, QDate initial,
                                                                     QDate first, QDate last)>;
    using PickTime = std::function<QCoro::Task<std::optional<QTime>>(QWidget* parent, QTime initial)>;
    PickDate pickDate;
    PickTime pickTime;

    // The two dialogs above, each deleted once it has closed.
    static SchedulePickers dialogs();
};

}  // namespace zuvaro::app
