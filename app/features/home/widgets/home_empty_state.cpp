/*
 * Builds a placeholder column for one tab index. Three static lookups turn the index into an
 * animation path, a title and a hint; the constructor calls them once and hands the results to an
 * animation widget and two labels. Those texts have no setter, so another tab or language needs a
 * new widget. Only the label colours follow later changes, because changeEvent runs applyColors
 * again when the palette or style changes.
 */
#include "app/features/home/widgets/home_empty_state.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/visible_lottie.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The text order is English, simplified Chinese, traditional Chinese. The callers build all three
// strings before one is picked.
QString pick(AppLanguage language, const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickTextForCode(appLanguageCode(language), en, zhCN, zhTW);
}

// The font starts from the label's own, so the family is kept and only size and weight change. The
// parent owns the label.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize,
                  QFont::Weight weight) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

}  // namespace

// The default branch serves index 0 and any index outside 1 to 5, so an unknown tab still gets an
// animation. Tabs 2 and 3 share one here although their texts differ.
QString HomeEmptyState::animationAssetFor(int navIndex) {
    switch (navIndex) {
        case 1:
            return u"assets/emoji/lottie/baby_chick.json"_s;
        case 2:
        case 3:
            return u"assets/emoji/lottie/eyes.json"_s;
        case 4:
            return u"assets/emoji/lottie/angel.json"_s;
        case 5:
            return u"assets/emoji/lottie/unicorn.json"_s;
        default:
            return u"assets/emoji/lottie/hatched_chick.json"_s;
    }
}

// Splits the index as animationAssetFor does, except that 2 and 3 are separate. A new tab needs a
// case in all three lookups, or it falls back to the chat texts.
QString HomeEmptyState::titleFor(int navIndex, AppLanguage language) {
    switch (navIndex) {
        case 1:
            return pick(language, u"Select a contact to start chatting"_s, u"选择联系人开始聊天"_s,
                        u"選擇聯絡人開始聊天"_s);
        case 2:
            return pick(language, u"Open the configured website"_s, u"打开后台配置的网站"_s,
                        u"打開後台配置的網站"_s);
        case 3:
            return pick(language, u"Select a portal to start browsing"_s, u"选择一个入口开始浏览"_s,
                        u"選擇一個入口開始瀏覽"_s);
        case 4:
            return pick(language, u"Select a post to view details"_s, u"选择一条动态查看详情"_s,
                        u"選擇一條動態查看詳情"_s);
        case 5:
            return pick(language, u"Select a setting to view details"_s, u"选择设置项查看详情"_s,
                        u"選擇設定項查看詳情"_s);
        default:
            return pick(language, u"Select a chat to start messaging"_s, u"选择一个聊天开始对话"_s,
                        u"選擇一個聊天開始對話"_s);
    }
}

// The key text is filled in before the language is picked, so each of the three variants carries
// its own %1. It becomes part of the returned string: a label already made doesn't follow a later
// change of the shortcut.
QString HomeEmptyState::hintFor(int navIndex, AppLanguage language) {
    // The key the hotkey service listens to for a new chat, as it writes it.
    const QString newChat = HotkeyService::keyText(u"new_chat");
    switch (navIndex) {
        case 1:
            return pick(language, u"or press %1 to add a new contact"_s.arg(newChat),
                        u"或按 %1 添加新联系人"_s.arg(newChat), u"或按 %1 添加新聯絡人"_s.arg(newChat));
        case 2:
            return pick(language, u"The admin panel controls this portal title, icon, and target URL"_s,
                        u"该栏目标题、图标和网址由后台统一配置"_s, u"此欄目標題、圖示與網址由後台統一配置"_s);
        case 3:
            return pick(
                language,
                u"The current content is frontend demo data and will later be replaced by backend configuration"_s,
                u"当前内容为前端演示数据，后续会切换为后台配置"_s,
                u"目前內容為前端演示資料，後續會切換為後台配置"_s);
        case 4:
            return pick(language, u"Click on a post card to view full content"_s,
                        u"点击动态卡片查看完整内容"_s, u"點擊動態卡片查看完整內容"_s);
        case 5:
            return pick(language, u"Click on a menu item to configure"_s, u"点击左侧菜单项进行设置"_s,
                        u"點擊左側選單項進行設定"_s);
        default:
            return pick(language, u"or press %1 to start a new chat"_s.arg(newChat),
                        u"或按 %1 创建新聊天"_s.arg(newChat), u"或按 %1 創建新聊天"_s.arg(newChat));
    }
}

HomeEmptyState::HomeEmptyState(int navIndex, AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_navIndex(navIndex)
    , m_asset(animationAssetFor(navIndex))
    , m_title(makeLabel(this, u"empty_state_title"_s, titleFor(navIndex, language), 16, QFont::Medium))
    , m_hint(makeLabel(this, u"empty_state_hint"_s, hintFor(navIndex, language), 13, QFont::Normal)) {
    setObjectName(u"HomeEmptyState"_s);
    auto* animation = new VisibleLottie(m_asset, 100, 100, this);
    animation->setObjectName(u"empty_state_animation"_s);
    animation->setFixedSize(100, 100);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    // Equal stretches here and at the end keep the group vertically centred. Between them come 100
    // px of animation, a 20 px gap, the title, an 8 px gap and the hint.
    column->addStretch(1);
    column->addWidget(animation, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_hint);
    column->addStretch(1);
    // changeEvent reacts only to later changes, so the first colours have to be set here, once
    // both labels exist.
    applyColors();
}

QString HomeEmptyState::title() const {
    return m_title->text();
}

QString HomeEmptyState::hint() const {
    return m_hint->text();
}

void HomeEmptyState::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyColors sets palettes on the labels only. The resulting palette events go to them and
    // not to this widget, so this does not run in a loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
    }
}

void HomeEmptyState::applyColors() {
    // Editing a copy of the label's palette leaves its other roles alone. WindowText is the role a
    // QLabel draws its plain text with.
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, AppColors::textSecondaryFor(this));
    m_title->setPalette(title);
    QPalette hint = m_hint->palette();
    hint.setColor(QPalette::WindowText, AppColors::textTertiaryFor(this));
    m_hint->setPalette(hint);
}

}  // namespace zuvaro::app

#include "moc_home_empty_state.cpp"
