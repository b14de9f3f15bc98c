#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "editor/AutoCompletionWords.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"

namespace cobblemere::testing {

// A shown SQL text view completing from the given word lists.
class QueryTextViewTest : public ::testing::Test {
protected:
    void show(std::shared_ptr<AutoCompletionWords> words) {
        view = std::make_unique<CMQueryTextView>();
        view->resize(600, 400);
        view->show();
        view->setAutoCompletionWords(std::move(words));
        // Let the theme application scheduled at creation run first.
        QCoreApplication::processEvents();
    }

    AutoCompletionPopView& pop() { return *view->autoCompletionPopupView(); }

    std::unique_ptr<CMQueryTextView> view;
};

}  // namespace cobblemere::testing
