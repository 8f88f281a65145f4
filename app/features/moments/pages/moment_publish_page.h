#pragma once

#include "app/features/moments/providers/moment_records.h"
#include "app/shared/utils/photo_library.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTextEdit;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AvatarWidget;
class ClockAnimation;
class ModalBottomSheet;
class MomentNotifier;
class PanelEmojiPicker;
class MomentSpinner;
struct PickerChoice;

// A toolbar button of the publish screen: a 24-pixel icon over its label. Disabled: half
// opacity and no taps; active: icon and label in the link colour.
class CompactToolButton : public QAbstractButton {
    Q_OBJECT

public:
    using IconPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    CompactToolButton(IconPainter icon, const QString& label, std::function<void()> onTap, bool disabled,
                      bool active, bool dark, QWidget* parent = nullptr);
    void set(IconPainter icon, const QString& label, bool disabled, bool active);
    QString label() const { return m_label; }
    bool isDisabled() const { return m_disabled; }
    bool isActive() const { return m_active; }
    void setDark(bool dark) {
        m_dark = dark;
        update();
    }
    QSize sizeHint() const override { return {52, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconPainter m_icon;
    QString m_label;
    bool m_disabled;
    bool m_active;
    bool m_dark;
};

// One row of the visibility sheet: the value's icon, label and description, highlighted with a
// check mark when it is the current one.
class CompactVisibilityOption : public QAbstractButton {
    Q_OBJECT

public:
    CompactVisibilityOption(MomentVisibility visibility, bool selected, bool dark,
                            std::function<void()> onTap, QWidget* parent = nullptr);
    MomentVisibility visibility() const { return m_visibility; }
    bool isSelected() const { return m_selected; }
    QString _description() const;
    static QString descriptionFor(MomentVisibility visibility);
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MomentVisibility m_visibility;
    bool m_selected;
    bool m_dark;
};

// The screen on which the signed-in user writes and posts a moment: a text, up to nine pictures
// or one video, topics and who may see it. Pushed as a page, it pops when it closes; inside the
// desktop shell's publish panel (`embedded`), it empties the panel instead.
class MomentPublishPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxImages = 9;
    static constexpr int kPanelHeight = 260;
    static constexpr int kAvatarSize = 46;

    MomentPublishPage(ProviderContainer& container, bool dark, bool embedded, QWidget* parent = nullptr);
    ~MomentPublishPage() override;

    bool dark() const { return m_dark; }
    bool embedded() const { return m_embedded; }

    // The picture tiles' size for `count` pictures on a page `pageWidth` wide.
    static QSize imageTileSize(int count, int pageWidth);
    // The chosen topics followed by every "#word" of the text, in order, duplicates kept.
    static QStringList publishTopics(const QStringList& chosen, const QString& text);
    // A custom topic as typed: trimmed and without any "#"; empty when nothing is left of it
    // before the "#" are taken out.
    static QString cleanCustomTopic(const QString& typed);

    // The photo library the pickers read (the user's folders unless a test gives its own).
    void setPhotoLibrary(PhotoLibrary library) { m_library = std::move(library); }

    // State, for the shell and tests.
    QString text() const;
    MomentVisibility visibility() const { return _visibility; }
    const QStringList& topics() const { return _topics; }
    const QStringList& images() const { return _images; }
    const std::optional<QString>& video() const { return _video; }
    const std::optional<QByteArray>& videoThumbnail() const { return _videoThumbnail; }
    bool isPublishing() const { return _isPublishing; }
    bool isUploading() const { return _isUploading; }
    const std::optional<QString>& uploadStatus() const { return _uploadStatus; }
    bool isPanelOpen() const { return _showEmojiPanel; }
    // A still of the chosen video is being made.
    bool isMakingVideoStill() const { return m_makingStill > 0; }
    const std::optional<bool>& reviewEnabled() const { return _reviewEnabled; }
    bool _hasMedia() const { return !_images.isEmpty() || _video.has_value(); }
    bool _canPublish() const { return !text().isEmpty() || _hasMedia(); }

    // What tests look at.
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* postButton() const { return m_post; }
    QTextEdit* textField() const { return m_text; }
    AvatarWidget* avatar() const { return m_avatar; }
    QString userNameText() const;
    QAbstractButton* visibilityChip() const { return m_visibilityChip; }
    QString reviewHintText() const;                  // empty while hidden
    CompactToolButton* toolButton(int index) const;  // 0 Emoji .. 5 the at sign
    QString mediaChipText() const;                   // empty while hidden
    QString counterText() const;                     // empty while hidden
    QString uploadStatusText() const;                // empty while hidden
    QList<QWidget*> imageTiles() const;
    QWidget* videoPreview() const { return m_videoPreview; }
    bool videoSpinnerShown() const;
    QList<QAbstractButton*> topicChipCrosses() const;
    PanelEmojiPicker* emojiPanel() const { return m_panel; }
    QWidget* panelBox() const { return m_panelBox; }
    ModalBottomSheet* currentSheet() const;
    QWidget* contentArea() const;

    void setText(const QString& text);
    void addTopic(const QString& topic);
    void handlePanelChoice(const PickerChoice& choice);
    void applyPanelCode(const QString& code);
    void insertAtSign();

    QCoro::Task<void> _loadPublishSettings();
    QCoro::Task<bool> _canPublishMoment();
    QCoro::Task<void> _pickImages();
    QCoro::Task<void> _takePhoto();
    QCoro::Task<void> _pickVideo();
    QCoro::Task<void> _generateVideoThumbnail(QString path);
    void _removeImage(int index);
    void _removeVideo();
    void _showTopicPicker();
    void _showVisibilityPicker();
    QCoro::Task<void> _publish();
    void toggleEmojiPanel();
    void closeScreen();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildCompactHeader();
    QWidget* _buildEditArea();
    void _buildMediaPreview();
    void _buildImagesGrid();
    void _buildVideoPreview();
    void _buildUploadingStatus();
    void _buildSelectedTopics();
    QWidget* _buildCompactToolbar();
    void refresh();
    // The parts built in the colours of a theme, in those of the theme at the time.
    void applyColours();
    void refreshToolbar();
    void refreshHeader();
    void refreshPostButton();
    void fitTextField();
    void setPanelOpen(bool open);
    void openSheet(QWidget* content, double fraction);
    void showFloating(const QString& text, const QColor& background);
    bool selectionValid() const;

    ProviderContainer& m_container;
    QPointer<MomentNotifier> m_notifier;
    bool m_dark;
    bool m_embedded;
    PhotoLibrary m_library;
    bool m_closed = false;
    bool m_focusedOnce = false;
    bool m_selectionValid = false;
    int m_makingStill = 0;

    MomentVisibility _visibility = MomentVisibility::public_;
    QStringList _topics;
    QStringList _images;
    std::optional<QString> _video;
    std::optional<QByteArray> _videoThumbnail;
    bool _isPublishing = false;
    bool _isUploading = false;
    std::optional<QString> _uploadStatus;
    bool _showEmojiPanel = false;
    std::optional<bool> _reviewEnabled;

    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_post = nullptr;
    MomentSpinner* m_postSpinner = nullptr;
    MomentSpinner* m_statusSpinner = nullptr;
    QLabel* m_title = nullptr;
    AvatarWidget* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QAbstractButton* m_visibilityChip = nullptr;
    QLabel* m_reviewHint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTextEdit* m_text = nullptr;
    QWidget* m_mediaHolder = nullptr;
    QWidget* m_imagesGrid = nullptr;
    QWidget* m_videoPreview = nullptr;
    MomentSpinner* m_videoSpinner = nullptr;
    QWidget* m_statusRow = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_topicsRow = nullptr;
    QList<CompactToolButton*> m_tools;
    QLabel* m_mediaChip = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_panelBox = nullptr;
    PanelEmojiPicker* m_panel = nullptr;
    ClockAnimation* m_panelHeight = nullptr;
    QPointer<ModalBottomSheet> m_sheet;
};

}  // namespace zuvaro::app
