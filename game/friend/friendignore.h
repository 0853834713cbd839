// The ignore list: the character names whose chat the player does not want
// to see, which are the friend table's ignored records. Names compare
// case-exact.
#pragma once

// The most names the list holds.
const unsigned FRIEND_IGNORE_MAX = 1024;

// True when a record of that character name is ignored (a null name never
// is).
bool FriendIsIgnored(const char16_t* characterName);
// Ignores a name on this client only, without asking the server. False when
// the list is full or the name is empty or ignored already.
bool FriendIgnoreAdd(const char16_t* name);
void FriendIgnoreRemove(const char16_t* name);
void FriendIgnoreClear();
