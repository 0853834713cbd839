/*
 * Defines the reset with an empty body, so calling it changes nothing.
 */
#include "game/party/partyclireset.h"

void PartyCliReset() {}
