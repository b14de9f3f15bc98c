#pragma once

#include <memory>
#include <optional>

#include "editor/AutoCompletionWords.h"
#include "editor/CMNearWord.h"

namespace cobblemere {

// How the SQL text view drives either completion view: it sets the word at the caret, and the
// view recomputes and shows its suggestions. The word lists are handed over directly.
class AutoCompletionPopupProtocol {
public:
    virtual ~AutoCompletionPopupProtocol() = default;

    virtual const std::shared_ptr<AutoCompletionWords>& autoCompletionWords() const = 0;
    virtual void setAutoCompletionWords(std::shared_ptr<AutoCompletionWords> words) = 0;
    virtual const std::optional<CMNearWord>& nearWord() const = 0;
    // Recomputes the suggestions and refreshes the view.
    virtual void setNearWord(std::optional<CMNearWord> word) = 0;
    virtual const AutoCompletionMatchList& words() const = 0;
    virtual void setWords(AutoCompletionMatchList words) = 0;
};

}  // namespace cobblemere
