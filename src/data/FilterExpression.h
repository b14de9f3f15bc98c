#pragma once

#include "data/FilterExpressionDataSource.h"
#include "data/FilterExpressionPersistenceElement.h"
#include "data/FilterLogicCompoundOperator.h"
#include "data/FilterOperator.h"
#include "database/SQLiteError.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// One node of a filter tree. The root (no parent) is a container whose own condition never
// reaches the text; its children are the top-level conditions; a non-root node with children
// is a group, rendered in parentheses. Children are owned; parent and data source are weak, so
// dropping the root frees the tree. Used on one thread at a time.
class FilterExpression : public std::enable_shared_from_this<FilterExpression> {
public:
    // A node with the defaults: enabled, AND, empty field, LIKE, empty value.
    static std::shared_ptr<FilterExpression> make();

    bool enable() const { return enable_; }
    void setEnable(bool enable) { enable_ = enable; }
    FilterLogicCompoundOperator logicCompoundOperator() const { return logicCompoundOperator_; }
    void setLogicCompoundOperator(FilterLogicCompoundOperator op) { logicCompoundOperator_ = op; }
    const std::string& field() const { return field_; }
    void setField(std::string field) { field_ = std::move(field); }
    FilterOperator expressionOperator() const { return expressionOperator_; }
    // IS NULL and IS NOT NULL take no value: assigning either empties the value.
    void setExpressionOperator(FilterOperator op);
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }
    std::shared_ptr<FilterExpression> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<FilterExpression>>& childs() const { return children_; }
    std::shared_ptr<FilterExpressionDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<FilterExpressionDataSource>& dataSource) { dataSource_ = dataSource; }

    // Rows of the node's section in the editor: its children, plus the node itself first when
    // it has a parent.
    std::size_t numberOfRows() const;
    // Row 0 of a non-root node is the node; otherwise row r is child r (r - 1 below a parent).
    // Null for a row outside numberOfRows().
    std::shared_ptr<FilterExpression> expressionAtRow(std::size_t row);

    // A new default child at the end, its field the data source's first field (when the root
    // has a data source offering any); the root's first child joins with none.
    std::shared_ptr<FilterExpression> appendNewChild();
    // Appends an existing node (detached from any parent) as the last child.
    void appendChild(std::shared_ptr<FilterExpression> child);
    // Takes the node out of its parent; its first child takes its place and adopts its other
    // children. The root's new first child joins with none.
    void removeFromParent();
    // No children, enabled, none, empty field, LIKE, empty value; parent and data source kept.
    void reset();

    // The node's own condition ("name LIKE '%jo%'"); empty for the root.
    std::string condition() const;
    // The text of the node and everything below it, for use after "WHERE "; empty when nothing
    // is enabled.
    std::string whereClause(bool isFirst) const;
    std::string description() const { return whereClause(true); }

    // The node and its subtree as the filter file stores them.
    FilterExpressionPersistenceElement persistenceElement() const;
    // A new tree from a stored element; the value is assigned after the operator, so a value
    // stored with IS NULL survives. No data source.
    static std::shared_ptr<FilterExpression> fromPersistenceElement(const FilterExpressionPersistenceElement& element);
    // The tree of a filter file's text: a default node for an empty text; null with `error` set
    // for malformed content (the decoder's message) or a wrong document type or a tree nested
    // too deep ("Invalid File Format.").
    static std::shared_ptr<FilterExpression> fromJSONText(std::string_view text, std::optional<SQLiteError>& error);

    FilterExpression() = default;  // use make(); public for make_shared

private:
    bool enable_ = true;
    FilterLogicCompoundOperator logicCompoundOperator_ = FilterLogicCompoundOperator::and_;
    std::string field_;
    FilterOperator expressionOperator_ = FilterOperator::like;
    std::string value_;
    std::weak_ptr<FilterExpression> parent_;
    std::vector<std::shared_ptr<FilterExpression>> children_;
    std::weak_ptr<FilterExpressionDataSource> dataSource_;
};

}  // namespace cobblemere
