// The built-in chat filter's word list as a trie: nodes of one parent are
// sorted by character and the roots come first. Each node holds the action
// of the three filter levels when a match reaches it (0 keep matching,
// 1 censor a match without spaces, 2 censor, 3 as 1 from a word start,
// 4 as 3 when the word ends there).
#pragma once

#include <cstdint>

struct ChatFilterNode
{
    uint16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t action[3];
    uint8_t unused;
};

const unsigned CHAT_FILTER_LEVELS = 3;

// The nodes (built once from the word list); *roots is the root count.
const ChatFilterNode* ConstFilterChatNodes(unsigned* count, unsigned* roots);
// The hiragana of the half-width katakana U+FF66 to U+FF9F.
extern const char16_t CONST_FILTER_HALF_WIDTH_KANA[58];
