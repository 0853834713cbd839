// The handlers of the server's texts, chat and NPC dialog.
#pragma once

#include "game/char/charclitext.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The text of a message's string field of `chars` characters (the message
// layer ends every string inside its field).
inline std::u16string CharCliTextField(const char16_t* field, unsigned chars)
{
    return std::u16string(field, std::find(field, field + chars, u'\0'));
}

// Sorted tables of records keyed by a 32-bit member: the position of a key,
// and its record or null.
template <class T>
typename std::vector<T>::iterator CharCliSortedLowerBound(std::vector<T>& list, uint32_t key,
                                                          uint32_t T::*member)
{
    return std::lower_bound(list.begin(), list.end(), key,
                            [member](const T& r, uint32_t k) { return r.*member < k; });
}

template <class T>
T* CharCliSortedFind(std::vector<T>& list, uint32_t key, uint32_t T::*member)
{
    auto it = CharCliSortedLowerBound(list, key, member);
    return it != list.end() && (*it).*member == key ? &*it : nullptr;
}

int CharCliOnChatFragment(const void* record, void* param);   // 0x5c
int CharCliOnChat(const void* record, void* param);           // 0x5d, 0x5e, 0x5f, 0x60
int CharCliOnDialogFragment(const void* record, void* param); // 0x7f
int CharCliOnDialogText(const void* record, void* param);     // 0x80
int CharCliOnDialogSpeaker(const void* record, void* param);  // 0xc3
int CharCliOnDialogEvent(const void* record, void* param);    // 0xc2, 0xc4, 0xc6 to 0xca, 0xcc
int CharCliOnRewardRow(const void* record, void* param);      // 0x97
int CharCliOnRewards(const void* record, void* param);        // 0x96
int CharCliOnNote(const void* record, void* param);           // 0xba, 0xbb, 0xbc
int CharCliOnTextClear(const void* record, void* param);      // 0xaa
int CharCliOnNpcLine(const void* record, void* param);        // 0x9d
int CharCliOnSpeech(const void* record, void* param);         // 0xa4
int CharCliOnCompletion(const void* record, void* param);     // 0x4d, 0x6b, 0x95
// Forgets the collected texts, rows and notes (with the character client's
// reset).
void CharCliTextReset();
