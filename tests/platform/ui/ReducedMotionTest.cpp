/*
 * Runs gnomeAnimationsSettingDisablesMotion() over sample outputs and compares each answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ReducedMotion.h"

namespace cobblemere {
namespace {

TEST(ReducedMotion, GnomeAnimationSettingAsGsettingsPrintsIt) {
    // Just the bare word false, with or without its newline, reduces motion; empty, quoted or
    // longer text does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"false\n", true}, {"false", true}, {"true\n", false}, {"", false}, {"'false'\n", false}, {"falsely\n", false}};
    for (const auto& [output, reduced] : cases)
        EXPECT_EQ(gnomeAnimationsSettingDisablesMotion(output), reduced) << output;
}

}  // namespace
}  // namespace cobblemere
