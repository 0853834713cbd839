#include "game/ui/uinetwait.h"
