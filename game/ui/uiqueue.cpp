#include "game/ui/uiqueue.h"
