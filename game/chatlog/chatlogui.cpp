// The chat log's lines as coded texts.
#include "game/chatlog/chatlogui.h"

#include <string>
#include <vector>

namespace {

// The log keeps the newest lines only.
const size_t CHATLOGUI_MAX_LINES = 500;

struct ChatloguiLine
{
    uint32_t channel;
    std::u16string text;
};

std::vector<ChatloguiLine> s_lines;
std::vector<ChatloguiLine> s_held;
// Holding is the starting state, so lines added before the first ChatLogEnableWhispers are kept
// back.
bool s_holding = true;

void ChatloguiAppend(std::vector<ChatloguiLine>* lines, ChatloguiLine line)
{
    // Drops the oldest line at the limit, for the log and the held lines separately.
    if (lines->size() >= CHATLOGUI_MAX_LINES)
        lines->erase(lines->begin());
    lines->push_back(std::move(line));
}

} // namespace

void ChatLogClear()
{
    // Clearing leaves s_holding as it is.
    s_lines.clear();
    s_held.clear();
}

void ChatLogReset()
{
    ChatLogClear();
}

void ChatLogAdd(uint32_t channel, const char16_t* codedText)
{
    if (!codedText || !codedText[0])
        return;
    // While holding, lines of every channel are held.
    ChatloguiAppend(s_holding ? &s_held : &s_lines, ChatloguiLine{channel, codedText});
}

void ChatLogEnableWhispers()
{
    s_holding = false;
    // Held lines go behind those already logged and obey the same limit: 499 logged and 3 held
    // lose the 2 oldest.
    for (ChatloguiLine& line : s_held)
        ChatloguiAppend(&s_lines, std::move(line));
    s_held.clear();
}

void ChatLogQueueWhispers()
{
    s_holding = true;
}

unsigned ChatLogGetCount()
{
    return unsigned(s_lines.size());
}

unsigned ChatLogGetHeldCount()
{
    return unsigned(s_held.size());
}

