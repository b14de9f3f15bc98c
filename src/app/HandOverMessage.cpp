#include "app/HandOverMessage.h"

#include <nlohmann/json.hpp>
#include <system_error>

namespace cobblemere {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::optional<std::string> HandOverMessage::encodeRequest(const std::vector<fs::path>& files, std::string& error) {
    json list = json::array();
    for (const auto& file : files) {
        std::error_code ec;
        fs::path absolute = fs::absolute(file, ec);
        if (ec) {
            error = "cannot resolve " + file.string() + ": " + ec.message();
            return std::nullopt;
        }
        list.push_back(absolute.lexically_normal().string());
    }
    json request = json::object();
    request["open"] = std::move(list);
    try {
        std::string line = request.dump();
        if (line.size() + 1 > maximumBytes) {
            error = "too many files to hand over at once";
            return std::nullopt;
        }
        return line + "\n";
    } catch (const json::exception&) {
        error = "a file name is not valid UTF-8 text";
        return std::nullopt;
    }
}

std::optional<std::vector<fs::path>> HandOverMessage::parseRequest(std::string_view line, std::string& error) {
    if (line.size() > maximumBytes) {
        error = "message too long";
        return std::nullopt;
    }
    json request = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object()) {
        error = "message is not a JSON object";
        return std::nullopt;
    }
    if (request.size() != 1 || !request.contains("open") || !request["open"].is_array()) {
        error = "message must hold only an \"open\" list";
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (const auto& entry : request["open"]) {
        if (!entry.is_string()) {
            error = "\"open\" must list file paths";
            return std::nullopt;
        }
        const std::string& text = entry.get_ref<const std::string&>();
        if (text.empty() || text.find('\0') != std::string::npos || text.front() != '/') {
            error = "not an absolute path: " + text.substr(0, text.find('\0'));
            return std::nullopt;
        }
        std::error_code ec;
        fs::path canonical = fs::canonical(text, ec);
        if (ec) {
            error = "no such file: " + text;
            return std::nullopt;
        }
        auto status = fs::status(canonical, ec);
        if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
            error = "not a file or folder: " + text;
            return std::nullopt;
        }
        files.push_back(std::move(canonical));
    }
    return files;
}

std::string HandOverMessage::encodeReply(bool accepted, const std::string& error) {
    json reply = json::object();
    reply["accepted"] = accepted;
    if (!accepted) reply["error"] = error.empty() ? std::string("refused") : error;
    // Error texts may quote received bytes; never let them break the reply.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool HandOverMessage::parseReply(std::string_view line, std::string& error) {
    json reply = json::parse(line.begin(), line.end(), nullptr, false);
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
