#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/auto_message_rules.h"
#include "app/features/profile/common/schedule_pickers.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;
class PanelSwitch;

// The editor of one scheduled message rule, the content of a bottom sheet: an optional title,
// a text or a picture, the schedule (once at a day and time, daily at a time, or every so many
// minutes) and whether the rule is on. "Save" closes it with the rule's body; the cancel
// button or a dismissal with nothing. It sends nothing itself but the picture, uploaded as
// soon as it is picked.
class AutoMessageEditorSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPreviewSide = 120;
    static constexpr int kIntervalFieldWidth = 64;
    static constexpr qint64 kNewRuleDelaySeconds = 300;
    static constexpr qint64 kLastDayOffsetSeconds = 315'360'000;  // 3650 days

    using OnClose = std::function<void(std::optional<ChatAutoMessagePayload>)>;

    // `channel`: the rule posts into a channel, and the texts say so.
    AutoMessageEditorSheet(ProviderContainer& container, std::optional<ChatAutoMessage> rule,
                           QWidget* parent = nullptr, bool channel = false);
    ~AutoMessageEditorSheet() override;

    // Called once, when "Save" or the cancel button closes the sheet.
    void setOnClose(OnClose onClose) { m_onClose = std::move(onClose); }
    // The date and time pickers (the dialogs by default).
    void setPickers(SchedulePickers pickers) { m_pickers = std::move(pickers); }

    // Opens the sheet over `host`'s window, rising from the bottom and growing up to its full
    // height, and ends once it has closed: with the body after "Save", nothing otherwise.
    static QCoro::Task<std::optional<ChatAutoMessagePayload>> open(
        ProviderContainer& container, QWidget* host, std::optional<ChatAutoMessage> rule,
        SchedulePickers pickers = SchedulePickers::dialogs(), bool channel = false);
    // The sheet shown now over `host`'s window, if any.
    static AutoMessageEditorSheet* current(QWidget* host);

    // ---- the state, for tests ----
    bool isNewRule() const { return !m_rule.has_value(); }
    QString titleText() const;
    qint64 messageType() const { return m_messageType; }
    const QJsonObject& media() const { return m_media; }
    bool isUploading() const { return m_uploading; }
    const QString& scheduleType() const { return m_scheduleType; }
    const QDateTime& onceTime() const { return m_onceTime; }
    auto_message_rules::DailyTime dailyTime() const { return m_dailyTime; }
    QString _dailyTimeText() const { return auto_message_rules::dailyTimeText(m_dailyTime); }
    qint64 intervalMinutes() const { return m_intervalMinutes; }
    bool enabled() const { return m_enabled; }

    // ---- the views, for tests ----
    QLineEdit* titleField() const { return m_titleField; }
    QPlainTextEdit* contentField() const { return m_contentField; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* segment(const QString& objectName) const;
    QSlider* intervalSlider() const { return m_slider; }
    QLabel* intervalValueLabel() const { return m_sliderValue; }
    QLineEdit* intervalField() const { return m_intervalField; }
    PanelSwitch* enabledSwitch() const { return m_enabledSwitch; }
    QWidget* imageBox() const { return m_imageBox; }
    // The schedule row's text under its title.
    QString scheduleRowValue() const;

    // ---- what the sheet does ----
    void setMessageType(qint64 type);
    void setScheduleType(const QString& type);
    void removeImage();
    QCoro::Task<void> _pickOnceTime();
    QCoro::Task<void> _pickDailyTime();
    QCoro::Task<void> _pickAutoMessageImage();
    // Validates; closes with the body when it passes.
    void _submit();
    void cancel();

public:
    // Its content's full height, so that a content-sized sheet grows with it (up to the window).
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    QWidget* _buildImagePicker();
    void rebuildVariableRows();
    QWidget* buildScheduleRow();
    QWidget* buildTapRow(const QString& objectName, const QString& title, const QString& value,
                         std::function<void()> onTap);
    QWidget* buildIntervalRow();
    void applyKeyboardInset();
    void close(std::optional<ChatAutoMessagePayload> payload);
    void showBar(const QString& text);
    bool isShown() const { return !m_closed; }

    ProviderContainer& m_container;
    const std::optional<ChatAutoMessage> m_rule;
    const bool m_channel = false;
    OnClose m_onClose;
    SchedulePickers m_pickers = SchedulePickers::dialogs();
    bool m_closed = false;

    qint64 m_messageType = 1;
    QJsonObject m_media;
    bool m_uploading = false;
    QString m_scheduleType = QStringLiteral("once");
    QDateTime m_onceTime;
    auto_message_rules::DailyTime m_dailyTime;
    qint64 m_intervalMinutes = auto_message_rules::kDefaultIntervalMinutes;
    bool m_enabled = true;

    QVBoxLayout* m_outer = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_contentField = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QButtonGroup* m_scheduleGroup = nullptr;
    QWidget* m_imageSlot = nullptr;
    QWidget* m_imageBox = nullptr;
    QWidget* m_scheduleSlot = nullptr;
    QWidget* m_scheduleRow = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_sliderValue = nullptr;
    QLineEdit* m_intervalField = nullptr;
    PanelSwitch* m_enabledSwitch = nullptr;
};

}  // namespace zuvaro::app
