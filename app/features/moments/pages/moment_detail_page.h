#pragma once

#include "app/features/moments/providers/moment_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AvatarWidget;
class ClockAnimation;
class GlassPopupMenu;
class MomentIconButton;
class MomentLikeBurst;
class MomentNotifier;
class MomentSpinner;
class PanelEmojiPicker;
struct PickerChoice;

// One comment row: the author's avatar and name (both open the author's profile), the time, the
// text with its emoji, and a heart with the like count and "Reply", which change nothing.
class CommentTile : public QWidget {
    Q_OBJECT

public:
    CommentTile(const Comment& comment, bool isDark, std::function<void(const QString& userId)> onAuthorTap,
                QWidget* parent = nullptr);
    const Comment& comment() const { return m_comment; }
    QWidget* heart() const { return m_heart; }
    QWidget* reply() const { return m_reply; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Comment m_comment;
    QWidget* m_heart;
    QWidget* m_reply;
};

// The counts row of the detail: likes, comments and shares. It alone follows the moments
// state: the feed's copy of the post when the feed holds one, else the screen's own values.
class MomentDetailCounts : public QWidget {
    Q_OBJECT

public:
    struct Shown {
        bool liked = false;
        qint64 likes = 0;
        qint64 comments = 0;
        qint64 shares = 0;
        bool fromFeed = false;
    };

    MomentDetailCounts(std::function<Shown()> source, std::function<void()> onLike,
                       std::function<void()> onShare, QWidget* parent = nullptr);
    void refresh();
    void setLikeEnabled(bool enabled);
    QAbstractButton* likeItem() const { return m_like; }
    QAbstractButton* shareItem() const { return m_share; }
    QWidget* commentItem() const { return m_comment; }
    QString likeText() const;
    QString commentText() const;
    QString shareText() const;
    bool likeActive() const { return m_shown.liked; }

private:
    std::function<Shown()> m_source;
    Shown m_shown;
    QAbstractButton* m_like;
    QWidget* m_comment;
    QAbstractButton* m_share;
};

// One post in full with its first page of comments, pushed as a page (its own bar with a back
// arrow) or as the body of the desktop shell's moment panel. It changes posts only through the
// moments state; closing pops the page or empties the desktop panel.
class MomentDetailPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelHeight = 260;
    static constexpr int kMenuWidth = 180;

    MomentDetailPage(ProviderContainer& container, const Moment& moment, bool showComments, bool desktop,
                     QWidget* parent = nullptr);
    ~MomentDetailPage() override;

    const Moment& moment() const { return m_moment; }
    bool showComments() const { return m_showComments; }
    bool desktop() const { return m_desktop; }

    // The menu's top-left corner for a press at `press` in a window of `window` size.
    static QPoint menuPosition(QPoint press, QSize window);

    // What tests and the shell look at.
    QWidget* titleBar() const { return m_titleBar; }
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* backButton() const { return m_back; }
    AvatarWidget* headerAvatar() const { return m_avatar; }
    QWidget* headerName() const { return m_nameBlock; }
    QAbstractButton* moreButton() const { return m_more; }
    QWidget* media() const { return m_media; }
    MomentDetailCounts* counts() const { return m_counts; }
    QLineEdit* commentInput() const { return m_input; }
    QAbstractButton* sendButton() const;
    QAbstractButton* panelButton() const;
    PanelEmojiPicker* emojiPanel() const { return m_panel; }
    QWidget* panelBox() const { return m_panelBox; }
    QList<CommentTile*> commentTiles() const;
    QString commentBadgeText() const;
    QString emptyCommentsText() const;
    bool isLoadingComments() const { return _isLoading; }
    bool isSending() const { return _isSending; }
    bool isPanelOpen() const { return _showEmojiPanel; }
    bool isLiking() const { return _isLiking; }
    bool likeBurstShown() const { return _showLikeAnimation; }
    MomentLikeBurst* likeBurst() const { return m_burst; }
    GlassPopupMenu* currentMenu() const;
    const QList<Comment>& comments() const { return _comments; }

    // The panel's choice as its code text, applied to the comment input.
    void handlePanelChoice(const PickerChoice& choice);
    void applyPanelCode(const QString& code);
    // Whether the comment input holds a selection the panel may replace.
    bool inputSelectionValid() const { return m_selectionValid; }

    QCoro::Task<void> _loadComments();
    QCoro::Task<void> _sendComment();
    void _onLikeTapped();
    void _openUserProfile(const QString& userId);
    void _openImagePreview(int index);
    void _showDetailPopupMenu(QPoint globalPosition);
    QCoro::Task<void> _handleDetailMenuAction(QString code);
    void _showDetailReportDialog();
    QCoro::Task<void> _submitDetailReport(QString reason);
    void _confirmDeleteMoment();
    void _closePage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMomentBlock();
    QWidget* _buildMediaGrid();
    QWidget* buildInputBar();
    void rebuildComments();
    void setPanelOpen(bool open);
    void refreshSendButton();
    void showLikeBurst();
    void showText(const QString& text);
    QCoro::Task<void> likeWithOwnState(bool wasLiked);
    QCoro::Task<void> deleteConfirmed();
    MomentDetailCounts::Shown shownCounts() const;
    std::optional<Moment> feedCopy() const;
    bool isOwnMoment() const;
    bool isDark() const;

    ProviderContainer& m_container;
    QPointer<MomentNotifier> m_notifier;
    Moment m_moment;
    bool m_showComments;
    bool m_desktop;

    QList<Comment> _comments;
    bool _isLoading = true;
    bool _isSending = false;
    bool _showEmojiPanel = false;
    bool _isLiked;
    qint64 _likeCount;
    bool _isLiking = false;
    bool _showLikeAnimation = false;
    bool m_selectionValid = false;
    bool m_focusedOnce = false;

    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_back = nullptr;
    QScrollArea* m_scroll = nullptr;
    AvatarWidget* m_avatar = nullptr;
    QWidget* m_nameBlock = nullptr;
    QAbstractButton* m_more = nullptr;
    QWidget* m_media = nullptr;
    MomentDetailCounts* m_counts = nullptr;
    QLabel* m_badge = nullptr;
    QVBoxLayout* m_commentList = nullptr;
    QLineEdit* m_input = nullptr;
    MomentIconButton* m_send = nullptr;
    MomentSpinner* m_sendSpinner = nullptr;
    MomentIconButton* m_panelButton = nullptr;
    QWidget* m_panelBox = nullptr;
    PanelEmojiPicker* m_panel = nullptr;
    ClockAnimation* m_panelHeight = nullptr;
    ClockAnimation* m_sendLook = nullptr;
    MomentLikeBurst* m_burst = nullptr;
    QPointer<QWidget> m_menuBarrier;
};

// Pushes the detail of `moment` on the app's router as a page (never the desktop panel).
void openMomentDetailPage(ProviderContainer& container, const Moment& moment, bool showComments);

}  // namespace zuvaro::app
