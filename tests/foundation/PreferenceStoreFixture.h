/*
 * Gives preference tests a fixture that clears both process-wide stores before each test and hands
 * out references to them; if clearing fails, the fatal assertion keeps the test body from running.
 */
#pragma once

#include <gtest/gtest.h>

#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"

// Every preference test starts from empty stores.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cobblemere::UserDefaults::standard().removeAll());
        ASSERT_TRUE(cobblemere::UbiquitousKeyValueStore::defaultStore().removeAll());
    }
    cobblemere::UserDefaults& defaults() { return cobblemere::UserDefaults::standard(); }
    cobblemere::UbiquitousKeyValueStore& cloud() { return cobblemere::UbiquitousKeyValueStore::defaultStore(); }
};
