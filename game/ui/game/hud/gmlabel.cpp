// Labels of the game view.
#include "game/ui/game/hud/gmlabel.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Puts a two-line banner over a parent frame and lets timers run it. GmLabelShow and
// GmLabelShowMapName each fill a GmLabelCreate record for GmlabelCreateLabel, which hides the live
// labels and then creates a frame run by GmLabelProc. Creation makes both lines at opacity 0 and
// sets the title timer; that one sets the subtitle and fade-out timers, and the fade-out destroys
// the frame. The hold and fade times travel in the frame's user data, while s_labels lists the
// frames for GmLabelHideAll.
const uint32_t GMLABEL_TEXT_STYLES =
    CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_QUEUE;
const int32_t GMLABEL_TITLE_STYLE = 10;
const uint32_t GMLABEL_SUB_STYLE_PLAIN = 9, GMLABEL_SUB_STYLE_BOLD = 8;
const float GMLABEL_GAP = 12;
const float GMLABEL_DEFAULT_HOLD = 4, GMLABEL_FADE = 2, GMLABEL_HIDE_FADE = 1;
const float GMLABEL_SUBTITLE_DELAY = 1;
// With the map name's times, the title timer fires at 3 s, the subtitle timer at 4 s, the shown
// timer at 6 s and the fade-out timer at 3 + 6 = 9 s; the frame is gone at 11 s. The hold
// therefore counts from the start of the title's fade-in, not from its end.
enum : uint32_t
{
    GMLABEL_TIMER_TITLE = 0,
    GMLABEL_TIMER_SUBTITLE = 1,
    GMLABEL_TIMER_FADE_OUT = 2,
    GMLABEL_TIMER_SHOWN = 3,
};
// The map name's timing.
const float GMLABEL_MAP_DELAY = 3, GMLABEL_MAP_HOLD = 6;
const uint32_t GMLABEL_TEXT_HELD = 33061; // the place's line, then the guild's
const uint32_t GMLABEL_TYPE_GUILD_HALL = 4;

// The subtitle of each display type (0: none).
struct GmlabelSubtitle
{
    uint32_t type;
    uint32_t text;
};
// Searched from the top by GmlabelSubtitleText, so the rows need no order. A type without a row,
// such as 3 or 4, gets 0; type 4 takes its line from the guild instead.
const GmlabelSubtitle GMLABEL_SUBTITLES[] = {
    {0, 819},    {1, 23682},  {12, 23682}, {15, 23682}, {2, 23681}, {14, 23681},
    {5, 31435},  {6, 31435},  {7, 818},    {8, 1213},   {9, 820},   {10, 32240},
    {11, 31434}, {13, 32241}, {18, 71287}, {19, 77605},
};

// Every live label, ascending by frame id.
std::vector<uint32_t> s_labels;

// Gives whole seconds that fit one half of the user-data word: 2.5 gives 3, while 0.4 and negative
// values give 0. Above 65535 the mask keeps just the low 16 bits.
uint32_t GmlabelRound(float seconds)
{
    return seconds > 0 ? uint32_t(std::lround(seconds)) & 0xFFFF : 0;
}

// Makes the child even when coded is null or empty, because GmlabelLayout asserts that both lines
// exist.
uint32_t GmlabelCreateText(uint32_t frame, uint32_t code, const char16_t* coded, int32_t style,
                           uint32_t colour)
{
    const uint32_t text =
        FrameCreate(frame, GMLABEL_TEXT_STYLES, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, style);
    FrameSetOpacity(text, 0);
    if (colour)
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    if (coded && *coded)
        FrameSendMessage(text, CTLTEXT_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    return text;
}

void GmlabelCreate(uint32_t frame, const GmLabelCreate* rec)
{
    ASSERT_MSG(rec, "data.createParam");
    FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
    // Kept ascending, as the binary search on destruction relies on it.
    s_labels.insert(std::lower_bound(s_labels.begin(), s_labels.end(), frame), frame);
    GmlabelCreateText(frame, GM_LABEL_CHILD_TITLE, rec->text, GMLABEL_TITLE_STYLE, rec->colour);
    GmlabelCreateText(frame, GM_LABEL_CHILD_SUBTITLE, rec->subText, int32_t(rec->subStyle),
                      rec->colour);
    // The timers read their times from here, as the create record is a local of the caller. A hold
    // of 6 and a fade of 2 give (6 << 16) | 2 = 393218; the delay is used at once and not stored.
    FrameSetUserData(frame, (GmlabelRound(rec->holdTime) << 16) | GmlabelRound(rec->fadeTime));
    FrameSetTimer(frame, GMLABEL_TIMER_TITLE, rec->showDelay);
}

void GmlabelLayout(uint32_t frame, FramePoint size)
{
    const uint32_t title = FrameGetChild(frame, GM_LABEL_CHILD_TITLE);
    const uint32_t subtitle = FrameGetChild(frame, GM_LABEL_CHILD_SUBTITLE);
    ASSERT_MSG(title, "textId");
    ASSERT_MSG(subtitle, "subTextId");
    // Each line spans the width, centred by its style, one line of its text
    // style high: the layout holds before the texts are decoded.
    const FramePoint titleSize{size.x, FrameGetFontHeight(title)};
    const FramePoint subSize{size.x, FrameGetFontHeight(subtitle)};
    // Frame y grows upward: the subtitle's top stands above the middle, the
    // title 12 units below the subtitle.
    const float top = size.y / 2 + (titleSize.y + subSize.y + GMLABEL_GAP) / 2;
    // For a height of 400 and a title 40 and subtitle 20 high, the block is 72 high and top is
    // 236. The subtitle then starts at y 216 and the title at y 164, which centres the block on
    // 200.
    const FramePoint subPos{0, top - subSize.y};
    FrameSetRect(subtitle, subPos, subSize);
    FrameSetRect(title, FramePoint{0, subPos.y - GMLABEL_GAP - titleSize.y}, titleSize);
}

void GmlabelOnTimer(uint32_t frame, uint32_t timer)
{
    const uint32_t times = FrameGetUserData(frame);
    const float fade = float(times & 0xFFFF);
    switch (timer) {
        case GMLABEL_TIMER_TITLE:
            // Each step kills its own timer first, so that it cannot fire again.
            FrameKillTimer(frame, GMLABEL_TIMER_TITLE);
            FrameFadeOpacity(FrameGetChild(frame, GM_LABEL_CHILD_TITLE), 0, 1, fade,
                             FRAME_FADE_FROM_SOURCE);
            FrameSetTimer(frame, GMLABEL_TIMER_SUBTITLE, GMLABEL_SUBTITLE_DELAY);
            FrameSetTimer(frame, GMLABEL_TIMER_FADE_OUT, float(times >> 16));
            break;
        case GMLABEL_TIMER_SUBTITLE:
            FrameKillTimer(frame, GMLABEL_TIMER_SUBTITLE);
            FrameFadeOpacity(FrameGetChild(frame, GM_LABEL_CHILD_SUBTITLE), 0, 1, fade,
                             FRAME_FADE_FROM_SOURCE);
            FrameSetTimer(frame, GMLABEL_TIMER_SHOWN, fade);
            break;
        case GMLABEL_TIMER_SHOWN:
            // Both lines stand until the fade-out (sessions wait for it).
            FrameKillTimer(frame, GMLABEL_TIMER_SHOWN);
            LogMsg(0, "Label shown");
            break;
        case GMLABEL_TIMER_FADE_OUT:
            FrameKillTimer(frame, GMLABEL_TIMER_FADE_OUT);
            // The fade-ins act on the two text children, this one on the label frame, so both
            // lines go together.
            FrameFadeOpacity(frame, 1, 0, fade, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
            break;
        default:
            break;
    }
}

uint32_t GmlabelCreateLabel(uint32_t parent, uint32_t childCode, const GmLabelCreate& rec)
{
    // Must come before FrameCreate: creation adds the new frame to s_labels, and hiding afterwards
    // would fade it out with the rest.
    GmLabelHideAll();
    // The banner stands over the whole parent, its lines in the middle.
    return FrameCreate(parent, FRAME_STYLE_FILL_PARENT, childCode, GmLabelProc,
                       const_cast<GmLabelCreate*>(&rec), u"Label");
}

uint32_t GmlabelSubtitleText(uint32_t type)
{
    for (const GmlabelSubtitle& row : GMLABEL_SUBTITLES) {
        if (row.type == type)
            return row.text;
    }
    return 0;
}

} // namespace

uint32_t GmLabelShow(uint32_t parent, uint32_t childCode, const GmLabelRec* rec)
{
    // Checked before anything is hidden, so a rejected request returns 0 and leaves a label on
    // screen alone. A null or empty subtitle passes.
    if (!rec || !rec->text || !TextValidateCoded(rec->text) ||
        (rec->subText && *rec->subText && !TextValidateCoded(rec->subText))) {
        LOG_AT(2, "A label without a valid coded title or subtitle; dropped");
        return 0;
    }
    const bool hasSub = rec->subText && *rec->subText;
    // The bold style needs both a subtitle and useStyle8. The delay is 0, unlike the map name's 3
    // s.
    GmLabelCreate create{rec->text,
                         rec->subText,
                         hasSub && rec->useStyle8 ? GMLABEL_SUB_STYLE_BOLD
                                                  : GMLABEL_SUB_STYLE_PLAIN,
                         rec->colour,
                         0,
                         rec->duration > 0 ? rec->duration : GMLABEL_DEFAULT_HOLD,
                         GMLABEL_FADE};
    return GmlabelCreateLabel(parent, childCode, create);
}

// Picks the subtitle in two steps: first the guild's name for a guild hall or the type's row from
// the table, then the line of a guild holding the place. Every early return comes before
// GmlabelCreateLabel, so labels already shown stay.
uint32_t GmLabelShowMapName(uint32_t parent)
{
    const uint32_t mapId = MissionCliGetMapId();
    const uint32_t type = GmMissionGetDisplayType(mapId);
    if (mapId == GM_LABEL_MAP_SILENT)
        return 0;
    // Types 2, 14 and 18 show their name outside outposts too, the others only in an outpost: type
    // 5 elsewhere returns 0.
    if (type != 2 && type != 14 && type != 18 && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return 0;
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    if (!row)
        return 0;
    const char16_t* subText = nullptr;
    uint32_t subStyle = GMLABEL_SUB_STYLE_PLAIN;
    if (type == GMLABEL_TYPE_GUILD_HALL) {
        // The hall's guild may not be known yet: the name stands alone.
        const uint32_t guild = GuildCliGetHallGuildId(mapId);
        const char16_t* name = guild ? GuildCliGetName(guild) : nullptr;
        if (name) {
            const char16_t* tag = GuildCliGetTag(guild);
            subText = TextEncode(UI_TEXT_GUILD_NAME, TEXT_PARAM_LITERAL_1, name,
                                 TEXT_PARAM_LITERAL_2, tag ? tag : u"", TEXT_PARAM_END);
            subStyle = GMLABEL_SUB_STYLE_BOLD;
        } else {
            LOG_AT(2, "Guild hall %u: its guild is not known; its label has no guild line", mapId);
        }
    } else if (const uint32_t text = GmlabelSubtitleText(type)) {
        subText = TextEncodeId(text);
    }
    // A place a guild holds names it after the place's own line. Only the
    // places guilds can hold are in the guild client's location list, which
    // the game server sends: an entry for this map is the map being held.
    const GuildCliLocation* held = GuildCliFindLocation(mapId);
    if (held && held->name[0]) {
        const char16_t* guildLine = TextEncode(UI_TEXT_GUILD_NAME, TEXT_PARAM_LITERAL_1, held->name,
                                               TEXT_PARAM_LITERAL_2, held->tag, TEXT_PARAM_END);
        // With no line so far, as for a type without a row, the guild's line becomes the whole
        // subtitle.
        subText = subText ? TextEncode(GMLABEL_TEXT_HELD, TEXT_PARAM_CODED_1, subText,
                                       TEXT_PARAM_CODED_2, guildLine, TEXT_PARAM_END)
                          : guildLine;
        subStyle = GMLABEL_SUB_STYLE_BOLD;
    }
    // Goes straight to GmlabelCreateLabel because GmLabelShow fixes the delay at 0.
    GmLabelCreate create{TextEncodeId(row->name), subText,          subStyle,    0,
                         GMLABEL_MAP_DELAY,       GMLABEL_MAP_HOLD, GMLABEL_FADE};
    return GmlabelCreateLabel(parent, GM_LABEL_CODE_MAP_NAME, create);
}

void GmLabelHideAll()
{
    // The list is taken over first, so that a label's destruction, which erases from s_labels,
    // cannot disturb the loop.
    const std::vector<uint32_t> labels = std::move(s_labels);
    s_labels.clear();
    for (uint32_t label : labels) {
        // A timer left running could start another fade, such as the title's fade-in, on a label
        // that is already going away.
        FrameKillTimer(label, GMLABEL_TIMER_TITLE);
        FrameKillTimer(label, GMLABEL_TIMER_SUBTITLE);
        FrameKillTimer(label, GMLABEL_TIMER_FADE_OUT);
        FrameKillTimer(label, GMLABEL_TIMER_SHOWN);
        // The code is free for the next label at once.
        FrameFadeOpacity(label, 1, 0, GMLABEL_HIDE_FADE,
                         FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    }
}

// A label fading out by its own timer still counts until it is destroyed; one passed to
// GmLabelHideAll drops out at once.
unsigned GmLabelGetCount()
{
    return unsigned(s_labels.size());
}

uint32_t GmLabelGetTimes(uint32_t label)
{
    return FrameGetUserData(label);
}

int32_t GmLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            GmlabelCreate(hdr->frameId,
                          FrameCreateParam<GmLabelCreate>(msg));
            return 0;
        case FRAME_MSG_DESTROY: {
            const auto at = std::lower_bound(s_labels.begin(), s_labels.end(), hdr->frameId);
            // The search may land on a neighbour: with 5 and 9 listed, destroying 7 finds 9.
            // Labels already taken off the list by GmLabelHideAll come through here too, so the id
            // is compared before erasing.
            if (at != s_labels.end() && *at == hdr->frameId)
                s_labels.erase(at);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // Goes on to the base proc after the layout, while creation, destruction and timers
            // are answered here.
            GmlabelLayout(hdr->frameId, FrameRectChangedSize(msg));
            break;
        }
        case FRAME_MSG_TIMER:
            GmlabelOnTimer(hdr->frameId, static_cast<const FrameTimerRec*>(msg)->timerId);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
