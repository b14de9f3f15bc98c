#pragma once

#include "platform/NotificationCenter.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

// Copies preference changes that arrive through the cloud key-value store into the user
// defaults. Copies go one way only, so a copied value causes no further cloud traffic.
class UbiquitousKeyValueStoreHandler {
public:
    // The one handler of the run, over the default stores; created on first use, it starts
    // watching the cloud file and synchronizes once.
    static UbiquitousKeyValueStoreHandler& shared();

    // A handler between the given stores: observes the store's external changes and
    // synchronizes it once.
    UbiquitousKeyValueStoreHandler(UbiquitousKeyValueStore& store, UserDefaults& defaults);
    UbiquitousKeyValueStoreHandler(const UbiquitousKeyValueStoreHandler&) = delete;
    UbiquitousKeyValueStoreHandler& operator=(const UbiquitousKeyValueStoreHandler&) = delete;

    // Copies the changed keys for a server change or the initial sync; ignores every other
    // reason and a notification without a numeric reason or a list of key texts.
    void handleNSUbiquitousKeyValueStoreDidChangeExternally(const Notification& notification);

private:
    UbiquitousKeyValueStore& store_;
    UserDefaults& defaults_;
    ObserverToken token_;
};

}  // namespace cobblemere
