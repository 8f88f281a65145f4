#pragma once

#include "app/core/router/page_route.h"
#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/sticker_pack.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// The sticker store: the pack catalog to add and remove packs from (Store), the installed packs
// to order and remove (My Stickers), and the user's own custom emoji to make, order, mark and
// delete (Create). Everything goes through EmojiStoreService; each action ends with a load, and
// the last load to finish sets what is shown.
class EmojiStorePage : public QWidget {
    Q_OBJECT

public:
    enum Tab { storeTab = 0, myStickersTab = 1, createTab = 2 };

    // `initialTab` outside 0 to 2 opens the Store tab. `close` closes a page pushed for a
    // result; without one the back button pops the router.
    EmojiStorePage(ProviderContainer& container, int initialTab, PageCloser close = {},
                   QWidget* parent = nullptr);
    ~EmojiStorePage() override;

    int currentTab() const;
    void setCurrentTab(int index);
    bool isLoading() const { return m_loading; }
    const QStringList& installedPackIds() const { return m_installedPackIds; }
    const QStringList& favoriteCodes() const { return m_favoriteCodes; }
    const QList<CustomEmojiItem>& customEmojis() const { return m_customEmojis; }
    const QList<StickerPack>& catalog() const { return m_catalog; }
    // For each installed id in order, its catalog pack; ids without one are skipped.
    QList<StickerPack> installedPacks() const;
    // The catalog packs the search text matches, in catalog order.
    QList<StickerPack> shownStorePacks() const;
    bool isOrganizing() const { return m_organizing; }
    const QSet<QString>& selectedCustomIds() const { return m_selected; }
    QLineEdit* searchField() const { return m_search; }
    // The pack sheet while it is open.
    ModalBottomSheet* packSheet() const;

    // Trimmed and lower-cased `query` inside the stored name or description, lower-cased.
    static bool packMatches(const StickerPack& pack, const QString& query);
    // The stored ids after dragging the visible pack at `oldIndex` to `newIndex` (an insertion
    // point in the visible list before the move): the visible ids take the stored slots of the
    // visible ids in their new order, the hidden ids keep theirs.
    static QStringList reorderedInstalledIds(const QStringList& storedIds, const QStringList& visibleIds,
                                             int oldIndex, int newIndex);

    // The actions, as the screen's controls run them; each ends with a load.
    QCoro::Task<void> loadData();
    QCoro::Task<void> togglePack(QString packId);
    QCoro::Task<void> reorderInstalled(int oldIndex, int newIndex);
    QCoro::Task<void> reorderCustom(int oldIndex, int newIndex);
    QCoro::Task<void> toggleFavoriteCustom(QString id);
    QCoro::Task<void> toggleFavoritePackPreview(StickerPack pack);
    QCoro::Task<void> pickCustomEmoji();
    QCoro::Task<void> deleteSelectedCustom();
    void toggleOrganize();
    void toggleSelected(const QString& id);
    void openPackDetail(const StickerPack& pack);

Q_SIGNALS:
    // After every load that changed what is shown.
    void dataLoaded();
    // After a picked picture was handled (saved or not).
    void customEmojiPickFinished();

private:
    void closePage();
    void rebuildTabs();
    void rebuildStoreList();
    QWidget* buildMyPacksTab();
    QWidget* buildCustomTab();
    void rebuildCustomTab();
    void refreshSheetHeart();

    ProviderContainer& m_container;
    PageCloser m_close;
    bool m_loading = true;
    bool m_organizing = false;
    QSet<QString> m_selected;
    QStringList m_installedPackIds;
    QStringList m_favoriteCodes;
    QList<CustomEmojiItem> m_customEmojis;
    QList<StickerPack> m_catalog;

    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_body = nullptr;  // the spinner, then the three tab pages
    QStackedWidget* m_tabs = nullptr;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_storeList = nullptr;
    QVBoxLayout* m_myPacksHolder = nullptr;
    QVBoxLayout* m_customHolder = nullptr;
    QPointer<ModalBottomSheet> m_packSheet;
    QPointer<QPushButton> m_sheetHeart;
    QString m_sheetPreviewEmoji;
};

}  // namespace zuvaro::app
