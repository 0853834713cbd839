// Log-in and log-out notices of friends and guild members: reports of the
// same character and kind within two seconds merge into one notice, which
// is posted to the chat when the delay runs out.
#pragma once

#include <cstdint>

const float PERSON_DISPATCH_SECONDS = 2.0f;

void PersonCreate();
void PersonDestroy();
void PersonReset();
void PersonUpdate(float seconds);
void PersonNoteFriendLogin(const char16_t* friendName, const char16_t* characterName);
void PersonNoteFriendLogout(const char16_t* friendName, const char16_t* characterName);
void PersonNoteGuildMemberLogin(const char16_t* memberName, const char16_t* characterName);
void PersonNoteGuildMemberLogout(const char16_t* memberName, const char16_t* characterName);
// The notices waiting (for tests).
unsigned PersonGetPendingCount();
