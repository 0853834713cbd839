#include "game/ui/uidistrict.h"
