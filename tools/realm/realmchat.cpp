// The chat echo of the test realm's game server.
#include "tools/realm/realmchat.h"

#include "game/comm/commcli.h"
#include "tools/realm/realmscript.h"

#include <cstring>

namespace {

// Units of text a chat fragment carries (its field holds 122 with the
// terminator).
const size_t REALMCHAT_FRAGMENT_UNITS = 100;

struct RealmchatChannel
{
    char16_t designator;
    unsigned channel;
};
const RealmchatChannel REALMCHAT_CHANNELS[] = {
    {u'!', 3}, {u'@', 9}, {u'#', 11}, {u'$', 12}, {u'%', 0}, {u'"', 14},
};

// The text of a 0x62 record, its channel designator first.
std::u16string RealmchatLine(const void* record, unsigned bytes)
{
    CommMsgSendText msg = {};
    if (!record || bytes < offsetof(CommMsgSendText, text))
        return {};
    std::memcpy(&msg, record, bytes < sizeof(msg) ? bytes : sizeof(msg));
    std::u16string line;
    for (unsigned i = 0; i < COMM_TEXT_CHARS && msg.text[i]; ++i)
        line.push_back(msg.text[i]);
    return line;
}

} // namespace

bool RealmChatTravelMap(const void* record, unsigned bytes, uint32_t* mapId)
{
    const std::u16string line = RealmchatLine(record, bytes);
    const std::u16string word = u"travel ";
    if (line.size() < 1 + word.size() + 1 || line.compare(1, word.size(), word) != 0)
        return false;
    uint32_t value = 0;
    for (size_t i = 1 + word.size(); i < line.size(); ++i) {
        if (line[i] < u'0' || line[i] > u'9' || value > 0xffff)
            return false;
        value = value * 10 + uint32_t(line[i] - u'0');
    }
    if (value > 0xffff)
        return false;
    *mapId = value;
    return true;
}

std::vector<std::string> RealmChatEchoRecords(const void* record, unsigned bytes)
{
    const std::u16string line = RealmchatLine(record, bytes);
    if (line.size() < 2)
        return {};
    unsigned channel = 0;
    bool known = false;
    for (const RealmchatChannel& row : REALMCHAT_CHANNELS) {
        if (row.designator == line[0]) {
            channel = row.channel;
            known = true;
        }
    }
    if (!known)
        return {};
    std::u16string text = line.substr(1);
    if (line[0] == u'"') {
        const size_t comma = text.find(u',');
        if (comma == std::u16string::npos)
            return {};
        text = text.substr(comma + 1);
    }
    // A literal of string 8 (the text as it is), cut into fragments. The
    // mark-up's brackets and escape stand escaped in a literal, as the
    // client's own encoder writes them.
    std::u16string coded = u"\u0108\u0107";
    for (char16_t unit : text) {
        if (unit == u'[' || unit == u'\\' || unit == u']')
            coded.push_back(u'\\');
        coded.push_back(unit);
    }
    coded += u"\u0001";
    std::string script;
    for (size_t at = 0; at < coded.size(); at += REALMCHAT_FRAGMENT_UNITS)
        script += "send 0x5c " + RealmScriptQuoted(coded.substr(at, REALMCHAT_FRAGMENT_UNITS)) + "\n";
    script += "send 0x60 " + std::to_string(REALM_CHAT_ECHO_PLAYER) + " " +
              std::to_string(channel) + "\n";
    std::vector<RealmStep> steps;
    std::string error;
    if (!RealmScriptParse(script, &steps, &error))
        return {};
    std::vector<std::string> records;
    for (const RealmStep& step : steps)
        records.push_back(step.bytes);
    return records;
}

RealmStep RealmStepEchoChat()
{
    return {RealmStep::ECHO_CHAT, {}, 0};
}
