/*
 * Encodes and checks the one-line JSON messages of the hand-over, for both ends of the socket. A
 * request goes from encodeRequest or an intent encoder to parseMessage, which chooses by the
 * object's single key and leaves file lists to parseRequest. Answers go from encodeReply to
 * parseFullReply or parseReply. The functions share no state. Encoders close the text with a
 * newline, the mark by which a receiver knows that the message is whole.
 */
#include "app/HandOverMessage.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "app/IntentJSON.h"
#include "platform/LinearJSON.h"

namespace cobblemere {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// One line of the hand-over, read in time linear in its size: an ordered object walks its
// members for every key it takes in, so a line of many keys would cost their square. A line
// that is no JSON, or nests deeper than any message does, reads as discarded.
json parseLine(std::string_view line) {
    constexpr std::size_t maximumNesting = 256;
    auto parsed = parseJSONLinearly(line, maximumNesting);
    // Discarded is an ordinary json value, so callers have to test is_discarded() before they look
    // at members.
    return parsed ? std::move(*parsed) : json(json::value_t::discarded);
}

}  // namespace

// Paths are made absolute here because the receiver may have another current folder. With /home/u
// as the current folder, "a/./b.db" travels as "/home/u/a/b.db". One path that cannot be resolved
// gives up the whole request, and an empty list still encodes as an empty "open" array.
std::optional<std::string> HandOverMessage::encodeRequest(const std::vector<fs::path>& files, std::string& error) {
    json list = json::array();
    for (const auto& file : files) {
        std::error_code ec;
        fs::path absolute = fs::absolute(file, ec);
        if (ec) {
            error = "cannot resolve " + file.string() + ": " + ec.message();
            return std::nullopt;
        }
        // A name that is not UTF-8 travels as base64, as texts of the intents do.
        list.push_back(IntentJSON::textJSON(absolute.lexically_normal().string()));
    }
    json request = json::object();
    request["open"] = std::move(list);
    std::string line = request.dump();
    // The newline counts towards the limit: 16u << 20 is 16777216 bytes, so the JSON itself may
    // take 16777215.
    if (line.size() + 1 > maximumBytes) {
        error = "too many files to hand over at once";
        return std::nullopt;
    }
    return line + "\n";
}

// All or nothing: the first bad entry ends the check and no path is returned. An empty "open" list
// passes and gives an empty vector, which differs from the absent result of a refusal.
std::optional<std::vector<fs::path>> HandOverMessage::parseRequest(std::string_view line, std::string& error) {
    if (line.size() > maximumBytes) {
        error = "message too long";
        return std::nullopt;
    }
    json request = parseLine(line);
    if (request.is_discarded() || !request.is_object()) {
        error = "message is not a JSON object";
        return std::nullopt;
    }
    // contains has to come before the [] access, because [] on a mutable json object inserts a
    // missing key as null.
    if (request.size() != 1 || !request.contains("open") || !request["open"].is_array()) {
        error = "message must hold only an \"open\" list";
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (const auto& entry : request["open"]) {
        std::string text;
        if (!IntentJSON::readTextJSON(entry, text)) {
            error = "\"open\" must list file paths";
            return std::nullopt;
        }
        // Emptiness is tested first since front() needs at least one character. A NUL byte would
        // end the path early in system calls, so "/a", NUL, "b" would name "/a"; the error text is
        // cut at the NUL as well.
        if (text.empty() || text.find('\0') != std::string::npos || text.front() != '/') {
            error = "not an absolute path: " + text.substr(0, text.find('\0'));
            return std::nullopt;
        }
        std::error_code ec;
        // canonical resolves symbolic links, "." and "..", and fails when the target does not
        // exist. The type check below and the caller both work on this resolved path, while the
        // error texts quote the path as it was sent.
        fs::path canonical = fs::canonical(text, ec);
        if (ec) {
            error = "no such file: " + text;
            return std::nullopt;
        }
        auto status = fs::status(canonical, ec);
        // Sockets, pipes and devices exist too, but are refused here.
        if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
            error = "not a file or folder: " + text;
            return std::nullopt;
        }
        files.push_back(std::move(canonical));
    }
    return files;
}

// Turns a line into a request whose kind tells which field is filled: files for open, or the one
// matching intent. The reason for a refusal is left in error.
std::optional<HandOverRequest> HandOverMessage::parseMessage(std::string_view line, std::string& error) {
    if (line.size() > maximumBytes) {
        error = "message too long";
        return std::nullopt;
    }
    json message = parseLine(line);
    // Exactly one member is allowed, so the order of the branches below cannot matter and a
    // message never asks for two things.
    if (message.is_discarded() || !message.is_object() || message.size() != 1) {
        error = "message must be a JSON object with one member: \"open\", \"runQuery\" or \"importCSV\"";
        return std::nullopt;
    }
    HandOverRequest request;
    if (message.contains("open")) {
        // parseRequest reads the line again from the start, which keeps the rules for file lists
        // in one place. The kind stays at its default, open.
        auto files = parseRequest(line, error);
        if (!files) return std::nullopt;
        request.files = std::move(*files);
        return request;
    }
    if (message.contains("runQuery")) {
        request.kind = HandOverRequest::Kind::runQuery;
        request.runQuery = IntentJSON::runQueryIntent(message["runQuery"], error);
        if (!request.runQuery) return std::nullopt;
        return request;
    }
    if (message.contains("importCSV")) {
        request.kind = HandOverRequest::Kind::importCSV;
        request.importCSV = IntentJSON::importCSVIntent(message["importCSV"], error);
        if (!request.importCSV) return std::nullopt;
        return request;
    }
    // The object has exactly one member at this point, so begin() is valid and names the unknown
    // key.
    error = "unknown message \"" + message.begin().key() + "\"";
    return std::nullopt;
}

std::string HandOverMessage::encodeRunQueryRequest(const RunQueryIntent& intent) {
    json message = json::object();
    message["runQuery"] = IntentJSON::toJSON(intent);
    // With the replace handler, bytes that are not UTF-8 become U+FFFD instead of making dump
    // throw. The indent of -1 keeps the JSON on one line, and newlines inside strings are escaped,
    // so the only raw newline is the closing one.
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string HandOverMessage::encodeImportCSVRequest(const ImportCSVIntent& intent) {
    json message = json::object();
    message["importCSV"] = IntentJSON::toJSON(intent);
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// The accepted flag decides what travels: an acceptance leaves out error and busy, a refusal
// leaves out the response. A refusal without a text is sent as "refused", so the other side has
// something to show.
std::string HandOverMessage::encodeReply(const HandOverReply& reply) {
    json message = json::object();
    message["accepted"] = reply.accepted;
    if (reply.accepted) {
        if (reply.response) message["response"] = *reply.response;
    } else {
        message["error"] = reply.error.empty() ? std::string("refused") : reply.error;
        if (reply.busy) message["busy"] = true;
    }
    // Error texts and results may quote any bytes; never let them break the reply.
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// A fresh reply starts as not accepted, so returning early on a malformed line is already a
// refusal and only needs its reason.
HandOverReply HandOverMessage::parseFullReply(std::string_view line) {
    HandOverReply reply;
    json message = parseLine(line);
    if (message.is_discarded() || !message.is_object() || !message.contains("accepted") ||
        !message["accepted"].is_boolean()) {
        reply.error = "the running instance sent an unreadable reply";
        return reply;
    }
    reply.accepted = message["accepted"].get<bool>();
    if (reply.accepted) {
        if (message.contains("response")) reply.response = message["response"];
        return reply;
    }
    // An error that is missing or not a string is replaced, because get<std::string>() would throw
    // on another type.
    reply.error = message.contains("error") && message["error"].is_string() ? message["error"].get<std::string>()
                                                                            : std::string("refused");
    // Only the JSON value true counts; a missing member, 1 or "true" reads as not busy.
    reply.busy = message.contains("busy") && message["busy"] == true;
    return reply;
}

// Short form for answers without a response; the error is dropped when accepted is true.
std::string HandOverMessage::encodeReply(bool accepted, const std::string& error) {
    HandOverReply reply;
    reply.accepted = accepted;
    reply.error = error;
    return encodeReply(reply);
}

// Leaves error untouched when the reply is an acceptance, and does not report a response or the
// busy flag.
bool HandOverMessage::parseReply(std::string_view line, std::string& error) {
    json reply = parseLine(line);
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("accepted") || !reply["accepted"].is_boolean()) {
        error = "the running instance sent an unreadable reply";
        return false;
    }
    if (reply["accepted"].get<bool>()) return true;
    error = reply.contains("error") && reply["error"].is_string() ? reply["error"].get<std::string>()
                                                                  : std::string("refused");
    return false;
}

}  // namespace cobblemere
