/*
 * Both connection hooks have empty bodies, so calling them changes nothing.
 */
#include "game/account/accountclireset.h"

void AccountCliOnConnect() {}

void AccountCliReset() {}
