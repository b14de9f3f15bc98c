/*
 * Checks that a callback registered with the center runs while its token is active and its name
 * and optional sender match the post. Removing or destroying the token ends delivery, even midway
 * through a post, and a token turns inactive when its center is destroyed.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"

using namespace cobblemere;

TEST(NotificationCenter, DeliversByNameAndSenderUntilTheTokenGoes) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> seen;
    auto any = center.addObserver("changed", [&](const Notification& n) {
        seen.push_back("any:" + std::any_cast<std::string>(n.userInfo.at("what")));
    });
    auto onlyA = center.addObserver(
        "changed",
        [&](const Notification& n) {
            EXPECT_EQ(n.object, &senderA);
            seen.push_back("a");
        },
        &senderA);
    center.post("changed", &senderB, {{"what", std::string("b")}});
    center.post("other", &senderA, {{"what", std::string("x")}});
    center.post("changed", &senderA, {{"what", std::string("a")}});
    // Sender B's post reaches the unfiltered observer alone; sender A's reaches both, in
    // registration order.
    EXPECT_EQ(seen, (std::vector<std::string>{"any:b", "any:a", "a"}));

    seen.clear();
    ObserverToken moved = std::move(onlyA);
    EXPECT_FALSE(onlyA.isActive());
    EXPECT_TRUE(moved.isActive());
    moved.remove();
    { ObserverToken gone = std::move(any); }
    // Both registrations have ended by now, one through remove() on the moved-to token, the other
    // through the destructor of gone.
    center.post("changed", &senderA, {{"what", std::string("a")}});
    EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsSkipped) {
    NotificationCenter center;
    // Declared before the first observer, whose callback captures it by reference and runs after
    // it is assigned.
    ObserverToken second;
    int secondCalls = 0;
    auto first = center.addObserver("n", [&](const Notification&) { second.remove(); });
    second = center.addObserver("n", [&](const Notification&) { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, TokenOutlivingItsCenterIsHarmless) {
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", [](const Notification&) {});
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    token.remove();
}
