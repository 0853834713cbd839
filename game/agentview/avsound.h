// Agent sounds: nothing plays until the agent sound module exists.
#pragma once

inline void AvSoundInit() {}
inline void AvSoundShutdown() {}
