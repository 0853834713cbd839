// The runtime services the image library builds on.
#pragma once

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
