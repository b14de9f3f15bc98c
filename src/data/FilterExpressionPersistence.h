#pragma once

#include "data/FilterExpressionPersistenceElement.h"
#include "database/SQLiteError.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

class FilterExpression;

// The filter file: a UTF-8 JSON document {"docType": "FilterExpression", "version": 1.0,
// "expression": <root element>}, each element {"enable", "logicCompoundOperator", "field",
// "expressionOperator", "value", "childs"}. Readers require every key (any order, others
// ignored) and exact raw values.
struct FilterExpressionPersistence {
    static constexpr std::string_view documentType = "FilterExpression";
    // Deepest nesting of elements a reader accepts (the root element is level 1); deeper files
    // are refused rather than read by unbounded recursion.
    static constexpr std::size_t maximumDepth = 256;

    std::string docType{documentType};
    double version = 1.0;
    FilterExpressionPersistenceElement expression;

    // The document record of a tree.
    static FilterExpressionPersistence fromExpression(const FilterExpression& root);

    // Pretty-printed JSON: one member or element per line, two blanks per level, " : " between
    // key and value, keys in record order, "/" escaped.
    std::string encodeToJSONString() const;

    // Reads a non-empty document. Malformed JSON, a missing key, a wrong JSON type or an
    // unknown raw value: the decoder's message (code -1). Another docType or nesting deeper
    // than maximumDepth: "Invalid File Format.". Nothing on failure.
    static std::optional<FilterExpressionPersistence> decode(std::string_view text, std::optional<SQLiteError>& error);

    // Writes the tree's document to `url` in one atomic step (a temporary file beside it,
    // flushed, then renamed over it): the file is there whole or not changed at all. False with
    // `error` set when nothing was written.
    static bool writeToFile(const std::filesystem::path& url, const FilterExpression& root,
                            std::optional<SQLiteError>& error);
};

}  // namespace cobblemere
