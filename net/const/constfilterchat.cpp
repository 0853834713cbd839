#include "net/const/constfilterchat.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The word list: normalised words (lower case, hiragana) with the action
// of each level at their last character. Mild words of our own; a
// deployment replaces the list with its own.
struct CWord
{
    const char16_t* word;
    uint8_t action[CHAT_FILTER_LEVELS];
};

const CWord WORDS[] = {
    {u"darn", {4, 3, 2}}, {u"heck", {0, 4, 1}}, {u"blast", {4, 4, 4}},
    {u"frak", {2, 2, 2}}, {u"dang", {4, 4, 3}}, {u"\u304f\u305d", {2, 2, 2}},
};

std::vector<ChatFilterNode> s_nodes;
unsigned s_roots;

// Builds the children of the words sharing a prefix of `depth` characters,
// breadth first so that siblings are contiguous.
void Build()
{
    struct CPending
    {
        std::vector<const CWord*> words;
        unsigned depth;
        unsigned node; // the parent node, or ~0u for the roots
    };
    std::vector<CPending> queue;
    std::vector<const CWord*> all;
    for (const CWord& w : WORDS)
        all.push_back(&w);
    queue.push_back({all, 0, ~0u});
    for (size_t q = 0; q < queue.size(); ++q) {
        CPending pending = queue[q];
        std::vector<char16_t> chars;
        for (const CWord* w : pending.words)
            if (w->word[pending.depth])
                chars.push_back(w->word[pending.depth]);
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        const unsigned first = unsigned(s_nodes.size());
        if (pending.node == ~0u)
            s_roots = unsigned(chars.size());
        else {
            s_nodes[pending.node].firstChild = uint16_t(first);
            s_nodes[pending.node].childCount = uint16_t(chars.size());
        }
        for (char16_t ch : chars) {
            ChatFilterNode node = {ch, 0, 0, {0, 0, 0}, 0};
            std::vector<const CWord*> next;
            for (const CWord* w : pending.words)
                if (w->word[pending.depth] == ch) {
                    if (!w->word[pending.depth + 1])
                        std::copy(w->action, w->action + CHAT_FILTER_LEVELS, node.action);
                    else
                        next.push_back(w);
                }
            s_nodes.push_back(node);
            if (!next.empty())
                queue.push_back({next, pending.depth + 1, unsigned(s_nodes.size() - 1)});
        }
    }
}

} // namespace

const char16_t CONST_FILTER_HALF_WIDTH_KANA[58] = {
    0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x3063, 0x30FC, 0x3042,
    0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
    0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A, 0x306B, 0x306C, 0x306D, 0x306E,
    0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086,
    0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093, 0x309B, 0x309C,
};

const ChatFilterNode* ConstFilterChatNodes(unsigned* count, unsigned* roots)
{
    static std::once_flag s_once;
    std::call_once(s_once, Build);
    *count = unsigned(s_nodes.size());
    *roots = s_roots;
    return s_nodes.data();
}
