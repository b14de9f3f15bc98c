#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseQueryRunner.h"
#include "database/SQLiteResult.h"
#include "editor/ui/CMTextDocumentViewController.h"
#include "editor/ui/CMTextView.h"

class QLabel;
class QMenu;

namespace cobblemere {

class AutoCompletionWords;
class CMQueryTextView;

// The SQL editor: a coloured text view with completion over the database's schema, Run and
// Run Selected Query through the query runner, the Tab and Return rules, and whole-text
// replacement for Format.
class CMQueryEditorViewController : public CMTextDocumentViewController {
    Q_OBJECT
public:
    explicit CMQueryEditorViewController(QObject* parent = nullptr);
    ~CMQueryEditorViewController() override;

    // Set before the editor loads.
    void setDatabase(std::shared_ptr<CMDatabaseProtocol> database) { database_ = std::move(database); }
    const std::shared_ptr<CMDatabaseProtocol>& database() const { return database_; }
    const std::shared_ptr<CMDatabaseQueryRunner>& queryRunner() const { return queryRunner_; }

    CMQueryTextView* queryTextView() const;

    // Told just before a run starts.
    std::function<void()> queryWillRun;
    // Told on the UI thread with the runner's results and the last statement's error, only when
    // the runner delivered results.
    std::function<void(std::vector<std::shared_ptr<SQLiteResult>>, std::optional<SQLiteError>)> runQueryFinished;

    // Runs the text as given, after the foreign-key pragma of the preferences.
    virtual void runQuery(const std::string& sql);
    // Runs exactly the selected characters; nothing without a selection.
    virtual void runSelectedQuery();
    // Whether "Run Selected Query" is offered: a database is set and text is selected.
    bool canRunSelectedQuery() const;
    // The script a run sends for the text: the pragma line, a line feed and the text, or the
    // text alone when the preference keeps the default.
    static std::string scriptForRun(const std::string& sql);

    // Replaces the whole text as one undoable edit and records it in the document.
    virtual void replaceText(const std::string& text);

    // Loads the schema of the database off the UI thread for completion.
    virtual void reloadDatabase(std::function<void(std::optional<SQLiteError>)> completion);
    virtual void databaseDidReload(const std::optional<SQLiteError>& error);
    // Focuses the text view once, for a new empty document, after both appearing and loading.
    virtual void becomeFirstResponderOnce();
    bool hasBeenAutoFocused() const { return editorViewHasBeenAutoSetToFirstResponderOnce_; }
    bool isDataLoaded() const { return isDataLoaded_; }

    // The text view's context menu: the standard editing commands and the shared commands the
    // editor answers ("Run Selected Query"). The caller owns it.
    QMenu* makeContextMenu();

    // A line shown above the text (the script review's instruction); empty hides it.
    void setPrompt(const std::string& prompt);
    std::string prompt() const;

    // The typing rules: Tab as blanks, Return with indentation. False when the text went in here.
    bool shouldChangeText(const std::string& replacement);

protected:
    QWidget* loadView() override;
    CMTextView* makeEditorView(QWidget* parent) override;
    void setEditorDelegate() override;
    void viewDidAppear() override;
    void didLoadText() override;

private:
    std::shared_ptr<CMDatabaseProtocol> database_;
    std::shared_ptr<CMDatabaseQueryRunner> queryRunner_;
    bool isViewDidAppear_ = false;
    bool isDataLoaded_ = false;
    bool editorViewHasBeenAutoSetToFirstResponderOnce_ = false;
    // The document's text is in the view; before that the view's text is no edit.
    bool isTextShown_ = false;
    QLabel* promptLabel_ = nullptr;
};

}  // namespace cobblemere
