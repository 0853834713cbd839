#include "game/ui/uiicon.h"
