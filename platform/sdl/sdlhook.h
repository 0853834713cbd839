// The hook through which the input-method layer sees SDL's events before
// they become window messages.
#pragma once

union SDL_Event;

// Returns true when the hook turned the event into messages itself.
typedef bool (*OsSdlEventHook)(const SDL_Event* event);
void OsSdlSetEventHook(OsSdlEventHook hook);
