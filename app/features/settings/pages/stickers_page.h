#pragma once

#include "app/core/i18n/app_language.h"
#include "app/shared/views/sticker_pack.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <memory>

class QPushButton;

namespace zuvaro {
class ProviderContainer;
class Preferences;
}  // namespace zuvaro

namespace zuvaro::app {

class ModalBottomSheet;

// One pack of the stickers screen: the 52 x 52 preview, the name with the built-in badge, the
// sticker count and a button ("Added" or "Install"). The button runs the action, the rest of the
// card the tap.
class AnimatedStickerPackCard : public QWidget {
    Q_OBJECT

public:
    AnimatedStickerPackCard(const StickerPack& pack, bool dark, bool installed, AppLanguage language,
                            QWidget* parent = nullptr);

    const StickerPack& pack() const { return m_pack; }
    bool isInstalled() const { return m_installed; }
    QPushButton* actionButton() const { return m_button; }

Q_SIGNALS:
    void tapped();
    void actionTriggered();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    StickerPack m_pack;
    bool m_dark;
    bool m_installed;
    QPushButton* m_button;
};

// The installed sticker packs, the recent emoji and three sticker switches, with the catalogue
// to install from and the way to the sticker store's Create tab. The two lists are the signed-in
// account's (the keys of EmojiStoreService::storageKey, shared with the emoji picker and the
// store), and each change reads the stored list, changes its one entry and writes that key
// alone, so saves made meanwhile by the picker or the store survive; with nobody signed in the
// page shows the defaults and writes no list. The switches are the installation's. Its haptics
// are the platform's own. A page of its own (`inDesktopPanel` false) or the body alone.
class StickersPage : public QWidget {
    Q_OBJECT

public:
    static QString showAnimationOnSendKey() { return QStringLiteral("show_animation_on_send"); }
    static QString autoPlayStickersKey() { return QStringLiteral("auto_play_stickers"); }
    static QString emojiSuggestionsKey() { return QStringLiteral("emoji_suggestions"); }
    static constexpr int kRecentLimit = 20;
    // The twelve emoji shown while the account has no recent list.
    static const QStringList& defaultRecentEmojis();

    StickersPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~StickersPage() override;

    bool desktopPanel() const { return m_desktopPanel; }
    bool isLoaded() const { return m_loaded; }
    // The installed ids in set order, unknown ones included.
    const QStringList& installedPackIds() const { return m_installed; }
    const QStringList& recentEmojis() const { return m_recent; }
    bool showAnimationOnSend() const { return m_showAnimationOnSend; }
    bool autoPlayStickers() const { return m_autoPlayStickers; }
    bool emojiSuggestions() const { return m_emojiSuggestions; }
    // The installed catalogue packs, in catalogue order.
    QList<StickerPack> installedCatalogPacks() const;

    int currentTab() const { return m_tab; }
    void setCurrentTab(int index);

    // The actions, as the screen's controls run them.
    void installPack(const StickerPack& pack);
    void uninstallPack(const StickerPack& pack);
    void onEmojiTap(const QString& emoji);
    void setShowAnimationOnSend(bool value);
    void setAutoPlayStickers(bool value);
    void setEmojiSuggestions(bool value);
    void showPackDetail(const StickerPack& pack);
    void showPackOptions(const StickerPack& pack);
    // Pushes the sticker store on its Create tab and waits for it to close, then reads the
    // two lists again.
    QCoro::Task<void> openCreateStickerPack();
    ModalBottomSheet* openSheet() const;

Q_SIGNALS:
    void loaded();
    // The lists were read again after the sticker store closed.
    void reloaded();

private:
    struct Ui;
    void _loadSettings();
    // Reads the two lists as a load does (the default packs added and written back).
    void readLists();
    QString listKey(const QString& base) const;
    QStringList storedInstalled() const;
    QStringList storedRecent() const;
    void writeList(const QString& base, const QStringList& value);
    void rebuild();
    QWidget* buildInstalledTab(bool dark);
    QWidget* buildDiscoverTab(bool dark);
    AnimatedStickerPackCard* packCard(const StickerPack& pack, bool dark, bool installed, QWidget* parent);

    ProviderContainer& m_container;
    Preferences& m_preferences;
    bool m_desktopPanel;
    bool m_loaded = false;
    QStringList m_installed;
    QStringList m_recent;
    bool m_showAnimationOnSend = true;
    bool m_autoPlayStickers = true;
    bool m_emojiSuggestions = true;
    int m_tab = 0;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
