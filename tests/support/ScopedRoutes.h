#pragma once

#include "foundation/ui/AppRoutes.h"

namespace cobblemere::testing {

// The application's routes for one test: starts from an empty table (no screen of another module
// installed) and puts back what was there when it ends. Tests set the routes they need on it.
class ScopedRoutes {
public:
    ScopedRoutes() : saved_(appRoutes()) { appRoutes() = AppRoutes{}; }
    ~ScopedRoutes() { appRoutes() = saved_; }
    ScopedRoutes(const ScopedRoutes&) = delete;
    ScopedRoutes& operator=(const ScopedRoutes&) = delete;

    AppRoutes* operator->() { return &appRoutes(); }

private:
    AppRoutes saved_;
};

}  // namespace cobblemere::testing
