/*
 * Runs a server-supplied regular expression through the 16-bit PCRE2 library under match and depth
 * limits. The constructor stores the compiled set only after each step has succeeded, so a null
 * m_compiled is the one sign of an unusable pattern, and search() then answers invalid. Each
 * search writes to the match data shared by the whole object, although search() is const.
 */
#include "app/features/wallet/utils/bounded_pattern.h"

#include "framework/diagnostics.h"

// Must come before pcre2.h: it maps the generic pcre2_ names to the 16-bit library, whose code
// units have the size of QString's.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

struct BoundedPattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;

    // The PCRE2 free functions accept null, so a half-filled set is released correctly too.
    ~Compiled() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

BoundedPattern::BoundedPattern(const QString& pattern) {
    if (pattern.size() > kMaxPatternLength) {
        logInvalid(u"pattern longer than %1 characters"_s.arg(kMaxPatternLength));
        return;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), PCRE2_UTF,
                      &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, 256);
        logInvalid(u"pattern does not compile at %1: "_s.arg(qulonglong(errorOffset)) +
                   QString::fromUtf16(reinterpret_cast<const char16_t*>(message)));
        return;
    }
    auto compiled = std::make_unique<Compiled>();
    // Owned from here on, so the early return below frees the code as well.
    compiled->code = code;
    compiled->context = pcre2_match_context_create(nullptr);
    compiled->data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!compiled->context || !compiled->data) {
        logInvalid(u"no memory for the search"_s);
        return;
    }
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    pcre2_set_depth_limit(compiled->context, kDepthLimit);
    m_compiled = std::move(compiled);
}

BoundedPattern::~BoundedPattern() = default;

bool BoundedPattern::compiled() const {
    return m_compiled != nullptr;
}

BoundedPattern::Outcome BoundedPattern::search(const QString& value) const {
    if (!m_compiled) {
        return Outcome::invalid;
    }
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(value.utf16()),
                               PCRE2_SIZE(value.size()), 0, 0, m_compiled->data, m_compiled->context);
    if (rc >= 0) {
        return Outcome::match;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return Outcome::noMatch;
    }
    // Reached for a limit hit, but also for a value that is not valid UTF-16, such as a lone
    // surrogate.
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, 256);
    logInvalid(u"search gave up: "_s + QString::fromUtf16(reinterpret_cast<const char16_t*>(message)));
    return Outcome::invalid;
}

// Compile and search failures share the one flag, so an object logs its first failure only.
void BoundedPattern::logInvalid(const QString& why) const {
    if (m_logged) {
        return;
    }
    m_logged = true;
    debugPrint(u"[Withdraw] Field pattern ignored: "_s + why);
}

}  // namespace zuvaro::app
