/*
 * Draws and runs the mission marks of the world map: a label frame holds a name text and a tag
 * frame, and the tag stacks one image child per token. What is known of a mission is gathered into
 * MapTagInputs, turned into an ordered token list and compared with the tokens already shown, so
 * that unchanged children are left alone. The image lists are shared by the tags and live from the
 * first tag's creation to the last one's end. Clicks climb from tag to label to the label's
 * parent, while the selected state goes down from label to tag.
 */
#include "game/ui/game/map/gmmaptag.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grgeom.h"
#include "engine/text/text.h"
#include "game/char/charcliexplore.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/ui/game/missions/gmquestcomplete.h"
#include "game/char/charclichallenge.h"

#include <algorithm>
#include <cmath>

namespace {

// Display types the rules name.
const uint32_t MAPTAG_TYPE_NONE_BUT_MODE = 2;
const uint32_t MAPTAG_TYPE_MISSION = 5;
const uint32_t MAPTAG_FLAG_MODE_ONLY = 0x10000000;
// The glow pulse: up over 0.2 s, down over 1.1 s, first start within 1.3 s.
const float MAPTAG_GLOW_LOW = 0.2f;
const float MAPTAG_GLOW_HIGH = 0.5f;
const float MAPTAG_GLOW_UP_SECONDS = 0.2f;
const float MAPTAG_GLOW_DOWN_SECONDS = 1.1f;
// Equals one full pulse, 200 ms up plus 1100 ms down, so random starts spread the tags over the
// whole cycle.
const uint32_t MAPTAG_GLOW_DELAY_MS = 1300;
const uint32_t MAPTAG_TIMER_UP = 0;
const uint32_t MAPTAG_TIMER_DOWN = 1;
// The placeholder's colours and size.
const uint32_t MAPTAG_PLACEHOLDER_HOT = 0xFFFF00FF;
const uint32_t MAPTAG_PLACEHOLDER = 0xFFB000B0;
const float MAPTAG_PLACEHOLDER_SIZE = 64;
// The image lists' texture format and stage.
const unsigned MAPTAG_LIST_FORMAT = GR_FORMAT_ARGB8888;
const unsigned MAPTAG_LIST_STAGE = GR_TEXOP_BLEND_ALPHA;
const uint32_t MAPTAG_LIST_FLAGS = 0;
// Each tag registers for these in OnCreate. MapLocationTagProc has a case for each of them, so the
// two must be changed together.
const uint32_t MAPTAG_UI_MESSAGES[] = {GUILD_UI_MSG_LOCATIONS, PARTY_UI_MSG_MISSION_FLAG,
                                       CHAR_UI_MSG_CHALLENGE_REMOVED, QUEST_COMPLETE_UI_MEDAL,
                                       QUEST_COMPLETE_UI_MISSION};
const uint32_t MAPTAG_LABEL_UI_MESSAGES[] = {
    PARTY_UI_MSG_MISSION_FLAG, CHAR_UI_MSG_CHALLENGE_SELECTED, CHAR_UI_MSG_CHALLENGE_NONE_SELECTED};
const uint32_t MAPTAG_TEXT_STYLE_BRIGHT = 8;
const uint32_t MAPTAG_TEXT_STYLE_PLAIN = 7;
// Progress sets of the character client: visited (0, 1), completed (2, 3)
// and the display-type-2 set.
const unsigned MAPTAG_SET_TYPE_TWO = 4;

// Indexed by list number, and empty while no tag frame exists.
std::vector<HFrameImageList> s_lists;
// Stands in for RandGet when set; it decides the delay before a tag's first pulse.
MapTagRandomFunc s_random = nullptr;
// Tag frames created and not yet destroyed, including those made with a bad mission. It decides
// when s_lists is filled and released.
unsigned s_tagFrames = 0;

// Image 1 of the list under the mouse, image 0 otherwise, so the list must hold both.
MapTagToken T(uint32_t list, bool h)
{
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, h ? 1u : 0u, 0};
}
MapTagToken N(uint32_t list)
{
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, 0, 0};
}
// Image 0 with the glow flag, which makes MaptagGlow pulse the child.
MapTagToken G(uint32_t list)
{
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, 0, 1};
}
MapTagToken L(uint32_t list, uint32_t image, bool glow = false)
{
    return {IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, glow ? 1u : 0u};
}
// The placeholder has no list; its image index carries the hover state and picks the colour in
// MaptagSetChildImage.
MapTagToken P(bool h)
{
    return {IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, h ? 1u : 0u, 0};
}
// Adds two tokens, the emblem after the background so that it lies on top. LOCATION_IMAGE_LISTS is
// one past the last list and so names none; the code that reads these tokens goes by their type
// and uses list 14 where it needs a geometry.
void AddFaction(const MapTagInputs& in, std::vector<MapTagToken>* set)
{
    if (in.faction == MAP_FACTION_NONE)
        return;
    const uint32_t h = in.hover ? 1 : 0;
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_IMAGE_LISTS, h, 0});
    set->push_back({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_IMAGE_LISTS, h, 0});
}

// Tests run from strongest to weakest: a ports-only row first, then the selected state, then the
// display type. Tokens are pushed from bottom to top, because later children lie on earlier ones.
void ImagesCommon(const MapTagInputs& in, std::vector<MapTagToken>* set)
{
    const bool h = in.hover, m = in.mode;
    // Here progress is read as two separate bits, whereas ImagesProgress reads the same value as a
    // count.
    const bool c = in.progress & 2, e = in.progress & 1;
    if (in.flags & MAP_ROW_FLAG_PORTS_ONLY) {
        set->push_back(T(in.selected ? 4 : 3, h));
        return;
    }
    if (in.selected) {
        uint32_t lo = 0, hi = 0;
        switch (in.displayType) {
            case 1: case 12: case 15: lo = 10, hi = 15; break;
            case 4: lo = 15, hi = 16; break;
            case 5: case 6: case 7: case 9: lo = 0, hi = 5; break;
            case 13: case 19: lo = 5, hi = 10; break;
            // A selected tag of another type gets an empty set and shows no image.
            default: return;
        }
        // The mission number picks a fixed variant out of lo to hi - 1. Mission 23 of type 5 gives
        // 0 + 23 % 5 = 3; type 4 has a range of one, so it gives 15 for every mission.
        const uint32_t i = lo + in.mission % (hi - lo);
        set->push_back(L(1, i));
        // The glow comes from list 2 with the same index as the image from list 1, so the two
        // lists must stay in step.
        if (MapLocationTagNeedsVisit(in))
            set->push_back(L(2, i, true));
        return;
    }
    switch (in.displayType) {
        case 1: case 12: case 15: set->push_back(T(11, h)); break;
        case MAPTAG_TYPE_NONE_BUT_MODE:
            // Outside the party's mode this type adds nothing, so the tag is empty.
            if (m)
                set->push_back(L(49, in.typeTwoBit ? 0 : 1));
            break;
        case MISSION_MAP_TYPE_GUILD_HALL:
            set->push_back(T(0, h));
            break;
        case MAPTAG_TYPE_MISSION:
            if (e)
                set->push_back(N(m ? 53 : 10));
            if (c)
                set->push_back(N(m ? 52 : 9));
            // The frame goes over the progress marks pushed before it. In the party's mode list 55
            // needs both bits; one bit alone still gives list 50.
            set->push_back(T(m ? (c && e ? 55 : 50) : 7, h));
            if (MapLocationTagNeedsVisit(in))
                set->push_back(G(m ? 51 : 8));
            break;
        case 10: set->push_back(T(12, h)); break;
        case 11: set->push_back(T(5, h)); break;
        case 13: set->push_back(T(13, h)); break;
        case 17: set->push_back(L(m ? 56 : 47, c ? 1 : 0)); break;
        case 18: set->push_back(L(m ? 57 : 48, c ? 1 : 0)); break;
        case 19: set->push_back(T(6, h)); break;
        default: set->push_back(P(h)); break;
    }
}

// The progress marks of a chapter 2, 4 or 5 mission: base, three steps,
// the glow, and in the party's mode the frame on top.
void ImagesProgress(const MapTagInputs& in, uint32_t base, const uint32_t steps[3],
                    uint32_t glow, bool faction, std::vector<MapTagToken>* set)
{
    const bool m = in.mode;
    const uint32_t p = in.progress;
    if (!m)
        set->push_back(T(base, in.hover));
    if (faction)
        AddFaction(in, set);
    // Progress counts steps here: 2 adds steps[0] and steps[1], or lists 52 and 53 in the party's
    // mode, and 0 adds none.
    for (uint32_t k = 0; k < 3; ++k)
        if (p > k)
            set->push_back(N(m ? 52 + k : steps[k]));
    if (MapLocationTagNeedsVisit(in))
        set->push_back(G(m ? 51 : glow));
    // All three steps done, so progress 3, changes the frame from list 50 to list 55.
    if (m)
        set->push_back(T(p < 3 ? 50 : 55, in.hover));
}

// The opening of the tag's and the label's procedures: the bound procedure
// answers until the object is bound, and one without a mission does nothing
// but go (every message but its end goes to the base procedures). The
// object, or null with the answer in *result.
template <class T>
T* MaptagBound(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param) {
        *result = UiCtlBoundProc<T>(hdr, msg, out);
        return nullptr;
    }
    auto* object = UiCtlInstanceOf<T>(hdr);
    // The destroy message still goes through without a mission: a tag's OnCreate has counted the
    // frame by then, and OnDestroy has to take it off again.
    if (object->m_mission == MISSIONS && hdr->msgId != FRAME_MSG_DESTROY) {
        *result = FrameCallBaseProc(hdr, msg, out);
        return nullptr;
    }
    return object;
}

} // namespace

const MapTagLayout& MapTagGetLayout(unsigned layout)
{
    ASSERT_MSG(layout < LOCATION_IMAGE_LAYOUTS, "layout < LOCATION_IMAGE_LAYOUTS");
    return MAP_TAG_LAYOUTS[layout];
}

// An entry of MAP_TAG_LISTS packs a layout number with the MAP_TAG_LIST_ONE bit. The bit is
// reported through single, which may be null, and masked out of the returned number.
unsigned MapTagListLayout(unsigned list, bool* single)
{
    ASSERT_MSG(list < LOCATION_IMAGE_LISTS, "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
    if (single)
        *single = MAP_TAG_LISTS[list] & MAP_TAG_LIST_ONE;
    return MAP_TAG_LISTS[list] & ~MAP_TAG_LIST_ONE;
}

// Chapter 0 looks at bit 1 alone, while chapters 2, 4 and 5 want no progress at all. Progress 1 on
// a type 5 mission therefore still gives true in chapter 0 but false in chapter 4.
bool MapLocationTagNeedsVisit(const MapTagInputs& in)
{
    const bool c = in.progress & 2;
    switch (in.chapter) {
        case 0: return in.displayType == MAPTAG_TYPE_MISSION && !c;
        case 2: return (in.displayType == 5 || in.displayType == 6) && in.progress == 0;
        case 4:
        case 5: return in.displayType == MAPTAG_TYPE_MISSION && in.progress == 0;
        default: return false;
    }
}

// Returns the tokens from bottom to top; their order becomes the child order and depth in
// MaptagApplyImageSet. A combination without art gets the placeholder, so it shows up on the map.
std::vector<MapTagToken> MapLocationTagBuildImageSet(const MapTagInputs& in)
{
    std::vector<MapTagToken> set;
    set.reserve(16);
    const bool h = in.hover, s = in.selected;
    // Successor rows are settled before chapter and display type are looked at.
    if (in.flags & MAP_ROW_FLAG_SUCCESSOR) {
        if (in.mission == 374 || in.mission == 383) {
            // The selected flag counts as 0 or 1: unselected uses lists 25 and 26, selected uses
            // 27 and 28.
            set.push_back(N(25 + 2 * s));
            set.push_back(T(26 + 2 * s, h));
        } else if (in.mission >= 756 && in.mission <= 758) {
            set.push_back(T(45 + s, h));
        } else {
            set.push_back(P(h));
        }
        return set;
    }
    // These cases look the same in each chapter up to 5, so they go to ImagesCommon ahead of the
    // chapter's own tables.
    const bool common = (in.flags & MAP_ROW_FLAG_PORTS_ONLY) || s ||
                        in.displayType == MAPTAG_TYPE_NONE_BUT_MODE ||
                        (in.displayType == 18 && in.chapter != 5);
    // Stands before the common cases, so a selected or ports-only mission of such a chapter gets
    // the placeholder too.
    if (in.chapter > 5) {
        set.push_back(P(h));
        return set;
    }
    if (common || in.chapter == 0 || in.chapter == 1 || in.chapter == 3) {
        ImagesCommon(in, &set);
        return set;
    }
    const uint32_t t = in.displayType;
    if (in.chapter == 2) {
        static const uint32_t steps[3] = {18, 19, 20};
        switch (t) {
            case 1: case 12: case 15: set.push_back(T(21, h)); break;
            case 5: case 6: ImagesProgress(in, 16, steps, 17, true, &set); break;
            case 7: case 9: set.push_back(T(15, h)); AddFaction(in, &set); break;
            case 10: set.push_back(T(22, h)); AddFaction(in, &set); break;
            case 13: set.push_back(T(23, h)); AddFaction(in, &set); break;
            default: set.push_back(P(h)); break;
        }
        return set;
    }
    if (in.chapter == 4) {
        static const uint32_t steps[3] = {31, 32, 33};
        switch (t) {
            case 1: set.push_back(T(34, h)); break;
            case 5: ImagesProgress(in, 30, steps, 24, false, &set); break;
            case 9: set.push_back(T(29, h)); break;
            case 10: set.push_back(T(35, h)); break;
            case 13: set.push_back(T(36, h)); break;
            default: set.push_back(P(h)); break;
        }
        return set;
    }
    // Chapter 5 is the one left here: 0, 1 and 3 went to ImagesCommon, 2 and 4 have returned, and
    // higher ones got the placeholder.
    static const uint32_t steps[3] = {40, 41, 42};
    switch (t) {
        case 5: ImagesProgress(in, 39, steps, 24, false, &set); break;
        case 8: set.push_back(T(37, h)); break;
        case 9: set.push_back(T(38, h)); break;
        case 10: set.push_back(T(43, h)); break;
        case 13: set.push_back(T(44, h)); break;
        default: set.push_back(P(h)); break;
    }
    return set;
}

// Takes a snapshot of the game state, so that building the set depends on its inputs alone.
MapTagInputs MapLocationTagGetInputs(uint32_t mission, bool hover, bool selected)
{
    MapTagInputs in;
    in.mission = mission;
    in.hover = hover;
    in.selected = selected;
    // A bad mission keeps the defaults of MapTagInputs for the remaining fields, and no table is
    // read with it.
    if (mission >= MISSIONS)
        return in;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    in.chapter = row->world;
    in.flags = row->flags;
    in.displayType = GmMissionGetDisplayType(mission);
    in.mode = PartyCliIsMissionFlag();
    // The party's mode swaps the source from visited to completed. The mask keeps the value within
    // 0 to 3, which fits both its reading as two bits and as a count of steps.
    in.progress = (in.mode ? CharCliMapTestCompleted(mission) : CharCliMapTestVisited(mission)) & 3;
    const std::vector<uint32_t>& bits = CharCliGetProgressBits(MAPTAG_SET_TYPE_TWO);
    // One bit per mission in words of 32: mission 70 is bit 6 of word 2. A mission past the end of
    // the set counts as not set.
    in.typeTwoBit = mission / 32 < bits.size() && (bits[mission / 32] >> (mission % 32) & 1);
    in.faction = MapGetLocationFaction(mission);
    return in;
}

// Passing null goes back to RandGet.
void MapLocationTagSetRandom(MapTagRandomFunc func)
{
    s_random = func;
}

bool MapLocationTagListsExist()
{
    return !s_lists.empty();
}

// ---------------------------------------------------------------------------
// The shared image lists

namespace {

// Fills s_lists in list order, because a token's list index is used directly as the position in
// it. It must run on an empty vector, hence the first check.
void MaptagInitImageLists()
{
    ASSERT_MSG(s_lists.empty(), "!sm_locationImageLists.Count()");
    for (unsigned list = 0; list < LOCATION_IMAGE_LISTS; ++list) {
        bool single = false;
        const MapTagLayout& layout = MAP_TAG_LAYOUTS[MapTagListLayout(list, &single)];
        const GrDims image = {layout.imageW, layout.imageH};
        // The art of a single-image list is as large as that one image; otherwise it is a sheet
        // holding layout.count images.
        const GrDims art = single ? image : GrDims{layout.sheetW, layout.sheetH};
        s_lists.push_back(UiCtlImageListFromArt(MAPTAG_LIST_FORMAT, MAPTAG_LIST_STAGE,
                                                MAPTAG_LIST_FLAGS, image, art, MapTagListFile(list),
                                                single ? 1 : layout.count));
    }
    ASSERT_MSG(s_lists.size() == LOCATION_IMAGE_LISTS,
               "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

void MaptagReleaseImageLists()
{
    for (HFrameImageList list : s_lists)
        HandleCloseSafe(list);
    // Emptying the vector lets the next first tag pass the check in MaptagInitImageLists, and
    // makes MapLocationTagListsExist answer false.
    s_lists.clear();
}

// Geometry of a token: size, anchor and margins.
struct MaptagGeometry
{
    float w, h, ax, ay;
    // Elements 0 and 2 come off the width, 1 and 3 off the height.
    uint32_t margins[4];
};

MaptagGeometry MaptagTokenGeometry(const MapTagToken& token)
{
    if (token.imageTokenType == IMAGE_TOKEN_TYPE_PLACEHOLDER)
        return {MAPTAG_PLACEHOLDER_SIZE, MAPTAG_PLACEHOLDER_SIZE, MAPTAG_PLACEHOLDER_SIZE / 2,
                MAPTAG_PLACEHOLDER_SIZE / 2, {0, 0, 0, 0}};
    // The faction fill uses list 14's geometry.
    const unsigned list = token.imageTokenType == IMAGE_TOKEN_TYPE_IMAGE_LIST ? token.imageListIndex
                                                                              : 14;
    // The emblem token also lands on list 14, since the choice above only asks whether the type is
    // an image list.
    const MapTagLayout& l = MAP_TAG_LAYOUTS[MapTagListLayout(list, nullptr)];
    MaptagGeometry g = {float(l.imageW), float(l.imageH), float(l.anchorX), float(l.anchorY), {}};
    std::copy_n(l.margins, 4, g.margins);
    return g;
}

// One mission's mark. Its children and m_current describe the same thing and must change together,
// which MaptagApplyImageSet takes care of.
class CMaptagTag : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnMouseHover(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;

    // MISSIONS means that creation got no valid mission; MaptagBound then keeps the object out of
    // most messages.
    uint32_t m_mission = MISSIONS;
    // Token i is what child MAP_TAG_CHILD_IMAGE_FIRST + i shows.
    std::vector<MapTagToken> m_current;
    // Set through MAP_TAG_MSG_SET_STATE; the value 1 means selected, other values draw as
    // unselected.
    uint32_t m_state = 0;
    bool m_hover = false;
    // The measured size at the last layout request, kept to tell whether a new set needs another
    // one.
    FramePoint m_size = {0, 0};
};

bool MaptagHasGlow(const std::vector<MapTagToken>& set)
{
    return std::any_of(set.begin(), set.end(), [](const MapTagToken& t) { return t.glow; });
}

// Gives an image child the picture of a token and the opacity it rests at.
void MaptagSetChildImage(uint32_t child, const MapTagToken& token)
{
    if (token.imageTokenType == IMAGE_TOKEN_TYPE_PLACEHOLDER) {
        HGrTexture texture =
            GrBuildColorTexture(token.imageIndex ? MAPTAG_PLACEHOLDER_HOT : MAPTAG_PLACEHOLDER);
        HGrMaterial material = MapLayerMaterial(texture, GR_TEXOP_BLEND_ALPHA, 0);
        // The texture was needed to make the material, so this function's own handle to it ends
        // here.
        HandleCloseSafe(texture);
        CtlImgSetImage(child, material,
                       FramePoint{MAPTAG_PLACEHOLDER_SIZE, MAPTAG_PLACEHOLDER_SIZE},
                       FramePoint{1, 1}, FramePoint{0, 0});
        HandleCloseSafe(material);
    } else if (token.imageTokenType == IMAGE_TOKEN_TYPE_IMAGE_LIST ||
               token.imageTokenType == IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND) {
        const unsigned list =
            token.imageTokenType == IMAGE_TOKEN_TYPE_IMAGE_LIST ? token.imageListIndex : 14;
        bool single = false;
        const MapTagLayout& l = MAP_TAG_LAYOUTS[MapTagListLayout(list, &single)];
        // A single-image list accepts index 0 alone, so a token from T must not name such a list
        // while the mouse is over the tag.
        ASSERT_MSG(token.imageIndex < (single ? 1u : l.count),
                   "imageToken.imageIndex < imageList.GetImageCount()");
        FramePoint dims{}, pos{};
        // Without a complete set of lists the material is null, yet the child is still given the
        // image size of its layout.
        HGrMaterial material = s_lists.size() == LOCATION_IMAGE_LISTS && s_lists[list]
                                   ? FrameImageListGetImage(s_lists[list], token.imageIndex, &dims,
                                                            &pos)
                                   : nullptr;
        CtlImgSetImage(child, material, FramePoint{float(l.imageW), float(l.imageH)}, dims, pos);
        HandleCloseSafe(material);
    } else {
        // The holder's emblem: the client keeps no emblem art of holders,
        // so the image stays empty.
        CtlImgSetImage(child, nullptr, FramePoint{0, 0}, FramePoint{0, 0}, FramePoint{0, 0});
    }
    // A running pulse ends here: the child may have glowed before.
    const float opacity = token.glow ? MAPTAG_GLOW_LOW : 1.0f;
    // A glowing image rests at 0.2, the level from which MaptagGlow starts its upward fade.
    FrameFadeOpacity(child, opacity, opacity, 0, 0);
    FrameSetOpacity(child, opacity);
}

// The size is the largest width and the largest height over the tokens, each less its margins, and
// they may come from different images. A 64 wide image with margins 8 and 8 counts as 48; an empty
// set gives 0 by 0.
FramePoint MaptagMeasure(const std::vector<MapTagToken>& set)
{
    FramePoint size = {0, 0};
    for (const MapTagToken& token : set) {
        const MaptagGeometry g = MaptagTokenGeometry(token);
        size.x = std::max(size.x, g.w - float(g.margins[0]) - float(g.margins[2]));
        size.y = std::max(size.y, g.h - float(g.margins[1]) - float(g.margins[3]));
    }
    return size;
}

void MaptagPlaceChildren(CMaptagTag* tag, float w, float h)
{
    for (size_t i = 0; i < tag->m_current.size(); ++i) {
        const uint32_t child =
            FrameGetChild(tag->m_frameId, MAP_TAG_CHILD_IMAGE_FIRST + uint32_t(i));
        if (!child)
            continue;
        // Every image is placed with its anchor on the tag's centre. In a tag 64 high, an image 64
        // high with its anchor 20 from the top starts at 32 - 44 = -12; its top is then at 52, and
        // 20 below that is 32, the centre.
        const MaptagGeometry g = MaptagTokenGeometry(tag->m_current[i]);
        // Anchors count from the image's top; frames grow upward.
        FrameSetRect(child, FramePoint{w / 2 - g.ax, h / 2 - (g.h - g.ay)},
                     FramePoint{g.w, g.h});
    }
}

// Moves the children from the old set to the new one slot by slot. The old tokens in m_current are
// needed until the surplus children are gone, so m_current is replaced after that.
void MaptagApplyImageSet(CMaptagTag* tag, const std::vector<MapTagToken>& set)
{
    const uint32_t frame = tag->m_frameId;
    const bool hadGlow = MaptagHasGlow(tag->m_current);
    const size_t shared = std::min(set.size(), tag->m_current.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const uint32_t code = MAP_TAG_CHILD_IMAGE_FIRST + uint32_t(i);
        uint32_t child = FrameGetChild(frame, code);
        if (i < shared) {
            // An unchanged token is skipped, which also lets a running pulse go on undisturbed.
            if (!child || set[i] == tag->m_current[i])
                continue;
        } else {
            // Slots past the old set must be free; a child found here would mean that m_current
            // and the children have drifted apart.
            ASSERT_MSG(!child, "!FrameGetChild(m_frameId, imageChildCode)");
            child = FrameCreate(frame, 0, code, CtlImgProc, nullptr, nullptr);
            ASSERT_MSG(child, "imageFrameId");
            // Each image its own depth: images of one depth would draw in
            // no set order, and the set's later images lie on the earlier.
            FrameSetDepth(child, int32_t(i));
        }
        MaptagSetChildImage(child, set[i]);
    }
    // When the new set is shorter, the children beyond it are dropped. Their number comes from the
    // old m_current.
    for (size_t i = set.size(); i < tag->m_current.size(); ++i)
        if (const uint32_t child = FrameGetChild(frame, MAP_TAG_CHILD_IMAGE_FIRST + uint32_t(i)))
            FrameDestroy(child);
    tag->m_current = set;
    const bool hasGlow = MaptagHasGlow(set);
    // Either timer can be the pending one, so both are killed. If both sets glow, the timers are
    // left running and the pulse keeps its rhythm.
    if (hadGlow && !hasGlow) {
        FrameKillTimer(frame, MAPTAG_TIMER_UP);
        FrameKillTimer(frame, MAPTAG_TIMER_DOWN);
    } else if (!hadGlow && hasGlow) {
        // The remainder gives a delay from 0 to 1.299 s: r = 2000 leaves 700, so the first pulse
        // starts after 0.7 s. Tags made together thus don't blink in step.
        const uint32_t r = s_random ? s_random() : RandGet();
        FrameSetTimer(frame, MAPTAG_TIMER_UP, float(r % MAPTAG_GLOW_DELAY_MS) / 1000.0f);
    }
    const FramePoint size = MaptagMeasure(set);
    // Requests a new layout only for a real change of size; the tolerance of 0.01 absorbs
    // rounding.
    if (std::fabs(size.x - tag->m_size.x) > 0.01f || std::fabs(size.y - tag->m_size.y) > 0.01f) {
        tag->m_size = size;
        FrameUpdateRect(frame);
    }
}

// The way to refresh a tag after a change of hover, state or game data: it reads the inputs
// afresh, and the comparison in MaptagApplyImageSet keeps repeated calls cheap.
void MaptagRebuild(CMaptagTag* tag)
{
    MaptagApplyImageSet(tag, MapLocationTagBuildImageSet(MapLocationTagGetInputs(
                                 tag->m_mission, tag->m_hover, tag->m_state == 1)));
}

// Runs one half of the pulse and arms the timer of the other half, so the two keep each other
// going until MaptagApplyImageSet kills them.
void MaptagGlow(CMaptagTag* tag, uint32_t timer)
{
    const bool up = timer == MAPTAG_TIMER_UP;
    for (size_t i = 0; i < tag->m_current.size(); ++i) {
        if (!tag->m_current[i].glow)
            continue;
        if (const uint32_t child =
                FrameGetChild(tag->m_frameId, MAP_TAG_CHILD_IMAGE_FIRST + uint32_t(i)))
            FrameFadeOpacity(child, up ? MAPTAG_GLOW_LOW : MAPTAG_GLOW_HIGH,
                             up ? MAPTAG_GLOW_HIGH : MAPTAG_GLOW_LOW,
                             up ? MAPTAG_GLOW_UP_SECONDS : MAPTAG_GLOW_DOWN_SECONDS, 0);
    }
    // The next timer waits exactly as long as the fade just started: 0.2 s after the up timer, 1.1
    // s after the down timer.
    FrameSetTimer(tag->m_frameId, up ? MAPTAG_TIMER_DOWN : MAPTAG_TIMER_UP,
                  up ? MAPTAG_GLOW_UP_SECONDS : MAPTAG_GLOW_DOWN_SECONDS);
}

// The mission of a create parameter, MISSIONS for a bad one (logged).
uint32_t MaptagCreateMission(void* msg, const char* what)
{
    // The parameter points to a mission number and may be null; null and out-of-range numbers both
    // end as MISSIONS.
    const auto* mission = FrameCreateParam<uint32_t>(msg);
    if (mission && *mission < MISSIONS)
        return *mission;
    LOG_AT(2, "Map %s for mission %u not made", what, mission ? *mission : MISSIONS);
    return MISSIONS;
}

} // namespace

void CMaptagTag::OnCreate(void* msg)
{
    // Counting comes before the mission check, because OnDestroy takes one off for a tag with a
    // bad mission as well. The lists must also exist before MaptagRebuild asks for images.
    if (!s_tagFrames++)
        MaptagInitImageLists();
    m_mission = MaptagCreateMission(msg, "tag");
    if (m_mission == MISSIONS)
        return;
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    if (MapGetMissionAvailability(m_mission, nullptr) & MAP_AVAIL_TRAVEL)
        GmCursorArt(m_frameId, MAP_ART_CURSOR_DETAIL, MAP_CURSOR_HOT_SPOT);
    MaptagRebuild(this);
    for (uint32_t id : MAPTAG_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
}

void CMaptagTag::OnDestroy()
{
    // The last tag to go releases the shared lists, and the next one created loads them again.
    if (!--s_tagFrames)
        MaptagReleaseImageLists();
}

void CMaptagTag::OnMouseHover(void* msg)
{
    m_hover = msg != nullptr; // the gained flag itself
    // Changes the image index of tokens that have a hover picture; the other children stay as they
    // are.
    MaptagRebuild(this);
}

void CMaptagTag::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    MaptagPlaceChildren(this, size.x, size.y);
}

void CMaptagTag::OnMeasure(void* msg)
{
    // Answers from the tokens alone, without asking the children.
    FrameAnswerMeasure(msg, MaptagMeasure(m_current));
    KeepFromBase(1);
}

void CMaptagTag::OnTimer(void* msg)
{
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    if (rec->timerId == MAPTAG_TIMER_UP || rec->timerId == MAPTAG_TIMER_DOWN)
        MaptagGlow(this, rec->timerId);
    KeepFromBase();
}

int32_t MapLocationTagProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    auto* tag = MaptagBound<CMaptagTag>(hdr, msg, out, &answer);
    if (!tag)
        return answer;
    switch (hdr->msgId) {
        case FRAME_MSG_HIT_CLIENT: {
            // The base procedure answers first, so that the 0 written below is the final result of
            // the hit test.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            auto* hit = static_cast<FrameHitRec*>(msg);
            const ConstMissionClientData* row = ConstMissionGetClientData(tag->m_mission);
            const bool selectable =
                row->flags & (MAP_ROW_FLAG_PORTS_ONLY | MAP_ROW_FLAG_SUCCESSOR);
            // A selected tag no longer takes the mouse unless its row is ports-only or a
            // successor, and a type 2 tag never does.
            if (GmMissionGetDisplayType(tag->m_mission) == MAPTAG_TYPE_NONE_BUT_MODE ||
                (tag->m_state == 1 && !selectable))
                *hit->result = 0;
            return result;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            // The map may rebuild its labels on the click (and take this tag
            // and its object down), so the press ends here rather than in an
            // operation.
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // The double click id must be the click id plus one, since the low bit of doubleClick
            // is simply added. Presses of other buttons send nothing but are still answered with
            // 1.
            if (rec->button == 0)
                FrameNotifyParent(hdr->frameId, MAP_TAG_NOTIFY_CLICK + (rec->doubleClick & 1), 0, 0);
            return 1;
        }
        case MAP_TAG_MSG_GET_MISSION:
            ASSERT_MSG(out, "out");
            *static_cast<uint32_t*>(out) = tag->m_mission;
            return 1;
        case MAP_TAG_MSG_SET_STATE: {
            // A message without data means state 0.
            const uint32_t state = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (state != tag->m_state) {
                tag->m_state = state;
                MaptagRebuild(tag);
                FrameInvalidate(hdr->frameId);
            }
            return 1;
        }
        case PARTY_UI_MSG_MISSION_FLAG:
            MaptagRebuild(tag);
            return 0;
        case GUILD_UI_MSG_LOCATIONS:
            // Faction tokens don't say which faction they stand for, so a change of holder can
            // leave the set equal and the comparison would skip it. All children are therefore
            // remade.
            if (MapGetLocationFaction(tag->m_mission) != MAP_FACTION_NONE) {
                for (size_t i = 0; i < tag->m_current.size(); ++i)
                    if (const uint32_t child = FrameGetChild(
                            hdr->frameId, MAP_TAG_CHILD_IMAGE_FIRST + uint32_t(i)))
                        FrameDestroy(child);
                // Has to go with the destroyed children: with old tokens left, the rebuild would
                // treat the slots as shared, find no child and skip them.
                tag->m_current.clear();
                MaptagRebuild(tag);
            }
            return 0;
        case CHAR_UI_MSG_CHALLENGE_REMOVED:
        case QUEST_COMPLETE_UI_MEDAL:
        case QUEST_COMPLETE_UI_MISSION:
            // A removed challenge matters only to the tag of the map the player is on; the two
            // quest messages refresh every tag that gets them.
            if (hdr->msgId != CHAR_UI_MSG_CHALLENGE_REMOVED ||
                MissionCliGetMapId() == tag->m_mission)
                MaptagRebuild(tag);
            return 0;
        default:
            return UiCtlBoundProc<CMaptagTag>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// The label

namespace {

// Holds the name text and the tag as children, either of which may be missing, so each use looks
// the child up and checks it.
class CMaptagLabel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_mission = MISSIONS;
};

void MaptagLabelColor(const CMaptagLabel* label)
{
    const uint32_t text = FrameGetChild(label->m_frameId, MAP_LABEL_CHILD_NAME);
    if (!text)
        return;
    const uint32_t challenge = MapGetChallengeMission();
    // The label of mission 17 also lights up while the challenge mission is 837.
    const bool active =
        challenge == label->m_mission || (label->m_mission == 17 && challenge == 837);
    CtlTextSetColor(text, active ? MAP_LABEL_CHALLENGE_COLOR : 0);
}

// Makes or removes the tag child to match what is wanted now, and does nothing when it already
// matches, so it can be called again at any change.
void MaptagLabelUpdateTag(CMaptagLabel* label)
{
    const uint32_t avail = MapGetMissionAvailability(label->m_mission, nullptr);
    const ConstMissionClientData* row = ConstMissionGetClientData(label->m_mission);
    // A row of world 2 with the mode-only flag gets a tag in the party's mode even if its
    // availability alone would not give one.
    const bool wanted = (avail & MAP_AVAIL_TAG) ||
                        (row->world == 2 && (row->flags & MAPTAG_FLAG_MODE_ONLY) &&
                         PartyCliIsMissionFlag());
    const uint32_t tag = FrameGetChild(label->m_frameId, MAP_LABEL_CHILD_TAG);
    if (wanted && !tag) {
        // The tag gets the address of m_mission and copies the number during its own OnCreate.
        const uint32_t* param = &label->m_mission;
        FrameCreate(label->m_frameId, 0, MAP_LABEL_CHILD_TAG, MapLocationTagProc,
                    const_cast<uint32_t*>(param), u"Tag");
    } else if (!wanted && tag) {
        FrameDestroy(tag);
    }
}

} // namespace

void CMaptagLabel::OnCreate(void* msg)
{
    m_mission = MaptagCreateMission(msg, "label");
    if (m_mission == MISSIONS)
        return;
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const uint32_t avail = MapGetMissionAvailability(m_mission, nullptr);
    const ConstMissionClientData* row = ConstMissionGetClientData(m_mission);
    if (avail & MAP_AVAIL_NAME) {
        const uint32_t text = FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER, MAP_LABEL_CHILD_NAME,
                                          CtlTextProc, nullptr, u"Name");
        if (text) {
            // A row without a name gets an empty text instead of an encoded id.
            CtlTextSetCoded(text, row->name != CONST_TEXT_NONE ? TextEncodeId(row->name) : u"");
            FrameSetTextStyle(text, avail & MAP_AVAIL_TAG ? MAPTAG_TEXT_STYLE_BRIGHT
                                                          : MAPTAG_TEXT_STYLE_PLAIN);
        }
    }
    MaptagLabelUpdateTag(this);
    // Must follow the creation of the name, because the colour is set on that child.
    MaptagLabelColor(this);
    for (uint32_t id : MAPTAG_LABEL_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
}

void CMaptagLabel::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // An empty rectangle leaves the children where they are.
    if (size.x > 0 && size.y > 0) {
        const uint32_t tag = FrameGetChild(m_frameId, MAP_LABEL_CHILD_TAG);
        const uint32_t text = FrameGetChild(m_frameId, MAP_LABEL_CHILD_NAME);
        const FramePoint tagSize = tag ? FrameMeasure(tag, size) : FramePoint{0, 0};
        const FramePoint textSize = text ? FrameMeasure(text, size) : FramePoint{0, 0};
        // The tag centred, the name below it.
        if (tag)
            FrameSetRect(tag, FramePoint{(size.x - tagSize.x) / 2, (size.y - tagSize.y) / 2},
                         tagSize);
        // The name's top touches the tag's bottom. With a height of 100, a tag of 40 starts at 30
        // and a name of 10 at 20. Without a tag its size is 0, so the name hangs from the middle.
        if (text)
            FrameSetRect(
                text, FramePoint{(size.x - textSize.x) / 2, (size.y - tagSize.y) / 2 - textSize.y},
                textSize);
    }
}

void CMaptagLabel::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const FramePoint max = {rec->maxWidth, rec->maxHeight};
    const uint32_t tag = FrameGetChild(m_frameId, MAP_LABEL_CHILD_TAG);
    const uint32_t text = FrameGetChild(m_frameId, MAP_LABEL_CHILD_NAME);
    const FramePoint tagSize = tag ? FrameMeasure(tag, max) : FramePoint{0, 0};
    const FramePoint textSize = text ? FrameMeasure(text, max) : FramePoint{0, 0};
    // The name's height counts twice because the tag sits in the centre, so the room below it is
    // matched above. A tag of 40 and a name of 10 ask for 60; OnSize then puts the tag at 10 and
    // the name at 0.
    FrameAnswerMeasure(msg,
                       FramePoint{std::max(tagSize.x, textSize.x), tagSize.y + 2 * textSize.y});
    KeepFromBase(1);
}

int32_t MapLocationLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    auto* label = MaptagBound<CMaptagLabel>(hdr, msg, out, &answer);
    if (!label)
        return answer;
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            // The map may rebuild its labels on the click (and take this one
            // and its object down), so the notice ends here rather than in an
            // operation.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Only clicks from the tag go up, under the same id and with the same data; other
            // notices end here.
            if (rec->childCode == MAP_LABEL_CHILD_TAG &&
                (rec->notifyId == MAP_TAG_NOTIFY_CLICK ||
                 rec->notifyId == MAP_TAG_NOTIFY_DOUBLE_CLICK))
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, rec->data);
            return 0;
        }
        case MAP_TAG_MSG_GET_MISSION:
            ASSERT_MSG(out, "out");
            *static_cast<uint32_t*>(out) = label->m_mission;
            return 1;
        case MAP_TAG_MSG_SET_STATE: {
            uint32_t state = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (state > 1) {
                LOG_AT(2, "Map label state %u taken as 0", state);
                state = 0;
            }
            // The name is hidden while the label is selected, so state 1 shows the tag alone.
            if (const uint32_t text = FrameGetChild(hdr->frameId, MAP_LABEL_CHILD_NAME))
                FrameShow(text, state == 0);
            // The tag receives the state after the correction above, so it gets 0 or 1 from here.
            if (const uint32_t tag = FrameGetChild(hdr->frameId, MAP_LABEL_CHILD_TAG))
                FrameSendMessage(tag, MAP_TAG_MSG_SET_STATE, &state, nullptr);
            return 1;
        }
        case PARTY_UI_MSG_MISSION_FLAG:
            // The mode can add or remove the tag itself. An existing tag is registered for this
            // message too and redraws on its own.
            MaptagLabelUpdateTag(label);
            return 0;
        case CHAR_UI_MSG_CHALLENGE_NONE_SELECTED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED:
            MaptagLabelColor(label);
            return 0;
        default:
            return UiCtlBoundProc<CMaptagLabel>(hdr, msg, out);
    }
}
