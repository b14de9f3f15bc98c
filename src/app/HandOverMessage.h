#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/IntentDefinitions.h"

namespace cobblemere {

// A checked request of the hand-over socket: files to open, or one intent to run.
struct HandOverRequest {
    enum class Kind { open, runQuery, importCSV };
    Kind kind = Kind::open;
    std::vector<std::filesystem::path> files;
    std::optional<RunQueryIntent> runQuery;
    std::optional<ImportCSVIntent> importCSV;
};

// The answer to a request: accepted (with the intent's response for an intent), or refused
// with a reason; `busy` when a run of the same kind is still going on.
struct HandOverReply {
    bool accepted = false;
    bool busy = false;
    std::string error;
    std::optional<nlohmann::ordered_json> response;
};

// The messages a second start or a command exchanges with the running instance over the
// per-user socket. Each is one line of JSON:
//   request  {"open": ["/abs/path", ...]}  or  {"runQuery": {…}}  or  {"importCSV": {…}}
//            (a path that is not UTF-8 is written {"base64": …}, as the intents' texts are)
//   reply    {"accepted": true}  or  {"accepted": true, "response": {…}}  or
//            {"accepted": false, "error": "text"}  (with "busy": true for a run already going on)
struct HandOverMessage {
    // Longer requests are refused unread.
    static constexpr std::size_t maximumBytes = 16u << 20;
    // Replies carry a run's results.
    static constexpr std::size_t maximumReplyBytes = 256u << 20;

    // The request line (with its newline); the paths are made absolute. Absent, with the reason
    // in `error`, when a path cannot be made absolute or the list is too long to send.
    static std::optional<std::string> encodeRequest(const std::vector<std::filesystem::path>& files,
                                                    std::string& error);

    // Checks a received request: one JSON object holding only "open", an array of absolute
    // paths, each naming an existing file or folder. Gives the canonical paths, or nothing with
    // the reason in `error`.
    static std::optional<std::vector<std::filesystem::path>> parseRequest(std::string_view line, std::string& error);

    // Any request: files as parseRequest checks them, or one intent checked as IntentJSON
    // reads it, alone in the object. Absent, with the reason, when malformed or unknown.
    static std::optional<HandOverRequest> parseMessage(std::string_view line, std::string& error);
    static std::string encodeRunQueryRequest(const RunQueryIntent& intent);
    static std::string encodeImportCSVRequest(const ImportCSVIntent& intent);

    static std::string encodeReply(const HandOverReply& reply);
    // A malformed reply is a refusal with a reason.
    static HandOverReply parseFullReply(std::string_view line);

    static std::string encodeReply(bool accepted, const std::string& error = {});
    // True when the reply says accepted; otherwise false with the reason (a malformed reply is
    // a refusal too).
    static bool parseReply(std::string_view line, std::string& error);
};

}  // namespace cobblemere
