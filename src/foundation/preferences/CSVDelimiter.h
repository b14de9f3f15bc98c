#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// The field separator of CSV import and export, stored by its raw value.
enum class CSVDelimiter : std::int64_t { tab = 0, comma = 1, semicolon = 2 };

template <>
struct UserDefaultsEnumTraits<CSVDelimiter> {
    using RawValueType = std::int64_t;
    static constexpr std::array allCases{CSVDelimiter::tab, CSVDelimiter::comma, CSVDelimiter::semicolon};
    static std::int64_t rawValue(CSVDelimiter value) { return static_cast<std::int64_t>(value); }
};

}  // namespace cobblemere
