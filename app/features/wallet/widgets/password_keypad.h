#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QPushButton;

namespace zuvaro::app {

// The on-screen keypad of the payment password: "1" to "9", a blank cell, "0" and "delete", in
// four rows of three. It never takes the system keyboard's focus.
class PasswordKeypad : public QWidget {
    Q_OBJECT

public:
    enum class Look {
        page,   // rounded keys with a light fill and a border
        sheet,  // round 72 x 56 touch areas
    };

    PasswordKeypad(Look look, QWidget* parent = nullptr);

    // "0" to "9" or "delete"; null for anything else.
    QPushButton* key(const QString& name) const { return m_keys.value(name); }
    // The height of a key and the gap between keys.
    void setKeyMetrics(int keyHeight, int gap);
    int keyHeight() const { return m_keyHeight; }

Q_SIGNALS:
    void keyPressed(const QString& key);

private:
    void restyle();

    Look m_look;
    QHash<QString, QPushButton*> m_keys;
    int m_keyHeight;
};

}  // namespace zuvaro::app
