#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace zuvaro::app {

// A pattern the server gives for a form field, compiled once and searched with limits, so a
// pattern that backtracks without end cannot stall the screen. A pattern longer than 512
// characters, one that does not compile, and a search that hits a limit or fails otherwise all
// count as an invalid pattern: it is ignored and the value passes. Each is logged once, under
// "[Withdraw]", without the value.
//
// The search runs anywhere in the value (its UTF-16 text, UTF mode, case-sensitive; \d is the
// ASCII digits).
class BoundedPattern {
public:
    static constexpr int kMaxPatternLength = 512;
    static constexpr std::uint32_t kMatchLimit = 100'000;
    static constexpr std::uint32_t kDepthLimit = 10'000;

    enum class Outcome { match, noMatch, invalid };

    explicit BoundedPattern(const QString& pattern);
    ~BoundedPattern();
    BoundedPattern(const BoundedPattern&) = delete;
    BoundedPattern& operator=(const BoundedPattern&) = delete;

    bool compiled() const;
    Outcome search(const QString& value) const;
    // True unless the pattern is valid and finds no match.
    bool accepts(const QString& value) const { return search(value) != Outcome::noMatch; }

private:
    void logInvalid(const QString& why) const;

    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
    mutable bool m_logged = false;
};

}  // namespace zuvaro::app
