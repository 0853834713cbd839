// The rows and detail views of the quest log: the quest and mission entries
// of the list's groups, the quest detail (place line, task lines and
// description), the mission detail (one task line per objective) and the
// task line with its bullet and done look.
#include "game/ui/game/quest/quest.h"
#include "game/ui/game/quest/questplaced.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/char/charclitext.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// The three entry and place texts take coded strings as parameters: 1121 the quest's name, 1126
// one place, 1127 two of them. CodedName and QuestPlaceLine pass exactly that many, so another
// text put here must take the same parameters.
const uint32_t QUESTENTRY_TEXT_WRAPPED = 1121;
const uint32_t QUESTENTRY_TEXT_MISSION = 1122;
const uint32_t QUESTENTRY_TEXT_PLACE = 1126;
const uint32_t QUESTENTRY_TEXT_PLACE_AT = 1127;
const uint32_t QUESTENTRY_NAME_STYLES = CTLTEXTML_STYLE_SINGLE_LINE;
const uint32_t QUESTENTRY_TASK_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// Tags the decode of the objectives text. OnTextDecoded acts only on this key, so a second text
// decoded through the detail frame needs a key of its own.
const uint32_t QUESTENTRY_OBJECTIVES_KEY = 1;
// Bits of a mission objective's flags, tested in CQuestMissionDetail::Add. They are independent:
// 0x3 is a completed line with a bullet, 0x2 a completed line without one.
const uint32_t QUESTENTRY_OBJECTIVE_BULLET = 0x1;
const uint32_t QUESTENTRY_OBJECTIVE_DONE = 0x2;
const float QUESTENTRY_HEIGHT = 20;
const float QUESTENTRY_BULLET_WIDTH = 12;
const GrDims QUESTENTRY_FORM_SIZE = {200, 20};
// The selection covers the whole 200 by 20 form. The name keeps 6 units free at each side (6 + 188
// + 6 = 200) and 2 above and below (2 + 16 + 2 = 20).
const FrameFormControl QUESTENTRY_FORM[] = {
    {QUEST_ENTRY_CHILD_SELECTION, 0, 0, 200, 20,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {QUEST_ENTRY_CHILD_NAME, 6, 2, 188, 16,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
};
// The task tokens and whether each opens a completed task.
const struct
{
    // The length counts the characters without the terminator and must match the token, since
    // QuestSplitTasks compares and skips exactly that many. Neither token is the beginning of the
    // other, so their order in the table does not matter.
    const char16_t* token;
    unsigned length;
    bool completed;
} QUESTENTRY_TOKENS[] = {{u"{s}", 3, false}, {u"{sc}", 4, true}};

// The create parameter a create message points at (null without one).
const void* QuestentryCreateParam(const void* msg)
{
    return FrameCreateParam<void>(msg);
}

// Reads back what the text control has decoded. While it holds nothing the result is an empty
// string, so an entry asked for its name too early answers with an empty one.
std::u16string QuestentryDecoded(uint32_t text)
{
    TArray<char16_t> decoded;
    CtlTextMlGetText(text, &decoded);
    return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
}

// ---------------------------------------------------------------------------
// Entries: a highlight behind the name; the quest entry follows its quest's
// name, the mission entry shows the mission's text.

class CQuestEntry : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }
    void OnLanguageChange(void*) override { Refresh(); }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        // The row has the same height whatever its name; the text is a single line and never makes
        // the entry grow.
        FrameAnswerMeasureRow(msg, QUESTENTRY_HEIGHT);
    }

    // A press selects the entry: the list may answer by destroying it.
    void OnMouseDown(void*) override
    {
        KeepFromBase();
        // Must stay the last statement: once the list has answered, this object and its m_frameId
        // may be gone.
        FrameNotifyParent(m_frameId, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }

    void OnMouseHover(void* msg) override
    {
        KeepFromBase();
        // The highlight is drawn by the selection child, so the hover message's data is passed on
        // to it unchanged.
        FrameSendMessage(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }

    // The name decoded: the group sorts the entry by it.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Other children's notices, other notices of the name and a decode notice with a nonzero
        // param are not passed on. Setting a coded name and having it decoded are separate steps,
        // so the list can only sort by the name after this point.
        if (rec->childCode == QUEST_ENTRY_CHILD_NAME && rec->notifyId == CTLTEXTML_NOTIFY_DECODED &&
            rec->param == 0)
            FrameNotifyParent(m_frameId, QUEST_ENTRY_NOTIFY_NAME_READY, 0, 0);
    }

    // Builds the children and registers for messages but leaves the name without text;
    // QuestentryProc sets it through Refresh when FRAME_MSG_CREATED arrives. The tag is copied, so
    // the caller's may go away after the creation.
    void Init(const QuestTag& tag)
    {
        m_tag = tag;
        const uint32_t selection = FrameCreate(m_frameId, 0, QUEST_ENTRY_CHILD_SELECTION,
                                               GmCtlSelectionProc, nullptr, u"Selection");
        // The depth puts the highlight behind the name, which would otherwise share the same area
        // with it.
        FrameSetDepth(selection, -1);
        const uint32_t name = FrameCreate(m_frameId, QUESTENTRY_NAME_STYLES, QUEST_ENTRY_CHILD_NAME,
                                          CtlTextMlProc, nullptr, u"TxtName");
        // The name takes no mouse input of its own, so that pressing or hovering over the text
        // reaches the entry, which handles both.
        FrameSetMouseFlags(name, 0, UI_CTL_MOUSE_ALL);
        CtlTextMlSetTextColor(name, UI_COLOR_TEXT);
        FrameDefineForm(m_frameId, u"GmQuestLog-Entry", QUESTENTRY_FORM_SIZE,
                        uint32_t(std::size(QUESTENTRY_FORM)), QUESTENTRY_FORM);
        FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
        // Only a quest's name can change with this message; the mission entry shows a fixed text
        // and has no quest id to match.
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            FrameRegisterMessage(m_frameId, CHAR_UI_MSG_CHALLENGE_LOCATION);
    }

    // The coded name: the quest's (inside text 1121 for flag bit 1) or the
    // mission entry's text.
    std::u16string CodedName() const
    {
        // The type is tested first, so the mission tag's unused id is never looked up. A quest
        // that is no longer listed gets the empty text, because the getter below may only be
        // called for a listed one.
        if (m_tag.questType == QUEST_TYPE_MISSION || !QuestIsListed(m_tag.id))
            return TextEncodeId(m_tag.questType == QUEST_TYPE_MISSION ? QUESTENTRY_TEXT_MISSION
                                                                      : UI_TEXT_EMPTY);
        CharCliChallengeInfo info = {};
        CharCliChallengeGetInfo(m_tag.id, &info);
        // The text comes from the character's record and is validated before it is shown or put
        // inside another text. A missing or invalid name ends as the empty text instead of a null
        // pointer.
        const char16_t* name =
            info.secondName && TextValidateCoded(info.secondName) ? info.secondName : nullptr;
        if (!name)
            return TextEncodeId(UI_TEXT_EMPTY);
        // Flags of 0x06, for example, have bit 0x02 set, so the name goes into text 1121 as its
        // first coded parameter; flags of 0x04 return the name as it is.
        if (info.flags & QUEST_FLAG_SHOWN_WRAPPED)
            return TextEncode(QUESTENTRY_TEXT_WRAPPED, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
        return name;
    }

    // Read from the record on each call rather than stored, so a changed flag shows at the next
    // question. The mission entry and an unlisted quest answer false.
    bool IsGuide() const
    {
        if (m_tag.questType != QUEST_TYPE_CHALLENGE || !QuestIsListed(m_tag.id))
            return false;
        CharCliChallengeInfo info = {};
        CharCliChallengeGetInfo(m_tag.id, &info);
        return (info.flags & QUEST_FLAG_GUIDE) != 0;
    }

    // Builds the name anew from the current record. It runs after creation, on a language change,
    // on the refresh message and when the quest's location message arrives; each run can lead to
    // another name notice and so to another sort.
    void Refresh()
    {
        const std::u16string name = CodedName();
        CtlTextMlSetCoded(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), name.c_str());
    }

    // The selected state is sent as the pointer's value, 0 or 1, not as an address. The text
    // colour changes along with the highlight, so both have to be set here together.
    void SetSelected(bool selected)
    {
        FrameSendMessage(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(uintptr_t(selected ? 1 : 0)), nullptr);
        CtlTextMlSetTextColor(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME),
                              selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
    }

    // QUEST_TAG_NONE until Init stores the real tag. The entry's name, its guide flag and the
    // match against incoming quest messages all depend on it.
    QuestTag m_tag = QUEST_TAG_NONE;

  protected:
    // The entry of a tag of the type: the create parameter points at it.
    void CreateOf(void* msg, uint32_t questType)
    {
        KeepFromBase();
        const auto* tag = static_cast<const QuestTag*>(QuestentryCreateParam(msg));
        // A tag of the wrong type stops here: the quest and mission entries share all their code,
        // and the type later decides which text is shown.
        ASSERT_MSG(tag && tag->questType == questType, "questTag.questType");
        Init(*tag);
    }
};

// The entry of the quest tags of one type.
template <uint32_t QuestType>
class CQuestEntryOf final : public CQuestEntry
{
  public:
    void OnCreate(void* msg) override { CreateOf(msg, QuestType); }
};

// The common procedure of both entry kinds. T matters only for the messages left to
// UiCtlBoundProc; the others reach the instance through the shared base CQuestEntry, so anything
// they use must be a member of that base.
template <class T>
int32_t QuestentryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Gives the name its first text, which Init left out, and then still passes the message on
        // to the bound procedure.
        case FRAME_MSG_CREATED:
            UiCtlInstanceOf<CQuestEntry>(hdr)->Refresh();
            return UiCtlBoundProc<T>(hdr, msg, out);
        case QUEST_ENTRY_MSG_DESELECT:
        case QUEST_ENTRY_MSG_SELECT:
            UiCtlInstanceOf<CQuestEntry>(hdr)->SetSelected(hdr->msgId == QUEST_ENTRY_MSG_SELECT);
            return 0;
        case QUEST_ENTRY_MSG_IS_GUIDE:
            ASSERT_MSG(out, "isGuide");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CQuestEntry>(hdr)->IsGuide() ? 1 : 0;
            return 0;
        // The answer is assigned to the caller's string, so out must point at a constructed
        // std::u16string, not at raw memory.
        case QUEST_ENTRY_MSG_GET_NAME:
            ASSERT_MSG(out, "decodedName");
            *static_cast<std::u16string*>(out) =
                QuestentryDecoded(FrameGetChild(hdr->frameId, QUEST_ENTRY_CHILD_NAME));
            return 0;
        case QUEST_ENTRY_MSG_GET_TAG:
            ASSERT_MSG(out, "questTag");
            *static_cast<QuestTag*>(out) = UiCtlInstanceOf<CQuestEntry>(hdr)->m_tag;
            return 0;
        case QUEST_ENTRY_MSG_REFRESH:
            UiCtlInstanceOf<CQuestEntry>(hdr)->Refresh();
            return 0;
        // Each registered quest entry gets this message whichever quest it concerns, so the id
        // picks out the one to refresh.
        case CHAR_UI_MSG_CHALLENGE_LOCATION: {
            const auto* rec = static_cast<const CharCliChallengeUi*>(msg);
            if (rec && rec->id == UiCtlInstanceOf<CQuestEntry>(hdr)->m_tag.id)
                UiCtlInstanceOf<CQuestEntry>(hdr)->Refresh();
            return 0;
        }
        default:
            return UiCtlBoundProc<T>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Task lines

class CQuestTask : public CQuestPlaced
{
  public:
    // The children must exist before SetDone and SetText, which find them by their codes. The
    // bullet is left out for QUEST_TASK_STYLE_NO_BULLET, and its absence is what the other methods
    // test; they do not look at the style again.
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const void* param = QuestentryCreateParam(msg);
        ASSERT_MSG(param, "createParam");
        const auto& create = *static_cast<const QuestTaskCreate*>(param);
        FrameCreate(m_frameId, QUESTENTRY_TASK_TEXT_STYLES, QUEST_TASK_CHILD_TEXT, CtlTextMlProc,
                    nullptr, u"TxtTask");
        if (!FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(m_frameId, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, nullptr,
                        u"Bullet");
        SetDone(create.completed != 0);
        SetText(create.codedText);
    }

    // A pixel above and below the line.
    void OnGetBorder(void* out) override
    {
        KeepFromBase();
        UiCtlSetBorder(out, 0, 1, 0, 1);
    }

    // Keeps the flag for QUEST_TASK_MSG_GET_DONE and shows it by dimming the text and setting the
    // bullet, if there is one. The line's size does not depend on it, so a redraw is enough.
    void SetDone(bool done)
    {
        m_done = done;
        CtlTextMlSetTextColor(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT),
                              done ? UI_COLOR_DIM : UI_COLOR_TEXT);
        if (const uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET))
            FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET,
                             reinterpret_cast<void*>(uintptr_t(done ? 1 : 0)), nullptr);
        FrameInvalidate(m_frameId);
    }

    void SetText(const char16_t* coded)
    {
        // The text must not be empty, neither at creation nor in a later change; callers that take
        // texts from the client test them first.
        ASSERT_MSG(coded && coded[0], "codedText && codedText[0]");
        CtlTextMlSetCoded(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT), coded);
        // A new text can wrap into a different number of lines, so the frame's rectangle is
        // updated too, not only its picture.
        FrameUpdateRect(m_frameId);
    }

    // The bullet at the left, the text beside it; returns the height.
    float Place(float width, bool apply) override
    {
        const uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET);
        // Without a bullet the text starts at the left edge and gets the whole width.
        const float left = bullet ? QUESTENTRY_BULLET_WIDTH : 0;
        const uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT);
        // Keeps the measured width positive in a very narrow frame: a width of 8 with a bullet
        // would give 8 - 12 = -4 and becomes 1.
        const float textWidth = std::max(width - left, 1.0f);
        // At least one font line, so a text that measures less, such as one not decoded yet, still
        // keeps its row.
        const float height =
            std::max(FrameMeasure(text, FramePoint{textWidth, QUEST_MEASURE_HEIGHT}).y, FrameGetFontHeight(text));
        // With apply false the same sums only measure and no child moves, so the measured and the
        // placed height cannot differ.
        if (apply) {
            FrameSetRect(text, FramePoint{left, 0}, FramePoint{textWidth, height});
            if (bullet) {
                const float font = FrameGetFontHeight(text);
                // Heights count upwards from the bottom, and the bullet is centred on the first
                // text line. With a height of 40 and a font of 16 it starts at 40 - 16 + 3 = 27
                // and ends at 37, inside the top line from 24 to 40.
                FrameSetRect(bullet, FramePoint{0, height - font + (font - 10) / 2},
                             FramePoint{10, 10});
            }
        }
        return height;
    }

    bool m_done = false;
};

// ---------------------------------------------------------------------------
// Quest detail

class CQuestDetail : public CQuestPlaced
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* tag = static_cast<const QuestTag*>(QuestentryCreateParam(msg));
        ASSERT_MSG(tag && tag->questType == QUEST_TYPE_CHALLENGE,
                   "QUEST_TYPE_CHALLENGE == questTag.questType");
        // Only the id is kept; the tag for QUEST_DETAIL_MSG_GET_TAG is put together again from it.
        m_questId = tag->id;
        FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
        // Registered before the description is requested below, so that its arrival cannot be
        // missed.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_CHALLENGE_DESCRIPTION);
        FrameCreate(m_frameId, 0, QUEST_DETAIL_CHILD_TASKS, CtlFrameListProc, nullptr, u"Tasks");
        const uint32_t place =
            FrameCreate(m_frameId, 0, QUEST_DETAIL_CHILD_PLACE, CtlTextProc, nullptr, u"TxtPlace");
        CtlTextSetColor(place, UI_COLOR_LABEL);
        FrameCreate(m_frameId, 0, QUEST_DETAIL_CHILD_DESC, CtlTextMlProc, nullptr, u"TxtDesc");
        // Fill needs the three children created above. If the texts are not there yet they are
        // requested, and the description message runs Fill again; an unlisted quest is not
        // requested and leaves the detail empty.
        if (!Fill() && QuestIsListed(m_questId))
            CharCliChallengeRequestDesc(m_questId);
    }

    void OnTextDecoded(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        // Decoding answers by message: Fill hands the objectives over, and the task lines are
        // built only when the text comes back here under its key.
        if (rec && rec->key == QUESTENTRY_OBJECTIVES_KEY)
            OnDecoded(rec->text);
    }

    // The task lines are decoded again in the new language's fonts.
    void OnLanguageChange(void*) override
    {
        // Uses the copy kept by Fill, so the quest's record need not be read again.
        if (!m_objectives.empty())
            FrTextDecodeCoded(m_frameId, m_objectives.c_str(), QUESTENTRY_OBJECTIVES_KEY);
    }

    // Shows the detail texts; false while they have not arrived.
    bool Fill()
    {
        CharCliChallengeDesc desc = {};
        // The listing is checked first because the getter insists on a quest the character has.
        // Returning here leaves whatever is shown untouched.
        if (!QuestIsListed(m_questId) || !CharCliChallengeGetDesc(m_questId, &desc))
            return false;
        const std::u16string place = QuestPlaceLine(desc.thirdName, desc.value);
        const uint32_t placeText = FrameGetChild(m_frameId, QUEST_DETAIL_CHILD_PLACE);
        if (!place.empty())
            CtlTextSetCoded(placeText, place.c_str());
        // A hidden place line is skipped by Place, so it takes neither height nor a gap.
        FrameShow(placeText, place.empty() ? 0 : 1);
        // Copied into the member because a language change needs it after the record's pointers
        // are out of reach. Missing, empty and invalid texts all become the empty string, which
        // means no tasks.
        m_objectives = desc.secondDesc && desc.secondDesc[0] && TextValidateCoded(desc.secondDesc)
                           ? desc.secondDesc
                           : u"";
        // With objectives the old task lines stay until the decoded text arrives and OnDecoded
        // replaces them; without any, no decode will come, so the list is cleared at once.
        if (!m_objectives.empty())
            FrTextDecodeCoded(m_frameId, m_objectives.c_str(), QUESTENTRY_OBJECTIVES_KEY);
        else
            CtlFrameListClear(FrameGetChild(m_frameId, QUEST_DETAIL_CHILD_TASKS));
        const uint32_t descText = FrameGetChild(m_frameId, QUEST_DETAIL_CHILD_DESC);
        if (desc.desc && desc.desc[0] && TextValidateCoded(desc.desc)) {
            CtlTextMlSetCoded(descText, desc.desc);
        } else {
            CtlTextMlSetCoded(descText, TextEncodeId(UI_TEXT_EMPTY));
            LOG_AT(2, "No description text found for challenge %u", m_questId);
        }
        FrameUpdateRect(m_frameId);
        return true;
    }

    void OnDecoded(const char16_t* decoded)
    {
        const uint32_t list = FrameGetChild(m_frameId, QUEST_DETAIL_CHILD_TASKS);
        // The codes below start again at 0, so the old lines must go first or the new ones would
        // meet codes already in use.
        CtlFrameListClear(list);
        m_segments.clear();
        QuestSplitTasks(decoded, &m_segments);
        uint32_t code = 0;
        for (const QuestTaskSegment& segment : m_segments) {
            // The segment is already decoded, but a task line takes coded text, so it is wrapped
            // as a literal. The string must live until the item is added, since create only points
            // into it.
            const std::u16string coded = TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                    segment.text.c_str(), TEXT_PARAM_END);
            QuestTaskCreate create = {coded.c_str(), segment.completed ? 1u : 0u};
            CtlFrameListAddItem(list, 0, code++, QuestTaskProc, &create);
        }
        FrameUpdateRect(m_frameId);
    }

    // The detail stands at the top of a taller frame.
    void Placed(FramePoint size) override
    {
        // Stored before Place, which reads it to find the top edge.
        m_height = size.y;
        Place(size.x, true);
    }

    // Stacks the tasks, the place and the description from the top down with one font line between
    // them. With a line of 16, tasks of 40, no place and a description of 60 the total is 40 + 16
    // + 60 = 116; in a frame 200 high the tasks start at 160 and the description at 200 - 40 - 16
    // - 60 = 84.
    float Place(float width, bool apply) override
    {
        const uint32_t codes[] = {QUEST_DETAIL_CHILD_TASKS, QUEST_DETAIL_CHILD_PLACE,
                                  QUEST_DETAIL_CHILD_DESC};
        const float line = FrameGetFontHeight(m_frameId);
        float heights[3] = {};
        float total = 0;
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t child = FrameGetChild(m_frameId, codes[i]);
            if (!child || !FrameIsShown(child))
                continue;
            heights[i] = FrameMeasure(child, FramePoint{width, QUEST_MEASURE_HEIGHT}).y;
            if (i)
                total += line;
            total += heights[i];
        }
        if (apply) {
            // In a frame lower than the content the stack starts at the total instead, so the
            // description still ends at 0 and the upper part reaches past the frame.
            float top = std::max(total, m_height);
            for (unsigned i = 0; i < 3; ++i) {
                const uint32_t child = FrameGetChild(m_frameId, codes[i]);
                if (!child || !FrameIsShown(child))
                    continue;
                // The gap is taken only after something with a height has been placed, so with a
                // task list measuring 0 the next child starts right at the top.
                if (i && top < std::max(total, m_height))
                    top -= line;
                top -= heights[i];
                FrameSetRect(child, FramePoint{0, top}, FramePoint{width, heights[i]});
            }
        }
        return total;
    }

    uint32_t m_questId = 0;
    // The height of the last placement; 0 before it, which makes the content's own total count.
    float m_height = 0;
    std::u16string m_objectives;
    std::vector<QuestTaskSegment> m_segments;
};

// ---------------------------------------------------------------------------
// Mission detail

class CQuestMissionDetail : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* tag = static_cast<const QuestTag*>(QuestentryCreateParam(msg));
        ASSERT_MSG(tag && tag->questType == QUEST_TYPE_MISSION,
                   "QUEST_TYPE_MISSION == questTag.questType");
        CtlViewCreateRec page = {0, CtlFrameListProc, nullptr};
        // Must come before the objectives are added, since List finds the list as the page of this
        // view.
        FrameCreate(m_frameId, 0, QUEST_MISSION_DETAIL_CHILD_VIEW, UiCtlViewProc, &page,
                    u"Objectives");
        unsigned iter = 0;
        // The iterator's state is kept in iter, and the id -1 ends the walk.
        for (uint32_t id = CharCliObjectiveIterate(&iter); id != uint32_t(-1);
             id = CharCliObjectiveIterate(&iter)) {
            CharCliObjectiveInfo info = {};
            if (CharCliObjectiveGetInfo(id, &info))
                Add(id, info.text, info.flags);
        }
        // From here on the mission's changes arrive as messages, which QuestMissionDetailProc
        // turns into calls of Add and Line.
        for (uint32_t id : {QUEST_UI_MSG_OBJECTIVE_ADDED, QUEST_UI_MSG_OBJECTIVE_DONE,
                            QUEST_UI_MSG_OBJECTIVE_TEXT})
            FrameRegisterMessage(m_frameId, id);
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        // Asks the list itself and not the view around it, so the detail claims the height of all
        // its lines at the given width.
        FrameAnswerMeasureRow(
            msg, FrameMeasure(List(), FramePoint{rec->maxWidth, QUEST_MEASURE_HEIGHT}).y);
    }

    // The objectives' view fills the detail.
    void Placed(FramePoint size)
    {
        FrameSetRect(FrameGetChild(m_frameId, QUEST_MISSION_DETAIL_CHILD_VIEW), FramePoint{0, 0},
                     size);
    }

    uint32_t List() const
    {
        return CtlViewGetPage(FrameGetChild(m_frameId, QUEST_MISSION_DETAIL_CHILD_VIEW));
    }

    void Add(uint32_t id, const char16_t* text, uint32_t flags)
    {
        // Tested here because the task line asserts on an empty text; a bad objective costs one
        // logged line and not the whole detail.
        if (!text || !text[0] || !TextValidateCoded(text)) {
            LOG_AT(2, "Quest log: mission objective %u without a valid text dropped", id);
            return;
        }
        // An objective that is announced again keeps its existing line, with the text and the done
        // state it has.
        if (CtlFrameListGetItemFrameId(List(), id))
            return;
        QuestTaskCreate create = {text, (flags & QUESTENTRY_OBJECTIVE_DONE) ? 1u : 0u};
        // The objective's id serves as the item's code, which is how Line finds it again. Flags of
        // 0x2 give the style without a bullet and a completed line, flags of 0x1 a bullet and an
        // open one.
        CtlFrameListAddItem(List(),
                            (flags & QUESTENTRY_OBJECTIVE_BULLET) ? 0 : QUEST_TASK_STYLE_NO_BULLET,
                            id, QuestTaskProc, &create);
    }

    // Returns 0 after logging when the objective has no line, for example because Add dropped it;
    // callers must test for that before sending. The what text only names the change in the log.
    uint32_t Line(uint32_t id, const char* what) const
    {
        const uint32_t line = CtlFrameListGetItemFrameId(List(), id);
        if (!line)
            LOG_AT(2, "Quest log: %s of mission objective %u, which is not listed, dropped", what,
                   id);
        return line;
    }
};

} // namespace

// ---------------------------------------------------------------------------

bool QuestIsListed(uint32_t questId)
{
    // Walks the character's quests on each call. The id -1 ends the walk before it is compared, so
    // the unused id of the other tags is never found.
    unsigned iter = 0;
    for (uint32_t id = CharCliChallengeEnum(&iter); id != uint32_t(-1);
         id = CharCliChallengeEnum(&iter))
        if (id == questId)
            return true;
    return false;
}

// "Go{s}Kill{sc}Talk" gives "Go" and "Kill" as open tasks and "Talk" as a completed one. The
// output is cleared even for a null text, and the segments are copies that do not depend on the
// decoded buffer.
void QuestSplitTasks(const char16_t* decoded, std::vector<QuestTaskSegment>* out)
{
    out->clear();
    if (!decoded)
        return;
    const std::u16string_view text(decoded);
    size_t pos = 0;
    while (pos < text.size()) {
        bool completed = false;
        for (const auto& token : QUESTENTRY_TOKENS) {
            if (text.compare(pos, token.length, token.token) == 0) {
                completed = token.completed;
                pos += token.length;
                break;
            }
        }
        // A token at the very end opens no task: "A{s}" gives only "A".
        if (pos >= text.size())
            break;
        // Searching from pos + 1 makes each pass move forward even when the brace at pos is no
        // known token. Such a brace still starts a new open task and stays in its text: "a{x}b"
        // gives "a" and "{x}b".
        size_t end = text.find(u'{', pos + 1);
        if (end == std::u16string_view::npos)
            end = text.size();
        out->push_back({std::u16string(text.substr(pos, end - pos)), completed});
        pos = end;
    }
}

std::u16string QuestPlaceLine(const char16_t* thirdText, uint32_t mapId)
{
    const bool third = thirdText && thirdText[0] && TextValidateCoded(thirdText);
    // The id is held against the table's size before the lookup; one outside it counts as having
    // no map.
    const ConstMissionClientData* row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    if (row) {
        // With a map the line names it, together with the third text when that is valid; without
        // one the third text takes the map's place in the one-parameter text. With neither the
        // result is empty and Fill hides the line.
        const std::u16string map = TextEncodeId(row->name);
        if (third)
            return TextEncode(QUESTENTRY_TEXT_PLACE_AT, TEXT_PARAM_CODED_1, thirdText,
                              TEXT_PARAM_CODED_2, map.c_str(), TEXT_PARAM_END);
        return TextEncode(QUESTENTRY_TEXT_PLACE, TEXT_PARAM_CODED_1, map.c_str(), TEXT_PARAM_END);
    }
    if (third)
        return TextEncode(QUESTENTRY_TEXT_PLACE, TEXT_PARAM_CODED_1, thirdText, TEXT_PARAM_END);
    return std::u16string();
}

int32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return QuestentryProc<CQuestEntryOf<QUEST_TYPE_CHALLENGE>>(hdr, msg, out);
}

int32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return QuestentryProc<CQuestEntryOf<QUEST_TYPE_MISSION>>(hdr, msg, out);
}

int32_t QuestTaskProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_TASK_MSG_SET_DONE:
            // The pointer itself is the flag: any value but null means done, and it is never
            // followed.
            UiCtlInstanceOf<CQuestTask>(hdr)->SetDone(msg != nullptr);
            return 0;
        case QUEST_TASK_MSG_SET_TEXT:
            UiCtlInstanceOf<CQuestTask>(hdr)->SetText(static_cast<const char16_t*>(msg));
            return 0;
        case QUEST_TASK_MSG_GET_DONE:
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CQuestTask>(hdr)->m_done ? 1 : 0;
            return 0;
        default:
            return QuestPlacedProc<CQuestTask>(hdr, msg, out);
    }
}

int32_t QuestChallengeDetailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_DETAIL_MSG_GET_TAG:
            ASSERT_MSG(out, "questTag");
            *static_cast<QuestTag*>(out) = {QUEST_TYPE_CHALLENGE,
                                            UiCtlInstanceOf<CQuestDetail>(hdr)->m_questId};
            return 0;
        case CHAR_UI_MSG_CHALLENGE_DESCRIPTION: {
            // The message goes to every registered detail, so other quests' ids are ignored and do
            // not start a fill.
            const auto* rec = static_cast<const CharCliChallengeUi*>(msg);
            CQuestDetail* detail = UiCtlInstanceOf<CQuestDetail>(hdr);
            // The texts have just arrived: a fill that still finds none is
            // the client's fault, not the window's; logged and the details
            // stay as they are.
            if (rec && rec->id == detail->m_questId && !detail->Fill())
                LOG_AT(2, "Quest log: detail texts of quest %u announced but missing",
                       detail->m_questId);
            return 0;
        }
        default:
            return QuestPlacedProc<CQuestDetail>(hdr, msg, out);
    }
}

int32_t QuestMissionDetailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_DETAIL_MSG_GET_TAG:
            ASSERT_MSG(out, "questTag");
            *static_cast<QuestTag*>(out) = QUEST_TAG_MISSION;
            return 0;
        // The record brings the objective's id, text and flags with it, so the client need not be
        // asked.
        case QUEST_UI_MSG_OBJECTIVE_ADDED: {
            const auto* rec = static_cast<const CharCliNoteUi*>(msg);
            if (rec)
                UiCtlInstanceOf<CQuestMissionDetail>(hdr)->Add(rec->key, rec->text, rec->flags);
            return 0;
        }
        case QUEST_UI_MSG_OBJECTIVE_DONE:
            // Here msg points at the objective's id, while the message sent on to the line carries
            // the flag 1 as its value.
            if (msg)
                if (const uint32_t line = UiCtlInstanceOf<CQuestMissionDetail>(hdr)->Line(
                        *static_cast<const uint32_t*>(msg), "completion"))
                    FrameSendMessage(line, QUEST_TASK_MSG_SET_DONE, reinterpret_cast<void*>(1),
                                     nullptr);
            return 0;
        case QUEST_UI_MSG_OBJECTIVE_TEXT:
            if (msg) {
                const uint32_t id = *static_cast<const uint32_t*>(msg);
                CharCliObjectiveInfo info = {};
                const uint32_t line =
                    UiCtlInstanceOf<CQuestMissionDetail>(hdr)->Line(id, "text change");
                // The message brings only the id, so the new text is read from the client. An
                // empty or invalid one is not sent, since SetText asserts on it, and the line
                // keeps its old text.
                if (line && CharCliObjectiveGetInfo(id, &info) && info.text && info.text[0] &&
                    TextValidateCoded(info.text))
                    FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT,
                                     const_cast<char16_t*>(info.text), nullptr);
            }
            return 0;
        default:
            return QuestPlacedProc<CQuestMissionDetail>(hdr, msg, out);
    }
}

int32_t QuestNoDetailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case QUEST_DETAIL_MSG_GET_TAG:
            *static_cast<QuestTag*>(out) = QUEST_TAG_NONE;
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
