#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zuvaro::app {

// Holds one child per identity key. Showing the key it already holds keeps that child and
// its state (an update may pass it new arguments); another key, or none, disposes the child
// and builds a fresh one. The old child goes after the current event, so a child whose own
// signal led to its replacement is never deleted under its feet. A child that was opened from
// elsewhere gives the keyboard focus back there when it is cleared while it held the focus.
class KeyedView : public QWidget {
    Q_OBJECT

public:
    using Build = std::function<QWidget*()>;
    using Update = std::function<void(QWidget* child)>;

    explicit KeyedView(QWidget* parent = nullptr);
    ~KeyedView() override;

    // The child now shown; built by `build` unless the held key equals `key`.
    QWidget* show(const std::optional<QString>& key, const Build& build, const Update& update = {});
    // Disposes the child.
    void clear();

    QWidget* child() const { return m_child; }
    const std::optional<QString>& key() const { return m_key; }
    // Fresh children built so far.
    int builds() const { return m_builds; }

private:
    void dispose();

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_child;
    std::optional<QString> m_key;
    int m_builds = 0;
    // Where the focus was when a child came in place of none.
    QPointer<QWidget> m_focusBefore;
};

}  // namespace zuvaro::app
