#include "foundation/preferences/PreferencesGeneral.h"

namespace cobblemere {

PreferencesGeneral::PreferencesGeneral()
    : enableRegexpOperator_{"PreferencesEnableRegexpOperator", false, {}, false},
      foreignKeyConstraintsState_{"PreferencesForeignKeyConstraintsState",
                                  CMDatabaseConstants::ForeignKeyConstraintsState::default_, false},
      showTableRecordCountsWhenOpenDatabase_{"PreferencesShowTableRecordCountsWhenOpenDatabase", true, {}, false} {}

std::string PreferencesGeneral::foreignKeyConstraintsPragma() const {
    switch (foreignKeyConstraintsState()) {
    case CMDatabaseConstants::ForeignKeyConstraintsState::on:
        return "PRAGMA foreign_keys = on;";
    case CMDatabaseConstants::ForeignKeyConstraintsState::off:
        return "PRAGMA foreign_keys = off;";
    case CMDatabaseConstants::ForeignKeyConstraintsState::default_:
        break;
    }
    return "";
}

}  // namespace cobblemere
