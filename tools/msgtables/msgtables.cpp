// msgtables: prints every message definition that the client registers on
// the game channel, one line each, sorted by direction and id:
//
//   send 0x08c 4:4
//   recv 0x16e (none)
//
// with one field per descriptor in the form type:count, followed by /shift
// when the descriptor's shift bits are not 0, separated by "; ".
//
// --golden FILE compares the listing with FILE and prints the lines that
// differ (exit code 1 when any do).
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgchannel.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string MsgtablesLine(const char* direction, const uint32_t* cmds, unsigned count)
{
    char head[32];
    std::snprintf(head, sizeof(head), "%s 0x%03x ", direction, cmds[0]);
    std::string line = head;
    if (count == 1)
        return line + "(none)";
    for (unsigned i = 1; i < count; ++i) {
        if (i > 1)
            line += "; ";
        line += std::to_string(MSG_FIELD_TYPE_GET(cmds[i])) + ":" +
                std::to_string(MSG_FIELD_COUNT_GET(cmds[i]));
        if (MSG_FIELD_INDEX_GET(cmds[i]))
            line += "/" + std::to_string(MSG_FIELD_INDEX_GET(cmds[i]));
    }
    return line;
}

std::vector<std::string> MsgtablesList()
{
    GcGameChannelRegister();
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    std::vector<std::string> lines;
    for (unsigned id = 0; id < channel->m_sendMsgs.Count(); ++id)
        if (const MsgSendRow& row = channel->m_sendMsgs[id]; row.count)
            lines.push_back(MsgtablesLine("send", row.cmds, row.count));
    for (unsigned id = 0; id < channel->m_recvMsgs.Count(); ++id)
        if (const MsgRecvRow& row = channel->m_recvMsgs[id]; row.count)
            lines.push_back(MsgtablesLine("recv", row.cmds, row.count));
    MsgChannelRelease(channel);
    GcGameChannelUnregister();
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1 && !(argc == 3 && !std::strcmp(argv[1], "--golden"))) {
        std::fprintf(stderr, "usage: msgtables [--golden FILE]\n");
        return 2;
    }
    const std::vector<std::string> lines = MsgtablesList();
    if (argc == 1) {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        return 0;
    }
    std::ifstream file(argv[2]);
    if (!file) {
        std::fprintf(stderr, "msgtables: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> golden;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            golden.push_back(line);
    const std::set<std::string> have(lines.begin(), lines.end());
    const std::set<std::string> want(golden.begin(), golden.end());
    unsigned differ = 0;
    for (const std::string& line : golden)
        if (!have.count(line) && ++differ)
            std::printf("- %s\n", line.c_str());
    for (const std::string& line : lines)
        if (!want.count(line) && ++differ)
            std::printf("+ %s\n", line.c_str());
    std::printf("%zu definitions, %u lines differ from %s\n", lines.size(), differ, argv[2]);
    return differ ? 1 : 0;
}
