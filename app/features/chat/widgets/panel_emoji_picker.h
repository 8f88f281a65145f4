#pragma once

#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/sticker_pack.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;
class QWheelEvent;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;

// One choice made in the emoji and sticker picker, handed to the host as a typed value so that
// the host never decodes a sending code out of text the user typed or pasted.
struct PickerChoice {
    enum class Kind {
        emoji,            // `value`: the emoji text
        deleteKey,        // the picker's delete key
        builtInSticker,   // `value`: the built-in sticker's display path
        customEmojiUrl,   // `value`: the custom emoji's web address
        customEmojiFile,  // `value`: the custom emoji's local file
        remoteSticker,    // `value`: the sticker's address; `packId`, `stickerId`, `emoji` as known
    };
    Kind kind = Kind::emoji;
    QString value;
    bool isAnimated = false;  // an animated built-in emoji
    QString packId;
    QString stickerId;
    QString emoji;

    friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};

// The text a host that takes text inserts for a choice: the emoji, the sending code of a
// sticker or custom emoji ("__custom_emoji__:" + the path for a file of this machine; a host
// that must not upload a local file skips that kind itself), "BACKSPACE" for the delete key.
std::optional<QString> pickerChoiceCode(const PickerChoice& choice);

// The emoji and sticker panel: the animated emoji, the favourites (with the user's own custom
// emoji), one page per installed sticker pack, a delete key and the way into the sticker store.
// Its data comes from EmojiStoreService; it reports each choice and never closes itself.
class PanelEmojiPicker : public QWidget {
    Q_OBJECT

public:
    enum class TabType { emoji, favorites, pack };
    struct Tab {
        TabType type = TabType::emoji;
        StickerPack pack;  // for pack tabs
    };

    static constexpr int kTopBarHeight = 42;
    static constexpr int kSearchHeight = 30;

    // `height` 0 or less: the panel takes the height its place gives.
    PanelEmojiPicker(ProviderContainer& container, std::function<void(const PickerChoice&)> onSelected,
                     int height, QWidget* parent = nullptr);
    ~PanelEmojiPicker() override;

    bool isLoaded() const { return m_loaded; }
    // The emoji tab, the favourites tab, then one tab per installed pack that the catalog has,
    // in the installed order.
    QList<Tab> tabs() const;
    int tabCount() const;
    int currentTab() const { return m_currentTab; }
    // An index outside the tabs is ignored.
    void goToTab(int index);
    const QStringList& favoriteCodes() const { return m_favoriteCodes; }
    const QList<CustomEmojiItem>& customEmojis() const { return m_customEmojis; }
    // The page of the current tab (its grid), once built.
    QWidget* currentPage() const;
    // True while the store page this panel opened is up.
    bool isStoreOpen() const { return m_storeOpen; }
    // The hairline along the top edge, for a panel laid beneath other content (on by default);
    // a host with rounded corners of its own draws its edge itself.
    void setTopHairline(bool shown);

    // What a file of a pack stands for: a remote sticker (an http(s) or upload address), a
    // built-in sticker ("assets/stickers/..."), or else the table emoji whose animation file it
    // names (the first table emoji when none does). `position` is 0-based.
    static PickerChoice choiceForPackFile(const QString& packId, const QString& file, int position);
    // A custom emoji's choice: its http(s) address, else its file when that lies inside the
    // custom-emoji folder; none otherwise.
    static std::optional<PickerChoice> choiceForCustomEmoji(const CustomEmojiItem& item);

    QCoro::Task<void> loadData();
    QCoro::Task<void> openStore(int tab);

Q_SIGNALS:
    // After each load that changed what is shown.
    void dataLoaded();
    // The store page goes up (true) or away (false); a host drawn above the pages hides.
    void storePageShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const PickerChoice& choice);
    void rebuild();
    void rebuildTabIcons();
    QWidget* buildPage(int index);
    QWidget* buildEmojiGrid();
    QWidget* buildFavoritesGrid();
    QWidget* buildPackGrid(const StickerPack& pack);
    QCoro::Task<void> toggleEmojiFavorite(QString emoji);
    QCoro::Task<void> toggleCustomFavorite(QString id);
    void placePages(qreal offset);

    ProviderContainer& m_container;
    std::function<void(const PickerChoice&)> m_onSelected;
    bool m_loaded = false;
    bool m_storeOpen = false;
    bool m_topHairline = true;
    int m_currentTab = 0;
    QStringList m_installedPackIds;
    QStringList m_favoriteCodes;
    QList<CustomEmojiItem> m_customEmojis;
    QList<StickerPack> m_catalog;

    QStackedWidget* m_state = nullptr;  // the spinner, then the panel
    QWidget* m_tabRow = nullptr;
    QWidget* m_pageArea = nullptr;
    QList<QPointer<QWidget>> m_pages;
    ClockAnimation* m_slide = nullptr;
};

}  // namespace zuvaro::app
