#include "foundation/preferences/PreferencesGeneral.h"

namespace cobblemere {

// The closing false leaves each preference mirrored, so a write also goes to the cloud store.
PreferencesGeneral::PreferencesGeneral()
    : enableRegexpOperator_{"PreferencesEnableRegexpOperator", false, {}, false},
      foreignKeyConstraintsState_{"PreferencesForeignKeyConstraintsState",
                                  CMDatabaseConstants::ForeignKeyConstraintsState::default_, false},
      showTableRecordCountsWhenOpenDatabase_{"PreferencesShowTableRecordCountsWhenOpenDatabase", true, {}, false} {}

std::string PreferencesGeneral::foreignKeyConstraintsPragma() const {
    return CMDatabaseConstants::foreignKeysPragma(foreignKeyConstraintsState());
}

}  // namespace cobblemere
