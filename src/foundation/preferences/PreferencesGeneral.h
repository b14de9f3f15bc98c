/*
 * Gives typed access to the application's general preferences. The getters read the standard user
 * defaults through their holders on every call and the setters write through the same holders, so
 * nothing is cached here and separate instances see the same values.
 */
#pragma once

#include <string>

#include "foundation/preferences/CMDatabaseConstants.h"
#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

class PreferencesGeneral {
public:
    PreferencesGeneral();

    bool enableRegexpOperator() const { return enableRegexpOperator_.wrappedValue(); }
    // Can be const because the write changes the stores, not this object.
    void setEnableRegexpOperator(bool value) const { enableRegexpOperator_.setWrappedValue(value); }

    // A stored raw value that matches no case comes back as the default state.
    CMDatabaseConstants::ForeignKeyConstraintsState foreignKeyConstraintsState() const {
        return foreignKeyConstraintsState_.wrappedValue();
    }
    void setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState value) const {
        foreignKeyConstraintsState_.setWrappedValue(value);
    }

    // The statement put in front of a script for the chosen state; empty for the default.
    std::string foreignKeyConstraintsPragma() const;

    bool showTableRecordCountsWhenOpenDatabase() const { return showTableRecordCountsWhenOpenDatabase_.wrappedValue(); }
    void setShowTableRecordCountsWhenOpenDatabase(bool value) const {
        showTableRecordCountsWhenOpenDatabase_.setWrappedValue(value);
    }

private:
    UserDefaultsBacked<bool> enableRegexpOperator_;
    UserDefaultsBackedForEnum<CMDatabaseConstants::ForeignKeyConstraintsState> foreignKeyConstraintsState_;
    UserDefaultsBacked<bool> showTableRecordCountsWhenOpenDatabase_;
};

}  // namespace cobblemere
