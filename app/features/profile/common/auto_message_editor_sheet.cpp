/*
 * Builds the bottom sheet in which one timed auto message is created or edited, and hands its
 * caller the entered payload or nothing. `open` puts the sheet into a modal bottom sheet and
 * waits; saving and cancelling both end in `close`, which passes the answer to a callback that
 * dismisses the modal. The title and content stay in their fields until saving, while the other
 * values live in members. Changes of type, picture or picked time set their member first and then
 * call `rebuildVariableRows`, which builds the changing rows anew. The picker and upload
 * coroutines check after a wait that the sheet is still there and open.
 */
#include "app/features/profile/common/auto_message_editor_sheet.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/row_menu.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

namespace rules = auto_message_rules;

// Fixes the font choice to `inherited` for this sheet's labels, so that callers give the size,
// weight and colour alone.
QLabel* editorLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                    QWidget* parent) {
    return profileLabel(text, pixelSize, weight, color, parent, ProfileLabelFont::inherited);
}

// A row that reacts to a click over its whole area.
class EditorTapRow : public QWidget {
public:
    EditorTapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    // An empty callback makes the tap do nothing; calling an empty std::function would throw.
    void tap() {
        if (m_onTap)
            m_onTap();
    }

protected:
    // Acts on the release, so pressing inside the row and letting go outside it does nothing. The
    // event's position is in the row's own coordinates, which is why it can be tested against
    // rect().
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    std::function<void()> m_onTap;
};

// The light grey square of a rule without a picture.
class NoImageSquare : public QWidget {
public:
    explicit NoImageSquare(QWidget* parent) : QWidget(parent) {
        setFixedSize(AutoMessageEditorSheet::kPreviewSide, AutoMessageEditorSheet::kPreviewSide);
        auto* column = new QVBoxLayout(this);
        auto* text = editorLabel(pickText(u"No image"_s, u"未选择图片"_s, u"未選擇圖片"_s), 13, QFont::Normal,
                                 AppColors::textSecondaryFor(this), this);
        text->setObjectName(u"noImageText"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }

protected:
    // The brightness is asked at each paint, so the fill follows a change between light and dark
    // with the next repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::brightnessOf(this) == Brightness::dark ? QColor(0x3A, 0x3A, 0x3C)
                                                                           : QColor(0xEE, 0xEE, 0xEE));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Gives an empty string when "url" is missing or null, so callers can test for a picture with
// isEmpty alone. Going through QVariant also turns a number into its text, where
// QJsonValue::toString would give an empty string.
QString mediaUrlOf(const QJsonObject& media) {
    return media.value(u"url").toVariant().toString();
}

}  // namespace

// Copies the rule's values into the members before `buildViews` runs, because the views take their
// first state from those members. Without a rule the members keep their defaults, apart from the
// one-time moment, which is counted from now.
AutoMessageEditorSheet::AutoMessageEditorSheet(ProviderContainer& container,
                                               std::optional<ChatAutoMessage> rule, QWidget* parent,
                                               bool channel)
    : QWidget(parent), m_container(container), m_rule(std::move(rule)), m_channel(channel) {
    setObjectName(u"AutoMessageEditorSheet"_s);
    // A plain QWidget subclass does not paint a style sheet background by itself; with this
    // attribute it does. The object name set above is the one the style sheet selects by.
    setAttribute(Qt::WA_StyledBackground);
    const QDateTime now = Clock::current().now().toLocalDateTime();
    // Start value for a new rule, and also for an existing rule without a `sendAt`, so that
    // switching to "once" finds a moment to show.
    m_onceTime = now.addSecs(kNewRuleDelaySeconds);
    if (m_rule) {
        // Folds every value other than 2 into 1, the text type: a stored 3 opens as text. This way
        // one of the two type segments is always checked at the start.
        m_messageType = m_rule->messageType == 2 ? 2 : 1;
        m_media = m_rule->media;
        m_scheduleType = m_rule->scheduleType;
        if (m_rule->sendAt)
            m_onceTime = m_rule->sendAt->toLocalDateTime();
        m_dailyTime = rules::parseDailyTime(m_rule->dailyTime);
        m_intervalMinutes = rules::editorIntervalMinutes(*m_rule);
        m_enabled = m_rule->enabled;
    }
    buildViews();
    if (QInputMethod* input = QGuiApplication::inputMethod())
        connect(input, &QInputMethod::keyboardRectangleChanged, this, [this] { applyKeyboardInset(); });
    // The signal reports changes alone, so a keyboard that is already open has to be read once
    // here.
    applyKeyboardInset();
}

// Does not call the close callback: a caller waiting in `open` is released by the modal's own
// signals instead.
AutoMessageEditorSheet::~AutoMessageEditorSheet() {
    m_closed = true;
}

// Builds the lasting parts once: the header, the scrolled body, and two empty slots for the
// picture box and the schedule row. Filling the slots comes last, since `rebuildVariableRows`
// needs both of them to exist. The title and content fields stand outside the slots, so typed text
// survives a change of message type or schedule.
void AutoMessageEditorSheet::buildViews() {
    // The id selector keeps the background and the round corners to the sheet itself; rules
    // without a selector would pass on to its child widgets.
    setStyleSheet(
        u"#AutoMessageEditorSheet { background: %1; border-top-left-radius: 16px;"
        u" border-top-right-radius: 16px; }"_s.arg(AppColors::surfaceFor(this).name()));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 8, 0, 0);
    m_outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(u"editorHeader"_s);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 4, 8, 4);
    m_cancel = new QPushButton(AppLocalizations::current().get(u"cancel"), header);
    m_cancel->setObjectName(u"editorCancel"_s);
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    headerRow->addWidget(m_cancel);
    headerRow->addStretch(1);
    QLabel* title = editorLabel(
        rules::ruleText(isNewRule() ? rules::RuleText::newRule : rules::RuleText::editRule, m_channel), 17,
        QFont::DemiBold, AppColors::textPrimaryFor(this), header);
    title->setObjectName(u"editorTitle"_s);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_save = new QPushButton(pickText(u"Save"_s, u"保存"_s, u"儲存"_s), header);
    m_save->setObjectName(u"editorSave"_s);
    m_save->setFlat(true);
    const QString textButton =
        u"QPushButton { background: transparent; color: %1; border: none; padding: 6px 10px; }"_s;
    m_cancel->setStyleSheet(textButton.arg(AppColors::textSecondaryFor(this).name()));
    m_save->setStyleSheet(textButton.arg(AppColors::primaryFor(this).name()));
    connect(m_save, &QPushButton::clicked, this, [this] { _submit(); });
    headerRow->addWidget(m_save);
    m_outer->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"editorScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, and at least its height; the stretch at the end of the
    // column takes up spare height, so the rows stay together at the top.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    m_titleField = new QLineEdit(body);
    m_titleField->setObjectName(u"editorTitleField"_s);
    m_titleField->setPlaceholderText(pickText(u"Title (optional)"_s, u"标题（可选）"_s, u"標題（可選）"_s));
    m_titleField->setAccessibleName(m_titleField->placeholderText());
    if (m_rule)
        m_titleField->setText(m_rule->title);
    column->addWidget(m_titleField);

    m_contentField = new QPlainTextEdit(body);
    m_contentField->setObjectName(u"editorContentField"_s);
    m_contentField->setPlaceholderText(pickText(u"Message content"_s, u"消息内容"_s, u"訊息內容"_s));
    m_contentField->setAccessibleName(m_contentField->placeholderText());
    if (m_rule)
        m_contentField->setPlainText(m_rule->content);
    // Three lines high at least, six at most.
    const int line = m_contentField->fontMetrics().lineSpacing();
    const int frame = 2 * (m_contentField->frameWidth() + int(m_contentField->document()->documentMargin()));
    m_contentField->setMinimumHeight(3 * line + frame);
    m_contentField->setMaximumHeight(6 * line + frame);
    column->addWidget(m_contentField);

    // Makes a row of equally wide buttons of which one at a time can be checked. The new group
    // goes back through the reference argument, so that the caller can connect to it. The object
    // names matter: the click handlers tell the buttons apart by them, and `segment` finds the
    // buttons by them.
    const auto segments = [this, body](QButtonGroup*& group,
                                       const QList<std::tuple<QString, QString, bool>>& entries) {
        auto* box = new QWidget(body);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        group = new QButtonGroup(box);
        group->setExclusive(true);
        const QString look =
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px; }"
            u"QPushButton:checked { background: %3; color: %4; }"_s.arg(
                AppColors::inputBackgroundFor(this).name(QColor::HexArgb),
                AppColors::textPrimaryFor(this).name(), AppColors::primaryFor(this).name(),
                AppColors::onPrimaryFor(this).name());
        row->setSpacing(6);
        for (const auto& [objectName, label, checked] : entries) {
            auto* button = new QPushButton(label, box);
            button->setStyleSheet(look);
            button->setObjectName(objectName);
            button->setCheckable(true);
            button->setChecked(checked);
            button->setCursor(Qt::PointingHandCursor);
            group->addButton(button);
            row->addWidget(button, 1);
        }
        return box;
    };
    column->addWidget(segments(
        m_typeGroup, {{u"typeText"_s, pickText(u"Text"_s, u"文字"_s, u"文字"_s), m_messageType == 1},
                      {u"typeImage"_s, pickText(u"Image"_s, u"图片"_s, u"圖片"_s), m_messageType == 2}}));
    // buttonClicked answers clicks and not setChecked, so `setMessageType` can check the button
    // again without ending up back here.
    connect(m_typeGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        setMessageType(button->objectName() == u"typeImage" ? 2 : 1);
    });

    // The slot holds the picture box's place in the column, so the box can be thrown away and
    // built again without working out where to insert it.
    m_imageSlot = new QWidget(body);
    auto* imageLayout = new QVBoxLayout(m_imageSlot);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_imageSlot);

    column->addWidget(segments(
        m_scheduleGroup,
        {{u"scheduleOnce"_s, pickText(u"Once"_s, u"一次"_s, u"一次"_s), m_scheduleType == u"once"},
         {u"scheduleDaily"_s, pickText(u"Daily"_s, u"每天"_s, u"每天"_s), m_scheduleType == u"daily"},
         {u"scheduleInterval"_s, pickText(u"Interval"_s, u"间隔"_s, u"間隔"_s),
          m_scheduleType == u"interval"}}));
    // The schedule type is kept as the very text that goes into the payload, so the button names
    // are translated to it here.
    connect(m_scheduleGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const QString name = button->objectName();
        setScheduleType(name == u"scheduleDaily" ? u"daily"_s
                                                 : (name == u"scheduleInterval" ? u"interval"_s : u"once"_s));
    });

    m_scheduleSlot = new QWidget(body);
    auto* scheduleLayout = new QVBoxLayout(m_scheduleSlot);
    scheduleLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scheduleSlot);

    auto* enabledRow = new QWidget(body);
    auto* enabledLayout = new QHBoxLayout(enabledRow);
    enabledLayout->setContentsMargins(0, 0, 0, 0);
    enabledLayout->addWidget(editorLabel(pickText(u"Enabled"_s, u"启用"_s, u"啟用"_s), 15, QFont::Normal,
                                         AppColors::textPrimaryFor(this), enabledRow),
                             1);
    m_enabledSwitch = new PanelSwitch(enabledRow);
    m_enabledSwitch->setObjectName(u"editorEnabled"_s);
    m_enabledSwitch->setChecked(m_enabled);
    // `m_enabled` is the value that gets saved; the switch is set to follow it after the click.
    connect(m_enabledSwitch, &PanelSwitch::clicked, this, [this] {
        m_enabled = !m_enabled;
        m_enabledSwitch->setChecked(m_enabled);
    });
    enabledLayout->addWidget(m_enabledSwitch);
    column->addWidget(enabledRow);
    column->addStretch(1);

    m_scroll->setWidget(body);
    m_outer->addWidget(m_scroll, 1);
    // The scroll area keeps the body's new sizes to itself: the sheet hears of them here.
    body->installEventFilter(this);
    rebuildVariableRows();
}

// A LayoutRequest reaches the body when something in it changes size, for example when a row is
// replaced. updateGeometry then makes the surrounding layout ask for `sizeHint` again. The event
// is not swallowed, so the body still lays itself out.
bool AutoMessageEditorSheet::eventFilter(QObject* watched, QEvent* event) {
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// Builds the picture box and the schedule row from the members as they are now, so set the members
// before calling this. It replaces the widgets and with them the keyboard focus, which is why the
// interval slider and field update each other in place instead of coming here.
void AutoMessageEditorSheet::rebuildVariableRows() {
    if (m_imageBox) {
        // The call may come from a click on a button inside this very box, so the box must not be
        // deleted at once, while its signal is still being handled. It stays in the layout until
        // the event loop deletes it, and hiding it makes the layout skip it meanwhile.
        m_imageBox->hide();
        m_imageBox->deleteLater();
        m_imageBox = nullptr;
    }
    if (m_messageType == 2) {
        m_imageBox = _buildImagePicker();
        m_imageSlot->layout()->addWidget(m_imageBox);
        // Shown now, not on the layout's later turn, so that the sheet's height counts it at once.
        m_imageBox->show();
    }
    // A hidden slot takes neither height nor spacing in the column, so a text rule shows no gap
    // here.
    m_imageSlot->setVisible(m_messageType == 2);
    if (m_scheduleRow) {
        m_scheduleRow->hide();
        m_scheduleRow->deleteLater();
        m_scheduleRow = nullptr;
        // These three point into the row that is about to go. `buildIntervalRow` sets them again;
        // with the other schedules they stay null.
        m_slider = nullptr;
        m_sliderValue = nullptr;
        m_intervalField = nullptr;
    }
    m_scheduleRow = buildScheduleRow();
    m_scheduleSlot->layout()->addWidget(m_scheduleRow);
    m_scheduleRow->show();
    updateGeometry();
}

// Builds the box for the present state of `m_media` and `m_uploading`. The widgets do not follow
// later changes, so whoever changes either member has to rebuild the box.
QWidget* AutoMessageEditorSheet::_buildImagePicker() {
    auto* frame = new QFrame(m_imageSlot);
    frame->setObjectName(u"imageBox"_s);
    frame->setStyleSheet(u"#imageBox { border: 1px solid %1; border-radius: 10px; }"_s.arg(
        AppColors::dividerFor(this).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    // The preview loads the address made here, while `m_media` keeps the stored form, which is
    // what `_submit` works from.
    const QString address = api::ApiConfig::getMediaUrl(mediaUrlOf(m_media));
    const bool hasPicture = !address.isEmpty();
    if (hasPicture) {
        CachedImageOptions options;
        options.fit = BoxFit::cover;
        options.borderRadius = 8;
        auto* preview = new CachedNetworkImage(address, options, frame);
        preview->setObjectName(u"imagePreview"_s);
        preview->setFixedSize(kPreviewSide, kPreviewSide);
        row->addWidget(preview);
    } else {
        auto* empty = new NoImageSquare(frame);
        empty->setObjectName(u"imagePreviewEmpty"_s);
        row->addWidget(empty);
    }
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    auto* choose = new QPushButton(hasPicture ? pickText(u"Replace"_s, u"更换图片"_s, u"更換圖片"_s)
                                              : pickText(u"Choose image"_s, u"选择图片"_s, u"選擇圖片"_s),
                                   frame);
    choose->setObjectName(u"imageChoose"_s);
    // Disabled during an upload, like the remove button below. The methods behind both buttons
    // test the same flag, so a direct call is held back as well.
    choose->setEnabled(!m_uploading);
    if (m_uploading) {
        auto* spinner = new PanelSpinner(16, 2, AppColors::primaryFor(frame), choose);
        spinner->setObjectName(u"imageUploading"_s);
        // The spinner lies on the button without a layout, so it is placed by hand and takes no
        // part in the button's size hint. The extra width makes up for that: a hint of 100 pixels
        // gives a minimum of 124.
        spinner->move(8, 8);
        choose->setMinimumWidth(choose->sizeHint().width() + 24);
    } else {
        // Drawn in the button's own text colour: the button is filled with the primary colour.
        choose->setIcon(QIcon(profileIconPixmap(ProfileIcon::photo, AppColors::onPrimaryFor(frame), 18,
                                                frame->devicePixelRatioF())));
    }
    connect(choose, &QPushButton::clicked, this, [this] { fireAndForget(_pickAutoMessageImage()); });
    buttons->addWidget(choose);
    if (hasPicture) {
        auto* remove = new QPushButton(pickText(u"Remove"_s, u"移除"_s, u"移除"_s), frame);
        remove->setObjectName(u"imageRemove"_s);
        remove->setEnabled(!m_uploading);
        connect(remove, &QPushButton::clicked, this, [this] { removeImage(); });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    row->addStretch(1);
    return frame;
}

// The value is fixed text, taken when the row is built, so a new time shows after the row is
// rebuilt. The label's name is what `scheduleRowValue` looks for. The caller adds the row to the
// slot's layout.
QWidget* AutoMessageEditorSheet::buildTapRow(const QString& objectName, const QString& title,
                                             const QString& value, std::function<void()> onTap) {
    auto* row = new EditorTapRow(std::move(onTap), m_scheduleSlot);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(editorLabel(title, 15, QFont::Normal, AppColors::textPrimaryFor(this), row));
    QLabel* shown = editorLabel(value, 13, QFont::Normal, AppColors::textSecondaryFor(this), row);
    shown->setObjectName(u"scheduleValue"_s);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(profileIconPixmap(ProfileIcon::chevron, AppColors::textTertiaryFor(this), 20,
                                         row->devicePixelRatioF()));
    layout->addWidget(chevron);
    return row;
}

// Anything other than "daily" and "interval" gets the one-time row, so there is always a row to
// add to the slot.
QWidget* AutoMessageEditorSheet::buildScheduleRow() {
    if (m_scheduleType == u"daily") {
        return buildTapRow(u"dailyRow"_s,
                           pickText(u"Daily send time"_s, u"每天发送时间"_s, u"每天發送時間"_s),
                           _dailyTimeText(), [this] { fireAndForget(_pickDailyTime()); });
    }
    if (m_scheduleType == u"interval")
        return buildIntervalRow();
    return buildTapRow(u"onceRow"_s, pickText(u"Send time"_s, u"发送时间"_s, u"發送時間"_s),
                       m_onceTime.toString(u"yyyy-MM-dd HH:mm"_s),
                       [this] { fireAndForget(_pickOnceTime()); });
}

// The slider and the field are two ways to set `m_intervalMinutes`, and each brings the other up
// to date. The slider ends at `kSliderMaxMinutes`, while the member can hold a larger value and
// keeps it in full.
QWidget* AutoMessageEditorSheet::buildIntervalRow() {
    auto* box = new QWidget(m_scheduleSlot);
    box->setObjectName(u"intervalRow"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    column->addWidget(editorLabel(pickText(u"Interval minutes"_s, u"间隔分钟"_s, u"間隔分鐘"_s), 15,
                                  QFont::Normal, AppColors::textPrimaryFor(this), box));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal, box);
    m_slider->setObjectName(u"intervalSlider"_s);
    m_slider->setRange(1, rules::kSliderMaxMinutes);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Set before valueChanged is connected. For a value above the slider's end the slider stands
    // at its maximum, and the handler below would otherwise write that maximum over the larger
    // stored value.
    m_slider->setValue(int(std::clamp<qint64>(m_intervalMinutes, 1, rules::kSliderMaxMinutes)));
    row->addWidget(m_slider, 1);
    m_sliderValue = editorLabel(QString::number(m_intervalMinutes), 13, QFont::Normal,
                                AppColors::textSecondaryFor(this), box);
    m_sliderValue->setObjectName(u"intervalValue"_s);
    m_sliderValue->setMinimumWidth(40);
    row->addWidget(m_sliderValue);
    m_intervalField = new QLineEdit(QString::number(m_intervalMinutes), box);
    m_intervalField->setObjectName(u"intervalField"_s);
    m_intervalField->setFixedWidth(kIntervalFieldWidth);
    m_intervalField->setAlignment(Qt::AlignCenter);
    row->addWidget(m_intervalField);
    column->addLayout(row);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_intervalMinutes = value;
        m_sliderValue->setText(QString::number(value));
        // Without the blocker, setText would fire textChanged and send the value through the
        // field's handler and back to the slider.
        const QSignalBlocker quiet(m_intervalField);
        m_intervalField->setText(QString::number(value));
    });
    connect(m_intervalField, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::optional<qint64> typed = rules::typedIntervalMinutes(text);
        // Text that yields no value leaves the last accepted minutes in force, and those are what
        // saving uses. The field keeps what was typed, so the user can go on editing.
        if (!typed)
            return;
        m_intervalMinutes = *typed;
        m_sliderValue->setText(QString::number(*typed));
        // Needed for values above the slider's end: setting the slider to its maximum would fire
        // valueChanged, and its handler would replace the typed minutes, in the member and in the
        // field, with that maximum.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::clamp<qint64>(*typed, 1, rules::kSliderMaxMinutes)));
    });
    return box;
}

QString AutoMessageEditorSheet::titleText() const {
    auto* title = findChild<QLabel*>(u"editorTitle"_s);
    return title ? title->text() : QString();
}

QPushButton* AutoMessageEditorSheet::segment(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

// Searches the current row and not the whole sheet, because a replaced row lives on until the
// event loop deletes it and has a label of the same name. Empty for the interval row, which has no
// such label.
QString AutoMessageEditorSheet::scheduleRowValue() const {
    auto* value = m_scheduleRow ? m_scheduleRow->findChild<QLabel*>(u"scheduleValue"_s) : nullptr;
    return value ? value->text() : QString();
}

// Leaves `m_media` alone, so a picture is back after switching to text and then to image again.
// `_submit` sends it with the image type only.
void AutoMessageEditorSheet::setMessageType(qint64 type) {
    if (m_closed)
        return;
    m_messageType = type == 2 ? 2 : 1;
    if (QPushButton* button = segment(m_messageType == 2 ? u"typeImage"_s : u"typeText"_s))
        button->setChecked(true);
    rebuildVariableRows();
}

// The one-time moment, the daily time and the minutes are separate members, so going from one
// schedule to another and back loses none of them.
void AutoMessageEditorSheet::setScheduleType(const QString& type) {
    if (m_closed)
        return;
    m_scheduleType = type;
    const QString name = type == u"daily" ? u"scheduleDaily"_s
                                          : (type == u"interval" ? u"scheduleInterval"_s : u"scheduleOnce"_s);
    // After a click the button is checked already; this is for calls that come from code.
    if (QPushButton* button = segment(name))
        button->setChecked(true);
    rebuildVariableRows();
}

void AutoMessageEditorSheet::removeImage() {
    if (m_closed || m_uploading)
        return;
    // The rule stays a picture rule: saving it now asks for a picture.
    m_media = QJsonObject();
    rebuildVariableRows();
}

// Asks for the day and then for the time. The moment is changed after both answers, so cancelling
// either step leaves the old one whole.
QCoro::Task<void> AutoMessageEditorSheet::_pickOnceTime() {
    const QPointer<AutoMessageEditorSheet> self(this);
    const QDateTime now = Clock::current().now().toLocalDateTime();
    const QDate first = now.date();
    // The days on offer run from today to the local date that lies `kLastDayOffsetSeconds` from
    // now.
    const QDate last = now.addSecs(kLastDayOffsetSeconds).date();
    // Copies in this coroutine's frame. A picker that is a coroutine lambda reads its captures
    // from the function object while it runs, and the sheet with `m_pickers` may be destroyed
    // during the wait.
    SchedulePickers::PickDate pickDate = m_pickers.pickDate;
    SchedulePickers::PickTime pickTime = m_pickers.pickTime;
    const QDateTime held = m_onceTime;
    QCoro::Task<std::optional<QDate>> dateStep = pickDate(this, held.date(), first, last);
    const std::optional<QDate> day = co_await std::move(dateStep);
    // `self` has to be tested first: when the sheet was destroyed during the wait, none of its
    // members may be read.
    if (!self || self->m_closed || !day)
        co_return;
    QCoro::Task<std::optional<QTime>> timeStep =
        pickTime(this, QTime(held.time().hour(), held.time().minute()));
    const std::optional<QTime> time = co_await std::move(timeStep);
    if (!self || self->m_closed || !time)
        co_return;
    // The seconds are set to zero, so picking 9:30 gives 09:30:00 local time whatever seconds the
    // earlier moment had.
    m_onceTime = QDateTime(*day, QTime(time->hour(), time->minute(), 0), Qt::LocalTime);
    rebuildVariableRows();
}

// Takes the same care as `_pickOnceTime`: the picker is copied before the wait, the sheet is
// checked after it, and a cancelled pick keeps the old time.
QCoro::Task<void> AutoMessageEditorSheet::_pickDailyTime() {
    const QPointer<AutoMessageEditorSheet> self(this);
    SchedulePickers::PickTime pickTime = m_pickers.pickTime;
    QCoro::Task<std::optional<QTime>> timeStep = pickTime(this, QTime(m_dailyTime.hour, m_dailyTime.minute));
    const std::optional<QTime> time = co_await std::move(timeStep);
    if (!self || self->m_closed || !time)
        co_return;
    m_dailyTime = rules::DailyTime{time->hour(), time->minute()};
    rebuildVariableRows();
}

// Lets the user pick a picture, uploads it and makes it the rule's media. `m_uploading` covers the
// upload and not the picking, and the rows are rebuilt when it is set and again when it is
// cleared.
QCoro::Task<void> AutoMessageEditorSheet::_pickAutoMessageImage() {
    if (m_uploading || m_closed)
        co_return;
    const QPointer<AutoMessageEditorSheet> self(this);
    ImagePickOptions limits;
    limits.imageQuality = 85;
    limits.maxWidth = 1920;
    limits.maxHeight = 1920;
    std::optional<QString> picked;
    try {
        QCoro::Task<std::optional<QString>> picking = ImagePicker::pickImage(limits);
        picked = co_await std::move(picking);
    } catch (const std::exception& error) {
        // The picker's own failure changes nothing here.
        debugPrint(u"[AutoMessage] image picker failed: "_s + QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        debugPrint(u"[AutoMessage] image picker failed"_s);
        co_return;
    }
    // The flag is tested again because a second call can start while the first picker is open. If
    // that one returned sooner and is uploading now, this pick is dropped.
    if (!self || m_closed || !picked || m_uploading)
        co_return;
    m_uploading = true;
    rebuildVariableRows();
    const QString path = *picked;
    // Reads the dimensions without decoding the picture. The size is invalid when they can't be
    // read, and width and height are then left out of the media.
    const QSize size = QImageReader(path).size();
    UploadService& uploads = m_container.read(uploadServiceProvider);
    QCoro::Task<std::optional<QString>> uploading = uploads.uploadImage(PickedFile::fromPath(path));
    const std::optional<QString> address = co_await std::move(uploading);
    // When the sheet was closed during the upload, the result is dropped and no notice is shown.
    if (!self || m_closed)
        co_return;
    // A failed upload leaves `m_media` as it was, so an earlier picture stays in the rule.
    if (!address || address->trimmed().isEmpty()) {
        showBar(pickText(u"Image upload failed"_s, u"图片上传失败"_s, u"圖片上傳失敗"_s));
    } else {
        // Starts from a new object, so no width, height or type of an earlier picture can remain.
        QJsonObject media{{u"url"_s, rules::uploadRelativeImageUrl(*address)}};
        if (size.isValid()) {
            media.insert(u"width"_s, size.width());
            media.insert(u"height"_s, size.height());
        }
        media.insert(u"size"_s, QFileInfo(path).size());
        QString type = UploadService::mimeTypeForName(path);
        // A type that can't be told from the file name is given as JPEG, so "mime_type" is never
        // empty.
        if (type.isEmpty() || type == u"application/octet-stream")
            type = u"image/jpeg"_s;
        media.insert(u"mime_type"_s, type);
        // The type segments stay usable during the upload, so the user may have switched to text
        // meanwhile; a finished upload switches back to image.
        m_messageType = 2;
        m_media = media;
        if (QPushButton* button = segment(u"typeImage"_s))
            button->setChecked(true);
    }
    // Cleared before the rebuild, because the new buttons take their enabled state and the spinner
    // from this flag.
    m_uploading = false;
    rebuildVariableRows();
}

// Checks the input, and on a failed check shows a notice and leaves the sheet open with everything
// kept. A text rule needs content that is more than blanks; a picture rule needs an address, and
// its content may be empty.
void AutoMessageEditorSheet::_submit() {
    if (m_closed)
        return;
    const QString content = m_contentField->toPlainText().trimmed();
    if (m_messageType == 1 && content.isEmpty()) {
        showBar(rules::ruleText(rules::RuleText::noContent, m_channel));
        return;
    }
    if (m_messageType == 2 && mediaUrlOf(m_media).trimmed().isEmpty()) {
        showBar(
            pickText(u"Choose an image to schedule"_s, u"请选择定时发送的图片"_s, u"請選擇定時發送的圖片"_s));
        return;
    }
    ChatAutoMessagePayload payload;
    payload.title = m_titleField->text().trimmed();
    payload.content = content;
    payload.messageType = m_messageType;
    if (m_messageType == 2) {
        QJsonObject media = m_media;
        // The media of an edited rule was taken over as stored, so its address is brought into the
        // same relative form here as that of a new upload. The change is made on a copy.
        media.insert(u"url"_s, rules::uploadRelativeImageUrl(mediaUrlOf(m_media)));
        payload.media = media;
    }
    payload.scheduleType = m_scheduleType;
    // The payload gets the field of the chosen schedule and no other. After switching from an
    // interval of 30 to daily, the daily time is set and the 30 minutes are left out, though the
    // sheet still holds them.
    if (m_scheduleType == u"interval")
        payload.intervalMinutes = m_intervalMinutes;
    if (m_scheduleType == u"once")
        payload.sendAt = Timestamp::fromDateTime(m_onceTime);
    if (m_scheduleType == u"daily")
        payload.dailyTime = _dailyTimeText();
    payload.enabled = m_enabled;
    close(payload);
}

void AutoMessageEditorSheet::cancel() {
    close(std::nullopt);
}

// Reports at most once: the flag is set before the callback runs, so a second save or cancel
// returns at the top.
void AutoMessageEditorSheet::close(std::optional<ChatAutoMessagePayload> payload) {
    if (m_closed)
        return;
    m_closed = true;
    // The callback is moved to a local because it dismisses the modal, which may end the sheet as
    // well; the function must not be destroyed while it runs. For the same reason no member is
    // used after the call.
    OnClose onClose = std::move(m_onClose);
    m_onClose = nullptr;
    if (onClose)
        onClose(std::move(payload));
}

void AutoMessageEditorSheet::showBar(const QString& text) {
    if (!m_closed)
        showNoticeBar(this, text, NoticeLook::plain);
}

void AutoMessageEditorSheet::applyKeyboardInset() {
    // The sheet keeps above an on-screen keyboard: its bottom margin is the keyboard's height.
    QInputMethod* input = QGuiApplication::inputMethod();
    const int inset = input && input->isVisible() ? int(input->keyboardRectangle().height()) : 0;
    // This margin is part of `sizeHint`, so a keyboard 300 pixels high makes the sheet ask for 300
    // more and lifts its content by as much.
    if (m_outer)
        m_outer->setContentsMargins(0, 8, 0, inset);
}

// Adds up the parts by hand because a scroll area limits its own size hint, which would make the
// sheet too low for a long body. With a top margin of 8, a header of 44, a body of 500 and no
// keyboard the height is 552.
QSize AutoMessageEditorSheet::sizeHint() const {
    const QMargins margins = m_outer ? m_outer->contentsMargins() : QMargins();
    const QWidget* header = findChild<QWidget*>(u"editorHeader"_s);
    const int headerHeight = header ? header->sizeHint().height() : 0;
    const int bodyHeight = m_scroll && m_scroll->widget() ? m_scroll->widget()->sizeHint().height() : 0;
    return {480, margins.top() + headerHeight + bodyHeight + margins.bottom()};
}

AutoMessageEditorSheet* AutoMessageEditorSheet::current(QWidget* host) {
    if (!host || !host->window())
        return nullptr;
    // A closed sheet can still be among the window's children until it is deleted, so those are
    // skipped.
    for (auto* sheet : host->window()->findChildren<AutoMessageEditorSheet*>()) {
        if (!sheet->m_closed)
            return sheet;
    }
    return nullptr;
}

// Shows the sheet over the host's window and resumes the caller when the modal has closed or is
// destroyed. The result is empty after a cancel or a dismissal, and also at once when there is no
// host.
QCoro::Task<std::optional<ChatAutoMessagePayload>> AutoMessageEditorSheet::open(
    ProviderContainer& container, QWidget* host, std::optional<ChatAutoMessage> rule, SchedulePickers pickers,
    bool channel) {
    if (!host || !host->window())
        co_return std::nullopt;
    auto* sheet = new AutoMessageEditorSheet(container, std::move(rule), nullptr, channel);
    sheet->setPickers(std::move(pickers));
    ModalBottomSheet::Options options;  // sized to its content, up to the whole window
    auto* bottom = new ModalBottomSheet(host->window(), sheet, options);
    bottom->setObjectName(u"autoMessageEditor"_s);
    // The answer and the completion are shared with the callbacks below, so they stay valid for
    // whichever lives longer, this coroutine or the modal.
    auto answer = std::make_shared<std::optional<ChatAutoMessagePayload>>();
    auto done = std::make_shared<Completion>();
    const QPointer<ModalBottomSheet> guard(bottom);
    const QPointer<AutoMessageEditorSheet> content(sheet);
    // The answer has to be stored before the dismissal: closing the modal completes the wait, and
    // the code after it reads the answer.
    sheet->setOnClose([answer, guard](std::optional<ChatAutoMessagePayload> payload) {
        *answer = std::move(payload);
        if (guard)
            guard->dismiss();
    });
    // A dismissal that does not come from the sheet leaves the answer unset, so the caller sees
    // the same as after a cancel.
    QObject::connect(bottom, &ModalBottomSheet::closed, bottom, [done, content] {
        // A dismissal ends the sheet too: an upload still running leaves it alone.
        if (content)
            content->m_closed = true;
        done->complete();
    });
    // Covers a modal that is destroyed without reporting `closed`, for instance together with its
    // window; the caller would otherwise wait for good. After a normal closing the completion is
    // therefore completed a second time.
    QObject::connect(bottom, &QObject::destroyed, [done] { done->complete(); });
    bottom->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    // Read from the shared answer and not from the sheet, which may be gone by now.
    const std::optional<ChatAutoMessagePayload> result = *answer;
    co_return result;
}

}  // namespace zuvaro::app

#include "moc_auto_message_editor_sheet.cpp"
