#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "database/SQLiteError.h"
#include "database/SQLiteResult.h"
#include "foundation/ui/CMVerticalSplitViewController.h"

namespace cobblemere {

class BarButtonItem;
class CMQueryEditorViewController;
class ResultsViewController;

// The query screen: the SQL editor on top and the results pane below it.
class QueryResultViewController : public CMVerticalSplitViewController {
    Q_OBJECT
public:
    explicit QueryResultViewController(QObject* parent = nullptr);
    ~QueryResultViewController() override;

    CMQueryEditorViewController* queryEditor() const;  // first child
    ResultsViewController* resultsViewController() const;

    // Told after a run that delivered results, with the last statement's error if any.
    std::function<void(QueryResultViewController&, const std::optional<SQLiteError>&)> runQueryFinished;

    // Builds the editor (once); the caller configures it before the view loads.
    void loadQueryEditor();
    // Runs the whole text (Ctrl+R).
    virtual void runQuery();
    // Formats the editor's text (Ctrl+I).
    virtual void formatQuery();
    // Hands the results to the pane; alerts on a failing last statement.
    virtual void showResults(std::vector<std::shared_ptr<SQLiteResult>> results);

    // The menu under the "more" button: "Find", "Format Query", "Cancel".
    virtual void showMoreMenu();

signals:
    // After every run; mayHaveChangedDatabase when a statement of it returned no rows table (a
    // definition or a change) or changed rows.
    void runDidFinish(bool mayHaveChangedDatabase);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpChildren();
    void runFinished(std::vector<std::shared_ptr<SQLiteResult>> results, const std::optional<SQLiteError>& error);

    CMQueryEditorViewController* queryEditor_ = nullptr;
    ResultsViewController* results_ = nullptr;
    BarButtonItem* moreItem_ = nullptr;
    bool initialSplitApplied_ = false;
};

}  // namespace cobblemere
