#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace cobblemere {

// One stored preference value: the property-list kinds the preference stores hold.
class PropertyValue {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Array, Dictionary>;

    PropertyValue(bool value) : storage_(value) {}
    PropertyValue(int value) : storage_(std::int64_t{value}) {}
    PropertyValue(long value) : storage_(std::int64_t{value}) {}
    PropertyValue(long long value) : storage_(std::int64_t{value}) {}
    PropertyValue(double value) : storage_(value) {}
    PropertyValue(std::string value) : storage_(std::move(value)) {}
    PropertyValue(const char* value) : storage_(std::string(value)) {}
    PropertyValue(Bytes value) : storage_(std::move(value)) {}
    PropertyValue(Array value) : storage_(std::move(value)) {}
    PropertyValue(Dictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    // Typed access: nothing when the value is of another kind (no conversions).
    std::optional<bool> boolValue() const { return get<bool>(); }
    std::optional<std::int64_t> integerValue() const { return get<std::int64_t>(); }
    std::optional<double> doubleValue() const { return get<double>(); }
    std::optional<std::string> stringValue() const { return get<std::string>(); }
    std::optional<Bytes> bytesValue() const { return get<Bytes>(); }
    std::optional<Array> arrayValue() const { return get<Array>(); }
    std::optional<Dictionary> dictionaryValue() const { return get<Dictionary>(); }

    // Whether JSON can hold the value (doubles must be finite, at any depth).
    bool isStorable() const;

    // The file form. Bytes become {"$data": base64}; a dictionary key beginning with "$" is
    // written with one more "$" so it can never be mistaken for that marker.
    nlohmann::ordered_json toJSON() const;
    // Nothing when the JSON holds something no property value can be (null, for example).
    static std::optional<PropertyValue> fromJSON(const nlohmann::ordered_json& json);

    friend bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.storage_ == b.storage_; }

private:
    template <typename T>
    std::optional<T> get() const {
        if (const T* value = std::get_if<T>(&storage_)) return *value;
        return std::nullopt;
    }
    Storage storage_;
};

std::string base64Encode(const PropertyValue::Bytes& bytes);
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);
std::optional<PropertyValue::Bytes> base64Decode(std::string_view text);

}  // namespace cobblemere
