/*
 * Declares accessors for the interface texts, grouped by where they appear, so that screens use
 * the same wording and share one stored string. Callers get a const reference and copy it only if
 * they need to change it. Because the lookup happens on the first call, a text should not be read
 * before localization is ready: the result of that call is kept.
 */
#pragma once

#include <string>

namespace cobblemere {

// The texts that several screens share, looked up once on first use and kept for the run.

// Common buttons and titles
const std::string& localizedUntitled();
const std::string& localizedOK();
const std::string& localizedCancel();
const std::string& localizedDelete();
const std::string& localizedError();
const std::string& localizedDone();
const std::string& localizedOpen();
const std::string& localizedSelect();
const std::string& localizedRemove();
const std::string& localizedReplace();

// Browser locations
const std::string& localizedBrowse();
const std::string& localizedRecents();
const std::string& localizedExternalFiles();

// Settings screens
const std::string& localizedAbout();
const std::string& localizedSettings();
const std::string& localizedGeneral();
const std::string& localizedRegexpOperator();
const std::string& localizedEnableForeignKeyConstraints();
const std::string& localizedShowTableRecordCounts();
const std::string& localizedDataEditor();
const std::string& localizedSelectRows();
const std::string& localizedTextEditing();
const std::string& localizedTabWidth();
const std::string& localizedTabKeyBehavior();
const std::string& localizedIndentWhenTypingReturn();
const std::string& localizedFormatQuery();
const std::string& localizedPreferIndentUsing();
const std::string& localizedIndentWidth();
const std::string& localizedKeywordStyle();
const std::string& localizedCommaStyle();
const std::string& localizedSemicolonStyle();
const std::string& localizedPreview();
const std::string& localizedFontAndColor();

// Confirmations; the texts with %@ are formats for localizedFormat.
const std::string& localizedDeleteConfirmation();
const std::string& localizedDeleteFromDatabaseConfirmation();
// Begins with a capital, so it suits a format that opens with %@: localizedDeleteWarning then
// reads "This item will be deleted immediately."
const std::string& localizedThisItem();
const std::string& localizedTheseItems();
const std::string& localizedDeleteWarning();
// Takes two values in this order: the item, then the list it is removed from.
const std::string& localizedRemoveFromListConfirmation();
const std::string& localizedRemoveFromListWarning();
const std::string& localizedReplaceConfirmation();
// Has no %@, unlike the confirmation above, so it needs no formatting.
const std::string& localizedReplaceWarning();
const std::string& localizedNameTaken();

// Progress overlay
const std::string& localizedLoading();
const std::string& localizedSaving();

// Tools of the database workspace
const std::string& localizedImportCSV();
const std::string& localizedDatabaseDiff();
const std::string& localizedStatistics();

// Schema terms
const std::string& localizedDefault();
// The upper-case form, looked up separately from localizedDefault, so the two can be translated
// differently.
const std::string& localizedDefaultKeyword();
const std::string& localizedWithoutRowID();
const std::string& localizedStrict();

// Errors
const std::string& localizedUnknownError();
const std::string& localizedExportTypeNotSupported();

}  // namespace cobblemere
