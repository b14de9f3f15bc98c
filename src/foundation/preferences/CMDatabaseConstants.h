#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/UserDefaultsBacked.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

// The foreign-key choice of the preferences, shared with the database screens. It lives next to
// the preferences that store it, so that they need nothing of the database layer.
struct CMDatabaseConstants {
    // Whether the query editor leaves SQLite's foreign-key enforcement alone or switches it on
    // or off before every run.
    enum class ForeignKeyConstraintsState { default_, on, off };

    static constexpr std::array<ForeignKeyConstraintsState, 3> allForeignKeyConstraintsStates{
        ForeignKeyConstraintsState::default_, ForeignKeyConstraintsState::on, ForeignKeyConstraintsState::off};

    static std::string rawValue(ForeignKeyConstraintsState state) {
        switch (state) {
        case ForeignKeyConstraintsState::on:
            return "on";
        case ForeignKeyConstraintsState::off:
            return "off";
        case ForeignKeyConstraintsState::default_:
            break;
        }
        return "default";
    }

    // The statement that puts a connection in the state: "" for the default (SQLite's own
    // setting stays), "PRAGMA foreign_keys = on;" or "PRAGMA foreign_keys = off;".
    static std::string foreignKeysPragma(ForeignKeyConstraintsState state) {
        switch (state) {
        case ForeignKeyConstraintsState::on:
            return "PRAGMA foreign_keys = on;";
        case ForeignKeyConstraintsState::off:
            return "PRAGMA foreign_keys = off;";
        case ForeignKeyConstraintsState::default_:
            break;
        }
        return "";
    }

    // Exact match only: "ON" or "" name no state.
    static std::optional<ForeignKeyConstraintsState> foreignKeyConstraintsState(const std::string& raw) {
        for (auto state : allForeignKeyConstraintsStates)
            if (rawValue(state) == raw) return state;
        return std::nullopt;
    }

    static std::string localizedTitle(ForeignKeyConstraintsState state) {
        switch (state) {
        case ForeignKeyConstraintsState::on:
            return localizedString("On");
        case ForeignKeyConstraintsState::off:
            return localizedString("Off");
        case ForeignKeyConstraintsState::default_:
            break;
        }
        return localizedDefault();
    }
};

template <>
struct UserDefaultsEnumTraits<CMDatabaseConstants::ForeignKeyConstraintsState> {
    using RawValueType = std::string;
    static constexpr auto allCases = CMDatabaseConstants::allForeignKeyConstraintsStates;
    static std::string rawValue(CMDatabaseConstants::ForeignKeyConstraintsState state) {
        return CMDatabaseConstants::rawValue(state);
    }
};

}  // namespace cobblemere
