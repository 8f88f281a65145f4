#pragma once

#include "app/features/profile/pages/profile_subpage_kit.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class PanelSpinner;

// One choice of the report page.
struct ReportReason {
    QString id;
    SubpageIcon icon;
};

// The seven reasons in display order: "spam", "fake", "violence", "porn", "harassment",
// "copyright", "other".
const QList<ReportReason>& reportReasons();
// The title of a reason id in the current language; an unknown id has the title of "other".
QString reportReasonTitle(const QString& id);

// Reports a user (or any target) to the service: one of seven reasons, an optional description
// of at most 500 characters, and Submit. A success closes the page and confirms over the screen
// below; a refusal keeps the page and its choices.
class ReportPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDescriptionLimit = 500;

    // `close` takes the page away.
    ReportPage(ProviderContainer& container, QString targetId, QString targetType, QString targetName,
               std::function<void()> close, QWidget* parent = nullptr);

    const QString& targetId() const { return m_targetId; }
    const QString& targetType() const { return m_targetType; }
    const QString& targetName() const { return m_targetName; }
    const std::optional<QString>& selectedReason() const { return m_selectedReason; }
    bool isSubmitting() const { return m_submitting; }

    // The views, for tests.
    QToolButton* submitButton() const { return m_submit; }
    PanelSpinner* spinner() const { return m_spinner; }
    QLabel* targetNameLabel() const { return m_targetLabel; }
    QPlainTextEdit* detailsField() const { return m_details; }
    QLabel* counterLabel() const { return m_counter; }
    // The reason rows in order; a row's check mark is its child named "reasonCheck".
    const QList<SubpageTapArea*>& reasonRows() const { return m_reasonRows; }

    // As a tap on the reason's row.
    void selectReason(const QString& id);
    QCoro::Task<void> _submitReport();

private:
    void renderReasons();
    void renderSubmit();
    void onDetailsChanged();
    void fireAndForgetSubmit();
    QCoro::Task<void> send();

    ProviderContainer& m_container;
    const QString m_targetId;
    const QString m_targetType;
    const QString m_targetName;
    std::function<void()> m_close;
    std::optional<QString> m_selectedReason;
    bool m_submitting = false;
    bool m_limiting = false;
    // In the description, where the last edit's added text starts and ends.
    int m_lastEditStart = 0;
    int m_lastEditEnd = 0;

    QToolButton* m_submit = nullptr;
    PanelSpinner* m_spinner = nullptr;
    QLabel* m_targetLabel = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QLabel* m_counter = nullptr;
    QList<SubpageTapArea*> m_reasonRows;
    QList<QLabel*> m_reasonChecks;
};

}  // namespace zuvaro::app
