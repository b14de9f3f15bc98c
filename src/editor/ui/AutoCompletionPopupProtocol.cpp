/*
 * Gives completion views a shared base: setNearWord stores the word at the caret and calls the
 * view's refresh, which can get matches from suggestions() and hand them to setWords. The list
 * model keeps only a pointer to the base's match list, so a new list is announced to attached
 * views by model resets.
 */
#include "editor/ui/AutoCompletionPopupProtocol.h"

namespace cobblemere {

void AutoCompletionWordsModel::setWords(const AutoCompletionMatchList* words) {
    // A reset makes attached views drop their indexes and selection, so a row highlighted in the
    // old list does not carry over.
    beginResetModel();
    words_ = words;
    endResetModel();
}

int AutoCompletionWordsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !words_) return 0;
    return static_cast<int>(words_->size());
}

QVariant AutoCompletionWordsModel::data(const QModelIndex& index, int role) const {
    if (!words_ || !index.isValid() || index.row() >= static_cast<int>(words_->size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const auto& element = (*words_)[static_cast<std::size_t>(index.row())].wordElement;
        return element ? QString::fromStdString(element->text()) : QString();
    }
    return {};
}

AutoCompletionPopupProtocol::AutoCompletionPopupProtocol()
    : autoCompletionWords_(std::make_shared<AutoCompletionWords>()),
      model_(std::make_unique<AutoCompletionWordsModel>()) {
    model_->setWords(&words_);
}

AutoCompletionPopupProtocol::~AutoCompletionPopupProtocol() {
    // The model must not read the list while it is being destroyed.
    model_->setWords(nullptr);
}

void AutoCompletionPopupProtocol::setAutoCompletionWords(std::shared_ptr<AutoCompletionWords> words) {
    autoCompletionWords_ = words ? std::move(words) : std::make_shared<AutoCompletionWords>();
}

void AutoCompletionPopupProtocol::setNearWord(std::optional<CMNearWord> word) {
    nearWord_ = std::move(word);
    refresh();
}

void AutoCompletionPopupProtocol::setWords(AutoCompletionMatchList words) {
    // Detached first, the model reports no rows while the list it points to is being replaced.
    model_->setWords(nullptr);
    words_ = std::move(words);
    model_->setWords(&words_);
}

AutoCompletionMatchList AutoCompletionPopupProtocol::suggestions() const {
    return suggestionsForNearWord(nearWord_, *autoCompletionWords_);
}

}  // namespace cobblemere
