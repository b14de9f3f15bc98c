/*
 * Writes a connector action as a form-encoded body, and reads form bodies, client versions and URL
 * references from text. requestBody() escapes its payload with percentEncode(). In the other
 * direction decodeBody() splits the text and sends each part through decodeComponent() to
 * percentDecode(), which URLReference::parse() also uses for the host. The functions share no
 * state; unreadable input gives nullopt, 0 or a dropped field.
 */
#include "server/RemoteForm.h"

#include "foundation/CMJSONCoder.h"

#include <cctype>

#include "foundation/UTF8Text.h"

namespace cobblemere {

namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string charsetOf(std::string_view contentType) {
    const std::string lower = lowercase(contentType);
    auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string value = lower.substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // Blanks go before the quotes, which would otherwise not be last: charset="UTF-8" followed by
    // a blank and a semicolon gives utf-8.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// Latin-1 bytes equal their code points, so those from 0x80 up need exactly two UTF-8 bytes: 0xE9
// becomes 0xC3 0xA9.
std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Works on bytes, so a multi-byte character becomes several escapes. A space becomes %20, not '+'.
std::string RemoteForm::percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// The name is written unescaped, so its raw value must not contain '&', '=', '+' or '%'.
std::string RemoteForm::requestBody(const CMConnectorAction& action) {
    return std::string(actionNameField) + "=" + rawValue(action.name) + "&" + payloadField + "=" +
           percentEncode(CMJSONCoder::encodeToJSONString(action));
}

// One bad or cut-off escape, such as "%G1" or "%4", rejects the whole text. UTF-8 is checked on
// the finished bytes, because one character can span several escapes. A '+' stays as it is.
std::optional<std::string> RemoteForm::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

// Plus signs are replaced before decoding, so "a+b%2Bc" gives "a b+c"; in the other order the
// escaped plus would become a space too.
std::optional<std::string> RemoteForm::decodeComponent(std::string_view text) {
    std::string plus(text);
    for (auto& c : plus) {
        if (c == '+') c = ' ';
    }
    return percentDecode(plus);
}

// Splits before decoding, so an escaped '&' or '=' stays inside its field. For "a=1&b=x+y" the
// first pass finds '=' at 1 and '&' at 3 and stores a as "1"; the second starts at 4 and stores b
// as "x y". A pair that fails to decode is dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> RemoteForm::decodeBody(std::string_view body, std::string_view contentType) {
    const std::string charset = charsetOf(contentType);
    std::string text;
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso-latin-1" || charset == "us-ascii") {
        text = latin1ToUTF8(body);
    } else {
        text = std::string(body);
    }
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto equals = text.find('=', at);
        if (equals == std::string::npos) break;
        auto amp = text.find('&', equals + 1);
        if (amp == std::string::npos) amp = text.size();
        auto name = decodeComponent(std::string_view(text).substr(at, equals - at));
        auto value = decodeComponent(std::string_view(text).substr(equals + 1, amp - equals - 1));
        if (name && value) fields[*name] = std::move(*value);
        at = amp + 1;
    }
    return fields;
}

// Looks only at the text before the first space: for the bundle name "App", "App/12 Lib/3" gives
// 12, while "App/1.2" gives 0. A result of 0 can therefore also mean that no version was found.
long long RemoteForm::clientVersion(const std::optional<std::string>& userAgent, const std::string& bundleName) {
    if (!userAgent) return 0;
    const std::string& value = *userAgent;
    std::size_t begin = value.find_first_not_of(' ');
    if (begin == std::string::npos) return 0;
    std::size_t end = value.find(' ', begin);
    const std::string piece = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::string marker = bundleName + "/";
    const auto found = piece.find(marker);
    if (found == std::string::npos) return 0;
    std::string rest = piece.substr(found + marker.size());
    std::size_t digits = 0;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        digits = 1;
    }
    if (digits >= rest.size()) return 0;
    long long number = 0;
    for (std::size_t i = digits; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        // Checked before multiplying: up to this bound, number * 10 + 9 still fits in a long long.
        if (number > (9223372036854775807LL - 9) / 10) return 0;  // out of range: no version
        number = number * 10 + (rest[i] - '0');
    }
    return negative ? -number : number;
}

std::optional<URLReference> URLReference::parse(std::string_view text) {
    // Only the characters RFC 3986 allows, and well-formed escapes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
                return std::nullopt;
            }
            continue;
        }
        if (isUnreserved(c)) continue;
        if (std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    URLReference ref;
    std::string_view rest = text;
    // scheme ":" where the scheme is a letter followed by letters, digits, "+", "-", "."
    auto colon = rest.find(':');
    // A colon after the first of these characters is no scheme separator, so "a/b:c" is all path.
    auto firstSlash = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (firstSlash == std::string_view::npos || colon < firstSlash) && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(rest[0]))) {
        bool valid = true;
        for (char c : rest.substr(0, colon)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') valid = false;
        }
        if (valid) {
            ref.scheme = lowercase(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view host = authority;
        std::string_view portText;
        // The colons inside the brackets must not be taken for the port separator: "[::1]:8080"
        // gives the host "[::1]", brackets included, and port 8080.
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                portText = after.substr(1);
            }
        } else if (auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            portText = authority.substr(portColon + 1);
        }
        if (!portText.empty()) {
            // Five digits keep std::stoi within range; 99999 is then rejected by the comparison
            // below. An empty port, as in "host:", is accepted and sets nothing.
            if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string_view::npos) {
                return std::nullopt;
            }
            const int port = std::stoi(std::string(portText));
            if (port > 65535) return std::nullopt;
            ref.port = port;
        }
        // Decoded only after the split, so an escaped ':' or '/' cannot act as a separator.
        auto decodedHost = RemoteForm::percentDecode(host);
        if (!decodedHost) return std::nullopt;
        ref.host = *decodedHost;
    }
    ref.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    return ref;
}

}  // namespace cobblemere
