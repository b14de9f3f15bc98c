#pragma once

#include "browser/BrowseLastLocation.h"

namespace cobblemere {

class CMFileListBrowserCommon;

// Reopens a saved location on a list screen: every folder from the one next to the location's
// base down to the saved folder is opened on the list, without animation, each pushed on top of
// the previous one. Nothing happens when the bookmark does not resolve; a location whose base is
// gone is forgotten.
void restoreLastLocation(CMFileListBrowserCommon& list, const BrowseLastLocation& location);

}  // namespace cobblemere
