#include "platform/LinearJSON.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace cobblemere {

namespace {

using JSON = nlohmann::ordered_json;

// Objects this small are checked for a repeated key by a walk, larger ones through an index.
constexpr std::size_t smallObject = 16;

// Builds the document from the parser's events. An open object gathers its members in a plain
// list; when it closes, repeated keys are folded together once and the members moved into the
// ordered object in one pass.
class LinearBuilder {
public:
    explicit LinearBuilder(std::size_t maximumNesting) : maximumNesting_(maximumNesting) {}

    JSON result;

    bool null() { return put(JSON(nullptr)); }
    bool boolean(bool value) { return put(JSON(value)); }
    bool number_integer(JSON::number_integer_t value) { return put(JSON(value)); }
    bool number_unsigned(JSON::number_unsigned_t value) { return put(JSON(value)); }
    bool number_float(JSON::number_float_t value, const JSON::string_t&) { return put(JSON(value)); }
    bool string(JSON::string_t& value) { return put(JSON(std::move(value))); }
    bool binary(JSON::binary_t& value) { return put(JSON::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(JSON::object()); }
    bool start_array(std::size_t) { return open(JSON::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool end_object() {
        Open& top = open_.back();
        *top.value = JSON::object();
        auto& object = top.value->get_ref<JSON::object_t&>();
        object.reserve(top.members.size());
        if (top.members.size() <= smallObject) {
            for (auto& member : top.members) {
                auto same =
                    std::find_if(object.begin(), object.end(), [&](const auto& m) { return m.first == member.first; });
                if (same != object.end())
                    same->second = std::move(member.second);
                else
                    object.emplace_back(std::move(member.first), std::move(member.second));
            }
        } else {
            // Repeated keys are found among equal hashes, sorted: one pass over a flat list,
            // kinder to the cache than a hash table of as many entries.
            const auto& members = top.members;
            std::vector<std::pair<std::size_t, std::size_t>> hashes(members.size());
            for (std::size_t i = 0; i < members.size(); ++i)
                hashes[i] = {std::hash<std::string_view>{}(members[i].first), i};
            std::sort(hashes.begin(), hashes.end());
            std::vector<std::size_t> firstOf(members.size());
            for (std::size_t i = 0; i < members.size(); ++i) firstOf[i] = i;
            for (std::size_t run = 0; run < hashes.size();) {
                std::size_t end = run + 1;
                while (end < hashes.size() && hashes[end].first == hashes[run].first) ++end;
                if (end - run > 8) {
                    // Many equal hashes (made on purpose, say): compare the keys themselves.
                    std::sort(hashes.begin() + static_cast<std::ptrdiff_t>(run),
                              hashes.begin() + static_cast<std::ptrdiff_t>(end), [&](const auto& x, const auto& y) {
                                  const int order = members[x.second].first.compare(members[y.second].first);
                                  return order != 0 ? order < 0 : x.second < y.second;
                              });
                    for (std::size_t a = run + 1; a < end; ++a) {
                        const std::size_t before = hashes[a - 1].second, i = hashes[a].second;
                        if (members[before].first == members[i].first) firstOf[i] = firstOf[before];
                    }
                    run = end;
                    continue;
                }
                for (std::size_t a = run; a < end; ++a) {
                    const std::size_t i = hashes[a].second;  // ascending within the run
                    for (std::size_t b = run; b < a; ++b) {
                        const std::size_t j = hashes[b].second;
                        if (firstOf[j] == j && members[j].first == members[i].first) {
                            firstOf[i] = j;
                            break;
                        }
                    }
                }
                run = end;
            }
            std::vector<std::size_t> placeOf(members.size());
            for (std::size_t i = 0; i < top.members.size(); ++i) {
                auto& [key, value] = top.members[i];
                if (firstOf[i] == i) {
                    placeOf[i] = object.size();
                    object.emplace_back(std::move(key), std::move(value));
                } else {
                    (object.begin() + static_cast<std::ptrdiff_t>(placeOf[firstOf[i]]))->second = std::move(value);
                }
            }
        }
        open_.pop_back();
        return true;
    }

    bool key(JSON::string_t& key) {
        open_.back().members.emplace_back(std::move(key), JSON());
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        JSON* value;  // the container in its parent
        std::vector<std::pair<std::string, JSON>> members;  // an object's members so far
    };

    // Where the next value goes: the whole document, the member just named, or the array's end.
    // A parent gets nothing new while a child is open, so the places handed out stay valid.
    JSON* place() {
        if (open_.empty()) return &result;
        Open& top = open_.back();
        if (top.value->is_array()) {
            auto& array = top.value->get_ref<JSON::array_t&>();
            array.emplace_back();
            return &array.back();
        }
        return &top.members.back().second;
    }

    bool put(JSON value) {
        *place() = std::move(value);
        return true;
    }

    bool open(JSON empty) {
        if (open_.size() >= maximumNesting_) return false;
        JSON* where = place();
        *where = std::move(empty);
        open_.push_back({where, {}});
        return true;
    }

    std::size_t maximumNesting_;
    std::vector<Open> open_;
};

}  // namespace

std::optional<JSON> parseJSONLinearly(std::string_view text, std::size_t maximumNesting) {
    LinearBuilder builder(maximumNesting);
    try {
        if (!JSON::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    } catch (const JSON::exception&) {
        return std::nullopt;
    }
    return std::move(builder.result);
}

void appendNewMember(JSON& object, std::string key, JSON value) {
    object.get_ref<JSON::object_t&>().emplace_back(std::move(key), std::move(value));
}

}  // namespace cobblemere
