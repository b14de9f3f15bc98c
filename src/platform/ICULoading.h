#pragma once

namespace cobblemere {

// Whether ICU is in the process yet. Every program links it, except `cobblemere`, which loads it
// at its first call (src/ICUOnDemand.cpp), so that a command that never reads text does without
// it. Code with an answer of its own for a common case asks this before calling ICU for it.
bool icuLoaded();
void setICULoaded(bool loaded);

}  // namespace cobblemere
