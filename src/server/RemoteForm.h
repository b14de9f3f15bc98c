#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/CMConnectorAction.h"

namespace cobblemere {

// The form body of a remote request and the small text rules around it.
class RemoteForm {
public:
    RemoteForm() = delete;

    static constexpr const char* actionNameField = "ConnectorActionName";
    static constexpr const char* payloadField = "ConnectorActionPayload";

    // Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hex digits.
    static std::string percentEncode(std::string_view text);
    // "ConnectorActionName=<raw>&ConnectorActionPayload=<escaped compact JSON>".
    static std::string requestBody(const CMConnectorAction& action);

    // Reads a URL-encoded form: the body in the Content-Type's charset (UTF-8 unless it names
    // ISO-8859-1 / Latin-1 / US-ASCII), pairs of name "=" value separated by "&", "+" read as
    // a blank, percent-escapes decoded as UTF-8. Pairs that do not decode are dropped; a later
    // pair replaces an earlier one of the same name.
    static std::map<std::string, std::string> decodeBody(std::string_view body, std::string_view contentType);
    // "+" → blank, then %XX escapes; absent when an escape is malformed or the bytes are not UTF-8.
    static std::optional<std::string> decodeComponent(std::string_view text);
    // Percent-escapes only ("+" stays); absent when malformed or not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text);

    // The client version a "User-Agent" value claims: the first blank-separated piece must
    // hold "<bundleName>/" followed by an optionally signed decimal number; otherwise 0.
    static long long clientVersion(const std::optional<std::string>& userAgent, const std::string& bundleName);
};

// A URL reference split into its parts (RFC 3986); `path` keeps its percent-escapes.
struct URLReference {
    std::string scheme;  // empty for a relative reference
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;

    // Absent when the text holds characters a URL cannot hold, a malformed escape, or a bad
    // authority.
    static std::optional<URLReference> parse(std::string_view text);
};

}  // namespace cobblemere
