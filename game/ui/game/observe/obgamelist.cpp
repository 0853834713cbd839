/*
 * Builds the observer browser's game list as nested frames: a scrolling list of categories, the
 * game entries inside them, and a card with the details of the selected game. A game enters
 * through the list's add message, is assigned a category that is created on demand, and becomes an
 * entry whose item code is the game key. Mouse presses travel the other way as notifications, from
 * entry to category to list to the list's parent. The list's m_selected holds the one selection
 * across categories, and the card looks its game up by key in the mission client's table.
 */
#include "game/ui/game/observe/obgamelist.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/consttime.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/observe/obauto.h"
#include "game/ui/game/observe/oblaidout.h"
#include "game/ui/uimissionimage.h"
#include "game/ui/uitabard.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// Category messages.
enum : uint32_t
{
    // Sent by CObGameList to its category items and answered in ObGameCategoryProc. Small
    // arguments such as a key travel in the msg pointer itself, while larger ones are passed by
    // address.
    OBLIST_CAT_MSG_CLEAR_SELECTION = 70,
    OBLIST_CAT_MSG_ADD = 72,     // msg: const MissionCliObservedGame*
    OBLIST_CAT_MSG_COLLECT = 73, // msg: const ObListCollect*
    OBLIST_CAT_MSG_IS_EMPTY = 74,
    OBLIST_CAT_MSG_NAME = 75,     // out: TArray<char16_t>
    OBLIST_CAT_MSG_SELECTED = 76, // out: uint32_t
    OBLIST_CAT_MSG_REMOVE = 77,   // msg: the key
    OBLIST_CAT_MSG_SELECT_FIRST = 78,
};
// Category notifications to the list.
const uint32_t OBLIST_CAT_NOTIFY_ACTIVATED = 8;
// The param is 1 when the category was expanded and 0 when it was collapsed.
const uint32_t OBLIST_CAT_NOTIFY_TOGGLED = 9;
// Sent when the header reports its name decoded, so that the list sorts this category again.
const uint32_t OBLIST_CAT_NOTIFY_RESORT = 10;
const uint32_t OBLIST_CAT_NOTIFY_SELECTED = 11; // param: the key
// Entry messages beyond the selection's.
const uint32_t OBLIST_ENTRY_MSG_MINUTES = 72; // out: uint32_t
// Entry notification: activate (a select goes to the list as
// CTLFRAMELIST_ITEM_NOTIFY_SELECT).
const uint32_t OBLIST_ENTRY_NOTIFY_ACTIVATE = 8;
// The card's minute clock.
const uint32_t OBLIST_CARD_TIMER = 0;
// Half of OBLIST_MINUTE_MS, in seconds, so the card looks at the clock about twice for each minute
// it can show.
const float OBLIST_CARD_PERIOD = 30;
const uint32_t OBLIST_MINUTE_MS = 60000;

// Text ids. The event number takes one number, the title two coded texts and the time one coded
// text; the others are used without parameters.
const uint32_t OBLIST_TEXT_EVENTS = 2663;
const uint32_t OBLIST_TEXT_EVENT_NUMBER = 2670;
const uint32_t OBLIST_TEXT_TITLE = 835;
const uint32_t OBLIST_TEXT_OPPONENTS = 834;
const uint32_t OBLIST_TEXT_VERSUS = 833;
const uint32_t OBLIST_TEXT_TIME = 829;
// The entries' titles and the card's versus line have a soft shadow.
const uint32_t OBLIST_FONT_FLAGS = GR_FONT_SOFT_SHADOW;
const int32_t OBLIST_STYLE_TEAM = 8;
const int32_t OBLIST_STYLE_MISSION = 7;
// The tabard's colour for a team whose own colour is 0.
const uint32_t OBLIST_TEAM_DEFAULT = 7;
const uint32_t OBLIST_VIEW_STYLES =
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE;
// The mission rows' display types with an icon of their own.
const uint32_t OBLIST_DISPLAY_ICON_0 = 3;
// The number in the name is the icon ObGameEntryIcon returns, and the value is the map type that
// selects it: map type 16 gives icon 30.
const uint32_t OBLIST_DISPLAY_ICON_30 = 16;
// A map id, unlike the two map types above.
const uint32_t OBLIST_MISSION_ICON_3 = 75;

// The entries' icons: 31 of 24 x 24 on a 256 x 128 sheet.
const uint32_t OBLIST_ART_ICONS = 144560;
// Valid icon indices are 0 to 30, so icon 30 is the last on the sheet.
const unsigned OBLIST_ICONS = 31;
const float OBLIST_ICON = 24;
// Shared by the entries: each one acquires the images in OnCreate and releases them in its
// destructor, so the two calls must stay paired.
UiCtlSharedImages s_images = {
    UiCtlBlendedArt(GR_FORMAT_DXT3, {24, 24}, {256, 128}, OBLIST_ART_ICONS, OBLIST_ICONS)};

const float OBLIST_ENTRY_HEIGHT = 26;
const float OBLIST_HEADER_HEIGHT = 22;
const float OBLIST_CARD_HEIGHT = 96;
const float OBLIST_GAP = 4;
const float OBLIST_TABARD_W = 32;
const float OBLIST_PICTURE = 64;

// Creation parameter of a category. Add builds it on its stack, so OnCreate has to take what it
// needs before it returns.
struct ObListCategoryCreate
{
    uint32_t category;
    const char16_t* name;
};

// A request for game keys. The selection is one of the OB_KEYS_ values, and the vector belongs to
// the caller; keys are appended to it, so one request can be passed through several categories.
struct ObListCollect
{
    uint32_t selection;
    std::vector<uint32_t>* keys;
};

// Reads a number that was sent in place of a pointer. Such a msg must not be dereferenced.
uintptr_t ObListWord(const void* msg)
{
    return reinterpret_cast<uintptr_t>(msg);
}

// A team's name as a coded text.
const char16_t* ObListTeamName(const MissionCliObserveTeam& team)
{
    return TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, team.name ? team.name : u"",
                      TEXT_PARAM_END);
}

// Colour 0 stands for a team without a colour and gives the normal text colour. That colour is
// also the starting value for the lookup, so the result is defined even if the lookup writes
// nothing.
uint32_t ObListTeamColor(uint32_t colour)
{
    if (!colour)
        return UI_COLOR_TEXT;
    uint32_t rgba = UI_COLOR_TEXT;
    ConstColorTeamGet(&rgba, colour);
    return rgba;
}

// ---------------------------------------------------------------------------
// Entry

class CObGameEntry : public CObLaidOut
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* createParam = FrameCreateParam<MissionCliObservedGame>(msg);
        ASSERT_MSG(createParam, "game");
        const auto& game = *createParam;
        // A snapshot from the moment the entry is made. The sort handler reads it through
        // OBLIST_ENTRY_MSG_MINUTES; the card keeps a running count of its own.
        m_minutes = game.minutes;
        const uint32_t event = ObGameEvent(game);
        // The same test that puts a game into category 0. Games of different events share that
        // category, so their rows carry the event's name as an extra text.
        m_special = ObGameType(game) == 0 && event >= 1 && event <= OB_EVENT_LAST;
        const HFrameImageList icons = UiCtlSharedImagesAcquire(&s_images);
        if (m_special) {
            const uint32_t text =
                FrameCreate(m_frameId, 0, OB_ENTRY_EVENT, CtlTextProc,
                            const_cast<char16_t*>(TextEncodeId(ConstObserveGetCategoryText(event))),
                            u"TxtEvent");
            FrameSetTextStyle(text, OBLIST_STYLE_MISSION);
        }
        const uint32_t title =
            FrameCreate(m_frameId, 0, OB_ENTRY_TITLE, CtlTextProc,
                        const_cast<char16_t*>(ObGameEntryTitle(game)), u"TxtTitle");
        CtlTextSetFlags(title, OBLIST_FONT_FLAGS);
        CtlTextSetColor(title, UI_COLOR_TEXT);
        CtlImageRecord icon{icons, ObGameEntryIcon(game)};
        const uint32_t image =
            FrameCreate(m_frameId, 0, OB_ENTRY_ICON, CtlImageListProc, &icon, u"Icon");
        // Hiding the frame does not free its space: Layout reserves the icon's width either way,
        // which keeps the titles aligned.
        if (icon.imageIndex == OB_ENTRY_NO_ICON)
            FrameShow(image, 0);
        // The highlight behind a selected row. It is created hidden and SetSelected shows it.
        const uint32_t select =
            FrameCreate(m_frameId, 0, OB_ENTRY_SELECT, UiCtlPanelProc, nullptr, u"Select");
        FrameSetDepth(select, -2);
        FrameShow(select, 0);
        FrameSetMouseFlags(select, 0, UI_CTL_MOUSE_ALL);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    // A left press on the entry selects it, a double one activates it.
    void OnMouseDown(void* msg) override
    {
        const auto* rec = static_cast<const FrameMouseRec*>(msg);
        if (rec && rec->button == 0 && rec->over) {
            KeepFromBase();
            // The parent is the category's entry list. The select id is the frame list's own, so
            // the list makes the selection; the activate id is specific to these entries and is
            // picked up in CObGameCategory::OnNotify.
            FrameNotifyParent(m_frameId,
                              (rec->doubleClick & 1) ? OBLIST_ENTRY_NOTIFY_ACTIVATE
                                                     : CTLFRAMELIST_ITEM_NOTIFY_SELECT,
                              0, 0);
        }
    }

    // A row as wide as it is offered.
    FramePoint Measure(const FrameMeasureRec& rec) override
    {
        return FramePoint{rec.maxWidth, OBLIST_ENTRY_HEIGHT};
    }

    // Gives back the image reference that OnCreate acquired.
    ~CObGameEntry() override { UiCtlSharedImagesRelease(&s_images); }

    // Called for the list's select and deselect messages, so the row's look follows the selection
    // the list holds and is not decided by the mouse press.
    void SetSelected(bool selected)
    {
        CtlTextSetColor(FrameGetChild(m_frameId, OB_ENTRY_TITLE),
                        selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
        FrameShow(FrameGetChild(m_frameId, OB_ENTRY_SELECT), selected ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    void Layout(float width, float height) override
    {
        FrameSetRect(FrameGetChild(m_frameId, OB_ENTRY_SELECT), FramePoint{0, 0},
                     FramePoint{width, height});
        FrameSetRect(FrameGetChild(m_frameId, OB_ENTRY_ICON),
                     FramePoint{OBLIST_GAP, (height - OBLIST_ICON) / 2},
                     FramePoint{OBLIST_ICON, OBLIST_ICON});
        const float left = OBLIST_GAP * 2 + OBLIST_ICON;
        // A row 300 wide leaves 300 - 32 - 4 = 264 for the texts; with an event name that is split
        // into 105.6 for the event and 158.4 for the title. Rows narrower than 36 get 0 instead of
        // a negative width.
        const float rest = std::max(width - left - OBLIST_GAP, 0.0f);
        // The child exists only for special events, so its presence decides the split and no
        // second test of the event is needed.
        if (const uint32_t event = FrameGetChild(m_frameId, OB_ENTRY_EVENT)) {
            FrameSetRect(event, FramePoint{left, 0}, FramePoint{rest * 0.4f, height});
            FrameSetRect(FrameGetChild(m_frameId, OB_ENTRY_TITLE),
                         FramePoint{left + rest * 0.4f, 0}, FramePoint{rest * 0.6f, height});
        } else {
            FrameSetRect(FrameGetChild(m_frameId, OB_ENTRY_TITLE), FramePoint{left, 0},
                         FramePoint{rest, height});
        }
    }

    uint32_t m_minutes = 0;
    bool m_special = false;
};

// ---------------------------------------------------------------------------
// Category

uint32_t ObListEntryMinutes(uint32_t entry)
{
    // Sort handlers receive frame ids, so the minutes are fetched by message instead of from the
    // object.
    return FrameAsk<uint32_t>(entry, OBLIST_ENTRY_MSG_MINUTES);
}

// Gives 1 when the left game has more minutes and 0 otherwise: 12 against 5 gives 1, while 5
// against 12 and 5 against 5 give 0.
int ObGameCategoryCompareGames(uint32_t lhs, uint32_t rhs)
{
    return ObListEntryMinutes(lhs) > ObListEntryMinutes(rhs);
}

// One collapsible group of games. Its expanded state is not stored in a field: it is the
// visibility of the entries frame, which Place, Collect and Expanded all read.
class CObGameCategory : public CObLaidOut
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* createParam = FrameCreateParam<ObListCategoryCreate>(msg);
        ASSERT_MSG(createParam, "createParam");
        const auto& create = *createParam;
        m_category = create.category;
        const uint32_t header =
            FrameCreate(m_frameId, 0, OB_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                        const_cast<char16_t*>(create.name), u"Header");
        const uint32_t entries = FrameCreate(m_frameId, 0, OB_CATEGORY_CHILD_ENTRIES,
                                             CtlFrameListSelProc, nullptr, u"Entries");
        CtlFrameListSetSortHandler(entries, ObGameCategoryCompareGames);
        FrameSetMouseFlags(entries, 0, UI_CTL_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        // The flag means collapsed, so a clear flag starts the category open. Category 3 uses flag
        // 30; categories from 9 on have no flag and start open each time.
        const unsigned pref = ObCategoryPrefFlag(m_category);
        const bool expanded = !pref || !PrefGetFlag(pref);
        // Header and entries are set from the same value, because the header draws the state while
        // the rest of the class reads it from the entries' visibility.
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(expanded ? 1 : 0)), nullptr);
        FrameShow(entries, expanded ? 1 : 0);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        OnNotify(*static_cast<const FrameNotifyRec*>(msg));
    }

    // Layout and Measure share Place, so the height reported and the height laid out come from the
    // same sum.
    void Layout(float width, float) override { Place(width, true); }
    FramePoint Measure(const FrameMeasureRec& rec) override
    {
        return FramePoint{rec.maxWidth, Place(rec.maxWidth, false)};
    }

    uint32_t Entries() const { return FrameGetChild(m_frameId, OB_CATEGORY_CHILD_ENTRIES); }
    bool Expanded() const { return FrameIsShown(Entries()); }

    void Collect(const ObListCollect& rec) const
    {
        ASSERT_MSG(rec.keys, "gameKeys");
        // A category is either collapsed or expanded as a whole, so it contributes all its keys or
        // none. Other selections, such as OB_KEYS_ALL, pass both tests.
        if ((rec.selection == OB_KEYS_COLLAPSED && Expanded()) ||
            (rec.selection == OB_KEYS_EXPANDED && !Expanded()))
            return;
        uint32_t code = 0;
        // The item codes are the game keys. Each step continues after the code the previous one
        // wrote, and a zero item ends the walk, at once for an empty category.
        for (uint32_t item = CtlFrameListGetRelativeItem(Entries(), CTLFRAMELIST_FIRST, 0, &code);
             item; item = CtlFrameListGetRelativeItem(Entries(), CTLFRAMELIST_AFTER, code, &code))
            rec.keys->push_back(code);
    }

    // Key 0 doubles as no selection, which the list relies on when it asks the categories in turn.
    uint32_t Selected() const
    {
        uint32_t key = 0;
        return CtlFrameListGetSelection(Entries(), &key) ? key : 0;
    }

    void OnToggled(bool expanded)
    {
        // The flag stores the opposite of expanded. Categories without a flag still toggle, but
        // the state is not remembered.
        if (const unsigned pref = ObCategoryPrefFlag(m_category))
            PrefSetFlag(pref, expanded ? 0 : 1);
        FrameShow(Entries(), expanded ? 1 : 0);
        // The category's height has changed, so its parent has to place the categories again.
        FrameInvalidate(FrameGetParent(m_frameId));
        FrameNotifyParent(m_frameId, OBLIST_CAT_NOTIFY_TOGGLED, expanded ? 1 : 0, 0);
    }

    // Turns notifications from the header and the entry list into the category's own. Those about
    // a game carry its key as the param, because the outer list sees the category as the sender
    // and could not tell the game otherwise.
    void OnNotify(const FrameNotifyRec& rec)
    {
        if (rec.childCode == OB_CATEGORY_CHILD_HEADER) {
            if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
                OnToggled(rec.param != 0);
            else if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_DECODED && rec.param == 0)
                FrameNotifyParent(m_frameId, OBLIST_CAT_NOTIFY_RESORT, 0, 0);
            return;
        }
        if (rec.childCode != OB_CATEGORY_CHILD_ENTRIES)
            return;
        // A notification from a single entry arrives wrapped in one from the entry list; the inner
        // record's childCode is the game key. Anything not wrapped comes from the entry list
        // itself.
        if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec)) {
            if (item->notifyId == OBLIST_ENTRY_NOTIFY_ACTIVATE)
                FrameNotifyParent(m_frameId, OBLIST_CAT_NOTIFY_ACTIVATED, item->childCode, 0);
        } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED ||
                   rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
            // Two receivers are addressed through the same parent: the first id selects this
            // category as an item of the frame list, the second carries the game key on to
            // CObGameList. After a cleared selection the key is 0.
            FrameNotifyParent(m_frameId, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
            FrameNotifyParent(m_frameId, OBLIST_CAT_NOTIFY_SELECTED, Selected(), 0);
        }
    }

    // The header over the entries, stacked from the top (frame rectangles
    // count from the bottom left).
    float Place(float width, bool apply)
    {
        // Sizes start at zero, so a hidden entry list adds no height and a collapsed category is
        // as tall as its header.
        FramePoint sizes[2] = {};
        const uint32_t codes[2] = {OB_CATEGORY_CHILD_HEADER, OB_CATEGORY_CHILD_ENTRIES};
        float height = 0;
        for (unsigned i = 0; i < 2; ++i) {
            const uint32_t child = FrameGetChild(m_frameId, codes[i]);
            // The height offered is practically unlimited: the entries report their full height,
            // and scrolling is left to the view around the categories.
            if (child && FrameIsShown(child))
                sizes[i] = FrameMeasure(child, FramePoint{width, 1e30f});
            // The header keeps at least its design's height.
            if (i == 0)
                sizes[i].y = std::max(sizes[i].y, OBLIST_HEADER_HEIGHT);
            height += sizes[i].y;
        }
        if (apply) {
            // Stacking starts from the summed height, not from the height of the frame. With a
            // header of 22 and entries of 78 the sum is 100: the header goes to y 78 and the
            // entries to y 0.
            float top = height;
            for (unsigned i = 0; i < 2; ++i) {
                top -= sizes[i].y;
                if (sizes[i].y > 0)
                    FrameSetRect(FrameGetChild(m_frameId, codes[i]), FramePoint{0, top},
                                 FramePoint{width, sizes[i].y});
            }
        }
        return height;
    }

    // Until OnCreate sets it, this value lies past the last category and has no preference flag.
    uint32_t m_category = OB_CATEGORIES;
};

// ---------------------------------------------------------------------------
// Card

class CObGameCard : public CObLaidOut
{
  public:
    void OnCreate(void*) override
    {
        const struct
        {
            uint32_t code;
            const char16_t* name;
            int32_t style;
            uint32_t fontFlags;
        } texts[] = {{OB_CARD_TEAM_1, u"TxtTeam1", OBLIST_STYLE_TEAM, 0},
                     {OB_CARD_TEAM_2, u"TxtTeam2", OBLIST_STYLE_TEAM, 0},
                     {OB_CARD_VERSUS, u"TxtVersus", 0, OBLIST_FONT_FLAGS},
                     {OB_CARD_MISSION, u"TxtMission", OBLIST_STYLE_MISSION, 0},
                     {OB_CARD_TIME, u"TxtTime", 0, 0}};
        for (const auto& t : texts) {
            // The versus line is the one fixed text. The others start empty and are filled by Show
            // when a game is selected.
            const char16_t* text =
                t.code == OB_CARD_VERSUS ? TextEncodeId(OBLIST_TEXT_VERSUS) : nullptr;
            const uint32_t frame = FrameCreate(m_frameId, 0, t.code, CtlTextProc,
                                               const_cast<char16_t*>(text), t.name);
            if (t.style)
                FrameSetTextStyle(frame, t.style);
            if (t.fontFlags)
                CtlTextSetFlags(frame, t.fontFlags);
        }
        const uint32_t tabard1 =
            FrameCreate(m_frameId, 0, OB_CARD_TABARD_1, UiTabardProc, nullptr, u"TabardTeam1");
        FrameSetDepth(tabard1, -2);
        const uint32_t tabard2 =
            FrameCreate(m_frameId, 0, OB_CARD_TABARD_2, UiTabardProc, nullptr, u"TabardTeam2");
        FrameSetDepth(tabard2, -1);
        uint32_t none = UI_MISSION_IMAGE_NONE;
        FrameCreate(m_frameId, UI_MISSION_IMAGE_STYLE_NO_CAPTION, OB_CARD_PICTURE,
                    UiMissionImageProc, &none, u"ImgMission");
        // There is no game yet, so the card starts blank; Show makes the children visible.
        ShowChildren(false);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnTimer(void* msg) override
    {
        const auto* rec = static_cast<const FrameTimerRec*>(msg);
        if (rec && rec->timerId == OBLIST_CARD_TIMER)
            Tick();
        KeepFromBase();
    }

    FramePoint Measure(const FrameMeasureRec& rec) override
    {
        return FramePoint{rec.maxWidth, OBLIST_CARD_HEIGHT};
    }

    void ShowChildren(bool show)
    {
        // Relies on the child codes forming one run from the first team's text to the picture. A
        // new child needs a code inside that run to be shown and hidden with the rest.
        for (uint32_t code = OB_CARD_TEAM_1; code <= OB_CARD_PICTURE; ++code)
            FrameShow(FrameGetChild(m_frameId, code), show ? 1 : 0);
    }

    // Fills one side of the card. A colour of 0 gives the normal text colour and the default
    // tabard colour, and a null cape means no emblem. The cape points into an array local to Show,
    // so it is valid only during this call.
    void SetTeam(uint32_t textCode, uint32_t tabardCode, const char16_t* name, uint32_t colour,
                 const GuildCliCape* cape)
    {
        const uint32_t text = FrameGetChild(m_frameId, textCode);
        CtlTextSetCoded(text, name);
        CtlTextSetColor(text, ObListTeamColor(colour));
        UiTabardRecord tabard{colour ? colour : OBLIST_TEAM_DEFAULT, cape};
        FrameSendMessage(FrameGetChild(m_frameId, tabardCode), UI_CTL_TABARD_MSG_SET, &tabard,
                         nullptr);
    }

    void WriteTime()
    {
        // The minutes are turned into seconds for the formatter, so 5 minutes are passed as 300,
        // and the formatted time is set into the line as a coded parameter.
        CtlTextSetCoded(FrameGetChild(m_frameId, OB_CARD_TIME),
                        TextEncode(OBLIST_TEXT_TIME, TEXT_PARAM_CODED_1,
                                   ConstTimeFormatElapsed(m_minutes * 60), TEXT_PARAM_END));
    }

    void Show(uint32_t key)
    {
        const MissionCliObservedGame* game = key ? ObGameFind(key) : nullptr;
        // Key 0 and a key that has left the table end the same way: the card is blanked and its
        // clock stopped, so no tick writes a time for a game that is not shown.
        if (!game) {
            ShowChildren(false);
            FrameKillTimer(m_frameId, OBLIST_CARD_TIMER);
            return;
        }
        ShowChildren(true);
        // The count restarts from the table's minutes, and the current clock value becomes the
        // point from which Tick measures.
        m_minutes = game->minutes;
        m_lastUpdate = TimeGetMs();
        WriteTime();
        FrameSetTimer(m_frameId, OBLIST_CARD_TIMER, OBLIST_CARD_PERIOD);
        GuildCliCape capes[2];
        for (unsigned i = 0; i < 2; ++i) {
            const uint32_t* e = game->teams[i].emblem;
            // The emblem's seven words are copied for both teams regardless; hasEmblem decides
            // below whether the address is handed on.
            capes[i] = GuildCliCape{e[0], e[1], e[2], e[3], e[4], e[5], e[6]};
        }
        const MissionCliObserveTeam& t1 = game->teams[0];
        SetTeam(OB_CARD_TEAM_1, OB_CARD_TABARD_1, ObListTeamName(t1), t1.colour,
                t1.hasEmblem ? &capes[0] : nullptr);
        // With one team the second side shows the general opponents text, with colour 0 and no
        // emblem.
        if (game->teamCount == 2) {
            const MissionCliObserveTeam& t2 = game->teams[1];
            SetTeam(OB_CARD_TEAM_2, OB_CARD_TABARD_2, ObListTeamName(t2), t2.colour,
                    t2.hasEmblem ? &capes[1] : nullptr);
        } else {
            SetTeam(OB_CARD_TEAM_2, OB_CARD_TABARD_2, TextEncodeId(OBLIST_TEXT_OPPONENTS), 0,
                    nullptr);
        }
        // The range test comes before the lookup. Without a row the map name becomes the empty
        // text id and the picture receives MISSIONS, one past the last valid map id.
        const ConstMissionClientData* row =
            game->mapId < MISSIONS ? ConstMissionGetClientData(game->mapId) : nullptr;
        CtlTextSetCoded(FrameGetChild(m_frameId, OB_CARD_MISSION),
                        TextEncodeId(row ? row->name : UI_TEXT_NONE));
        FrameSendMessage(FrameGetChild(m_frameId, OB_CARD_PICTURE), UI_MISSION_IMAGE_MSG_SET,
                         reinterpret_cast<void*>(uintptr_t(row ? game->mapId : MISSIONS)),
                         nullptr);
        FrameInvalidate(m_frameId);
    }

    // The time shown moves on by whole minutes.
    void Tick()
    {
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
        // 0x10 it gives 32.
        const uint32_t passed = now - m_lastUpdate;
        if (passed >= OBLIST_MINUTE_MS) {
            m_minutes += passed / OBLIST_MINUTE_MS;
            m_lastUpdate = now;
            WriteTime();
        }
        // Set again on each tick, also when no full minute has passed, so that the clock goes on
        // until Show stops it.
        FrameSetTimer(m_frameId, OBLIST_CARD_TIMER, OBLIST_CARD_PERIOD);
    }

    // A child placed by its distance from the card's top.
    void Put(uint32_t code, float x, float top, float w, float h, float height)
    {
        // Frame rectangles count from the bottom, so the distance from the top is turned over: a
        // child 64 high at top 0 of a card 96 high gets y 32.
        FrameSetRect(FrameGetChild(m_frameId, code), FramePoint{x, height - top - h},
                     FramePoint{w, h});
    }

    void Layout(float width, float height) override
    {
        // Picture on the left; the teams with their tabards beside it, the
        // map's name and the time along the bottom.
        const float line = height / 5;
        // The height is divided into five lines and the picture takes at most four, leaving the
        // last for the map name and time. At height 96 a line is 19.2 and the picture 64; at
        // height 50 it shrinks to 40.
        const float picture = std::min(OBLIST_PICTURE, line * 4);
        Put(OB_CARD_PICTURE, 0, 0, picture, picture, height);
        const float left = picture + OBLIST_GAP;
        const float textX = left + OBLIST_TABARD_W + OBLIST_GAP;
        const float textW = std::max(width - textX, 0.0f);
        Put(OB_CARD_TABARD_1, left, 0, OBLIST_TABARD_W, line * 2, height);
        Put(OB_CARD_TEAM_1, textX, 0, textW, line, height);
        Put(OB_CARD_VERSUS, textX, line, textW, line, height);
        Put(OB_CARD_TABARD_2, left, line * 2, OBLIST_TABARD_W, line * 2, height);
        Put(OB_CARD_TEAM_2, textX, line * 2, textW, line, height);
        Put(OB_CARD_MISSION, 0, line * 4, width * 0.6f, line, height);
        Put(OB_CARD_TIME, width * 0.6f, line * 4, width * 0.4f, line, height);
    }

    // The minutes shown, advanced by Tick, and below them the clock value in milliseconds at which
    // they were last brought up to date.
    uint32_t m_minutes = 0;
    uint32_t m_lastUpdate = 0;
};

// ---------------------------------------------------------------------------
// List

int ObGameListCompareCategories(uint32_t lhs, uint32_t rhs)
{
    // A category item's code is its category number, so the comparison gives 1 when the left
    // number is higher: 7 against 3 gives 1, 3 against 7 gives 0. Names are asked for only when
    // the codes are equal.
    const uint32_t a = FrameGetCode(lhs), b = FrameGetCode(rhs);
    if (a != b)
        return a > b;
    const TArray<char16_t> nameA = FrameAsk<TArray<char16_t>>(lhs, OBLIST_CAT_MSG_NAME);
    const TArray<char16_t> nameB = FrameAsk<TArray<char16_t>>(rhs, OBLIST_CAT_MSG_NAME);
    // When a name is empty there is nothing to compare: the result is 1 if only the right one is
    // empty, otherwise 0.
    if (!nameA.Count() || !nameB.Count())
        return nameA.Count() > nameB.Count();
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

// Owns the category view and the card, and keeps a single selection although each category has a
// selectable list of its own. It passes selection, activation and toggling on to its parent with
// the game key or state as the param.
class CObGameList : public CObLaidOut
{
  public:
    void OnCreate(void*) override
    {
        UiCtlFrameListViewCreate(m_frameId, OBLIST_VIEW_STYLES, OB_GAME_LIST_CHILD_VIEW,
                                 u"Categories");
        CtlFrameListSetSortHandler(Categories(), ObGameListCompareCategories);
        FrameCreate(m_frameId, 0, OB_GAME_LIST_CHILD_CARD, ObGameCardProc, nullptr, u"Card");
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        OnNotify(*static_cast<const FrameNotifyRec*>(msg));
    }

    // The list takes all it is offered.
    FramePoint Measure(const FrameMeasureRec& rec) override
    {
        return FramePoint{rec.maxWidth, rec.maxHeight};
    }

    uint32_t Categories() const { return ObGameListCategories(m_frameId); }

    // Every category item, in order.
    std::vector<uint32_t> Items() const
    {
        // The ids are copied out first, so a caller such as Remove can delete items while it goes
        // through them.
        std::vector<uint32_t> items;
        const uint32_t list = Categories();
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
            items.push_back(item);
        return items;
    }

    void Add(const MissionCliObservedGame& game)
    {
        const uint32_t type = ObGameType(game), event = ObGameEvent(game);
        // Filtering here means that the categories receive games with a type of at most 9, an
        // event of at most 24 and one or two teams.
        if (!ObGameIsShowable(type, event, game.teamCount)) {
            LOG_AT(2, "Observe: game %u of type %u, event %u, %u teams is not listed", game.gameKey,
                   type, event, game.teamCount);
            return;
        }
        const uint32_t category = ObGameCategory(type, event);
        const uint32_t list = Categories();
        // The category number serves as the item code, which keeps a category from being created
        // twice. Its name is taken from the game that first needs it.
        uint32_t item = CtlFrameListGetItemFrameId(list, category);
        if (!item) {
            ObListCategoryCreate create{category, ObGameCategoryName(category, game)};
            item = CtlFrameListAddItem(list, 0, category, ObGameCategoryProc, &create);
        }
        if (item)
            FrameSendMessage(item, OBLIST_CAT_MSG_ADD, const_cast<MissionCliObservedGame*>(&game),
                             nullptr);
    }

    // The caller knows the key but not the category, so the request goes to each category and
    // those without the game ignore it. A category left empty is removed with its header.
    void Remove(uint32_t key)
    {
        for (uint32_t item : Items()) {
            FrameSendMessage(item, OBLIST_CAT_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(key)),
                             nullptr);
            const uint32_t empty = FrameAsk<uint32_t>(item, OBLIST_CAT_MSG_IS_EMPTY);
            if (empty)
                CtlFrameListRemoveItem(Categories(), FrameGetCode(item));
        }
        // The selected game is gone: this clears the categories, blanks the card and tells the
        // parent that key 0 is selected.
        if (key && key == m_selected)
            SetGame(0, 0);
    }

    // Asks the categories in order and takes the first selection found. This also writes
    // m_selected, so it is more than a query; when nothing is selected it returns 0 and leaves the
    // field as it was.
    uint32_t Selection()
    {
        for (uint32_t item : Items()) {
            const uint32_t key = FrameAsk<uint32_t>(item, OBLIST_CAT_MSG_SELECTED);
            if (key) {
                m_selected = key;
                return key;
            }
        }
        return 0;
    }

    // Makes key the single selection, or clears it for key 0. The field is written before the
    // other categories are cleared, because their clearing can be reported back to OnNotify, which
    // must already compare with the new key; with the old one it would take the report as the end
    // of the selection.
    void SetGame(uint32_t categoryCode, uint32_t key)
    {
        // One selection across the categories.
        m_selected = key;
        // The category that holds the new game is spared, unless key is 0, when none is.
        for (uint32_t item : Items())
            if (FrameGetCode(item) != categoryCode || !key)
                FrameSendMessage(item, OBLIST_CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
        FrameSendMessage(FrameGetChild(m_frameId, OB_GAME_LIST_CHILD_CARD), OB_CARD_MSG_SHOW,
                         reinterpret_cast<void*>(uintptr_t(key)), nullptr);
        FrameInvalidate(m_frameId);
        FrameNotifyParent(m_frameId, OB_GAME_LIST_NOTIFY_SELECTED, key, 0);
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        if (rec.childCode != OB_GAME_LIST_CHILD_VIEW)
            return;
        const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
        if (!item)
            return;
        switch (item->notifyId) {
            case OBLIST_CAT_NOTIFY_ACTIVATED:
                // The param is the game key the category put there; the childCode at this level is
                // the category number.
                FrameNotifyParent(m_frameId, OB_GAME_LIST_NOTIFY_ACTIVATED, item->param, 0);
                break;
            case OBLIST_CAT_NOTIFY_TOGGLED:
                FrameInvalidate(Categories());
                FrameNotifyParent(m_frameId, OB_GAME_LIST_NOTIFY_TOGGLED, item->param, 0);
                break;
            case OBLIST_CAT_NOTIFY_RESORT:
                CtlFrameListSortItem(Categories(), item->childCode);
                break;
            // Say game 40 in category 7 replaces game 21 in category 3. SetGame stores 40 and
            // clears category 3, whose report carries 0; game 40 is in category 7, not 3, so the
            // report is dropped. If category 7 itself reports 0, the selection is cleared. A
            // report of the key already selected does nothing.
            case OBLIST_CAT_NOTIFY_SELECTED:
                // A selection cleared because another category's was made
                // leaves the list's selection alone.
                if (item->param ? item->param != m_selected
                                : m_selected && CategoryOf(m_selected) == item->childCode)
                    SetGame(item->childCode, uint32_t(item->param));
                break;
            default:
                break;
        }
    }

    // Asks for all keys, so games in collapsed categories are found as well. A key that is not
    // listed gives OB_CATEGORIES, which matches no category item.
    uint32_t CategoryOf(uint32_t key) const
    {
        for (uint32_t item : Items()) {
            std::vector<uint32_t> keys;
            ObListCollect rec{OB_KEYS_ALL, &keys};
            FrameSendMessage(item, OBLIST_CAT_MSG_COLLECT, &rec, nullptr);
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                return FrameGetCode(item);
        }
        return OB_CATEGORIES;
    }

    void Layout(float width, float height) override
    {
        const uint32_t card = FrameGetChild(m_frameId, OB_GAME_LIST_CHILD_CARD);
        const FramePoint cardSize = FrameMeasure(card, FramePoint{width, height});
        float cardHeight = 0;
        // The card may take at most half the height. Being 96 high, it is hidden in a list of 180
        // and shown in one of 200, where the categories keep the upper 104.
        if (cardSize.y > height / 2) {
            FrameShow(card, 0);
        } else {
            FrameShow(card, 1);
            cardHeight = cardSize.y;
            FrameSetRect(card, FramePoint{0, 0}, FramePoint{width, cardHeight});
        }
        FrameSetRect(FrameGetChild(m_frameId, OB_GAME_LIST_CHILD_VIEW), FramePoint{0, cardHeight},
                     FramePoint{width, height - cardHeight});
    }

    // Key of the selected game, 0 for none. OnNotify compares reports with it to tell a real
    // change from the echo of one already made.
    uint32_t m_selected = 0;
};

} // namespace

// Returns the table's own record, or null when the key is not in it. Show reads it afresh for each
// key and does not keep the pointer. The mission client's context must exist.
const MissionCliObservedGame* ObGameFind(uint32_t key)
{
    const MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    const auto it = table.byKey.find(key);
    return it != table.byKey.end() ? it->second : nullptr;
}

// The type and the event index are read from the record through this function and the next, so the
// meaning of the two bytes is fixed in one place.
uint32_t ObGameType(const MissionCliObservedGame& game)
{
    return game.byte1;
}

uint32_t ObGameEvent(const MissionCliObservedGame& game)
{
    return game.byte2;
}

// The game is needed besides the category, because some names depend on its event or type.
// Category 0 holds many events and has one common name.
const char16_t* ObGameCategoryName(uint32_t category, const MissionCliObservedGame& game)
{
    if (category == 0)
        return TextEncodeId(OBLIST_TEXT_EVENTS);
    if (category >= OB_CATEGORY_MAPPED_TERM && category <= 12) {
        const uint32_t text = ConstObserveGetCategoryText(ObGameEvent(game));
        // An event without a text of its own is named by its number.
        if (text == CONST_TEXT_NONE)
            return TextEncode(OBLIST_TEXT_EVENT_NUMBER, TEXT_PARAM_NUMBER_1, ObGameEvent(game),
                              TEXT_PARAM_END);
        return TextEncodeId(text);
    }
    const uint32_t type = ObGameType(game);
    // Types from 10 on have no name, so the lookup is not made for them.
    return TextEncodeId(type < 10 ? ConstObserveGetCategoryName(type) : UI_TEXT_NONE);
}

const char16_t* ObGameEntryTitle(const MissionCliObservedGame& game)
{
    // A missing team name becomes an empty text. With one team, the second half of the title is
    // the general opponents text; other team counts give no title.
    if (game.teamCount == 1 || game.teamCount == 2) {
        // The first team's name is encoded before the second's text is
        // made, each in its own buffer.
        CTextBuffer first, second;
        const char16_t* a =
            TextEncodeToBuffer(&first, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                               game.teams[0].name ? game.teams[0].name : u"", TEXT_PARAM_END);
        const char16_t* b =
            game.teamCount == 2
                ? TextEncodeToBuffer(&second, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                     game.teams[1].name ? game.teams[1].name : u"", TEXT_PARAM_END)
                : TextEncodeIdToBuffer(&second, OBLIST_TEXT_OPPONENTS);
        // Both halves are coded texts held in local buffers, so they have to be joined before the
        // function returns.
        return TextEncode(OBLIST_TEXT_TITLE, TEXT_PARAM_CODED_1, a, TEXT_PARAM_CODED_2, b,
                          TEXT_PARAM_END);
    }
    return TextEncodeId(UI_TEXT_NONE);
}

// Goes from the specific to the general and stops at the first match: the event, then the map's
// type, the map itself and last its game kind. Event 0 and events from 15 on are judged by the
// map.
int32_t ObGameEntryIcon(const MissionCliObservedGame& game)
{
    const uint32_t event = ObGameEvent(game);
    if (event == 1)
        return 22;
    if (event == 2)
        return 23;
    if (event == 3)
        return 24;
    // These events use their own number as the icon index, so event 7 gives icon 7.
    if (event >= 4 && event <= 12)
        return int32_t(event);
    if (event == 13)
        return 29;
    if (event == 14)
        return 28;
    const ConstMissionClientData* row =
        game.mapId < MISSIONS ? ConstMissionGetClientData(game.mapId) : nullptr;
    if (!row)
        return OB_ENTRY_NO_ICON;
    if (row->mapType == OBLIST_DISPLAY_ICON_0)
        return 0;
    if (row->mapType == OBLIST_DISPLAY_ICON_30)
        return 30;
    if (game.mapId == OBLIST_MISSION_ICON_3)
        return 3;
    // Game kind 0 has no icon, kinds 1 to 6 share icon 1 and higher kinds get icon 2.
    if (row->gameKind == 0)
        return OB_ENTRY_NO_ICON;
    return row->gameKind <= 6 ? 1 : 2;
}

// The categories are the page inside the scrolling view, not direct children of the list. Returns
// 0 while the view does not exist.
uint32_t ObGameListCategories(uint32_t list)
{
    const uint32_t view = FrameGetChild(list, OB_GAME_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t ObGameEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT:
            // Both messages end here; the comparison turns the message id into the selected state.
            UiCtlInstanceOf<CObGameEntry>(hdr)->SetSelected(hdr->msgId == CTLFRAMELIST_ITEM_SELECT);
            return 0;
        case OBLIST_ENTRY_MSG_MINUTES:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CObGameEntry>(hdr)->m_minutes);
            return 0;
        default:
            return UiCtlBoundProc<CObGameEntry>(hdr, msg, out);
    }
}

int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a bound object the message goes to the general procedure, so the cases below can use
    // cat without testing it.
    auto* cat = static_cast<CObGameCategory*>(UiCtlBoundOrNull(hdr));
    if (!cat)
        return UiCtlBoundProc<CObGameCategory>(hdr, msg, out);
    switch (hdr->msgId) {
        case OBLIST_CAT_MSG_CLEAR_SELECTION:
            CtlFrameListClearSelection(cat->Entries());
            return 0;
        case OBLIST_CAT_MSG_ADD: {
            ASSERT_MSG(msg, "game");
            const auto* game = static_cast<const MissionCliObservedGame*>(msg);
            // The game key is the item code. A game already listed keeps its entry and is not
            // added a second time.
            if (!CtlFrameListGetItemFrameId(cat->Entries(), game->gameKey))
                CtlFrameListAddItem(cat->Entries(), 0, game->gameKey, ObGameEntryProc,
                                    const_cast<MissionCliObservedGame*>(game));
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        case OBLIST_CAT_MSG_COLLECT:
            ASSERT_MSG(msg, "gameKeys");
            cat->Collect(*static_cast<const ObListCollect*>(msg));
            return 0;
        case OBLIST_CAT_MSG_IS_EMPTY:
            ASSERT_MSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = CtlFrameListIsEmpty(cat->Entries()) ? 1 : 0;
            return 0;
        case OBLIST_CAT_MSG_NAME:
            ASSERT_MSG(out, "name");
            // The category keeps no copy of its name: the header writes it straight into the
            // caller's array.
            FrameSendMessage(FrameGetChild(hdr->frameId, OB_CATEGORY_CHILD_HEADER),
                             UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, out);
            return 0;
        case OBLIST_CAT_MSG_SELECTED:
            ASSERT_MSG(out, "selectedGameKey");
            *static_cast<uint32_t*>(out) = cat->Selected();
            return 0;
        case OBLIST_CAT_MSG_REMOVE: {
            const uint32_t key = uint32_t(ObListWord(msg));
            // The list sends a removal to each category, so a key that is not here is a normal
            // case and changes nothing.
            if (CtlFrameListGetItemFrameId(cat->Entries(), key)) {
                CtlFrameListRemoveItem(cat->Entries(), key);
                FrameInvalidate(hdr->frameId);
            }
            return 0;
        }
        case OBLIST_CAT_MSG_SELECT_FIRST: {
            uint32_t code = 0;
            // Takes the first entry that is shown. If there is none, the selection stays as it was
            // and the answer below reports it, or 0.
            if (CtlFrameListGetRelativeShownItem(cat->Entries(), CTLFRAMELIST_FIRST, 0, &code))
                CtlFrameListSelect(cat->Entries(), code);
            FrameAnswerValue<uint32_t>(out, cat->Selected());
            return 0;
        }
        default:
            return UiCtlBoundProc<CObGameCategory>(hdr, msg, out);
    }
}

int32_t ObGameCardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == OB_CARD_MSG_SHOW) {
        // The key itself is in msg, and key 0 blanks the card.
        UiCtlInstanceOf<CObGameCard>(hdr)->Show(uint32_t(ObListWord(msg)));
        return 0;
    }
    return UiCtlBoundProc<CObGameCard>(hdr, msg, out);
}

int32_t ObGameListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* list = static_cast<CObGameList*>(UiCtlBoundOrNull(hdr));
    if (!list)
        return UiCtlBoundProc<CObGameList>(hdr, msg, out);
    switch (hdr->msgId) {
        case OB_GAME_LIST_MSG_ADD:
            if (msg)
                list->Add(*static_cast<const MissionCliObservedGame*>(msg));
            return 0;
        case OB_GAME_LIST_MSG_CLEAR:
            CtlFrameListClear(list->Categories());
            return 0;
        case OB_GAME_LIST_MSG_COLLECT: {
            ASSERT_MSG(out, "gameKeys");
            // The kind of keys comes in msg and the caller's vector in out. The one record goes to
            // the categories in order, so the keys are appended category by category.
            ObListCollect rec{uint32_t(ObListWord(msg)), static_cast<std::vector<uint32_t>*>(out)};
            for (uint32_t item : list->Items())
                FrameSendMessage(item, OBLIST_CAT_MSG_COLLECT, &rec, nullptr);
            return 0;
        }
        case OB_GAME_LIST_MSG_REMOVE:
            list->Remove(uint32_t(ObListWord(msg)));
            return 0;
        case OB_GAME_LIST_MSG_SELECTION: {
            // Asks the categories instead of returning m_selected, which this call brings up to
            // date when it finds a selection.
            const uint32_t key = list->Selection();
            FrameAnswerValue<uint32_t>(out, key);
            return 0;
        }
        default:
            return UiCtlBoundProc<CObGameList>(hdr, msg, out);
    }
}
