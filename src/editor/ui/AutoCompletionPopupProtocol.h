#pragma once

#include <QAbstractListModel>
#include <memory>
#include <optional>

#include "editor/AutoCompletionWords.h"
#include "editor/CMNearWord.h"

namespace cobblemere {

// The suggestion texts as a flat list for the completion views.
class AutoCompletionWordsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setWords(const AutoCompletionMatchList* words);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const AutoCompletionMatchList* words_ = nullptr;
};

// How the SQL text view drives either completion view: it sets the word at the caret, and the
// view recomputes and shows its suggestions. The word lists are handed over directly. Holds
// what both views share: the word lists, the word at the caret, the suggestions and the list
// model over them.
class AutoCompletionPopupProtocol {
public:
    AutoCompletionPopupProtocol();
    virtual ~AutoCompletionPopupProtocol();
    AutoCompletionPopupProtocol(const AutoCompletionPopupProtocol&) = delete;
    AutoCompletionPopupProtocol& operator=(const AutoCompletionPopupProtocol&) = delete;

    const std::shared_ptr<AutoCompletionWords>& autoCompletionWords() const { return autoCompletionWords_; }
    // No lists (null) stands for empty lists.
    void setAutoCompletionWords(std::shared_ptr<AutoCompletionWords> words);
    const std::optional<CMNearWord>& nearWord() const { return nearWord_; }
    // Recomputes the suggestions and refreshes the view.
    void setNearWord(std::optional<CMNearWord> word);
    const AutoCompletionMatchList& words() const { return words_; }
    void setWords(AutoCompletionMatchList words);

    // Recomputes the suggestions for the near word and shows them.
    virtual void refresh() = 0;

protected:
    // The suggestions for the near word from the word lists.
    AutoCompletionMatchList suggestions() const;
    // The model the view's list shows; it reads `words()`.
    AutoCompletionWordsModel* wordsModel() const { return model_.get(); }
    void clearNearWord() { nearWord_.reset(); }

private:
    std::shared_ptr<AutoCompletionWords> autoCompletionWords_;
    std::optional<CMNearWord> nearWord_;
    AutoCompletionMatchList words_;
    std::unique_ptr<AutoCompletionWordsModel> model_;
};

}  // namespace cobblemere
