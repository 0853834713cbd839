#include "game/ui/uilang.h"
