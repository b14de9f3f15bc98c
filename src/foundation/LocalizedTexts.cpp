/*
 * Defines the shared interface texts, with one macro line producing one accessor function. The
 * first call passes the English text to localizedString and stores the result; later calls return
 * a reference to that same string. A text already read therefore keeps its wording even if the
 * language changes during the run. The strings are allocated and deliberately never deleted, so a
 * reference stays valid until the process ends, even while other static objects are being
 * destroyed.
 */
#include "foundation/LocalizedTexts.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

// Each text is looked up the first time it is read; static locals make that thread-safe.
#define CM_LOCALIZED_TEXT(name, english)                                             \
    const std::string& name() {                                                      \
        static const std::string& text = *new std::string(localizedString(english)); \
        return text;                                                                 \
    }

// The name on each line must match a declaration in LocalizedTexts.h: a text declared there but
// not defined here fails at link time once it is used. The English text is what localizedString
// receives, so changing even its punctuation changes what is looked up. "Default" and "DEFAULT"
// are two separate lookups for that reason. Keep the number and order of the %@ marks in step with
// the arguments callers pass. A long text may be split into adjacent literals, as in
// localizedReplaceWarning; the compiler joins them, so the space at the break must be written out.
CM_LOCALIZED_TEXT(localizedUntitled, "Untitled")
CM_LOCALIZED_TEXT(localizedOK, "OK")
CM_LOCALIZED_TEXT(localizedCancel, "Cancel")
CM_LOCALIZED_TEXT(localizedDelete, "Delete")
CM_LOCALIZED_TEXT(localizedError, "Error")
CM_LOCALIZED_TEXT(localizedDone, "Done")
CM_LOCALIZED_TEXT(localizedOpen, "Open")
CM_LOCALIZED_TEXT(localizedSelect, "Select")
CM_LOCALIZED_TEXT(localizedRemove, "Remove")
CM_LOCALIZED_TEXT(localizedReplace, "Replace")
CM_LOCALIZED_TEXT(localizedBrowse, "Browse")
CM_LOCALIZED_TEXT(localizedRecents, "Recents")
CM_LOCALIZED_TEXT(localizedExternalFiles, "External Files")
CM_LOCALIZED_TEXT(localizedAbout, "About")
CM_LOCALIZED_TEXT(localizedSettings, "Settings")
CM_LOCALIZED_TEXT(localizedGeneral, "General")
CM_LOCALIZED_TEXT(localizedRegexpOperator, "REGEXP Operator")
CM_LOCALIZED_TEXT(localizedEnableForeignKeyConstraints, "Enable Foreign Key Constraints")
CM_LOCALIZED_TEXT(localizedShowTableRecordCounts, "Show Table Record Counts When Open Database")
CM_LOCALIZED_TEXT(localizedDataEditor, "Data Editor")
CM_LOCALIZED_TEXT(localizedSelectRows, "Select Rows")
CM_LOCALIZED_TEXT(localizedTextEditing, "Text Editing")
CM_LOCALIZED_TEXT(localizedTabWidth, "Tab Width (spaces)")
CM_LOCALIZED_TEXT(localizedTabKeyBehavior, "Tab Key Behavior")
CM_LOCALIZED_TEXT(localizedIndentWhenTypingReturn, "Indent when typing Return")
CM_LOCALIZED_TEXT(localizedFormatQuery, "Format Query")
CM_LOCALIZED_TEXT(localizedPreferIndentUsing, "Prefer Indent Using")
CM_LOCALIZED_TEXT(localizedIndentWidth, "Indent Width")
CM_LOCALIZED_TEXT(localizedKeywordStyle, "Keyword Style")
CM_LOCALIZED_TEXT(localizedCommaStyle, "Comma(“,”) that Split Column Definition Style")
CM_LOCALIZED_TEXT(localizedSemicolonStyle, "Semicolon(“;”) at the End of Query in a Separate Line")
CM_LOCALIZED_TEXT(localizedPreview, "Preview")
CM_LOCALIZED_TEXT(localizedFontAndColor, "Font & Color")
CM_LOCALIZED_TEXT(localizedDeleteConfirmation, "Are you sure you want to delete %@?")
CM_LOCALIZED_TEXT(localizedDeleteFromDatabaseConfirmation, "Are you sure you want to delete %@ from database?")
CM_LOCALIZED_TEXT(localizedThisItem, "This item")
CM_LOCALIZED_TEXT(localizedTheseItems, "These items")
CM_LOCALIZED_TEXT(localizedDeleteWarning, "%@ will be deleted immediately. You can't undo this action.")
CM_LOCALIZED_TEXT(localizedRemoveFromListConfirmation, "Are you sure you want to remove \"%@\" from \"%@\" list?")
CM_LOCALIZED_TEXT(localizedRemoveFromListWarning, "%@ will be removed from \"%@\" list.")
CM_LOCALIZED_TEXT(localizedReplaceConfirmation, "\"%@\" is already exists. Do you want to replace it?")
CM_LOCALIZED_TEXT(localizedReplaceWarning,
                  "A file or folder with the same name already exists on this directory. Replacing it will overwrite "
                  "its current contents.")
CM_LOCALIZED_TEXT(localizedNameTaken, "The name \"%@\" is already taken. Please choose a different name.")
CM_LOCALIZED_TEXT(localizedLoading, "Loading...")
CM_LOCALIZED_TEXT(localizedSaving, "Saving...")
CM_LOCALIZED_TEXT(localizedImportCSV, "Import CSV")
CM_LOCALIZED_TEXT(localizedDatabaseDiff, "Database Diff")
CM_LOCALIZED_TEXT(localizedStatistics, "Statistics")
CM_LOCALIZED_TEXT(localizedDefault, "Default")
CM_LOCALIZED_TEXT(localizedDefaultKeyword, "DEFAULT")
CM_LOCALIZED_TEXT(localizedWithoutRowID, "Without RowID")
CM_LOCALIZED_TEXT(localizedStrict, "Strict")
CM_LOCALIZED_TEXT(localizedUnknownError, "Unknown error")
CM_LOCALIZED_TEXT(localizedExportTypeNotSupported, "The Export Type is Not Supported.")

#undef CM_LOCALIZED_TEXT

}  // namespace cobblemere
