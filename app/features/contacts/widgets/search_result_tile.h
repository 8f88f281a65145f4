#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/contacts/models/search_result.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QAbstractButton>
#include <QColor>

class QLabel;
class QToolButton;
class QPushButton;

namespace zuvaro::app {

// The small marks of the add-contact screen, drawn in a given colour.
enum class ContactSearchGlyph {
    search,
    nearby,
    location,
    personSearch,
    searchOff,
    error,
    chat,
    personAdd,
    check,
    chevron,
    group,
    megaphone,
    back,
    clear,
};
void paintContactSearchGlyph(QPainter& painter, const QRectF& box, ContactSearchGlyph glyph,
                             const QColor& color);

// A square widget showing one glyph.
class ContactSearchGlyphView : public QWidget {
    Q_OBJECT

public:
    ContactSearchGlyphView(ContactSearchGlyph glyph, int size, QColor color, QWidget* parent = nullptr);
    ContactSearchGlyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContactSearchGlyph m_glyph;
    QColor m_color;
};

// One result row of the add-contact screen, tappable as a whole: the avatar (52 px, rounded
// square of radius 12, with a group or megaphone badge), the name line (coloured name, emoji
// status, VIP badge for people), the "@" name, distance, count and bio lines, and at the right
// the row's actions.
class SearchResultTile : public QAbstractButton, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 52;
    static constexpr int kAvatarRadius = 12;

    SearchResultTile(const SearchResult& result, AppLanguage language, QWidget* parent = nullptr);

    const SearchResult& result() const { return m_result; }
    // The lines under the name as shown, in order.
    QStringList detailLines() const;
    QPushButton* chatButton() const { return m_chat; }
    QToolButton* addButton() const { return m_add; }
    QWidget* contactMark() const { return m_check; }
    QWidget* chevron() const { return m_chevron; }
    QPushButton* joinButton() const { return m_join; }
    QWidget* vipBadge() const { return m_vip; }
    QWidget* emojiStatus() const { return m_emoji; }

    // The count line of a group or channel ("12 members"), empty at 0.
    static QString memberCountText(const SearchResult& result, AppLanguage language);

    // A button named after the hit, its lines the description; its own buttons stay its children.
    QString accessibleTextName() const override { return m_result.name; }
    QString accessibleTextDescription() const override { return joinAccessibleParts(m_lines); }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { click(); }

Q_SIGNALS:
    void openRequested();
    void addRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SearchResult m_result;
    QStringList m_lines;
    QPushButton* m_chat = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_check = nullptr;
    QWidget* m_chevron = nullptr;
    QPushButton* m_join = nullptr;
    QWidget* m_vip = nullptr;
    QWidget* m_emoji = nullptr;
};

}  // namespace zuvaro::app
