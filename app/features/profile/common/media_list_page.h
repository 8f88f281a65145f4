#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/profile_media_rules.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AudioPlayer;
class LazyListView;

// The shared items of one kind from one chat, page by page: photos and videos as a grid of
// square thumbnails, files, links and voice messages as lists of cards. The first page loads
// when the page starts; later pages load as the list nears its end (and, after a page that
// leaves the view unfilled, at once), until the items held reach the service's total. One audio
// player serves the voice rows. A tap copies a file's or a link's address; nothing is opened
// or downloaded. The copy of the profile that opens the page (user, group or channel) decides
// its few differences.
class MediaListPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLoadMoreDistance = 200;
    static constexpr int kGridGap = 2;
    static constexpr int kCardHeight = 76;
    static constexpr int kLinkRowHeight = 64;

    MediaListPage(ProviderContainer& container, MediaListCopy copy, QString chatId, QString title,
                  QString kind, QWidget* parent = nullptr);
    ~MediaListPage() override;

    const MediaListCopy& copy() const { return m_copy; }
    const QString& chatId() const { return m_chatId; }
    const QString& title() const { return m_title; }
    const QString& kind() const { return m_kind; }

    const QList<ChatMediaItem>& items() const { return _items; }
    bool isLoading() const { return _isLoading; }
    bool hasMore() const { return _hasMore; }
    qint64 page() const { return _page; }
    // The first page was refused or failed: the error with its Retry shows.
    bool firstLoadFailed() const { return m_firstLoadFailed; }
    const std::optional<QString>& playingId() const { return _playingId; }
    bool isPlaying() const { return _isPlaying; }
    LazyListView* list() const { return m_list; }
    AudioPlayer* player() const { return _audioPlayer.get(); }

    // The row actions, as a tap runs them.
    void playVoice(const ChatMediaItem& item);
    void downloadFile(const ChatMediaItem& item);
    void openUrl(const QString& url);
    void openMediaPreview(const ChatMediaItem& item);
    // Asks for the first page again (the error's Retry).
    void retry();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _loadData();
    void _onScroll();
    QCoro::Task<void> _loadMore();
    QCoro::Task<void> _playVoice(ChatMediaItem item);
    void _buildBody();
    void rebuildRows();
    // After a page that came: asks for the next one while more exist and the view is not filled.
    void fillView();
    bool nearEnd() const;
    void clearVoiceMark();
    int tileSize() const;
    QList<QStringList> linkRowsOf() const;

    ProviderContainer& m_container;
    const MediaListCopy m_copy;
    const QString m_chatId;
    const QString m_title;
    const QString m_kind;

    QList<ChatMediaItem> _items;
    bool _isLoading = true;
    bool _hasMore = true;
    qint64 _page = 1;
    std::shared_ptr<AudioPlayer> _audioPlayer;
    std::optional<QString> _playingId;
    bool _isPlaying = false;

    bool m_firstLoadFailed = false;
    bool m_lastPageFailed = false;
    bool m_closing = false;
    quint64 m_voiceGeneration = 0;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_spinnerView = nullptr;
    LazyListView* m_list = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_appBar = nullptr;
};

}  // namespace zuvaro::app
