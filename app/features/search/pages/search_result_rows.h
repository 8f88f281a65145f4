#pragma once

#include "app/core/models/chat.h"
#include "app/features/search/pages/search_result_text.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

struct ChatItem;
struct ContactItem;
struct GlobalSearchItem;

// Text in pieces, some in the highlight style, on up to `maxLines` lines; what does not fit
// ends in an ellipsis.
class HighlightLabel : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    HighlightLabel(QList<HighlightSpan> spans, int pixelSize, QFont::Weight weight, QColor color,
                   QFont::Weight highlightWeight, QColor highlightColor, int maxLines,
                   QWidget* parent = nullptr);

    const QList<HighlightSpan>& spans() const { return m_spans; }
    QString text() const;
    QColor color() const { return m_color; }
    QString accessibleTextName() const override { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<HighlightSpan> m_spans;
    QFont m_font;
    QFont m_highlightFont;
    QColor m_color;
    QColor m_highlightColor;
    int m_maxLines;
};

// One result row: a 44 avatar (or file square), the title line with the time at its right,
// and the subtitle. A left click anywhere is a tap; a screen reader finds a button named by the
// title, the subtitle and time its description.
class SearchResultRow : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    enum class Kind { localChat, remoteChat, localContact, remoteContact, message, file };
    Q_ENUM(Kind)

    SearchResultRow(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString titleText() const;
    QString subtitleText() const;
    QList<HighlightSpan> titleSpans() const;
    QList<HighlightSpan> subtitleSpans() const;
    // The subtitle's colour (the link colour for an "@username" subtitle of a local chat).
    std::optional<QColor> subtitleColor() const;
    QString timeText() const { return m_time; }
    // What the row shows beside its name.
    bool showsEmojiStatus() const { return m_hasEmojiStatus; }
    bool showsVipBadge() const { return m_hasVipBadge; }

    void tap() { Q_EMIT tapped(); }

    QString accessibleTextName() const override { return titleText(); }
    QString accessibleTextDescription() const override {
        return joinAccessibleParts({subtitleText(), m_time});
    }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { tap(); }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class SearchResultRows;

    Kind m_kind;
    HighlightLabel* m_title = nullptr;
    HighlightLabel* m_subtitle = nullptr;
    QString m_time;
    bool m_hasEmojiStatus = false;
    bool m_hasVipBadge = false;
    bool m_hovered = false;
};

// The six kinds of result rows and what a tap opens, in the standalone form (pop the search,
// then push the location) or the embedded form (the desktop selection).
class SearchResultRows {
public:
    SearchResultRows(ProviderContainer& container, bool isDesktop);

    // The query as typed; the rows read it for the "@" subtitle and the message highlight.
    void setQuery(const QString& query) { m_query = query; }
    const QString& query() const { return m_query; }
    bool isDesktop() const { return m_isDesktop; }
    // Called before a standalone tap pushes its location (pops the search page).
    void setPopHandler(std::function<void()> pop) { m_pop = std::move(pop); }

    SearchResultRow* buildChatItem(const ChatItem& chat, QWidget* parent) const;
    SearchResultRow* buildRemoteChatItem(const GlobalSearchItem& item, QWidget* parent) const;
    SearchResultRow* buildContactItem(const ContactItem& contact, QWidget* parent) const;
    SearchResultRow* buildRemoteContactItem(const GlobalSearchItem& item, QWidget* parent) const;
    SearchResultRow* buildMessageItem(const SearchMessageMap& message, QWidget* parent) const;
    SearchResultRow* buildFileItem(const GlobalSearchItem& item, QWidget* parent) const;

    // Taps.
    void openChat(const QString& chatId, const QString& name, const std::optional<QString>& avatar,
                  ChatType type, const std::optional<QString>& messageId) const;
    void openUser(const QString& userId, const QString& name, const std::optional<QString>& avatar) const;
    // Writes the one no-panel value.
    void closePanel() const;

    // The row's names, as the rows show them.
    static QString localChatName(const ChatItem& chat);
    static QString remoteChatName(const GlobalSearchItem& item);
    static QString localContactName(const ContactItem& contact);
    static QString remoteContactName(const GlobalSearchItem& item);
    static ChatType localChatType(const ChatItem& chat);

private:
    ProviderContainer& m_container;
    bool m_isDesktop;
    QString m_query;
    std::function<void()> m_pop;
};

}  // namespace zuvaro::app
