/*
 * Checks the filter tree in memory: how conditions become the text of a where clause and how the
 * tree behaves when it is edited. Trees are built with node and rootWith, or with appendNewChild
 * where its defaults matter. The root prints no condition of its own; its children are joined by
 * their logic words, and a child with enabled children renders as a group in parentheses. Later
 * tests cover removal, reset, operator names and ownership.
 */
#include <gtest/gtest.h>

#include "data/FilterExpression.h"

namespace cobblemere {
namespace {

using Op = FilterOperator;
using Logic = FilterLogicCompoundOperator;

// The operator is set before the value because assigning IS NULL or IS NOT NULL empties the value;
// the other order would lose a value given with them.
std::shared_ptr<FilterExpression> node(Logic logic, std::string field, Op op, std::string value = {}) {
    auto n = FilterExpression::make();
    n->setLogicCompoundOperator(logic);
    n->setField(std::move(field));
    n->setExpressionOperator(op);
    n->setValue(std::move(value));
    return n;
}

// A root holding the given top-level conditions.
std::shared_ptr<FilterExpression> rootWith(std::initializer_list<std::shared_ptr<FilterExpression>> children) {
    auto root = FilterExpression::make();
    for (auto& c : children) root->appendChild(c);
    return root;
}

// Field names are double-quoted when they are empty, hold a blank, a quote or a non-ASCII letter,
// or are a keyword such as order; inner quotes are doubled. Values are single-quoted in the same
// way, numbers included. LIKE adds % at both ends and leaves % and _ in the value as they are, so
// 5%_ becomes '%5%_%'. The sql operator puts its value after the field unquoted.
TEST(FilterExpressionTest, SingleConditionsRenderWithQuotingRules) {
    struct Case {
        std::string field;
        Op op;
        std::string value;
        std::string expected;
    } cases[] = {
        {"name", Op::like, "jo", "name LIKE '%jo%'"},
        {"name", Op::notLike, "5%_", "name NOT LIKE '%5%_%'"},
        {"name", Op::equal, "O'Brien", "name = 'O''Brien'"},
        {"name", Op::like, "O'Brien", "name LIKE '%O''Brien%'"},
        {"age", Op::greaterThan, "30", "age > '30'"},
        {"age", Op::greaterOrEqualThan, "30", "age >= '30'"},
        {"age", Op::lessThan, "3", "age < '3'"},
        {"age", Op::lessOrEqualThan, "3", "age <= '3'"},
        {"age", Op::notEqual, "", "age != ''"},
        {"age", Op::sql, "BETWEEN 1 AND 5", "age BETWEEN 1 AND 5"},
        {"age", Op::sql, "", "age "},
        {"name", Op::regexp, "^a.*'", "name REGEXP '^a.*'''"},
        {"first name", Op::equal, "x", "\"first name\" = 'x'"},
        {"say \"hi\"", Op::equal, "x", "\"say \"\"hi\"\"\" = 'x'"},
        {"", Op::equal, "x", "\"\" = 'x'"},
        {"order", Op::isNull, "", "\"order\" IS NULL"},
        {"Größe", Op::equal, "ü", "\"Größe\" = 'ü'"},
    };
    for (const auto& c : cases) {
        auto root = rootWith({node(Logic::none, c.field, c.op, c.value)});
        EXPECT_EQ(root->childs()[0]->condition(), c.expected) << c.field << " " << rawValue(c.op);
        EXPECT_EQ(root->whereClause(true), c.expected);
    }
}

TEST(FilterExpressionTest, NullOperatorsNeverPrintTheValue) {
    for (Op op : {Op::isNull, Op::isNotNull}) {
        auto n = node(Logic::none, "a", Op::equal, "x");
        n->setExpressionOperator(op);
        EXPECT_EQ(n->value(), "");  // assigning the operator empties the value
        n->setValue("stale");       // a value stored anyway (from a file) is still ignored
        auto root = rootWith({n});
        EXPECT_EQ(root->whereClause(true), "a " + std::string(rawValue(op)));
    }
}

TEST(FilterExpressionTest, TreeRendersWithLogicWordsAndGroups) {
    // The group has a condition of its own, which comes first inside the parentheses, followed by
    // its children. Its own logic word goes before the parenthesis, and each child's word joins
    // that child to what stands on its left.
    auto group = node(Logic::and_, "age", Op::greaterThan, "30");
    group->appendChild(node(Logic::and_, "age", Op::lessThan, "50"));
    group->appendChild(node(Logic::or_, "age", Op::isNull));
    auto root = rootWith({node(Logic::none, "name", Op::like, "jo"), group, node(Logic::or_, "city", Op::isNull)});
    EXPECT_EQ(root->whereClause(true),
              "name LIKE '%jo%'\nAND (age > '30'\nAND age < '50'\nOR age IS NULL)\nOR city IS NULL");
    EXPECT_EQ(root->description(), root->whereClause(true));

    // A disabled first condition hands the first place on; its logic word is never printed.
    root->childs()[0]->setEnable(false);
    EXPECT_EQ(root->whereClause(true), "(age > '30'\nAND age < '50'\nOR age IS NULL)\nOR city IS NULL");
    // A disabled group hides all of its children.
    group->setEnable(false);
    EXPECT_EQ(root->whereClause(true), "city IS NULL");
    // A non-first node joined with none (only possible from a file) gets a line feed and a blank.
    root->childs()[0]->setEnable(true);
    // The group is still disabled, so city is the second node printed. The separator is a line
    // feed, the logic word and a blank; with an empty word the line feed and the blank remain.
    root->childs()[2]->setLogicCompoundOperator(Logic::none);
    EXPECT_EQ(root->whereClause(true), "name LIKE '%jo%'\n city IS NULL");
    // A disabled root renders nothing, whatever its children.
    root->setEnable(false);
    EXPECT_EQ(root->whereClause(true), "");
}

TEST(FilterExpressionTest, EmptyOrAllDisabledRendersEmpty) {
    auto root = FilterExpression::make();
    EXPECT_EQ(root->whereClause(true), "");
    auto a = node(Logic::none, "a", Op::equal, "1");
    a->setEnable(false);
    root->appendChild(a);
    EXPECT_EQ(root->whereClause(true), "");
    EXPECT_EQ(root->condition(), "");
}

struct Fields : FilterExpressionDataSource {
    std::vector<std::string> fields;
    std::vector<std::string> filterExpressionFields() const override { return fields; }
};

TEST(FilterExpressionTest, AppendNewChildTakesFirstFieldAndNoneOnlyForTheRootsFirst) {
    auto source = std::make_shared<Fields>();
    source->fields = {"id", "name"};
    auto root = FilterExpression::make();
    root->setDataSource(source);
    auto first = root->appendNewChild();
    auto second = root->appendNewChild();
    auto inner = first->appendNewChild();  // the data source is found through the root
    EXPECT_EQ(first->field(), "id");
    EXPECT_EQ(inner->field(), "id");
    EXPECT_EQ(first->logicCompoundOperator(), Logic::none);
    EXPECT_EQ(second->logicCompoundOperator(), Logic::and_);
    // inner is the first child of its group, yet it needs AND because the group's own condition
    // stands before it.
    EXPECT_EQ(inner->logicCompoundOperator(), Logic::and_);
    EXPECT_EQ(inner->parent(), first);
    EXPECT_EQ(first->expressionOperator(), Op::like);

    // The root's rows are its two children. first lists itself as row 0 and its children after it,
    // so it has 1 + 1 = 2 rows with inner at row 1; row 2 is past the end and gives null.
    EXPECT_EQ(root->numberOfRows(), 2u);
    EXPECT_EQ(root->expressionAtRow(1), second);
    EXPECT_EQ(first->numberOfRows(), 2u);
    EXPECT_EQ(first->expressionAtRow(0), first);
    EXPECT_EQ(first->expressionAtRow(1), inner);
    EXPECT_EQ(first->expressionAtRow(2), nullptr);

    source->fields.clear();
    EXPECT_EQ(root->appendNewChild()->field(), "");
    auto orphan = FilterExpression::make();  // no data source at all
    EXPECT_EQ(orphan->appendNewChild()->field(), "");
}

TEST(FilterExpressionTest, RemoveFromParentPromotesFirstChildAndFixesTheFirstLogicWord) {
    auto a = node(Logic::none, "a", Op::equal, "1");
    auto b = node(Logic::or_, "b", Op::equal, "2");
    auto b1 = node(Logic::or_, "b1", Op::equal, "3");
    auto b2 = node(Logic::and_, "b2", Op::equal, "4");
    b->appendChild(b1);
    b->appendChild(b2);
    auto c = node(Logic::and_, "c", Op::equal, "5");
    auto root = rootWith({a, b, c});

    // A group leaves: its first child takes its place (keeping its own logic word) and adopts
    // the rest.
    b->removeFromParent();
    // root now holds a, b1 and c, with b2 below b1. b comes out detached and empty, so no child is
    // left in two places.
    ASSERT_EQ(root->childs().size(), 3u);
    EXPECT_EQ(root->childs()[1], b1);
    EXPECT_EQ(b1->parent(), root);
    EXPECT_EQ(b1->logicCompoundOperator(), Logic::or_);
    ASSERT_EQ(b1->childs().size(), 1u);
    EXPECT_EQ(b1->childs()[0], b2);
    EXPECT_EQ(b2->parent(), b1);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_TRUE(b->childs().empty());

    // The first condition leaves: the next one becomes first and joins with none.
    a->removeFromParent();
    EXPECT_EQ(root->childs()[0], b1);
    EXPECT_EQ(b1->logicCompoundOperator(), Logic::none);
    // b1 prints as a group since it adopted b2. It is first, so its earlier OR would have nothing
    // on its left to join.
    EXPECT_EQ(root->whereClause(true), "(b1 = '3'\nAND b2 = '4')\nAND c = '5'");

    // Inside a group the first child keeps its word.
    b2->removeFromParent();
    EXPECT_TRUE(b1->childs().empty());
    root->removeFromParent();  // the root has no parent: nothing happens
    EXPECT_EQ(root->childs().size(), 2u);
}

TEST(FilterExpressionTest, ResetClearsEverythingButParentAndDataSource) {
    auto source = std::make_shared<Fields>();
    auto root = rootWith({node(Logic::none, "a", Op::equal, "1")});
    root->setDataSource(source);
    root->setEnable(false);
    root->setField("x");
    root->setExpressionOperator(Op::sql);
    // The root was given a child, and its flag, field and operator were moved off their defaults,
    // so the checks notice if reset skips one of them.
    root->reset();
    EXPECT_TRUE(root->childs().empty());
    EXPECT_TRUE(root->enable());
    EXPECT_EQ(root->logicCompoundOperator(), Logic::none);
    EXPECT_EQ(root->field(), "");
    EXPECT_EQ(root->expressionOperator(), Op::like);
    EXPECT_EQ(root->dataSource(), source);
}

TEST(FilterExpressionTest, OperatorVocabulary) {
    // regexp is left out of the standard list although it loads from a file and renders; code that
    // walks this list will not meet it.
    ASSERT_EQ(standardOperators().size(), 11u);
    EXPECT_EQ(std::find(standardOperators().begin(), standardOperators().end(), Op::regexp), standardOperators().end());
    EXPECT_EQ(title(Op::like), "contains");
    EXPECT_EQ(title(Op::notLike), "not contains");
    EXPECT_EQ(title(Op::greaterOrEqualThan), ">=");
    EXPECT_EQ(title(Op::regexp), "regexp");
    for (Op op : standardOperators()) EXPECT_EQ(filterOperatorFromRawValue(rawValue(op)), op);
    EXPECT_EQ(filterOperatorFromRawValue("like"), std::nullopt);
    // An empty string is a real raw value here, so the result is none and not an empty optional.
    EXPECT_EQ(filterLogicCompoundOperatorFromRawValue(""), Logic::none);
    EXPECT_EQ(filterLogicCompoundOperatorFromRawValue("and"), std::nullopt);
    EXPECT_EQ(title(Logic::or_), "OR");
}

TEST(FilterExpressionTest, DroppingTheRootFreesTheTree) {
    std::weak_ptr<FilterExpression> child;
    {
        auto root = FilterExpression::make();
        // Parents own their children, so the link back must not own: with a strong link the two
        // would keep each other alive and the weak pointer would not expire. The pointers returned
        // here are temporaries, which leaves the tree hanging on root alone.
        child = root->appendNewChild()->appendNewChild();
    }
    EXPECT_TRUE(child.expired());
}

}  // namespace
}  // namespace cobblemere
