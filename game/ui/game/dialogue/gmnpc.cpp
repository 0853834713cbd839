// The NPC interaction window, its scrolling content and its option buttons.
#include "game/ui/game/dialogue/gmnpc.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/gadget/gadgetcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"
#include "game/ui/uiroot.h"

#include <algorithm>
#include <string>

namespace {

const int32_t NPC_NAME_STYLE = 8;
const int32_t NPC_OPTION_TEXT_STYLE = 3, NPC_OPTION_TEXT_STYLE_HOVER = 5;
const uint32_t NPC_VIEW_STYLES =
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t NPC_TEXT_STYLES = CTLTEXTML_STYLE_REPORT_ANCHORS | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t NPC_BOTTOM_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t NPC_OPTION_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t NPC_GAMEPAD_FLAGS = 8, NPC_OPTION_GAMEPAD_FLAGS = 9;
// The same number does two jobs, told apart by who hears it: 6 from an option button reaches the
// content and means chosen, while 6 from the content reaches the window under the view's child
// code and means close.
const uint32_t NPC_NOTIFY_CLOSE = 6, NPC_NOTIFY_BOTTOM_OPTION = 7, NPC_NOTIFY_CHOSEN = 6;

// Option button art: border under the mouse and otherwise; icon sheets.
const uint32_t NPC_ART_BORDER_HOVER = 0x01021129, NPC_ART_BORDER = 0x01021127;
const uint32_t NPC_ART_ICONS_LARGE = 0x01023797, NPC_ART_ICONS_SMALL = 0x01023798;
// The counts must cover each picture and its hover twin at index | 1. The highest large picture is
// 24 with twin 25, hence 26 images; the highest small one is 20 with twin 21, hence 22. A further
// pair in the table needs the matching count raised.
const unsigned NPC_ICONS_LARGE = 26, NPC_ICONS_SMALL = 22;
const float NPC_OPTION_MARGIN = 4, NPC_OPTION_GAP = 4, NPC_OPTION_WIDTH_MAX = 250;
const float NPC_ICON_LARGE = 32, NPC_ICON_SMALL = 16;
const float NPC_BOTTOM_WIDTH_MIN = 100;
// The window is at least this wide, and the content falls back on the same width when a measure
// offers none. The height limits only the view; the name and the bottom buttons come on top of it.
const float NPC_WIDTH_MIN = 272, NPC_VIEW_HEIGHT_MAX = 350;

// Shared by the option buttons and set up through the class image lists in NPCOptionButtonProc, so
// OnCreate can use them as they are.
HFrameImageList s_iconLargeImageList;
HFrameImageList s_iconSmallImageList;

// Pictures by option type 0..28.
const NpcOptionPicture NPC_PICTURES[] = {
    {true, 20},  {true, 12},  {true, 14},  {true, 2},   {true, 16},  {true, 8},
    {true, 10},  {true, 6},   {true, 22},  {true, 18},  {true, 24},  {false, 0},
    {false, -1}, {false, 10}, {false, 12}, {false, 2},  {true, 0},   {true, 2},
    {false, 4},  {false, 20}, {false, 18}, {false, 6},  {false, 8},  {true, 4},
    {false, 10}, {false, 12}, {false, 14}, {false, -1}, {false, 16},
};

// The option button's create record.
struct NpcOptionCreate
{
    uint32_t type;
    // Borrowed for the length of the FrameCreate call; AddOption's callers keep the string alive
    // that long.
    const char16_t* codedText;
    // What is sent as the answer, except for NPC_VALUE_CLOSE, which closes the window instead.
    uint32_t value;
    // Its meaning depends on the type: a skill id for NPC_OPTION_SKILL, a URL id for
    // NPC_OPTION_WEB. Options made from links pass 0.
    uint32_t id;
};

// Copies an option's text out of its fixed area; false (logged) when it is
// not a coded text.
bool NpcOptionText(const NpcOptionMsg& option, std::u16string* text)
{
    // The area may hold no terminator, so the search is bounded by its size, and an end equal to
    // that bound means the option is refused. The text is assigned before the checks, so after
    // false it holds the refused characters and must not be used.
    const char16_t* end = std::find(option.text, option.text + NPC_OPTION_TEXT_CHARS, char16_t(0));
    text->assign(option.text, end);
    if (end == option.text + NPC_OPTION_TEXT_CHARS || text->empty() ||
        !TextValidateCoded(text->c_str())) {
        LOG_AT(2, "NPC option of type %u: its text is not a coded text; dropped", option.type);
        return false;
    }
    return true;
}

bool NpcInside(uint32_t frame, const FrameMouseRec& mouse)
{
    FramePoint size{0, 0};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    // The mouse position is relative to the frame and the edges count as inside: on a button of
    // 250 by 40, a release at (250, 40) still chooses, one at (251, 40) does not.
    return mouse.x >= 0 && mouse.x <= size.x && mouse.y >= 0 && mouse.y <= size.y;
}

// The width a measure offers, or the fallback when it offers none.
float NpcMeasureWidth(const void* msg, float fallback)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // A missing record and a width of zero or less both count as no offer.
    return rec && rec->maxWidth > 0 ? rec->maxWidth : fallback;
}

//============================================================================
// Option button

class CNpcOptionButton : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* createParam = FrameCreateParam<NpcOptionCreate>(msg);
        ASSERT_MSG(createParam, "createParam");
        const auto& rec = *createParam;
        m_type = rec.type;
        m_value = rec.value;
        m_id = rec.id;
        FrameSetGamepadFlags(m_frameId, NPC_OPTION_GAMEPAD_FLAGS, 0);
        const uint32_t text =
            FrameCreate(m_frameId, 0, NPC_OPTION_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        // The label gives up its mouse flags so that presses and hovering over it belong to the
        // button, which tracks both states itself.
        FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
        FrameSetTextStyle(text, NPC_OPTION_TEXT_STYLE);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(rec.codedText),
                         nullptr);
        if (m_type == NPC_OPTION_SKILL) {
            const uint32_t image = FrameCreate(m_frameId, 0, NPC_OPTION_CHILD_SKILL,
                                               GmCtlSkillImageProc, nullptr, nullptr);
            // For this type the id is a skill, used by the picture and the tooltip alike.
            // m_iconSize stays 0 here; Place takes the large size for a skill picture.
            uint32_t skill = m_id;
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, &skill, nullptr);
            TipSkillMsgCreate tip{m_id, 0, TipSkillMsgCreate::POWER_AGENT_RANK,
                                  CharCliAgentGetControlled(), 0};
            FrameSetTooltip(image, 0, SkillTipProc, &tip, sizeof(tip));
            FrameSetTooltipPlacement(image, 10, 3, FramePoint{0, 0});
        } else {
            const NpcOptionPicture picture = NpcOptionGetPicture(m_type);
            // An index of -1 means no picture, as for types 12 and 27 and for types past the
            // table. No icon child is made then, and Place starts the text at the left margin.
            if (picture.index >= 0) {
                CtlImageRecord image{picture.large ? s_iconLargeImageList : s_iconSmallImageList,
                                     picture.index};
                const uint32_t icon = FrameCreate(m_frameId, 0, NPC_OPTION_CHILD_ICON,
                                                  CtlImageListProc, &image, nullptr);
                FrameSetMouseFlags(icon, 0, UI_CTL_MOUSE_ALL);
                m_iconSize = picture.large ? NPC_ICON_LARGE : NPC_ICON_SMALL;
            }
        }
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        // Only button 0 arms the press; OnMouseUp ignores a release without it.
        if (msg && static_cast<const FrameMouseRec*>(msg)->button == 0)
            SetPressed(true);
    }

    // A release inside the pressed button chooses its option (which may
    // close the dialog).
    void OnMouseUp(void* msg) override
    {
        // Done before the choice is announced, because Notify can close the window and this object
        // may be gone when it returns.
        KeepFromBase();
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        if (mouse && mouse->button == 0 && (m_flags & 2)) {
            // The pressed state goes first for the same reason, and also when the release falls
            // outside, which cancels the press without choosing.
            SetPressed(false);
            if (NpcInside(m_frameId, *mouse))
                Notify();
        }
    }

    // A null record means the mouse has left.
    void OnMouseHover(void* msg) override { SetHover(msg != nullptr); }

    void OnMeasure(void* msg) override
    {
        // The top can be 0 because measuring uses only the left and right margins; the height
        // comes out of the text and the picture.
        FrameAnswerMeasure(
            msg, Place(FrameRect{0, 0, NpcMeasureWidth(msg, NPC_OPTION_WIDTH_MAX), 0}, true));
        KeepFromBase();
    }

    // The border drawn over the base's content.
    void DrawBorder(const FrameContentBuiltRec& built) const
    {
        // The border belongs to the first layer, so it is drawn again only when that layer is
        // being rebuilt.
        if (!(built.invalidLayers & 1))
            return;
        UiCtlDrawSlicedArt(m_frameId, built.clientRect, FrameRect{4, 4, 4, 4},
                           (m_flags & 1) ? NPC_ART_BORDER_HOVER : NPC_ART_BORDER, GrDims{32, 32}, 0,
                           nullptr, GR_TEXOP_BLEND_ALPHA);
    }

    void Notify()
    {
        // The record lies on the stack, so the receiver has to read it before the notification
        // returns. OnChosen reads the words in this same order.
        const uint32_t chosen[3] = {m_type, m_value, m_id};
        FrameNotifyParent(m_frameId, NPC_NOTIFY_CHOSEN, m_value, uintptr_t(chosen));
    }

    void SetHover(bool hover)
    {
        // Repeated hover messages stop here, so the picture, text and border are touched only when
        // the state really changes.
        if (hover == ((m_flags & 1) != 0))
            return;
        m_flags = hover ? (m_flags | 1) : (m_flags & ~1u);
        if (const uint32_t icon = FrameGetChild(m_frameId, NPC_OPTION_CHILD_ICON)) {
            // Pictures come in pairs, even at rest and odd under the mouse: 20 becomes 21 on
            // entering and 20 again on leaving. This is why the table holds even indexes.
            const int32_t index = CtlImageListGetIndex(icon);
            CtlImageListSetIndex(icon, hover ? (index | 1) : (index & ~1));
        }
        if (const uint32_t image = FrameGetChild(m_frameId, NPC_OPTION_CHILD_SKILL)) {
            uint32_t on = hover;
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, &on, nullptr);
        }
        FrameSetTextStyle(FrameGetChild(m_frameId, NPC_OPTION_CHILD_TEXT),
                          hover ? NPC_OPTION_TEXT_STYLE_HOVER : NPC_OPTION_TEXT_STYLE);
        // DrawBorder picks its art while the content is rebuilt, so without this the old border
        // would stay.
        FrameInvalidateContent(m_frameId);
    }

    void SetPressed(bool pressed)
    {
        m_flags = pressed ? (m_flags | 2) : (m_flags & ~2u);
        // Leads to a new placing, in which Place applies the pressed margins.
        FrameUpdateRect(m_frameId);
    }

    // Picture at the left, text to its right.
    FramePoint Place(FrameRect margins, bool measure) const
    {
        FramePoint size{0, 0};
        const bool pressed = (m_flags & 2) != 0;
        // Pressing moves the contents by one to the right and one down, since y grows upward: the
        // margins go from 4 on each side to 5 at left and top and 3 at right and bottom. Each pair
        // still adds up to 8, so the measured size does not change.
        margins.left += pressed ? 5 : NPC_OPTION_MARGIN;
        margins.bottom += pressed ? 3 : NPC_OPTION_MARGIN;
        margins.right -= pressed ? 3 : NPC_OPTION_MARGIN;
        margins.top -= pressed ? 5 : NPC_OPTION_MARGIN;
        float picture = 0;
        // OnCreate makes at most one of the two, so the room for a picture is taken off once.
        for (uint32_t code : {NPC_OPTION_CHILD_ICON, NPC_OPTION_CHILD_SKILL}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            picture = code == NPC_OPTION_CHILD_SKILL ? NPC_ICON_LARGE : m_iconSize;
            FrameMarginsParams exact;
            exact.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
            exact.width = exact.height = picture;
            // Both branches take the same room off the left, so the text is measured at the width
            // it is later placed with; only the second moves the picture.
            if (measure)
                FrameMarginsInset(picture + NPC_OPTION_MARGIN, FRAME_MARGINS_LEFT, &margins);
            else {
                FramePlace(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins, &exact);
                FrameMarginsInset(picture + NPC_OPTION_MARGIN, FRAME_MARGINS_LEFT, &margins);
            }
        }
        const uint32_t text = FrameGetChild(m_frameId, NPC_OPTION_CHILD_TEXT);
        // With 250 offered and a large picture, the margins leave 4 to 246, the picture and its
        // gap move the left to 40, and the text gets 206. The lower bound keeps a very narrow
        // button from asking for a negative width.
        const FramePoint textSize =
            FrameMeasure(text, FramePoint{std::max(0.0f, margins.right - margins.left), 0});
        if (!measure)
            FramePlace(text, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH,
                       &margins);
        // Adds back what was taken off: a text 206 wide beside a large picture gives 206 + 36 + 8
        // = 250. A single short line there is still 32 + 8 = 40 high.
        size.x = textSize.x + (picture ? picture + NPC_OPTION_MARGIN : 0) + 2 * NPC_OPTION_MARGIN;
        size.y = std::max(textSize.y, picture) + 2 * NPC_OPTION_MARGIN;
        return size;
    }

    uint32_t m_type = 0, m_value = 0, m_id = 0;
    uint32_t m_flags = 0; // bit 0 hovered, bit 1 pressed
    float m_iconSize = 0;
};

//============================================================================
// Content

class CNpcContent : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* createParam = FrameCreateParam<NpcInteractMsg>(msg);
        ASSERT_MSG(createParam, "createParam");
        const auto& interact = *createParam;
        // Kept for Send, which answers a gadget through another call than a character.
        m_speakerKind = interact.speakerKind;
        const uint32_t text = FrameCreate(m_frameId, NPC_TEXT_STYLES, NPC_CONTENT_CHILD_TEXT,
                                          CtlTextMlProc, nullptr, nullptr);
        uint32_t color = UI_COLOR_TEXT;
        FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(interact.codedText),
                         nullptr);
        // Options and the outcome of opening a page arrive as registered messages, not from a
        // child; NPCInteractContentProc hands them on.
        FrameRegisterMessage(m_frameId, NPC_UI_MSG_OPTION);
        FrameRegisterMessage(m_frameId, UI_MSG_URL_DECLINED);
        FrameRegisterMessage(m_frameId, UI_MSG_URL_OPENED);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    // The text's links, and a chosen option (which may close the dialog).
    void OnChildNotify(void* msg) override
    {
        // Comes first because a chosen option may close the window and take this object with it.
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == NPC_CONTENT_CHILD_TEXT) {
            if (rec->notifyId == CTLTEXTML_NOTIFY_ANCHORS)
                OnLinks(reinterpret_cast<const TArray<ArrayPair>*>(rec->data));
            // Other reports from the text lead here too, since a change in its height moves the
            // options below it.
            FrameUpdateRect(m_frameId);
        } else if (rec->notifyId == NPC_NOTIFY_CHOSEN && rec->data) {
            OnChosen(reinterpret_cast<const uint32_t*>(rec->data));
        }
    }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, Layout(NpcMeasureWidth(msg, NPC_WIDTH_MIN), true));
        KeepFromBase();
    }

    uint32_t AddOption(uint32_t code, uint32_t type, const char16_t* coded, uint32_t value,
                       uint32_t id)
    {
        NpcOptionCreate create{type, coded, value, id};
        return FrameCreate(m_frameId, NPC_OPTION_STYLES, code, NPCOptionButtonProc, &create,
                           nullptr);
    }

    void OnOption(const NpcOptionMsg* option)
    {
        // Holds the text for the rest of this call; both the bottom button and the option button
        // receive a pointer into it.
        std::u16string text;
        if (!option || !NpcOptionText(*option, &text))
            return;
        // A bottom button is a child of the window, outside the scrolling view, so its value and
        // text are passed up and no option is made here.
        if (option->type == NPC_OPTION_BOTTOM_BUTTON) {
            FrameNotifyParent(m_frameId, NPC_NOTIFY_BOTTOM_OPTION, option->value,
                              uintptr_t(text.c_str()));
            return;
        }
        const uint32_t button = AddOption(NPC_CONTENT_CHILD_OPTION, option->type, text.c_str(),
                                          option->value, option->id);
        if (!button)
            return;
        // The first option takes the gamepad focus once and marks the place before which later
        // links are put. Options are not removed while the content lives, so the id stays usable.
        if (!m_firstOption) {
            m_firstOption = button;
            FrameSetGamepadFocus(button);
        }
        FrameUpdateRect(m_frameId);
    }

    // The text's links become option buttons before the first option; the
    // links of an earlier report go.
    void OnLinks(const TArray<ArrayPair>* links)
    {
        // The link buttons share one child code and FrameGetChild yields one at a time, so the
        // loop runs until none is left. It precedes the null check, so an empty report also clears
        // the old links.
        for (uint32_t link; (link = FrameGetChild(m_frameId, NPC_CONTENT_CHILD_LINK)) != 0;)
            FrameDestroy(link);
        if (!links)
            return;
        CTextBuffer coded;
        for (unsigned i = 0; i < links->Count(); ++i) {
            const ArrayPair& pair = (*links)[i];
            const char16_t* text = pair.block ? static_cast<const char16_t*>(pair.block) : u"";
            // A link's text is plain, while an option button takes coded text, so it is wrapped as
            // a literal. A link without text becomes an empty literal.
            TextEncodeToBuffer(&coded, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END);
            const uint32_t button = AddOption(NPC_CONTENT_CHILD_LINK, NpcLinkGetType(pair.value),
                                              coded.Ptr(), pair.value, 0);
            // Putting each link directly before the first option keeps their order: A, then B,
            // gives A, B, option. When no option exists yet, the links are simply created in order
            // and the options follow them.
            if (button && m_firstOption)
                FrameSetSiblingOrder(button, 1, m_firstOption);
        }
        FrameUpdateRect(m_frameId);
    }

    void Send(uint32_t value)
    {
        // One dialogue page gets one answer. Option buttons, bottom buttons and the delayed web
        // answer all pass here, so a second click sends nothing.
        if (m_answered)
            return;
        m_answered = true;
        if (m_speakerKind == NPC_SPEAKER_GADGET)
            CharCliGadgetReply(value);
        else
            CharCliDialogAnswer(value);
    }

    void OnChosen(const uint32_t* chosen)
    {
        const uint32_t type = chosen[0], value = chosen[1], id = chosen[2];
        // Closing is tested before the type, so this value sends no answer whatever kind of option
        // carries it.
        if (value == NPC_VALUE_CLOSE) {
            FrameNotifyParent(m_frameId, NPC_NOTIFY_CLOSE, 0, 0);
            return;
        }
        // A web option with id 0 has no page to open and is answered at once like an ordinary one.
        if (type == NPC_OPTION_WEB && id) {
            // Only a page the URL service knows opens; the answer waits
            // for the player's choice about the page.
            if (id >= URL_ID_COUNT) {
                LOG_AT(2, "NPC option with URL id %u (not 1 to %u); nothing opened", id,
                       URL_ID_COUNT - 1);
                return;
            }
            // Noted before the page is requested, so that an outcome reported during the call
            // already finds the value to send. A second web option chosen meanwhile replaces it.
            m_webValue = value;
            m_webPending = true;
            UiOpenUrlById(id);
            return;
        }
        Send(value);
    }

    void OnUrlAnswered()
    {
        // The URL messages may concern a page opened from elsewhere; only one this content is
        // waiting for leads to an answer. Opened and declined count alike.
        if (!m_webPending)
            return;
        m_webPending = false;
        Send(m_webValue);
        m_webValue = 0;
    }

    // The text across the top; one font height below it the options,
    // stacked downward and centred.
    FramePoint Layout(float width, bool measure) const
    {
        const uint32_t text = FrameGetChild(m_frameId, NPC_CONTENT_CHILD_TEXT);
        const FramePoint textSize = FrameMeasure(text, FramePoint{width, 0});
        // The height excludes the gap after the last option. With text 60 high, a font height of
        // 12 and two options of 40, y starts at 72, the height becomes 112, y moves to 116 and the
        // height ends at 156.
        float y = textSize.y + FrameGetFontHeight(m_frameId);
        float height = textSize.y;
        float widest = textSize.x;
        const float optionWidth = std::min(NPC_OPTION_WIDTH_MAX, width);
        // Collected from the top down first, because y is counted from the bottom and no position
        // is known until the full height is.
        std::vector<std::pair<uint32_t, FramePoint>> placed;
        for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
            const uint32_t code = FrameGetCode(child);
            if (code != NPC_CONTENT_CHILD_OPTION && code != NPC_CONTENT_CHILD_LINK)
                continue;
            const FramePoint size = FrameMeasure(child, FramePoint{optionWidth, 0});
            // Every option gets the full option width, not its own, so the buttons line up; in a
            // content 272 wide they are 250 wide and start at 11.
            placed.push_back({child, FramePoint{optionWidth, size.y}});
            widest = std::max(widest, std::min(size.x, NPC_OPTION_WIDTH_MAX));
            height = y + size.y;
            y += size.y + NPC_OPTION_GAP;
        }
        if (!measure) {
            FrameSetRect(text, FramePoint{0, height - textSize.y}, FramePoint{width, textSize.y});
            // The same example backwards: the text's bottom is at 96, the first option spans 44 to
            // 84, and the second 0 to 40, ending exactly at the content's bottom.
            float top = height - textSize.y - FrameGetFontHeight(m_frameId);
            for (const auto& [child, size] : placed) {
                FrameSetRect(child, FramePoint{(width - size.x) / 2, top - size.y}, size);
                top -= size.y + NPC_OPTION_GAP;
            }
        }
        return FramePoint{widest, height};
    }

    uint32_t m_speakerKind = NPC_SPEAKER_CHARACTER;
    uint32_t m_firstOption = 0;
    bool m_answered = false;
    bool m_webPending = false;
    uint32_t m_webValue = 0;
};

//============================================================================
// Window

class CNpcInteract : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        FrameSetGamepadFlags(m_frameId, NPC_GAMEPAD_FLAGS, 0);
        // The text comes from the server: without a readable one the window
        // stays empty.
        const auto* rec = FrameCreateParam<NpcInteractMsg>(msg);
        // The content asserts its record and uses the text unchecked, so this is where an
        // unreadable text must be stopped. No view is made then, and with it no content to receive
        // options.
        if (!rec || !rec->codedText || !rec->codedText[0] || !TextValidateCoded(rec->codedText)) {
            LOG_AT(2, "NPC dialogue without a readable text; the window stays empty");
            return;
        }
        const NpcInteractMsg& interact = *rec;
        const char16_t* name = nullptr;
        // The agent may no longer exist when the dialogue opens; the window then goes without a
        // name.
        if (AgentIsValid(interact.agent))
            name = interact.speakerKind == NPC_SPEAKER_GADGET
                       ? GadgetCliAgentGetName(interact.agent)
                       : CharCliAgentGetName(interact.agent);
        if (name && name[0]) {
            const uint32_t label =
                FrameCreate(m_frameId, 0, NPC_CHILD_NAME, CtlTextProc, nullptr, u"TxtName");
            FrameSetTextStyle(label, NPC_NAME_STYLE);
            CtlTextSetCoded(label, name);
        }
        // The view creates the content as its page and passes this record on as the content's
        // create parameter.
        CtlViewCreateRec page{0, NPCInteractContentProc, const_cast<NpcInteractMsg*>(rec)};
        FrameCreate(m_frameId, NPC_VIEW_STYLES, NPC_CHILD_VIEW, UiCtlViewProc, &page, u"View");
    }

    void OnDestroy() override { KeepFromBase(); }

    // The close option may close the window.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        OnNotify(*static_cast<const FrameNotifyRec*>(msg));
    }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, Measure());
        KeepFromBase();
    }

    uint32_t Content() const { return CtlViewGetPage(FrameGetChild(m_frameId, NPC_CHILD_VIEW)); }

    void AddBottomButton(uint32_t value, const char16_t* coded)
    {
        const uint32_t button = FrameCreate(m_frameId, NPC_BOTTOM_STYLES, NPC_CHILD_BOTTOM_BUTTON,
                                            UiCtlBtnProc, nullptr, nullptr);
        if (!button)
            return;
        CtlBtnSetCoded(button, coded);
        // The bottom buttons share one child code, so each carries its own answer value for
        // OnNotify to read on a click.
        FrameSetUserData(button, value);
        FrameUpdateRect(m_frameId);
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        if (rec.childCode == NPC_CHILD_VIEW) {
            if (rec.notifyId == NPC_NOTIFY_CLOSE)
                FrameClose(m_frameId);
            else if (rec.notifyId == NPC_NOTIFY_BOTTOM_OPTION && rec.data)
                AddBottomButton(uint32_t(rec.param), reinterpret_cast<const char16_t*>(rec.data));
            else if (rec.notifyId == CTLVIEW_NOTIFY_PAGE_SIZE)
                FrameUpdateRect(m_frameId);
        } else if (rec.childCode == NPC_CHILD_BOTTOM_BUTTON &&
                   rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
            uint32_t value = uint32_t(FrameGetUserData(rec.childId));
            // Goes through the content instead of answering here, so that the bottom buttons fall
            // under its single-answer rule.
            FrameSendMessage(Content(), NPC_CONTENT_MSG_ANSWER, &value, nullptr);
        }
    }

    // The name at the top, the bottom buttons along the bottom (the first
    // at the right), the view between them.
    void Layout(float width, float height) const
    {
        FrameRect margins{0, 0, width, height};
        if (const uint32_t name = FrameGetChild(m_frameId, NPC_CHILD_NAME)) {
            FramePlace(name,
                       FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                       &margins);
            FrameMarginsInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_TOP, &margins);
        }
        // Buttons are laid leftward from the right edge, each at least 100 wide. In a window 272
        // wide, buttons measuring 80 and 120 end up at 172 to 272 and 52 to 172.
        float right = width, tallest = 0;
        for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
            if (FrameGetCode(child) != NPC_CHILD_BOTTOM_BUTTON)
                continue;
            FramePoint size = FrameMeasureUnbounded(child);
            size.x = std::max(size.x, NPC_BOTTOM_WIDTH_MIN);
            right -= size.x;
            FrameSetRect(child, FramePoint{right, 0}, size);
            tallest = std::max(tallest, size.y);
        }
        // The bottom edge rises by the tallest button, so the view clears the whole row; without
        // buttons it reaches down to 0.
        margins.bottom += tallest;
        FramePlace(FrameGetChild(m_frameId, NPC_CHILD_VIEW),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
                   &margins);
    }

    FramePoint Measure() const
    {
        float buttons = 0, tallest = 0;
        for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
            if (FrameGetCode(child) != NPC_CHILD_BOTTOM_BUTTON)
                continue;
            const FramePoint size = FrameMeasureUnbounded(child);
            buttons += std::max(size.x, NPC_BOTTOM_WIDTH_MIN);
            tallest = std::max(tallest, size.y);
        }
        // The window widens when the row needs it: three buttons of 100 give 300 instead of 272.
        // The same minimum width as in Layout has to be used, or the row would not fit.
        const float width = std::max(NPC_WIDTH_MIN, buttons);
        float nameHeight = 0;
        if (const uint32_t name = FrameGetChild(m_frameId, NPC_CHILD_NAME))
            nameHeight = FrameMeasure(name, FramePoint{width, 0}).y;
        const FramePoint view = FrameMeasure(FrameGetChild(m_frameId, NPC_CHILD_VIEW),
                                             FramePoint{width, NPC_VIEW_HEIGHT_MAX});
        // With buttons 30 high, a name of 20, a font height of 12 and content 500 high, the result
        // is 30 + 20 + 12 + 350 = 412, and the content scrolls inside the view.
        return FramePoint{width, tallest + nameHeight + FrameGetFontHeight(m_frameId) +
                                     std::min(view.y, NPC_VIEW_HEIGHT_MAX)};
    }
};

} // namespace

NpcOptionPicture NpcOptionGetPicture(uint32_t type)
{
    // The type comes in with the option's message, so one past the table is possible and yields no
    // picture.
    if (type >= sizeof(NPC_PICTURES) / sizeof(NPC_PICTURES[0]))
        return {false, -1};
    return NPC_PICTURES[type];
}

uint32_t NpcLinkGetType(uint32_t value)
{
    // Picks only the look of a link's button, by the anchor's value: 128 gives type 15 and so
    // small picture 2, while an unlisted value gives type 11 and small picture 0. The value itself
    // is still what gets answered.
    switch (value) {
        case 127:
            return 26;
        case 128:
            return 15;
        case 130:
            return 21;
        default:
            return 11;
    }
}

int32_t NPCInteractProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_RECT_CHANGED && UiCtlBoundOrNull(hdr)) {
        // The children follow the base's placing.
        const int32_t result = UiCtlBoundProc<CNpcInteract>(hdr, msg, out);
        const FramePoint size = FrameRectChangedSize(msg);
        UiCtlInstanceOf<CNpcInteract>(hdr)->Layout(size.x, size.y);
        return result;
    }
    return UiCtlBoundProc<CNpcInteract>(hdr, msg, out);
}

int32_t NPCInteractContentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* content = static_cast<CNpcContent*>(UiCtlBoundOrNull(hdr));
    // Before an instance is bound there is nothing to call, and the message goes to the common
    // dispatch, which also handles creation.
    if (!content)
        return UiCtlBoundProc<CNpcContent>(hdr, msg, out);
    switch (hdr->msgId) {
        case NPC_CONTENT_MSG_ANSWER:
            if (msg)
                content->Send(*static_cast<const uint32_t*>(msg));
            return 0;
        case NPC_UI_MSG_OPTION:
            content->OnOption(static_cast<const NpcOptionMsg*>(msg));
            return 0;
        case UI_MSG_URL_DECLINED:
        case UI_MSG_URL_OPENED:
            content->OnUrlAnswered();
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // The options follow the base's placing.
            const int32_t result = UiCtlBoundProc<CNpcContent>(hdr, msg, out);
            // Only the width is taken from the new rectangle; the height is worked out again from
            // the text and options, as in the measure.
            content->Layout(FrameRectChangedSize(msg).x, false);
            return result;
        }
        default:
            return UiCtlBoundProc<CNpcContent>(hdr, msg, out);
    }
}

int32_t NPCOptionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const GrDims large{uint32_t(NPC_ICON_LARGE), uint32_t(NPC_ICON_LARGE)};
    const GrDims small{uint32_t(NPC_ICON_SMALL), uint32_t(NPC_ICON_SMALL)};
    // Runs ahead of the instance handling because it concerns the class, not one button; a message
    // it takes care of ends here.
    if (UiCtlClassImageLists(
            hdr, {{&s_iconLargeImageList,
                   {2, 7, 18, large, GrDims{256, 128}, NPC_ART_ICONS_LARGE, NPC_ICONS_LARGE}},
                  {&s_iconSmallImageList,
                   {2, 7, 18, small, GrDims{128, 64}, NPC_ART_ICONS_SMALL, NPC_ICONS_SMALL}}}))
        return 0;
    auto* button = static_cast<CNpcOptionButton*>(UiCtlBoundOrNull(hdr));
    if (!button)
        return UiCtlBoundProc<CNpcOptionButton>(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_GAMEPAD_FIRST:
            // Only the input with value 1 chooses; the others are swallowed. The choice takes the
            // same path as a mouse release, without the pressed state.
            if (msg && *static_cast<const uint32_t*>(msg) == 1)
                button->Notify();
            return 0;
        case NPC_OPTION_MSG_ACTIVATE:
            button->Notify();
            return 0;
        case NPC_OPTION_MSG_GET:
            if (out) {
                auto* words = static_cast<uint32_t*>(out);
                // The caller's buffer must have room for three words, in the same order as the
                // record Notify sends.
                words[0] = button->m_type;
                words[1] = button->m_value;
                words[2] = button->m_id;
            }
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its content first, so the border ends up over it.
            const int32_t result = UiCtlBoundProc<CNpcOptionButton>(hdr, msg, out);
            button->DrawBorder(*static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = UiCtlBoundProc<CNpcOptionButton>(hdr, msg, out);
            // Places the picture and text within the new client area; after SetPressed this is
            // what makes the shift visible.
            button->Place(FrameRectChangedClient(msg), false);
            return result;
        }
        default:
            return UiCtlBoundProc<CNpcOptionButton>(hdr, msg, out);
    }
}
