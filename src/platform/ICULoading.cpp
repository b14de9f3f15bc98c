#include "platform/ICULoading.h"

#include <atomic>

namespace cobblemere {

namespace {
std::atomic<bool> gLoaded{true};  // linked, unless the program says otherwise before main
}

bool icuLoaded() { return gLoaded.load(std::memory_order_acquire); }

void setICULoaded(bool loaded) { gLoaded.store(loaded, std::memory_order_release); }

}  // namespace cobblemere
