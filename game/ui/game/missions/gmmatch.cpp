// The match panel and its team entries.
#include "game/ui/game/missions/gmmatch.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/missions/gmmissionframes.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// Shows the teams of a match in a ring. GmMatchCreate checks the map, sorts the team tokens and
// creates the panel, whose create message makes an entry per token and hands it a start delay. The
// token doubles as the entry's child code, and the entry reads it back to look up its party's
// name, territory, rank, rating and emblem. Two timers then carry the entry through fading in,
// waiting and fading out, which destroys it. The panel places its entries when its rect changes
// and destroys itself once the destroyed notices have left at most one child.
const uint32_t GMMATCH_ENTRY_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t GMMATCH_LIGHT_STYLES = CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE;
const uint32_t GMMATCH_DOLL_STYLES = DOLL_STYLE_CLEAR | DOLL_STYLE_SCALED | DOLL_STYLE_COMPOSITE |
                                     DOLL_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t GMMATCH_TEXT_LINE = 531;
const uint32_t GMMATCH_TEXT_LINE_TYPE_16 = 61746;
const uint32_t GMMATCH_DEFAULT_RATING = 1000;
const float GMMATCH_LINES_X = 100;
const float GMMATCH_LINES_GAP = 4;
const float GMMATCH_DOLL_SIZE = 96;
// Read as a 32-bit mask this is 0xFFFFFF7F: every bit set except 0x80.
const int32_t GMMATCH_DOLL_PARTS = -129;
enum : uint32_t
{
    GMMATCH_TIMER_IN = 0,
    GMMATCH_TIMER_OUT = 1,
};

struct GmMatchCreateRec
{
    std::vector<uint32_t> order;
};

// Creates one text child under the given code. A null string or one that fails validation is
// replaced by an empty one, so the control is not handed malformed coded text.
uint32_t GmmatchText(uint32_t entry, uint32_t code, uint32_t styles, int32_t textStyle,
                     const char16_t* coded)
{
    const uint32_t text = FrameCreate(entry, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, textStyle);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    CtlTextSetCoded(text, coded && TextValidateCoded(coded) ? coded : u"");
    return text;
}

// Builds three text lines under child codes 0 to 2 and the doll under code 3; the layout and the
// frame time handler find them again by these codes. The entry is then set to opacity 0 and the
// fade-in timer is started, so it stays invisible until its delay has passed.
void GmmatchEntryCreate(uint32_t entry, uint32_t token, float delay)
{
    const uint32_t party = MissionCliGetGameAgent(token, 0);
    if (!party) {
        LOG_AT(2, "Match team %u without a party; not shown", token);
        return;
    }
    GmmatchText(entry, 0, FRAME_STYLE_PARENT_QUEUE, 8, MissionCliGetPartyName(party));
    // The second line names the territory the team plays from, when it has
    // one.
    const uint32_t territory = MissionCliGetPartyTerritory(party);
    const std::u16string where = territory == MISSION_TEAM_NO_TERRITORY
                                     ? std::u16string()
                                     : TextEncodeId(UiTerritoryNameTextId(int(territory)));
    GmmatchText(entry, 1, GMMATCH_LIGHT_STYLES, 7, where.c_str());
    const uint32_t rank = MissionCliGetPartyInfo(party);
    // The rank is encoded first because it goes into the line below as a coded parameter, not as a
    // number; that lets a word stand in its place when the rank is 0.
    CTextBuffer rankText;
    if (rank)
        TextEncodeToBuffer(&rankText, UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, rank, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&rankText, UI_TEXT_NONE_WORD);
    const uint32_t rating = MissionCliGetPartyInfo2(party);
    CTextBuffer line;
    // A rating of 0 counts as not set and shows as 1000, while any other value shows as it is.
    TextEncodeToBuffer(&line,
                       MissionCliGetMapType() == 16 ? GMMATCH_TEXT_LINE_TYPE_16 : GMMATCH_TEXT_LINE,
                       TEXT_PARAM_NUMBER_1, rating ? rating : GMMATCH_DEFAULT_RATING,
                       TEXT_PARAM_CODED_1, rankText.Ptr(), TEXT_PARAM_END);
    GmmatchText(entry, 2, FRAME_STYLE_PARENT_QUEUE, 0, line.Ptr());
    const uint32_t doll = FrameCreate(entry, GMMATCH_DOLL_STYLES, 3, GmDollProc, nullptr, nullptr);
    if (doll) {
        FrameSetRect(doll, FramePoint{0, 0}, FramePoint{GMMATCH_DOLL_SIZE, GMMATCH_DOLL_SIZE});
        FrameSetMouseFlags(doll, 0, UI_CTL_MOUSE_ALL);
        FrameSendMessage(doll, GM_DOLL_MSG_PART_MASK,
                         reinterpret_cast<void*>(intptr_t(GMMATCH_DOLL_PARTS)), nullptr);
        // The team's colour behind its emblem, shown at once.
        const uint32_t team = MissionCliGetGameEntityValue(party);
        uint32_t argb = 0;
        ConstColorTeamGet(&argb, team);
        // The colour comes as ARGB and is taken apart into red, green, blue, alpha: 0xFF3366CC
        // gives 0x33, 0x66, 0xCC, 0xFF.
        GmDollColor color = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
                             uint8_t(argb >> 24)};
        FrameSendMessage(doll, GM_DOLL_MSG_BACK_COLOR, &color, reinterpret_cast<void*>(1));
        if (const void* emblem = MissionCliGetGameEntityData(party)) {
            GmDollOverride cape = {};
            // The emblem data must hold at least sizeof(cape.cape) bytes, since that many are read
            // from it. The rest of the override stays zero.
            std::memcpy(&cape.cape, emblem, sizeof(cape.cape));
            FrameSendMessage(doll, GM_DOLL_MSG_OVERRIDE, &cape, nullptr);
        }
        FrameSendMessage(doll, GM_DOLL_MSG_OVERRIDE_VALUE, reinterpret_cast<void*>(uintptr_t(team)),
                         nullptr);
        GmDollViewRequest view = {1, 1};
        FrameSendMessage(doll, GM_DOLL_MSG_VIEW, &view, nullptr);
        // The doll has an alpha of its own, so it starts at 0 like the entry; the frame time
        // handler keeps the two equal afterwards.
        float alpha = 0;
        FrameSendMessage(doll, GM_DOLL_MSG_ALPHA, &alpha, nullptr);
    }
    FrameSetOpacity(entry, 0);
    FrameSetTimer(entry, GMMATCH_TIMER_IN, delay);
    FrameRegisterMessage(entry, FRAME_MSG_TIME);
}

// Stacks the lines downward from the top edge at 96, right of the doll; y grows upward and each
// rect is set by its lower corner. With line heights 20, 16 and 16 the lines land at y 76, 56 and
// 36. A missing line is skipped and takes no space.
void GmmatchEntryLayout(uint32_t entry, float width)
{
    float y = GMMATCH_DOLL_SIZE;
    for (uint32_t code = 0; code < 3; ++code) {
        const uint32_t text = FrameGetChild(entry, code);
        if (!text)
            continue;
        FramePoint size = FrameMeasure(text, FramePoint{width - GMMATCH_LINES_X, 0});
        // A long name may wrap, but it gets at most two lines' height so that it leaves room for
        // the lines below.
        if (code == 0)
            size.y = std::min(size.y, 2 * FrameGetFontHeight(text));
        y -= size.y;
        FrameSetRect(text, FramePoint{GMMATCH_LINES_X, y}, size);
        y -= GMMATCH_LINES_GAP;
    }
}

} // namespace

// Pairs each token with its key and sorts by key. A key of 0 becomes the largest value and so goes
// last: keys 5, 0, 2 give the third token, the first, then the second. The sort is stable, so
// teams with equal keys keep the order they came in.
std::vector<uint32_t> GmMatchOrder(const std::vector<uint32_t>& tokens)
{
    std::vector<std::pair<uint32_t, uint32_t>> keyed;
    for (uint32_t token : tokens) {
        const uint32_t key = MissionCliGetPartyInfo(MissionCliGetGameAgent(token, 0));
        keyed.push_back({key ? key : 0xffffffffu, token});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> order;
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}

// Two teams stand 200 apart vertically, which clears the entry height of 96; more teams need a
// wider ring.
float GmMatchRadius(unsigned teams)
{
    return teams <= 2 ? 100.0f : teams <= 4 ? 200.0f : 240.0f;
}

// Two teams appear together after 2 seconds. From three teams on each waits 0.2 seconds longer
// than the one before: four teams start at 2.0, 2.2, 2.4 and 2.6.
float GmMatchStartDelay(unsigned index, unsigned teams)
{
    return 2.0f + float(index) * (teams < 3 ? 0.0f : 0.2f);
}

// Sine drives x and cosine drives y, so index 0 lies straight up and the angle grows clockwise.
// Four teams in a 1000 by 800 panel get (500, 600), (700, 400), (500, 200) and (300, 400). A team
// count of 0 gives a step of 0 instead of a division by zero.
FramePoint GmMatchEntryCentre(unsigned index, unsigned teams, float width, float height)
{
    const float step = teams ? 2 * std::numbers::pi_v<float> / float(teams) : 0;
    const float radius = GmMatchRadius(teams);
    return FramePoint{width / 2 + radius * std::sin(float(index) * step),
                      height / 2 + radius * std::cos(float(index) * step)};
}

uint32_t GmMatchCreate(uint32_t view)
{
    const uint32_t type = MissionCliGetMapType();
    if (MissionCliGetMap() != MISSION_MAP_GAME || (type != 3 && type != 12 && type != 16) ||
        FrameGetChild(view, GM_CONTROL_MATCH))
        return 0;
    std::vector<uint32_t> tokens;
    MissionCliCollectEntities(&tokens);
    if (tokens.size() < 2)
        return 0;
    // The record lives on this stack, so the panel reads it in its create message and keeps no
    // pointer to it.
    GmMatchCreateRec rec = {GmMatchOrder(tokens)};
    return FrameCreate(view, GM_MATCH_STYLES, GM_CONTROL_MATCH, GmMatchProc, &rec, u"Match");
}

int32_t GmMatchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* rec = FrameCreateParam<GmMatchCreateRec>(msg);
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            if (!rec || rec->order.empty())
                return 0;
            const unsigned teams = unsigned(rec->order.size());
            for (unsigned i = 0; i < teams; ++i) {
                float delay = GmMatchStartDelay(i, teams);
                FrameCreate(hdr->frameId, GMMATCH_ENTRY_STYLES, rec->order[i], GmMatchEntryProc,
                            &delay, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            const std::vector<uint32_t> entries = MissionFrameChildren(hdr->frameId);
            // The circle keeps its places as entries go.
            const unsigned teams = unsigned(entries.size());
            // Entries were created in showing order, so the child index is also the place in the
            // ring.
            for (unsigned i = 0; i < teams; ++i) {
                const FramePoint c = GmMatchEntryCentre(i, teams, size.x, size.y);
                FrameSetRect(entries[i],
                             FramePoint{c.x - GM_MATCH_ENTRY_WIDTH / 2,
                                        c.y - GM_MATCH_ENTRY_HEIGHT / 2},
                             FramePoint{GM_MATCH_ENTRY_WIDTH, GM_MATCH_ENTRY_HEIGHT});
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The limit is one rather than zero, so the panel also goes when the frame that sent
            // the notice is still linked as its child.
            if (rec->notifyId == FRAME_NOTIFY_DESTROYED &&
                MissionFrameChildren(hdr->frameId).size() <= 1)
                FrameDestroy(hdr->frameId);
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmMatchEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const float* delay = FrameCreateParam<float>(msg);
            GmmatchEntryCreate(hdr->frameId, FrameGetCode(hdr->frameId), delay ? *delay : 2.0f);
            return 0;
        }
        case FRAME_MSG_TIMER: {
            const uint32_t timer = static_cast<const FrameTimerRec*>(msg)->timerId;
            // Each timer is killed on its first tick, so each stage runs once.
            FrameKillTimer(hdr->frameId, timer);
            if (timer == GMMATCH_TIMER_IN) {
                FrameFadeOpacity(hdr->frameId, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
                // The show time counts from the start of the fade-in, not from its end: an entry
                // that starts at 2.6 seconds begins to fade out at 12.6.
                FrameSetTimer(hdr->frameId, GMMATCH_TIMER_OUT, GM_MATCH_SHOW_SECONDS);
            } else if (timer == GMMATCH_TIMER_OUT) {
                FrameFadeOpacity(hdr->frameId, 1, 0, 0.5f,
                                 FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
            }
            return 0;
        }
        case FRAME_MSG_TIME:
            if (const uint32_t doll = FrameGetChild(hdr->frameId, 3)) {
                // Passing on the current opacity makes the doll follow both fades of its entry.
                float alpha = FrameGetOpacity(hdr->frameId);
                FrameSendMessage(doll, GM_DOLL_MSG_ALPHA, &alpha, nullptr);
            }
            return 0;
        case FRAME_MSG_RECT_CHANGED:
            GmmatchEntryLayout(hdr->frameId, FrameRectChangedSize(msg).x);
            break;
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, FramePoint{GM_MATCH_ENTRY_WIDTH, GM_MATCH_ENTRY_HEIGHT});
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
