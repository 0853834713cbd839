// The name entry control and its rule lines.
#include "game/ui/char/uinamecreator.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uitext.h"

#include <cstring>

namespace {

// Runs the name entry control and keeps its parts in step with the typed text. UiNameCreatorProc
// answers text, length and validity queries and hands other messages to the CUiNameCreator bound
// to the frame. A text or mode change arrives in OnChildNotify and leads to Validate, which
// spreads the result of UiNameValidate over the edit marks, the status text and the rule lines,
// then stores the valid flag. Rule lines are child frames with their own CUiNameRule, created when
// a mode first needs them and hidden afterwards. ShowRuleLines has to run before Validate, because
// Validate updates shown lines only.
const uint32_t NAME_EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD |
                                  CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_UPPERCASE |
                                  CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_ALPHA;
// Differs from NAME_EDIT_STYLES only in leaving out the UPPERCASE and LOWERCASE styles.
const uint32_t NAME_EDIT_STYLES_TAG = CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD |
                                      CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_ALPHA;
const uint32_t NAME_RULE_TEXT_STYLES =
    CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_RELAYOUT;
// Arrange gives the edit box this fixed width whatever the control's width, so OnMeasure never
// answers with less.
const float NAME_EDIT_WIDTH = 250;
const float NAME_ICON_SIZE = 32;

// Rule flag bits of each rule check.
const unsigned s_uinameCheckFlags[RULE_CHECKS] = {
    NAME_RULE_FLAG_MAXIMUM_CHARS,
    NAME_RULE_FLAG_MINIMUM_CHARS,
    NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS,
    NAME_RULE_FLAG_NATIVE_CHARS,
    NAME_RULE_FLAG_TWO_WORDS,
    NAME_RULE_FLAG_NO_SPACES,
};
// The order of the rule lines.
const unsigned s_uinameCheckOrder[RULE_CHECKS] = {
    RULE_CHECK_MAXIMUM,   RULE_CHECK_MINIMUM,     RULE_CHECK_NATIVE,
    RULE_CHECK_TWO_WORDS, RULE_CHECK_NO_SPACES, RULE_CHECK_CHARACTERS,
};
// Texts of the character check by mode, and of the native check (0: none).
const uint32_t s_uinameCharactersText[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
// Tags use this one text in all modes. Like the other rule texts it is the id for the unmet rule;
// the met text is the next id, here 1204, so a new text needs two consecutive ids.
const uint32_t NAME_TEXT_CHARACTERS_TAG = 1203;
// The 0 for mode 2 makes UiNameRuleLineText answer UI_TEXT_NONE instead of an id.
const uint32_t s_uinameNativeText[NAME_MODES] = {18430, 1185, 0, 1187, 1189};
const uint32_t NAME_TEXT_MAXIMUM = 1179;
const uint32_t NAME_TEXT_MINIMUM = 1181;
const uint32_t NAME_TEXT_TWO_WORDS = 1191;
const uint32_t NAME_TEXT_NO_SPACES = 1205;
// Mode texts and hints (0: none).
const uint32_t s_uinameModeText[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
const uint32_t s_uinameModeHint[NAME_MODES] = {0, 1175, 1176, 1177, 1178};

// The icons, shared while anybody holds a reference.
UiCtlSharedImages s_uinameIcons = {
    UiCtlBlendedArt(GR_FORMAT_DXT3, {32, 32}, {64, 64}, UI_ART_CHECK_MARKS, 4)};

// Picks the rule set by creator type and writes the checked copy, the failed rule flags and the
// characters left. All three checks get NAME_CHECK_CHARS as the size, so dst must have room for
// that many characters.
void UinameCheck(unsigned creatorType, char16_t* dst, const char16_t* src, unsigned mode,
               unsigned* failed, unsigned* left)
{
    switch (creatorType) {
        case NAME_CREATOR_CHARACTER:
            GmNameCheck(dst, src, NAME_CHECK_CHARS, mode, failed, left);
            return;
        case NAME_CREATOR_GUILD:
            GmGuildNameCheck(dst, src, NAME_CHECK_CHARS, mode, failed, left);
            return;
        case NAME_CREATOR_GUILD_TAG:
            GmGuildTagCheck(dst, src, NAME_CHECK_CHARS, mode, failed, left);
            return;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_creatorType'");
    }
}

// ---------------------------------------------------------------------------
// A rule line: an icon and a text.

struct UinameRuleCreate
{
    // A RULE_CHECK_* index; the line's child code is RULES_CHECK_CHILD plus this value.
    unsigned check;
    unsigned creatorType;
};

enum : uint32_t
{
    NAME_RULE_CHILD_ICON = 0,
    NAME_RULE_CHILD_TEXT = 1,
};
// Both messages carry their value in the msg pointer itself, so msg must not be dereferenced.
const uint32_t NAME_RULE_MSG_SET_MODE = 70;   // msg: the mode (value)
const uint32_t NAME_RULE_MSG_SET_PASSED = 71; // msg: the flag (value)

// One rule line. It keeps the check, creator type, mode and passed flag and derives its text from
// all four, so a change of mode or result has to go through SetMode or SetPassed to be seen.
class CUiNameRule : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The message holds a pointer to the create record. The values are copied out because
        // ShowRuleLines builds that record on its stack.
        const auto* rec = *static_cast<UinameRuleCreate* const*>(msg);
        m_check = rec->check;
        m_creatorType = rec->creatorType;
        ASSERT_MSG(m_check < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        ASSERT_MSG(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        // Takes a reference on the shared icons that OnDestroy gives back. The failed icon matches
        // the initial m_passed of false; SetPassed ignores an unchanged flag, so the two must
        // start out in agreement.
        CtlImageRecord icon{UiNameIconsAcquire(), UI_NAME_ICON_FAILED};
        FrameCreate(m_frameId, 0, NAME_RULE_CHILD_ICON, CtlImageListProc, &icon, nullptr);
        FrameCreate(m_frameId, NAME_RULE_TEXT_STYLES, NAME_RULE_CHILD_TEXT, CtlTextProc, nullptr,
                    nullptr);
        // The mode is still NAME_MODES here, so this sets UI_TEXT_NONE; the real text follows with
        // the first NAME_RULE_MSG_SET_MODE.
        UpdateText();
    }

    void OnDestroy() override { UiNameIconsRelease(); }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float height = size.y;
        FrameSetRect(FrameGetChild(m_frameId, NAME_RULE_CHILD_ICON),
                     FramePoint{0, (height - NAME_ICON_SIZE) / 2},
                     FramePoint{NAME_ICON_SIZE, NAME_ICON_SIZE});
        FrameSetRect(FrameGetChild(m_frameId, NAME_RULE_CHILD_TEXT), FramePoint{NAME_ICON_SIZE, 0},
                     FramePoint{size.x > NAME_ICON_SIZE ? size.x - NAME_ICON_SIZE : 0, height});
    }

    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        const FramePoint text = FrameMeasure(FrameGetChild(m_frameId, NAME_RULE_CHILD_TEXT),
                                             FramePoint{rec->maxWidth - NAME_ICON_SIZE, 0});
        FrameAnswerMeasure(msg, FramePoint{NAME_ICON_SIZE + text.x,
                                           text.y > NAME_ICON_SIZE ? text.y : NAME_ICON_SIZE});
    }

    void SetMode(unsigned mode)
    {
        // NAME_MODES itself is accepted, as it stands for a mode that is not set yet.
        ASSERT_MSG(mode <= NAME_MODES, "nameMode < NAME_MODES");
        if (mode != m_mode) {
            m_mode = mode;
            UpdateText();
        }
    }

    // Changes icon and text together, since a met rule has its own text id as well as its own
    // icon. An unchanged flag does nothing, which matters because Validate sends the flag on each
    // text change.
    void SetPassed(bool passed)
    {
        if (passed == m_passed)
            return;
        m_passed = passed;
        CtlImageListSetIndex(FrameGetChild(m_frameId, NAME_RULE_CHILD_ICON),
                             passed ? UI_NAME_ICON_PASSED : UI_NAME_ICON_FAILED);
        UpdateText();
    }

    void UpdateText()
    {
        const UiNameRuleText text = UiNameRuleLineText(m_check, m_creatorType, m_mode, m_passed);
        const uint32_t frame = FrameGetChild(m_frameId, NAME_RULE_CHILD_TEXT);
        // A negative number means the text takes no parameter.
        if (text.number >= 0)
            CtlTextSetCoded(frame, TextEncode(text.textId, TEXT_PARAM_NUMBER_1,
                                              uint32_t(text.number), TEXT_PARAM_END));
        else
            CtlTextSetCoded(frame, TextEncodeId(text.textId));
    }

    unsigned m_check = 0;
    unsigned m_creatorType = 0;
    bool m_passed = false;
    // Outside the range of real modes, so the first real mode always counts as a change and sets
    // the text.
    unsigned m_mode = NAME_MODES;
};

int32_t UinameRuleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case NAME_RULE_MSG_SET_MODE:
            UiCtlInstanceOf<CUiNameRule>(hdr)->SetMode(unsigned(uintptr_t(msg)));
            return 0;
        case NAME_RULE_MSG_SET_PASSED:
            UiCtlInstanceOf<CUiNameRule>(hdr)->SetPassed(uintptr_t(msg) != 0);
            return 0;
        default:
            if (!hdr->param)
                return FrameCallBaseProc(hdr, msg, out);
            return UiCtlBoundProc<CUiNameRule>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// The control.

class CUiNameCreator : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnEnable(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    unsigned Mode() const;
    void ShowRuleLines();
    void UpdateHint();
    void Validate();
    // Places (or with place false, measures) the children down the frame.
    float Arrange(float width, bool place);

    unsigned m_creatorType = 0;
    // The result of the last Validate. NAME_MSG_IS_VALID answers with it without checking the text
    // again.
    bool m_valid = false;
    // Set by OnSize before it calls Arrange, which needs it to turn distances from the top into
    // positions.
    float m_height = 0;
};

void CUiNameCreator::OnCreate(void* msg)
{
    // The create parameter is the creator type itself stored in the pointer, not the address of a
    // record.
    m_creatorType = unsigned(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(msg)));
    ASSERT_MSG(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    const uint32_t frameId = m_frameId;
    const uint32_t modes =
        FrameCreate(frameId, 0, NAME_CHILD_MODES, UiCtlDropListProc, nullptr, nullptr);
    const uint32_t edit = FrameCreate(
        frameId, m_creatorType == NAME_CREATOR_GUILD_TAG ? NAME_EDIT_STYLES_TAG : NAME_EDIT_STYLES,
        NAME_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
    // One less than the check buffers hold, leaving room for the terminator: 32 characters in 33.
    CtlEditSetMaxChars(edit, NAME_CHECK_CHARS - 1);
    FrameCreate(frameId, 0, NAME_CHILD_HINT, CtlTextProc, nullptr, nullptr);
    const uint32_t label =
        FrameCreate(frameId, 0, NAME_CHILD_MODES_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(NAME_TEXT_MODES_LABEL)), nullptr);
    FrameCreate(frameId, 0, NAME_CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);

    const unsigned* list = nullptr;
    // The item data of each entry is the mode value, not its place in the list, and Mode reads it
    // back from there.
    const unsigned count = UiNameGetModes(m_creatorType, GcApiGetAccountTerritory(), &list);
    for (unsigned i = 0; i < count; ++i)
        CtlDropListAddItem(modes, TextEncodeId(s_uinameModeText[list[i]]), list[i]);
    CtlDropListSetSelection(modes, 0);
    // With fewer than two modes there is nothing to choose, so list and label are hidden. The list
    // keeps its item and selection, and Mode goes on reading them.
    if (count < 2) {
        FrameShow(modes, 0);
        FrameShow(label, 0);
    }
    // The lines must exist and be shown before Validate can set their passed state.
    ShowRuleLines();
    UpdateHint();
    Validate();
}

// Reads the mode from the selected item's data. A value out of range becomes NAME_MODE_ENGLISH, so
// callers can index the mode tables with the result.
unsigned CUiNameCreator::Mode() const
{
    const uint32_t modes = FrameGetChild(m_frameId, NAME_CHILD_MODES);
    const unsigned mode = CtlDropListGetItemData(modes, CtlDropListGetSelection(modes));
    return mode < NAME_MODES ? mode : NAME_MODE_ENGLISH;
}

// Hides all existing rule lines, then shows or creates those the current mode needs, in display
// order. Lines are reused across modes, so at most one frame exists per check.
void CUiNameCreator::ShowRuleLines()
{
    for (uint32_t code = RULES_CHECK_CHILD; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const uint32_t line = FrameGetChild(m_frameId, code))
            FrameShow(line, 0);
    const unsigned mode = Mode();
    unsigned checks[RULE_CHECKS];
    const unsigned count = UiNameShownChecks(m_creatorType, mode, checks);
    // The line handled before this one, or 0 for the first, which keeps its place. Each later line
    // is moved behind its predecessor, and Arrange stacks the lines in that sibling order.
    uint32_t previous = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t code = RULES_CHECK_CHILD + checks[i];
        uint32_t line = FrameGetChild(m_frameId, code);
        if (line) {
            FrameShow(line, 1);
        } else {
            UinameRuleCreate rec{checks[i], m_creatorType};
            line = FrameCreate(m_frameId, 0, code, UinameRuleProc, &rec, nullptr);
        }
        // Sibling order follows the order of the lines.
        if (previous)
            FrameSetSiblingOrder(line, 0, previous); // after it
        previous = line;
        // Sent to reused lines too, because their text and limits may differ in the new mode.
        FrameSendMessage(line, NAME_RULE_MSG_SET_MODE, reinterpret_cast<void*>(uintptr_t(mode)),
                         nullptr);
    }
    FrameInvalidate(m_frameId);
}

void CUiNameCreator::UpdateHint()
{
    const uint32_t hint = FrameGetChild(m_frameId, NAME_CHILD_HINT);
    // Tags never show a hint. For the other types a 0 in the table, as for mode 0, also hides it,
    // and Arrange then reserves no space for it.
    const uint32_t text = m_creatorType == NAME_CREATOR_GUILD_TAG ? 0 : s_uinameModeHint[Mode()];
    if (text)
        CtlTextSetCoded(hint, TextEncodeId(text));
    else
        CtlTextSetText(hint, u"");
    FrameShow(hint, text != 0);
}

// Checks the current text in the current mode and passes the result to the edit box, the status
// line and the shown rule lines. It has to run after each change of text or mode, or m_valid goes
// stale.
void CUiNameCreator::Validate()
{
    char16_t text[NAME_CHECK_CHARS] = {};
    CtlEditGetText(FrameGetChild(m_frameId, NAME_CHILD_EDIT), NAME_CHECK_CHARS, text);
    const UiNameCheck check = UiNameValidate(m_creatorType, Mode(), text);
    CtlEditSetCharMarks(FrameGetChild(m_frameId, NAME_CHILD_EDIT), check.markCount, check.marks);
    const uint32_t status = FrameGetChild(m_frameId, NAME_CHILD_STATUS);
    // This is the one status text with a number parameter, the characters left.
    if (check.statusText == NAME_TEXT_CHARS_LEFT)
        FrameSendMessage(status, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncode(check.statusText, TEXT_PARAM_NUMBER_1,
                                                          check.charsLeft, TEXT_PARAM_END)),
                         nullptr);
    else
        FrameSendMessage(status, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(check.statusText)), nullptr);
    for (unsigned check0 = 0; check0 < RULE_CHECKS; ++check0) {
        const uint32_t line = FrameGetChild(m_frameId, RULES_CHECK_CHILD + check0);
        // A line may not have been created yet, or may belong to another mode.
        if (!line || !FrameIsShown(line))
            continue;
        // A check can group several flags and passes only if none of them failed.
        // RULE_CHECK_CHARACTERS, for example, fails on foreign characters as well as on digits.
        const bool passed = !(check.failedFlags & s_uinameCheckFlags[check0]);
        FrameSendMessage(line, NAME_RULE_MSG_SET_PASSED,
                         reinterpret_cast<void*>(uintptr_t(passed)), nullptr);
    }
    m_valid = check.valid;
}

void CUiNameCreator::OnEnable(void* msg)
{
    const uint32_t enable = uint32_t(uintptr_t(msg));
    // Codes 0 to 10 cover the five fixed children and the six possible rule lines; codes without a
    // frame are skipped.
    for (uint32_t code = 0; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameEnable(child, enable);
}

void CUiNameCreator::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.childCode == NAME_CHILD_MODES && rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
        // A new mode brings other rules, so the lines and the hint are renewed before the
        // unchanged text is checked again. The parent is told last and can then ask for a validity
        // that is up to date.
        ShowRuleLines();
        UpdateHint();
        Validate();
        FrameNotifyParent(m_frameId, NAME_NOTIFY_CHANGED, 0, 0);
    } else if (rec.childCode == NAME_CHILD_EDIT && rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        Validate();
        FrameNotifyParent(m_frameId, NAME_NOTIFY_CHANGED, 0, 0);
    }
}

// Measuring and placing share this one walk, so the height answered in OnMeasure is the height
// used in OnSize. Returns the total height.
float CUiNameCreator::Arrange(float width, bool place)
{
    const float f = FrameGetFontHeight(m_frameId);
    float y = 0; // distance from the top edge
    auto put = [&](uint32_t code, float w, float gapBefore) {
        // Missing or hidden children add neither their height nor the gap before them.
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child || !FrameIsShown(child))
            return;
        y += gapBefore;
        const FramePoint size = FrameMeasure(child, FramePoint{w, 0});
        // Positions count from the bottom edge while y counts from the top. With m_height 200, y
        // 40 and a child 30 high, the child is placed at 130.
        if (place)
            FrameSetRect(child, FramePoint{0, m_height - y - size.y}, FramePoint{w, size.y});
        y += size.y;
    };
    put(NAME_CHILD_MODES_LABEL, width, 0);
    put(NAME_CHILD_MODES, width, 0);
    const uint32_t label = FrameGetChild(m_frameId, NAME_CHILD_MODES_LABEL);
    if (label && FrameIsShown(label))
        y += f / 4;
    put(NAME_CHILD_EDIT, NAME_EDIT_WIDTH, 0);
    put(NAME_CHILD_STATUS, width, f / 2);
    put(NAME_CHILD_HINT, width, f);
    // Walks the siblings rather than the codes, because ShowRuleLines expresses the display order
    // through the sibling order.
    for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child)) {
        const uint32_t code = FrameGetCode(child);
        if (code >= RULES_CHECK_CHILD && code < CHILD_RULES_CHECK_TERM)
            put(code, width, f / 2);
    }
    return y;
}

void CUiNameCreator::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    m_height = size.y;
    Arrange(size.x, true);
}

void CUiNameCreator::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const float width = rec->maxWidth > NAME_EDIT_WIDTH ? rec->maxWidth : NAME_EDIT_WIDTH;
    FrameAnswerMeasure(msg, FramePoint{width, Arrange(width, false)});
}

} // namespace

HFrameImageList UiNameIconsAcquire()
{
    return UiCtlSharedImagesAcquire(&s_uinameIcons);
}

void UiNameIconsRelease()
{
    UiCtlSharedImagesRelease(&s_uinameIcons);
}

// Guild names share the modes of character names; only tags have their own list.
unsigned UiNameGetModes(unsigned creatorType, unsigned territory, const unsigned** modes)
{
    unsigned count = 0;
    *modes = creatorType == NAME_CREATOR_GUILD_TAG ? GmGuildTagGetModes(territory, &count)
                                                   : GmNameGetModes(territory, &count);
    return count;
}

unsigned UiNameGetRuleFlags(unsigned creatorType, unsigned mode)
{
    return creatorType == NAME_CREATOR_GUILD_TAG ? GmGuildTagGetRules(mode) : GmNameGetRules(mode);
}

// Unlike the modes and rule flags, the limits differ for all three creator types.
void UiNameGetLimits(unsigned creatorType, unsigned mode, unsigned* minChars, unsigned* maxChars)
{
    switch (creatorType) {
        case NAME_CREATOR_CHARACTER:
            GmNameGetLimits(mode, minChars, maxChars);
            return;
        case NAME_CREATOR_GUILD:
            GmGuildNameGetLimits(mode, minChars, maxChars);
            return;
        case NAME_CREATOR_GUILD_TAG:
            GmGuildTagGetLimits(mode, minChars, maxChars);
            return;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_creatorType'");
    }
}

unsigned UiNameCheckFlags(unsigned check)
{
    return check < RULE_CHECKS ? s_uinameCheckFlags[check] : 0;
}

// A check is shown when the mode uses at least one of its flags. The array must have room for
// RULE_CHECKS entries, as a mode may use them all.
unsigned UiNameShownChecks(unsigned creatorType, unsigned mode, unsigned checks[RULE_CHECKS])
{
    const unsigned rules = UiNameGetRuleFlags(creatorType, mode);
    unsigned count = 0;
    for (unsigned check : s_uinameCheckOrder)
        if (rules & s_uinameCheckFlags[check])
            checks[count++] = check;
    return count;
}

UiNameRuleText UiNameRuleLineText(unsigned check, unsigned creatorType, unsigned mode,
                                  bool passed)
{
    ASSERT_MSG(check < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
    // Returns before the mode indexes the text tables, which have no entry for NAME_MODES.
    if (mode >= NAME_MODES)
        return {UI_TEXT_NONE, -1};
    uint32_t text = 0;
    int32_t number = -1;
    unsigned minChars = 0, maxChars = 0;
    UiNameGetLimits(creatorType, mode, &minChars, &maxChars);
    switch (check) {
        case RULE_CHECK_MAXIMUM:
            text = NAME_TEXT_MAXIMUM;
            number = int32_t(maxChars);
            break;
        case RULE_CHECK_MINIMUM:
            text = NAME_TEXT_MINIMUM;
            number = int32_t(minChars);
            break;
        case RULE_CHECK_CHARACTERS:
            text = creatorType == NAME_CREATOR_GUILD_TAG ? NAME_TEXT_CHARACTERS_TAG
                                                         : s_uinameCharactersText[mode];
            break;
        case RULE_CHECK_NATIVE:
            text = s_uinameNativeText[mode];
            break;
        case RULE_CHECK_TWO_WORDS:
            text = NAME_TEXT_TWO_WORDS;
            break;
        default:
            text = NAME_TEXT_NO_SPACES;
            break;
    }
    if (!text)
        return {UI_TEXT_NONE, -1};
    // A met maximum rule gives 1179 + 1 = 1180 with the maximum as its number. The test for 0
    // above keeps a missing text from turning into id 1.
    return {text + (passed ? 1u : 0u), number};
}

// Checks a bounded copy of the text and works out from the result which characters to mark. A null
// text counts as empty.
UiNameCheck UiNameValidate(unsigned creatorType, unsigned mode, const char16_t* text)
{
    ASSERT_MSG(mode < NAME_MODES, "nameMode < NAME_MODES");
    UiNameCheck result = {};
    char16_t source[NAME_CHECK_CHARS] = {};
    // Stops at 32 characters, so the zeroed last element remains as terminator.
    for (unsigned i = 0; text && text[i] && i < NAME_CHECK_CHARS - 1; ++i)
        source[i] = text[i];
    char16_t copy[NAME_CHECK_CHARS] = {};
    UinameCheck(creatorType, copy, source, mode, &result.failedFlags, &result.charsLeft);
    // Makes sure the length loop below ends inside the buffer.
    copy[NAME_CHECK_CHARS - 1] = 0;
    unsigned copyLength = 0;
    while (copy[copyLength])
        ++copyLength;
    // A character is marked when the checked copy has '#' in its place or ends before it. Source
    // "Ab1" with copy "Ab#" gives the marks 0, 0, 1, and so does the shorter copy "Ab". One mark
    // is written per source character, at most 32.
    for (unsigned i = 0; source[i]; ++i)
        result.marks[result.markCount++] = (i >= copyLength || copy[i] == u'#') ? 1u : 0u;
    // Exceeding the maximum takes precedence over the count of characters left.
    if (result.failedFlags & NAME_RULE_FLAG_MAXIMUM_CHARS)
        result.statusText = NAME_TEXT_FAILED_MAXIMUM;
    else if (result.charsLeft)
        result.statusText = NAME_TEXT_CHARS_LEFT;
    else
        result.statusText = NAME_TEXT_NO_CHARS_LEFT;
    result.valid = result.failedFlags == 0;
    return result;
}

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_FOCUS:
            // Focus given to the control goes on to its edit box, so the player can type at once.
            if (uintptr_t(msg))
                FrameSetFocus(FrameGetChild(hdr->frameId, NAME_CHILD_EDIT));
            return FrameCallBaseProc(hdr, msg, out);
        case NAME_MSG_GET_TEXT:
            ASSERT_MSG(out, "dest");
            CtlEditGetText(FrameGetChild(hdr->frameId, NAME_CHILD_EDIT),
                           uint32_t(uintptr_t(msg)), static_cast<char16_t*>(out));
            return 0;
        case NAME_MSG_GET_LENGTH: {
            ASSERT_MSG(out, "textLen");
            const uint32_t length = FrameAsk<uint32_t>(FrameGetChild(hdr->frameId, NAME_CHILD_EDIT),
                                                       CTL_EDIT_MSG_GET_TEXT_LENGTH);
            *static_cast<uint32_t*>(out) = length;
            return 0;
        }
        case NAME_MSG_IS_VALID:
            ASSERT_MSG(out, "nameIsValid");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CUiNameCreator>(hdr)->m_valid ? 1 : 0;
            return 0;
        default:
            if (!hdr->param)
                return FrameCallBaseProc(hdr, msg, out);
            return UiCtlBoundProc<CUiNameCreator>(hdr, msg, out);
    }
}
