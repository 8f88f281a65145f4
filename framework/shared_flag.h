#pragma once

#include <memory>

namespace zuvaro {

// A yes-or-no shared by an object and the callbacks and coroutines that may outlive it
// ("still alive", "already answered", "timed out"), held through std::shared_ptr. A type of its
// own rather than a shared bool: Qt WebEngine, which the web view plug-in brings into the
// process, exports the virtual table of std::shared_ptr<bool>'s control block, and the blocks
// made here would then be built with another library's table and type.
class SharedFlag {
public:
    explicit SharedFlag(bool value) : m_value(value) {}
    SharedFlag& operator=(bool value) {
        m_value = value;
        return *this;
    }
    explicit operator bool() const { return m_value; }
    bool value() const { return m_value; }

private:
    bool m_value;
};

}  // namespace zuvaro
