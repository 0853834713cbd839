/*
 * Shows the guild's message of the day above its history and lets players of sufficient rank edit
 * the message. The page creates the two parts as child frames; their procedures turn guild
 * messages into calls on the part's instance and pass the rest to GuildPlacedProc. Both parts fill
 * themselves from the guild client when built and then follow its messages. The message part has
 * no editing flag of its own: the enabled state of its Cancel button is the flag, so UpdateButtons
 * has to run before anything that asks Editing.
 */
#include "game/ui/game/guild/guildstatus.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/consttime.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t GUILDSTATUS_TEXT_MOTD = 580;
const uint32_t GUILDSTATUS_TEXT_EDIT = 18;
const uint32_t GUILDSTATUS_TEXT_AUTHOR = 579;
const uint32_t GUILDSTATUS_TEXT_EDITING = 578;
const uint32_t GUILDSTATUS_TEXT_HISTORY = 577;
const uint32_t GUILDSTATUS_TEXT_EVENT = 31279;
// The lowest rank that may edit, one above GUILD_RANK_MEMBER (3): invited players, guests and
// members only read.
const uint32_t GUILDSTATUS_RANK_EDITS = 4;
const int32_t GUILDSTATUS_TITLE_STYLE = 8;
const float GUILDSTATUS_BUTTON_WIDTH = 80;
const float GUILDSTATUS_BUTTON_HEIGHT = 22;
const float GUILDSTATUS_EDIT_HEIGHT = 64;
const float GUILDSTATUS_GAP = 4;

bool GuildstatusMayEdit(uint32_t rank)
{
    return rank >= GUILDSTATUS_RANK_EDITS;
}

uint32_t GuildstatusButton(uint32_t parent, uint32_t code, uint32_t label, const char16_t* name)
{
    const uint32_t button = FrameCreate(parent, 0, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCoded(button, TextEncodeId(label));
    return button;
}

// A section's title line: the text in the title style.
void GuildstatusTitle(uint32_t parent, uint32_t code, uint32_t text)
{
    const uint32_t title = FrameCreate(parent, 0, code, CtlTextProc, nullptr, u"TxtTitle");
    FrameSetTextStyle(title, GUILDSTATUS_TITLE_STYLE);
    CtlTextSetCoded(title, TextEncodeId(text));
}

// ---------------------------------------------------------------------------
// The message of the day

class CGuildMotd : public CGuildMeasuredPart
{
  public:
    void Build(void*) override
    {
        GuildstatusTitle(m_frameId, GUILD_MOTD_CHILD_TITLE, GUILDSTATUS_TEXT_MOTD);
        GuildstatusButton(m_frameId, GUILD_MOTD_CHILD_EDIT_BUTTON, GUILDSTATUS_TEXT_EDIT,
                          u"BtnEdit");
        GuildstatusButton(m_frameId, GUILD_MOTD_CHILD_SUBMIT, UI_TEXT_OK, u"BtnSubmit");
        GuildstatusButton(m_frameId, GUILD_MOTD_CHILD_CANCEL, UI_TEXT_CANCEL, u"BtnCancel");
        const uint32_t edit = FrameCreate(m_frameId, 0, GUILD_MOTD_CHILD_EDIT, UiCtlEditProc,
                                          nullptr, u"EditMessage");
        // One less than the buffer Submit reads into, which leaves room for the terminating zero.
        CtlEditSetMaxChars(edit, GUILD_MOTD_CHARS - 1);
        FrameCreate(m_frameId, 0, GUILD_MOTD_CHILD_AUTHOR, CtlTextProc, nullptr, u"TxtAuthor");
        // Has to come before Reload: ShowMessage takes the edit's read-only state from the Cancel
        // button.
        UpdateButtons(GuildCliGetPlayerRank(), false);
        Reload();
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_MOTD);
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_RANK);
    }

    // The edit's Enter and Escape go on to the base procedures; the buttons'
    // clicks end here.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == GUILD_MOTD_CHILD_EDIT) {
            // Enter gets here in a read-only edit too; Submit checks Editing itself and then does
            // nothing.
            if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Submit();
            else if (rec->notifyId == CTL_EDIT_NOTIFY_ESCAPE && Editing())
                Cancel();
            return;
        }
        if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        KeepFromBase();
        if (rec->childCode == GUILD_MOTD_CHILD_EDIT_BUTTON)
            StartEditing();
        else if (rec->childCode == GUILD_MOTD_CHILD_CANCEL)
            Cancel();
        else if (rec->childCode == GUILD_MOTD_CHILD_SUBMIT)
            Submit();
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Editing() const { return FrameIsEnabled(Child(GUILD_MOTD_CHILD_CANCEL)); }

    // Sets the buttons and with them what Editing reports. Rank 3 hides and disables all three;
    // rank 4 shows them, with Edit enabled while reading, Submit and Cancel while editing. The
    // edit's read-only state isn't touched here, so the caller has to bring it in line.
    void UpdateButtons(uint32_t rank, bool editing)
    {
        const bool may = GuildstatusMayEdit(rank);
        for (uint32_t code :
             {GUILD_MOTD_CHILD_EDIT_BUTTON, GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL})
            FrameShow(Child(code), may ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_CHILD_SUBMIT), may && editing ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_CHILD_CANCEL), may && editing ? 1 : 0);
        FrameEnable(Child(GUILD_MOTD_CHILD_EDIT_BUTTON), may && !editing ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    // Null shows as an empty message. The edit is writable and takes the focus only while Editing,
    // so the buttons are set first.
    void ShowMessage(const char16_t* text)
    {
        const uint32_t edit = Child(GUILD_MOTD_CHILD_EDIT);
        CtlEditSetText(edit, text ? text : u"");
        CtlEditSetReadOnly(edit, !Editing());
        if (Editing())
            FrameSetFocus(edit);
    }

    // The name goes in as a literal, so it isn't read as coded text. A null or empty name sets the
    // line to text 0.
    void ShowAuthor(const char16_t* author)
    {
        const uint32_t text = Child(GUILD_MOTD_CHILD_AUTHOR);
        if (author && author[0])
            CtlTextSetCoded(text, TextEncode(GUILDSTATUS_TEXT_AUTHOR, TEXT_PARAM_LITERAL_1, author,
                                             TEXT_PARAM_END));
        else
            CtlTextSetCoded(text, TextEncodeId(0));
        FrameInvalidate(m_frameId);
    }

    void Reload()
    {
        ShowMessage(GuildCliGetMotd());
        ShowAuthor(GuildCliGetMotdAuthor());
    }

    // UpdateButtons turns Editing on, and only then does ShowMessage make the edit writable. The
    // draft starts from the message the client holds.
    void StartEditing()
    {
        UpdateButtons(GuildCliGetPlayerRank(), true);
        ShowMessage(GuildCliGetMotd());
        CtlTextSetCoded(Child(GUILD_MOTD_CHILD_AUTHOR), TextEncodeId(GUILDSTATUS_TEXT_EDITING));
    }

    // Editing goes off first, so that Reload makes the edit read-only again as it replaces the
    // draft with what the client holds by now.
    void Cancel()
    {
        UpdateButtons(GuildCliGetPlayerRank(), false);
        Reload();
    }

    void Submit()
    {
        if (!Editing())
            return;
        char16_t text[GUILD_MOTD_CHARS] = {};
        CtlEditGetText(Child(GUILD_MOTD_CHILD_EDIT), GUILD_MOTD_CHARS, text);
        GuildCliSetMotd(text, 0);
        UpdateButtons(GuildCliGetPlayerRank(), false);
        // The typed text stays in the edit, so only its read-only state is set; a Reload would
        // replace it with the client's message.
        CtlEditSetReadOnly(Child(GUILD_MOTD_CHILD_EDIT), true);
        ShowAuthor(text[0] ? GuildCliGetMotdAuthor() : nullptr);
    }

    void OnRank(uint32_t rank)
    {
        // Losing the rank during an edit drops the draft. Without Cancel, UpdateButtons would turn
        // Editing off but leave the edit writable. If the new rank still may edit, Editing is read
        // before the buttons change and the draft stays open.
        if (!GuildstatusMayEdit(rank) && Editing())
            Cancel();
        UpdateButtons(rank, Editing());
    }

    // Frame positions count from the bottom edge, top counts down from the upper one; hence the
    // buttons' y of height - 22. They fill the first line from the right: at width 300 Submit
    // stands at 220, Cancel at 136 and Edit at 52.
    void Layout(float width, float height)
    {
        float top = GuildStackTop(Child(GUILD_MOTD_CHILD_TITLE), 0, 0, width, 0, height);
        float right = width;
        for (uint32_t code :
             {GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_EDIT_BUTTON}) {
            const uint32_t button = Child(code);
            if (!FrameIsShown(button))
                continue;
            right -= GUILDSTATUS_BUTTON_WIDTH;
            FrameSetRect(button, FramePoint{right, height - GUILDSTATUS_BUTTON_HEIGHT},
                         FramePoint{GUILDSTATUS_BUTTON_WIDTH, GUILDSTATUS_BUTTON_HEIGHT});
            right -= GUILDSTATUS_GAP;
        }
        // right has moved only if a button is shown; the first line is then at least 22 high. A
        // title 16 high gives a top of 26 with buttons and 20 without.
        top = std::max(top, right < width ? GUILDSTATUS_BUTTON_HEIGHT : 0.0f) + GUILDSTATUS_GAP;
        top = GuildStackTop(Child(GUILD_MOTD_CHILD_EDIT), 0, top, width, GUILDSTATUS_EDIT_HEIGHT,
                            height);
        GuildStackTop(Child(GUILD_MOTD_CHILD_AUTHOR), 0, top + GUILDSTATUS_GAP, width, 0, height);
    }

    // Has to agree with Layout. A title of 16 and an author line of 14 give 22 + 8 + 64 + 14 =
    // 108. The button height counts even while the buttons are hidden, so the rank doesn't change
    // the result.
    float Height(float width) override
    {
        const float title = GuildMeasureHeight(Child(GUILD_MOTD_CHILD_TITLE), width);
        return std::max(title, GUILDSTATUS_BUTTON_HEIGHT) + 2 * GUILDSTATUS_GAP +
               GUILDSTATUS_EDIT_HEIGHT + GuildMeasureHeight(Child(GUILD_MOTD_CHILD_AUTHOR), width);
    }
};

// ---------------------------------------------------------------------------
// The history

class CGuildHistory : public CGuildPart
{
  public:
    void Build(void*) override
    {
        GuildstatusTitle(m_frameId, GUILD_HISTORY_CHILD_TITLE, GUILDSTATUS_TEXT_HISTORY);
        UiCtlFrameListViewCreate(m_frameId, 0, GUILD_HISTORY_CHILD_LIST, u"ListEvents");
        for (uint32_t i = 0;; ++i) {
            const GuildCliEvent* event = GuildCliGetEvent(i);
            if (!event)
                break;
            Add(*event);
        }
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_EVENT);
    }

    // Serves both the first fill and later event messages. The item's code is the event's index
    // plus 1, so event 0 gets code 1. Each new item moves to the front: adding 0, 1, 2 lists them
    // as 2, 1, 0.
    void Add(const GuildCliEvent& event)
    {
        const uint32_t view = FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_LIST);
        const uint32_t list = view ? CtlViewGetPage(view) : 0;
        if (!list)
            return;
        const uint32_t item = CtlFrameListAddItem(list, 0, event.index + 1, CtlTextProc, nullptr);
        CtlTextSetCoded(item, GuildHistoryText(event.value, event.text));
        CtlFrameListMoveItem(list, event.index + 1, CTLFRAMELIST_FIRST, 0);
        FrameInvalidate(m_frameId);
    }

    // The list stands on the bottom edge and takes what the title leaves: a height of 300 and a
    // title of 16 give it 280. If the title needs more than there is, the list gets 0, not a
    // negative height.
    void Layout(float width, float height)
    {
        const float top = GuildStackTop(FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_TITLE), 0, 0,
                                        width, 0, height) +
                          GUILDSTATUS_GAP;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_LIST), FramePoint{0, 0},
                     FramePoint{width, std::max(height - top, 0.0f)});
    }
};

// ---------------------------------------------------------------------------
// The page: the message of the day above the history

class CGuildStatusPage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        FrameCreate(m_frameId, 0, GUILD_STATUS_CHILD_MOTD, GuildMotdProc, nullptr, u"MOTD");
        FrameCreate(m_frameId, 0, GUILD_STATUS_CHILD_HISTORY, GuildHistoryProc, nullptr,
                    u"History");
    }

    // The message part is placed first because the history gets the rest: 108 of a page of 400
    // leaves 400 - 108 - 8 = 284.
    void Layout(float width, float height)
    {
        const float top = GuildStackTop(FrameGetChild(m_frameId, GUILD_STATUS_CHILD_MOTD), 0, 0,
                                        width, 0, height) +
                          GUILDSTATUS_GAP * 2;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_STATUS_CHILD_HISTORY), FramePoint{0, 0},
                     FramePoint{width, std::max(height - top, 0.0f)});
    }
};

} // namespace

const char16_t* GuildHistoryText(uint32_t time, const char16_t* codedText)
{
    const std::u16string date = ConstTimeFormatDateNumeric(TimeFromDayMinute(time), true);
    // The text goes in as a coded parameter below, so it is validated first. A null or invalid one
    // becomes text 0, and the line still shows the event's date.
    if (!codedText || !TextValidateCoded(codedText)) {
        LOG_AT(2, "Guild: a history event with an invalid text shown without it");
        codedText = TextEncodeId(0);
    }
    const std::u16string text = codedText;
    return TextEncode(GUILDSTATUS_TEXT_EVENT, TEXT_PARAM_CODED_1, date.c_str(), TEXT_PARAM_CODED_2,
                      text.c_str(), TEXT_PARAM_END);
}

int32_t GuildMotdProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_MOTD: {
            CGuildMotd* motd = UiCtlInstanceOf<CGuildMotd>(hdr);
            const auto* rec = static_cast<const GuildCliMotdRec*>(msg);
            // A message that arrives during an edit isn't shown, as it would overwrite the draft.
            if (rec && !motd->Editing()) {
                motd->ShowMessage(rec->message);
                motd->ShowAuthor(rec->author);
            }
            return 0;
        }
        case GUILD_UI_MSG_RANK:
            if (msg)
                UiCtlInstanceOf<CGuildMotd>(hdr)->OnRank(*static_cast<const uint32_t*>(msg));
            return 0;
        default:
            return GuildPlacedProc<CGuildMotd>(hdr, msg, out);
    }
}

int32_t GuildHistoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GUILD_UI_MSG_EVENT) {
        if (msg)
            UiCtlInstanceOf<CGuildHistory>(hdr)->Add(*static_cast<const GuildCliEvent*>(msg));
        else
            LOG_AT(1, "Guild: an event message without its event ignored");
        return 0;
    }
    return GuildPlacedProc<CGuildHistory>(hdr, msg, out);
}

int32_t GuildStatusProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GuildPlacedProc<CGuildStatusPage>(hdr, msg, out);
}
