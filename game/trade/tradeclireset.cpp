/*
 * Supplies the definition of the reset call that the header declares.
 */
#include "game/trade/tradeclireset.h"

void TradeCliReset() {}
