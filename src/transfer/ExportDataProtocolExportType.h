/*
 * Describes one export as a variant holding one option struct per format, so a format's settings
 * exist only while that format is chosen. The static factories move their arguments into the
 * matching struct and pass it to the private constructor. The kind is not stored but read from the
 * variant's index, which ties the order of the kinds to the order of the alternatives.
 */
#pragma once

#include "transfer/ExportDataProtocolExportRangeType.h"

#include <string>
#include <variant>

namespace cobblemere {

// One export: its format, the range it covers and the format's options. A value type.
class ExportDataProtocolExportType {
public:
    // The order must match the alternatives of Options, because kind() casts the variant's index.
    // MarkdownOptions is at index 2, so markdown must be the third kind; adding or moving a kind
    // needs the same change there.
    enum class Kind { csv, json, markdown, insertStatement, updateStatement };

    struct CSVOptions {
        // The range class has no default constructor, so none of these option structs can be made
        // without naming a range.
        ExportDataProtocolExportRangeType rangeType;
        // csv() passes every option explicitly, so this default counts only for a CSVOptions built
        // directly.
        bool includeHeader = true;
        std::string delimiter = ",";  // one character: a tab, "," or ";"
    };
    struct JSONOptions {
        ExportDataProtocolExportRangeType rangeType;
    };
    struct MarkdownOptions {
        ExportDataProtocolExportRangeType rangeType;
    };
    struct InsertStatementOptions {
        ExportDataProtocolExportRangeType rangeType;
        bool includeCreateTable = false;
        bool includeTransaction = true;
    };
    struct UpdateStatementOptions {
        ExportDataProtocolExportRangeType rangeType;
        bool includeTransaction = true;
    };
    using Options =
        std::variant<CSVOptions, JSONOptions, MarkdownOptions, InsertStatementOptions, UpdateStatementOptions>;

    static ExportDataProtocolExportType csv(ExportDataProtocolExportRangeType rangeType, bool includeHeader,
                                            std::string delimiter) {
        return ExportDataProtocolExportType(CSVOptions{std::move(rangeType), includeHeader, std::move(delimiter)});
    }
    static ExportDataProtocolExportType json(ExportDataProtocolExportRangeType rangeType) {
        return ExportDataProtocolExportType(JSONOptions{std::move(rangeType)});
    }
    static ExportDataProtocolExportType markdown(ExportDataProtocolExportRangeType rangeType) {
        return ExportDataProtocolExportType(MarkdownOptions{std::move(rangeType)});
    }
    static ExportDataProtocolExportType insertStatement(ExportDataProtocolExportRangeType rangeType,
                                                        bool includeCreateTable, bool includeTransaction) {
        return ExportDataProtocolExportType(
            InsertStatementOptions{std::move(rangeType), includeCreateTable, includeTransaction});
    }
    static ExportDataProtocolExportType updateStatement(ExportDataProtocolExportRangeType rangeType,
                                                        bool includeTransaction) {
        return ExportDataProtocolExportType(UpdateStatementOptions{std::move(rangeType), includeTransaction});
    }

    Kind kind() const { return static_cast<Kind>(options_.index()); }
    const Options& options() const { return options_; }
    // Refers into the active option struct, so the reference must not outlive this object or an
    // assignment to it.
    const ExportDataProtocolExportRangeType& rangeType() const;

    // "csv", "json", "md", and for both statement kinds the first SQL script extension ("sql").
    std::string fileExtension() const;

private:
    explicit ExportDataProtocolExportType(Options options) : options_(std::move(options)) {}

    Options options_;
};

}  // namespace cobblemere
