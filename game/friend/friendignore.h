// The local ignore list: the character names whose chat the player does not
// want to see. Names compare case-exact.
#pragma once

// The most names the list holds.
const unsigned FRIEND_IGNORE_MAX = 1024;

// True when the name is on the ignore list (a null name never is).
bool FriendIsIgnored(const char16_t* name);
// False when the list is full or the name is empty or on it already.
bool FriendIgnoreAdd(const char16_t* name);
void FriendIgnoreRemove(const char16_t* name);
void FriendIgnoreClear();
