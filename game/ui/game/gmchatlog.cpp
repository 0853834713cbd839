// The chat box's parts: log, state button and tab pages.
#include "game/ui/game/gmchatlog.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmchat.h"

namespace {

const float GMCHATLOG_LINE_HEIGHT = 16;
const uint32_t GMCHATLOG_LINE_STYLES = CTLTEXT_STYLE_SINGLE_LINE;

// What the log showed last: the newest line and how many lines it had.
struct GmchatlogSeen
{
    const char16_t* newest = nullptr;
    unsigned count = 0;
    unsigned hiddenMask = 0;
};

GmchatlogSeen* GmchatlogInstance(const FrameMsgHdr* hdr)
{
    return static_cast<GmchatlogSeen*>(*hdr->param);
}

unsigned GmchatlogHiddenMask()
{
    unsigned mask = 0;
    for (int32_t type = 0; type < COMM_TYPES; ++type)
        if (ChatIsChannelHidden(type))
            mask |= 1u << type;
    return mask;
}

// The newest shown lines, newest first.
unsigned GmchatlogCollect(const char16_t** texts, int32_t* types, unsigned hiddenMask,
                          const char16_t** newest, unsigned* total)
{
    unsigned position = 0, count = 0;
    int32_t type = 0;
    *newest = nullptr;
    *total = 0;
    const char16_t* ring[GM_CHAT_LOG_SHOWN];
    int32_t ringTypes[GM_CHAT_LOG_SHOWN];
    while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr)) {
        ++*total;
        *newest = text;
        if (type >= 0 && type < COMM_TYPES && (hiddenMask & (1u << type)))
            continue;
        ring[count % GM_CHAT_LOG_SHOWN] = text;
        ringTypes[count % GM_CHAT_LOG_SHOWN] = type;
        ++count;
    }
    const unsigned shown = count < GM_CHAT_LOG_SHOWN ? count : GM_CHAT_LOG_SHOWN;
    for (unsigned i = 0; i < shown; ++i) {
        texts[i] = ring[(count - 1 - i) % GM_CHAT_LOG_SHOWN];
        types[i] = ringTypes[(count - 1 - i) % GM_CHAT_LOG_SHOWN];
    }
    return shown;
}

void GmchatlogRefresh(uint32_t frame, GmchatlogSeen* seen, bool force)
{
    const char16_t* texts[GM_CHAT_LOG_SHOWN];
    int32_t types[GM_CHAT_LOG_SHOWN];
    const char16_t* newest = nullptr;
    unsigned total = 0;
    const unsigned hiddenMask = GmchatlogHiddenMask();
    const unsigned shown = GmchatlogCollect(texts, types, hiddenMask, &newest, &total);
    if (!force && newest == seen->newest && total == seen->count && hiddenMask == seen->hiddenMask)
        return;
    seen->newest = newest;
    seen->count = total;
    seen->hiddenMask = hiddenMask;
    FramePoint pos, size;
    FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
    for (unsigned i = 0; i < GM_CHAT_LOG_SHOWN; ++i) {
        uint32_t line = FrameGetChild(frame, i);
        if (i >= shown) {
            if (line)
                FrameDestroy(line);
            continue;
        }
        if (!line)
            line = FrameCreate(frame, GMCHATLOG_LINE_STYLES, i, CtlTextProc, nullptr, nullptr);
        CtlTextSetCoded(line, texts[i]);
        CtlTextSetColor(line, GmChatGetTextColor(types[i]));
        FrameSetRect(line, FramePoint{4, 4 + i * GMCHATLOG_LINE_HEIGHT},
                     FramePoint{size.x > 8 ? size.x - 8 : 0, GMCHATLOG_LINE_HEIGHT});
    }
}

} // namespace

int32_t GmChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            *hdr->param = new GmchatlogSeen;
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_UPDATE);
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
            return 0;
        case FRAME_MSG_DESTROY:
            delete GmchatlogInstance(hdr);
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_UPDATE:
            GmchatlogRefresh(hdr->frameId, GmchatlogInstance(hdr), false);
            break;
        case FRAME_MSG_RECT_CHANGED:
            GmchatlogRefresh(hdr->frameId, GmchatlogInstance(hdr), true);
            break;
        case GM_CHAT_LOG_MSG_INTERACTIVE:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CREATE:
            CtlBtnSetText(hdr->frameId, u"+");
            return 0;
        case GM_CHAT_STATE_BTN_MSG_STATE:
            CtlBtnSetText(hdr->frameId, uintptr_t(msg) == GM_CHAT_STATE_CLOSED ? u"+" : u"-");
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t GmChatTabsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlPageProc;
            return 0;
        case GM_CHAT_TABS_MSG_STATE:
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
