/*
 * Converts between UTF-8 and UTF-16 and folds case through ICU, which counts lengths in int32_t
 * and writes into a buffer the caller supplies. Each public function returns an empty string for
 * input over its length limit, then passes a lambda to the shared helper, which owns the buffer,
 * the retry and the error check. An empty result can thus mean empty input or a failure.
 */
#include "foundation/UTF16Text.h"

#include <climits>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace cobblemere {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// Calls `convert(buffer, capacity, status)` with a buffer of `guess` units, and once more with the
// length it asked for when that was too small.
template <typename String, typename Convert>
String converted(std::size_t guess, Convert convert) {
    String out(guess, typename String::value_type{});
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
    // On overflow ICU still reports the full length: folding "ß" starts with one unit, learns that
    // it needs 2 and succeeds the second time. The status is reset because ICU functions do
    // nothing when handed a failed one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), typename String::value_type{});
        status = U_ZERO_ERROR;
        length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::u16string utf16FromUTF8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    return converted<std::u16string>(text.size(), [&](char16_t* buffer, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strFromUTF8WithSub(buffer, capacity, &length, text.data(), static_cast<int32_t>(text.size()), kReplacement,
                             nullptr, status);
        return length;
    });
}

std::string utf8FromUTF16(std::u16string_view text) {
    // A UTF-16 unit gives at most three UTF-8 bytes, so the tripled buffer always suffices and its
    // size still fits int32_t.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) return {};
    return converted<std::string>(text.size() * 3, [&](char* buffer, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strToUTF8WithSub(buffer, capacity, &length, text.data(), static_cast<int32_t>(text.size()), kReplacement,
                           nullptr, status);
        return length;
    });
}

std::u16string foldedCase(std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) return {};
    return converted<std::u16string>(text.size(), [&](char16_t* buffer, int32_t capacity, UErrorCode* status) {
        return u_strFoldCase(buffer, capacity, text.data(), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT,
                             status);
    });
}

}  // namespace cobblemere
