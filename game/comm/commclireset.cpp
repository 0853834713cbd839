/*
 * Defines the comm client's disconnect reset hook with an empty body.
 */
#include "game/comm/commclireset.h"

void CommCliReset() {}
