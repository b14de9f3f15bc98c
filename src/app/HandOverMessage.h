#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The messages a second start exchanges with the running instance over the per-user socket.
// Each is one line of JSON:
//   request  {"open": ["/abs/path", ...]}
//   reply    {"accepted": true}  or  {"accepted": false, "error": "text"}
struct HandOverMessage {
    // Longer requests are refused unread.
    static constexpr std::size_t maximumBytes = 256 * 1024;

    // The request line (with its newline); the paths are made absolute. Absent, with the reason
    // in `error`, when a path cannot be written as UTF-8 text.
    static std::optional<std::string> encodeRequest(const std::vector<std::filesystem::path>& files,
                                                    std::string& error);

    // Checks a received request: one JSON object holding only "open", an array of absolute
    // paths, each naming an existing file or folder. Gives the canonical paths, or nothing with
    // the reason in `error`.
    static std::optional<std::vector<std::filesystem::path>> parseRequest(std::string_view line, std::string& error);

    static std::string encodeReply(bool accepted, const std::string& error = {});
    // True when the reply says accepted; otherwise false with the reason (a malformed reply is
    // a refusal too).
    static bool parseReply(std::string_view line, std::string& error);
};

}  // namespace cobblemere
