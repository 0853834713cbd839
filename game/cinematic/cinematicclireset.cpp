/*
 * Supplies a CinematicCliReset with an empty body that touches no state.
 */
#include "game/cinematic/cinematicclireset.h"

void CinematicCliReset() {}
