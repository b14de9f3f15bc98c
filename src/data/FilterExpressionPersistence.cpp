/*
 * Converts filter trees to the text of a filter file and back. Writing goes from the tree to a
 * record, then to hand-laid-out JSON, then through an atomic file writer. Reading first scans the
 * raw text for excessive nesting, then parses it and decodes the elements recursively into
 * records; turning those into a tree is left to FilterExpression. Decoding helpers report problems
 * by throwing, and decode turns these exceptions into error values.
 */
#include "data/FilterExpressionPersistence.h"

#include "data/FilterExpression.h"
#include "foundation/CMJSONCoder.h"
#include "platform/AtomicFileWriter.h"
#include "platform/JSONNesting.h"
#include "platform/LocalizedString.h"

#include <cstring>

namespace cobblemere {

namespace {

using Kind = CMJSONDecodingError::Kind;

// Thrown by decodeElement and caught in decode. Being a separate type, it yields the general file
// format error instead of a decoder message.
struct TooDeep {};

std::string decodeRawString(const JSON& object, std::string_view key) { return CMJSONCoder::decodeString(object, key); }

FilterExpressionPersistenceElement decodeElement(const JSON& object, std::size_t depth) {
    // Checked before anything of the element is read. The root is level 1, so level 256 is
    // accepted and 257 throws.
    if (depth > FilterExpressionPersistence::maximumDepth) throw TooDeep{};
    CMJSONCoder::requireObject(object, "expression");
    FilterExpressionPersistenceElement element;
    element.enable = CMJSONCoder::decodeBool(object, "enable");
    const std::string logic = decodeRawString(object, "logicCompoundOperator");
    const auto logicValue = filterLogicCompoundOperatorFromRawValue(logic);
    // An unknown operator fails the whole document rather than falling back to a default, which
    // would silently change what the filter selects.
    if (!logicValue)
        throw CMJSONDecodingError(Kind::dataCorrupted, "logicCompoundOperator: unknown value \"" + logic + "\"");
    element.logicCompoundOperator = *logicValue;
    element.field = decodeRawString(object, "field");
    const std::string op = decodeRawString(object, "expressionOperator");
    const auto opValue = filterOperatorFromRawValue(op);
    if (!opValue) throw CMJSONDecodingError(Kind::dataCorrupted, "expressionOperator: unknown value \"" + op + "\"");
    element.expressionOperator = *opValue;
    element.value = decodeRawString(object, "value");
    const JSON& childs = CMJSONCoder::requiredValue(object, "childs");
    CMJSONCoder::requireArray(childs, "childs");
    element.childs.reserve(childs.size());
    // One failing child abandons the whole tree, since the exception leaves every level of the
    // recursion.
    for (const JSON& child : childs) element.childs.push_back(decodeElement(child, depth + 1));
    return element;
}

// A scalar as JSON text, with "/" escaped like every other string of the file.
std::string scalarText(const JSON& value) { return CMJSONCoder::encodeJSON(value); }

void appendIndent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

void appendKey(std::string& out, std::size_t level, std::string_view key) {
    appendIndent(out, level);
    out += scalarText(JSON(std::string(key)));
    out += " : ";
}

// The caller has already indented the line of the opening brace, and adds any comma or line break
// after the closing one. `level` is the level of that line: members go one deeper, child elements
// two deeper. For the root at level 1, members get 4 blanks and the braces of its children 6.
void appendElement(std::string& out, const FilterExpressionPersistenceElement& element, std::size_t level) {
    out += "{\n";
    appendKey(out, level + 1, "enable");
    out += element.enable ? "true" : "false";
    out += ",\n";
    appendKey(out, level + 1, "logicCompoundOperator");
    out += scalarText(JSON(std::string(rawValue(element.logicCompoundOperator))));
    out += ",\n";
    appendKey(out, level + 1, "field");
    out += scalarText(JSON(element.field));
    out += ",\n";
    appendKey(out, level + 1, "expressionOperator");
    out += scalarText(JSON(std::string(rawValue(element.expressionOperator))));
    out += ",\n";
    appendKey(out, level + 1, "value");
    out += scalarText(JSON(element.value));
    out += ",\n";
    appendKey(out, level + 1, "childs");
    // An empty list stays on the key's line as "[]"; the other branch would put its brackets on
    // separate lines.
    if (element.childs.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < element.childs.size(); ++i) {
            appendIndent(out, level + 2);
            appendElement(out, element.childs[i], level + 2);
            // JSON allows no comma after the last element, so that one gets just the line break.
            out += i + 1 < element.childs.size() ? ",\n" : "\n";
        }
        appendIndent(out, level + 1);
        out += "]";
    }
    out += "\n";
    appendIndent(out, level);
    out += "}";
}

// True when the brackets of the text nest deeper than a document of maximumDepth elements can:
// each element level is an object inside an array.
bool nestsTooDeep(std::string_view text) {
    // The document is bracket depth 1 and the root element depth 2. An element at level n is at
    // depth 2n and its childs array at 2n + 1, so level 256 reaches 2 * 256 + 1 = 513, while an
    // element at level 257 would need 514.
    return jsonNestsDeeperThan(text, 2 * FilterExpressionPersistence::maximumDepth + 1);
}

}  // namespace

FilterExpressionPersistence FilterExpressionPersistence::fromExpression(const FilterExpression& root) {
    FilterExpressionPersistence document;
    // docType and version keep their default values from the record.
    document.expression = root.persistenceElement();
    return document;
}

std::string FilterExpressionPersistence::encodeToJSONString() const {
    std::string out = "{\n";
    appendKey(out, 1, "docType");
    out += scalarText(JSON(docType));
    out += ",\n";
    appendKey(out, 1, "version");
    out += scalarText(JSON(version));
    out += ",\n";
    appendKey(out, 1, "expression");
    // Level 1 because the element's brace follows the "expression" key, which is itself indented
    // by one level.
    appendElement(out, expression, 1);
    out += "\n}";
    return out;
}

std::optional<FilterExpressionPersistence> FilterExpressionPersistence::decode(std::string_view text,
                                                                               std::optional<SQLiteError>& error) {
    error.reset();
    // Runs on the raw text before parse, so that neither the parser nor decodeElement has to work
    // through extreme nesting.
    if (nestsTooDeep(text)) {
        error = CMJSONCoder::invalidFileFormatError();
        return std::nullopt;
    }
    try {
        const JSON json = CMJSONCoder::parse(text);
        CMJSONCoder::requireObject(json, "document");
        FilterExpressionPersistence document;
        document.docType = CMJSONCoder::decodeString(json, "docType");
        // The version must be present and a number, but its value is not compared with anything.
        document.version = CMJSONCoder::decodeDouble(json, "version");
        document.expression = decodeElement(CMJSONCoder::requiredValue(json, "expression"), 1);
        // Tested after the expression is decoded, so a document with both a foreign docType and a
        // missing key reports the missing key.
        if (document.docType != documentType) {
            error = CMJSONCoder::invalidFileFormatError();
            return std::nullopt;
        }
        return document;
    } catch (const TooDeep&) {
        error = CMJSONCoder::invalidFileFormatError();
    } catch (const CMJSONDecodingError& decodingError) {
        error = SQLiteError{-1, decodingError.what()};
    }
    return std::nullopt;
}

bool FilterExpressionPersistence::writeToFile(const std::filesystem::path& url, const FilterExpression& root,
                                              std::optional<SQLiteError>& error) {
    error.reset();
    std::string text;
    try {
        // The full text is built before the writer is created, so a failure to encode leaves the
        // target untouched.
        text = fromExpression(root).encodeToJSONString();
    } catch (const std::exception& encodingError) {
        error = SQLiteError{-1, encodingError.what()};
        return false;
    }
    AtomicFileWriter writer(url);
    // The steps short-circuit: commit is reached only after open and write succeeded, and
    // errorCode is then read after the first step that failed.
    if (writer.open() && writer.write(text) && writer.commit()) return true;
    error = SQLiteError{-1, localizedFormat("The filter could not be saved: %@",
                                            {url.string() + ": " + std::strerror(writer.errorCode())})};
    return false;
}

}  // namespace cobblemere
