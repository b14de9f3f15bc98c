/*
 * Builds, edits and renders a tree of filter conditions. The editor works through row numbers and
 * the append and remove methods, which keep the children lists and the weak parent links in step.
 * Whether a node has a parent decides much of its behaviour: without one it adds no row and no
 * condition of its own. whereClause walks the tree recursively to produce SQL text, while
 * persistenceElement and fromPersistenceElement copy it to and from plain records for the JSON
 * file.
 */
#include "data/FilterExpression.h"

#include "data/FilterExpressionPersistence.h"
#include "database/ToSQL.h"

#include <algorithm>

namespace cobblemere {

std::shared_ptr<FilterExpression> FilterExpression::make() { return std::make_shared<FilterExpression>(); }

void FilterExpression::setExpressionOperator(FilterOperator op) {
    expressionOperator_ = op;
    if (op == FilterOperator::isNull || op == FilterOperator::isNotNull) value_.clear();
}

// A root with three children has 3 rows; a group with three children has 4, since it shows itself
// first.
std::size_t FilterExpression::numberOfRows() const { return children_.size() + (parent_.expired() ? 0 : 1); }

std::shared_ptr<FilterExpression> FilterExpression::expressionAtRow(std::size_t row) {
    if (!parent_.expired()) {
        if (row == 0) return shared_from_this();
        // Shifts past the node's own row: in a group, row 2 becomes index 1, the second child. The
        // bound below is checked after this shift.
        --row;
    }
    return row < children_.size() ? children_[row] : nullptr;
}

std::shared_ptr<FilterExpression> FilterExpression::appendNewChild() {
    auto child = make();
    // Climbs to the root because new children are never given a data source of their own.
    std::shared_ptr<FilterExpression> root = shared_from_this();
    while (auto up = root->parent()) root = up;
    if (auto source = root->dataSource()) {
        auto fields = source->filterExpressionFields();
        if (!fields.empty()) child->field_ = fields.front();
    }
    // Must run before appendChild, which makes children_ non-empty. Later children keep the
    // default AND.
    if (parent_.expired() && children_.empty()) child->logicCompoundOperator_ = FilterLogicCompoundOperator::none;
    appendChild(child);
    return child;
}

void FilterExpression::appendChild(std::shared_ptr<FilterExpression> child) {
    if (!child) return;
    // Only this side of the link is set; a former parent's list is not touched, so a node still in
    // another tree has to leave it first or it would be listed in both.
    child->parent_ = weak_from_this();
    children_.push_back(std::move(child));
}

void FilterExpression::removeFromParent() {
    auto parent = parent_.lock();
    if (!parent) return;
    auto& siblings = parent->children_;
    // Matches by identity, as two siblings may hold equal conditions.
    auto at = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (at == siblings.end()) return;
    // Keeps this node alive until the links below are rewired.
    std::shared_ptr<FilterExpression> self = *at;
    if (!children_.empty()) {
        std::shared_ptr<FilterExpression> first = children_.front();
        std::vector<std::shared_ptr<FilterExpression>> rest(children_.begin() + 1, children_.end());
        children_.clear();
        first->parent_ = parent;
        for (auto& c : rest) c->parent_ = first;
        first->children_ = std::move(rest);
        *at = std::move(first);
    } else {
        siblings.erase(at);
    }
    parent_.reset();
    // Whichever node now leads the root's list has nothing before it to join with. Inside a group
    // the operator stays, because the group's own condition precedes its children.
    if (parent->parent_.expired() && !siblings.empty())
        siblings.front()->logicCompoundOperator_ = FilterLogicCompoundOperator::none;
}

void FilterExpression::reset() {
    // A child still held elsewhere becomes a root of its own instead of pointing at a node that no
    // longer lists it.
    for (auto& c : children_) c->parent_.reset();
    children_.clear();
    enable_ = true;
    logicCompoundOperator_ = FilterLogicCompoundOperator::none;
    field_.clear();
    expressionOperator_ = FilterOperator::like;
    value_.clear();
}

std::string FilterExpression::condition() const {
    if (parent_.expired()) return {};
    // sqlIdentifier quotes exactly when the needs-quoting test says so (the empty name too).
    std::string text = sqlIdentifier(field_);
    text.push_back(' ');
    // The value goes in verbatim, without quoting: field "age" with value "BETWEEN 1 AND 5" gives
    // "age BETWEEN 1 AND 5".
    if (expressionOperator_ == FilterOperator::sql) return text + value_;
    text.append(rawValue(expressionOperator_));
    if (expressionOperator_ == FilterOperator::isNull || expressionOperator_ == FilterOperator::isNotNull) return text;
    const bool contains = expressionOperator_ == FilterOperator::like || expressionOperator_ == FilterOperator::notLike;
    text.push_back(' ');
    text.append(sqlLiteral(contains ? "%" + value_ + "%" : value_));
    return text;
}

std::string FilterExpression::whereClause(bool isFirst) const {
    // A disabled node drops its whole subtree, along with the line break and operator that would
    // have led it in.
    if (!enable_) return {};
    std::string text;
    if (!isFirst) {
        text.push_back('\n');
        text.append(rawValue(logicCompoundOperator_));
        text.push_back(' ');
    }
    const bool group = !parent_.expired() && !children_.empty();
    if (group) text.push_back('(');
    text.append(condition());
    // The text so far decides whether a child is first, not its index. Under the root, a disabled
    // first child leaves the text empty, so the second starts without its operator. In a group the
    // text already holds "(" and the condition, so each enabled child is joined, as in "(a =
    // 'x'\nOR b = 'y')".
    for (const auto& child : children_) text.append(child->whereClause(text.empty()));
    if (group) text.push_back(')');
    return text;
}

FilterExpressionPersistenceElement FilterExpression::persistenceElement() const {
    FilterExpressionPersistenceElement element;
    element.enable = enable_;
    element.logicCompoundOperator = logicCompoundOperator_;
    element.field = field_;
    element.expressionOperator = expressionOperator_;
    element.value = value_;
    element.childs.reserve(children_.size());
    for (const auto& child : children_) element.childs.push_back(child->persistenceElement());
    return element;
}

std::shared_ptr<FilterExpression> FilterExpression::fromPersistenceElement(
    const FilterExpressionPersistenceElement& element) {
    auto node = make();
    node->enable_ = element.enable;
    node->logicCompoundOperator_ = element.logicCompoundOperator;
    node->field_ = element.field;
    node->setExpressionOperator(element.expressionOperator);
    node->value_ = element.value;
    for (const auto& child : element.childs) node->appendChild(fromPersistenceElement(child));
    return node;
}

std::shared_ptr<FilterExpression> FilterExpression::fromJSONText(std::string_view text,
                                                                 std::optional<SQLiteError>& error) {
    error.reset();
    // Handled before decoding, so that an empty text counts as a fresh filter and not as malformed
    // JSON.
    if (text.empty()) return make();
    auto document = FilterExpressionPersistence::decode(text, error);
    if (!document) return nullptr;
    return fromPersistenceElement(document->expression);
}

}  // namespace cobblemere
