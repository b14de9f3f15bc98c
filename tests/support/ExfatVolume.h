#pragma once

// An exFAT volume through exfat-fuse (see FuseVolume.h).
#include "FuseVolume.h"
