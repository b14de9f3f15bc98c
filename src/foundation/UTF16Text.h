#pragma once

#include <string>
#include <string_view>

namespace cobblemere {

// UTF-8 ⇄ UTF-16 and case folding through ICU's C functions (which `cobblemere` loads only when
// called). A byte sequence that is not UTF-8, or a lone surrogate, becomes U+FFFD.
std::u16string utf16FromUTF8(std::string_view text);
std::string utf8FromUTF16(std::u16string_view text);
// Unicode's default case folding (ß → ss, Σ/ς → σ …), for comparing without case.
std::u16string foldedCase(std::u16string_view text);

}  // namespace cobblemere
