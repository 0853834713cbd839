/*
 * Provides a reset entry point that does nothing when called.
 */
#include "game/item/itemclireset.h"

void ItemCliReset() {}
