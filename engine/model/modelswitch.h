// Global model overrides the map counts up and down while it draws
// snapshots and in high detail mode (delta +1 or -1; active while the count
// is above 0).
#pragma once

void ModelSetNoCull(int delta);
void ModelForceHighDetail(int delta);
bool ModelIsNoCull();
bool ModelIsHighDetailForced();
