#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace cobblemere {

// How a size is written: a file's size in decimal units (1 KB = 1,000 bytes, as file browsers
// write it), or an amount of memory or storage in binary units (1 KB = 1,024 bytes).
enum class ByteCountStyle { file, memory };

// "Zero KB", "1 byte", "512 bytes", then KB without decimals, MB with one and larger units with
// two. The memory style drops trailing zeros ("1.5 MB", "3 GB"); the file style keeps them
// ("2.50 GB").
std::string byteCountText(std::uint64_t byteCount, ByteCountStyle style);

// A date in the user's short date format (from the process locale), empty for a time the
// calendar cannot hold.
std::string shortDateText(std::time_t time);

}  // namespace cobblemere
