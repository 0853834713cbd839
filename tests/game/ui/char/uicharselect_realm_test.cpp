// Character select against the realm's log-in server: the page lists the
// account's characters one card per slot, plays through the server (which
// answers with its game server), enters at once with the last played
// character, and deletes by the retyped name until creation opens.
#include "game/ui/char/uicharselect.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uicharinfo.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/dialog/dlgconfirmname.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uitest.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// The realm server is set up with this address in SetUp, and the play test compares the server's
// answer with it, so both sides must keep using the same constant.
const uint32_t UICHARSEL_REALM_GAME_IP = 0x7F000004;

// Notice code and payload, in order of arrival. Entries are appended and not removed during a
// test; WaitNotice remembers its place by index, so clearing the list is right only while m_taken
// is 0.
std::vector<std::pair<uint32_t, std::string>> s_uicharselNotices;

// Stands in the message event's path to record each notice before the frames see it. The data
// starts with three 32-bit words: the second is the notice code, the third the payload length, and
// the payload follows at byte 12.
void UicharselRealmOnMessage(const EventHdr* header, const void* data)
{
    uint32_t head[3];
    std::memcpy(head, data, sizeof(head));
    // The length word is capped by what the event really carries: a claim of 100 in an event of 40
    // bytes copies 28. The event must hold at least the 12 leading bytes.
    const unsigned bytes = std::min<unsigned>(head[2], header->bytes - 12);
    s_uicharselNotices.push_back(
        {head[1], std::string(static_cast<const char*>(data) + 12, bytes)});
    // Passing the event on is what lets the page react to server answers; without it the waits for
    // scene notifications would not end.
    FrameOnMessage(header, data);
}

// The scene's part: it records the page's notifications.
struct UicharselRealmNote
{
    uint32_t id;
    uintptr_t param;
    // Stays empty for notifications whose data is absent or is not read as a name here.
    std::u16string name;
};
std::vector<UicharselRealmNote> s_uicharselNotes;

// The page's parent in these tests. Notifications are recorded and answered with 0, ending there;
// other messages get the default handling.
int32_t UicharselRealmSceneProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        UicharselRealmNote note{rec->notifyId, rec->param, u""};
        // The notification id decides what the data points to, so each cast must stay paired with
        // its id. The name is copied into the note, which then no longer depends on the sender's
        // record.
        if (rec->notifyId == UI_SELECT_NOTIFY_PLAY && rec->data)
            note.name = reinterpret_cast<const UiPlayCharacterRec*>(rec->data)->name;
        else if (rec->notifyId == UI_SELECT_NOTIFY_ADD_SLOT && rec->data) {
            const auto* slot = reinterpret_cast<const UiPregameSlotRec*>(rec->data);
            // A slot can come without a character; it is noted with an empty name instead of
            // reading through the null pointer.
            note.name = slot->character ? slot->character->name : u"";
        } else if ((rec->notifyId == UI_SELECT_NOTIFY_DROP_NAME ||
                    rec->notifyId == UI_SELECT_NOTIFY_SELECT_NAME) &&
                   rec->data)
            note.name = reinterpret_cast<const char16_t*>(rec->data);
        s_uicharselNotes.push_back(note);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

} // namespace

// Runs a realm server in the test process and logs the client in to an account with two
// characters. Each test then creates its own page below m_scene and drives it with messages and
// notifications.
class UiCharSelectRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked before going on.
        if (HasFatalFailure())
            return;
        // These lists are file-wide and outlive the fixture, while m_taken starts at 0 for each
        // test; leftovers would satisfy a wait or raise a count.
        s_uicharselNotices.clear();
        s_uicharselNotes.clear();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell", u"Cor Dale"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        // Registered before the client starts, so that the session notice waited for below is
        // recorded.
        EventSetHandler(EVENT_MESSAGE, UicharselRealmOnMessage, -1);
        RealmAuthOptions options;
        ExeAddrSet(&options.gameAddress, UICHARSEL_REALM_GAME_IP, 6112);
        // The server gets a pointer to m_accounts, which must outlive it; TearDown resets the
        // server while the fixture's members still exist.
        m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        ASSERT_TRUE(WaitNotice(GC_NOTIFY_SESSION_VALUE));
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        // The log-in is a chain: the portal log-in yields the user id, the id and account name
        // yield a token, and the client logs in with all three.
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        ASSERT_TRUE(WaitNotice(GC_NOTIFY_LOGIN));
        ASSERT_EQ(GcApiGetCharacterCount(), 2u);
        // Created after the log-in, when the client already knows both characters, so a page made
        // below it can fill its list at once.
        m_scene = FrameCreate(0, 0, 5, UicharselRealmSceneProc, nullptr, u"Scene");
    }

    void TearDown() override
    {
        // The scene is 0 when SetUp stopped early or a test destroyed it itself. Frames go first,
        // then the client, then the server it talks to.
        if (m_scene)
            FrameDestroy(m_scene);
        Step();
        GcApiClose();
        m_auth.reset();
        UiTest::TearDown();
    }

    // Steps until a notice with this code turns up at or after m_taken, and returns its payload,
    // or null if stepping ends without one. Notices before the match are passed over for good:
    // with codes A, B, A, waiting for B moves m_taken to 2, and a later wait for A finds the
    // third. The pointer refers into the list, so use it before more notices are recorded.
    const std::string* WaitNotice(uint32_t code)
    {
        const std::string* found = nullptr;
        StepUntil([&] {
            for (size_t i = m_taken; i < s_uicharselNotices.size(); ++i)
                if (s_uicharselNotices[i].first == code) {
                    m_taken = i + 1;
                    found = &s_uicharselNotices[i].second;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Counts since the start of the test, not since the last call. The default "*" matches any
    // name, while an empty name matches just the notes without one.
    static unsigned Notes(uint32_t id, const std::u16string& name = u"*")
    {
        unsigned n = 0;
        for (const auto& note : s_uicharselNotes)
            n += note.id == id && (name == u"*" || note.name == name);
        return n;
    }

    // Raises the click as the button's own notification to the page, without mouse input; tests
    // check the button's enabled state separately.
    void Press(uint32_t code)
    {
        FrameNotifyParent(FrameGetChild(m_page, code), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }

    // Deletes the named character through the dialog, typing the name as
    // given, and waits for the result.
    void Delete(const char16_t* selectName, const char16_t* typed)
    {
        // Delete acts on the character shown, so the selection comes first. The cast is needed
        // because the message parameter is not const, though the text is a literal.
        FrameSendMessage(m_page, UI_SELECT_MSG_SHOWN_NAME, const_cast<char16_t*>(selectName),
                         nullptr);
        Press(UI_CHARSEL_DELETE);
        const uint32_t dialog = FrameGetChild(m_page, UI_CHARSEL_DELETE_DIALOG);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(FrameIsEnabled(m_page));
        const uint32_t accept = FrameGetChild(dialog, DLG_CONFIRM_NAME_ACCEPT);
        EXPECT_FALSE(FrameIsEnabled(accept));
        const uint32_t edit = FrameGetChild(dialog, DLG_CONFIRM_NAME_EDIT);
        CtlEditSetText(edit, typed);
        // The dialog judges the typed name on the change notification, so it is sent explicitly
        // after setting the text.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        ASSERT_TRUE(FrameIsEnabled(accept));
        // Notes add up over the test, so the wait must be for one more than before. In the second
        // delete the count is already 1, and waiting for a nonzero count would end at once.
        const unsigned before = Notes(UI_SELECT_NOTIFY_DROP_NAME);
        FrameNotifyParent(accept, CTLBTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_DELETE_DIALOG));
        ASSERT_TRUE(StepUntil([&] { return Notes(UI_SELECT_NOTIFY_DROP_NAME) > before; }));
        // Checks that the dropped name is the selected character's, spelled as in the list and not
        // as typed.
        EXPECT_EQ(Notes(UI_SELECT_NOTIFY_DROP_NAME, selectName), 1u);
        EXPECT_TRUE(FrameIsEnabled(m_page));
    }

    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    uint32_t m_scene = 0;
    uint32_t m_page = 0;
    // Index of the first notice that WaitNotice has not yet passed.
    size_t m_taken = 0;
};

// The steps build on each other: playing needs both characters present, entering at once follows a
// successful play, and the deletes come last because they empty the account.
TEST_F(UiCharSelectRealmTest, PlaysEntersAndDeletesUntilCreationOpens)
{
    m_page = UiScreenCreate(m_scene, 128, UI_PREGAME_CHILD_SELECT, UI_PREGAME_PAGE_SELECT, nullptr);
    ASSERT_TRUE(m_page);
    Step();
    // One card per slot: two characters in the account's two slots.
    UiCharSelectInfo info;
    ASSERT_TRUE(UiCharSelectGetInfo(m_page, &info));
    EXPECT_EQ(info.slotCount, 2u);
    EXPECT_EQ(info.charCount, 2u);
    EXPECT_EQ(info.slots, (std::vector<std::u16string>{u"Ann Bell", u"Cor Dale"}));
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_DROP_ALL), 1u);
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_ADD_SLOT), 2u);
    UiCharSelectorInfo cards;
    ASSERT_TRUE(UiCharSelectorGetInfo(FrameGetChild(m_page, UI_CHARSEL_SELECTOR), &cards));
    EXPECT_EQ(cards.cards, 2u);
    EXPECT_EQ(cards.characters, 2u);
    // Both slots full: no create.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_page, UI_CHARSEL_CREATE)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_page, UI_CHARSEL_CREATE_NO_CHAR)));

    // Play asks the server, which answers with its game server.
    FrameSendMessage(m_page, UI_SELECT_MSG_SHOWN_NAME, const_cast<char16_t*>(u"Cor Dale"), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, UI_CHARSEL_PLAY)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_page, UI_CHARSEL_PLAY)));
    EXPECT_TRUE(FrameGetChild(m_page, UI_CHARSEL_INFO));
    Press(UI_CHARSEL_PLAY);
    EXPECT_TRUE(FrameGetChild(m_page, UI_CHARSEL_PLAY_WAIT));
    EXPECT_FALSE(FrameIsEnabled(m_page));
    // The click alone must not tell the scene to play; that notification waits for the server's
    // answer.
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_PLAY), 0u);
    const std::string* result = WaitNotice(GC_NOTIFY_CHAR_PLAY);
    ASSERT_TRUE(result);
    // The size is checked before copying, and the bytes are copied into a record because the
    // string's buffer promises no alignment for one.
    ASSERT_GE(result->size(), sizeof(GcPlayResult));
    GcPlayResult play;
    std::memcpy(&play, result->data(), sizeof(play));
    EXPECT_EQ(play.error, 0u);
    ExeAddr game;
    ExeAddrSet(&game, UICHARSEL_REALM_GAME_IP, 6112);
    EXPECT_TRUE(ExeAddrEqualIp(&play.gameAddress, &game));
    ASSERT_TRUE(StepUntil([] { return Notes(UI_SELECT_NOTIFY_PLAY, u"Cor Dale") == 1; }));
    EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(m_page));

    // The last played character enters at once.
    FrameSendMessage(m_page, UI_CHARSEL_MSG_PLAY_NAME, const_cast<char16_t*>(u"Cor Dale"), nullptr);
    // Checked without stepping, so the note must be there when the message returns. The count is 2
    // because the play above left the first.
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_PLAY, u"Cor Dale"), 2u);
    EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_PLAY_WAIT));

    // Deleting by the retyped name, in other case and spacing; the last one
    // opens creation for slot 0.
    Delete(u"Ann Bell", u"  ann   BELL ");
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_CREATE), 0u);
    Delete(u"Cor Dale", u"cor dale");
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_CREATE), 1u);
    ASSERT_TRUE(UiCharSelectGetInfo(m_page, &info));
    EXPECT_EQ(info.charCount, 0u);
    // The slots remain after their characters are gone: two entries, both empty.
    EXPECT_EQ(info.slots, (std::vector<std::u16string>{u"", u""}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, UI_CHARSEL_PLAY)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, UI_CHARSEL_PLAY_NO_CHAR)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_page, UI_CHARSEL_PLAY_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_page, UI_CHARSEL_CREATE_NO_CHAR)));
}

// The slot count takes outline render flags and keeps the screen's text style.
TEST_F(UiCharSelectRealmTest, TheSlotCountKeepsTheScreensTextStyle)
{
    const CUiTestTextStyles styles(16);
    m_page = UiScreenCreate(m_scene, 128, UI_PREGAME_CHILD_SELECT, UI_PREGAME_PAGE_SELECT, nullptr);
    ASSERT_TRUE(m_page);
    const uint32_t slots = FrameGetChild(m_page, UI_CHARSEL_SLOT_COUNT);
    ASSERT_TRUE(slots);
    EXPECT_EQ(FrameGetFontHeight(slots), FrameGetFontHeight(m_page));
    // The scene is destroyed and stepped while the local styles still exist, since they end before
    // TearDown runs. Setting m_scene to 0 keeps TearDown from destroying it again.
    FrameDestroy(m_scene);
    m_scene = 0;
    Step();
}

// Sends hand-made notices straight to the frames, so their sizes can be wrong in ways the realm
// server would not produce here.
TEST_F(UiCharSelectRealmTest, ShortServerNoticesAreDroppedAndAnOfferShowsTheBanner)
{
    m_page = UiScreenCreate(m_scene, 128, UI_PREGAME_CHILD_SELECT, UI_PREGAME_PAGE_SELECT, nullptr);
    ASSERT_TRUE(m_page);
    const uint32_t offer[2] = {0, 0x4};
    // The buffer holds all 8 bytes but the record declares 4, so the page has to judge by the
    // declared size. The second record has the same data with its full size and is accepted.
    FrameEventMessageRec shortOffer{0, UI_CHARSEL_NOTIFY_OFFERS, 4, offer};
    FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &shortOffer, nullptr);
    EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_PURCHASE));
    EXPECT_EQ(Logged("Store offer notice of 4 bytes dropped"), 1u);
    FrameEventMessageRec fullOffer{0, UI_CHARSEL_NOTIFY_OFFERS, sizeof(offer), offer};
    FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &fullOffer, nullptr);
    EXPECT_TRUE(FrameGetChild(m_page, UI_CHARSEL_PURCHASE));

    // A delete result shorter than its record while a delete waits: the
    // wait ends, the list stays.
    FrameSendMessage(m_page, UI_SELECT_MSG_SHOWN_NAME, const_cast<char16_t*>(u"Ann Bell"), nullptr);
    Press(UI_CHARSEL_DELETE);
    const uint32_t dialog = FrameGetChild(m_page, UI_CHARSEL_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    // Accepts in the dialog's name without typing. The dialog's own accept path is bypassed, so
    // the test destroys the dialog itself.
    FrameNotifyParent(dialog, DLG_CONFIRM_NAME_NOTIFY_ACCEPT, 0, uintptr_t(u"Ann Bell"));
    FrameDestroy(dialog);
    // The error is 0, which would mean success in a full record; the short one must still not
    // remove a character.
    const uint32_t error = 0;
    FrameEventMessageRec shortDelete{0, GC_NOTIFY_CHAR_DELETED, 4, &error};
    FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &shortDelete, nullptr);
    EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_DELETE_WAIT));
    EXPECT_TRUE(FrameIsEnabled(m_page));
    EXPECT_EQ(Logged("Delete result of 4 bytes dropped"), 1u);
    UiCharSelectInfo info;
    ASSERT_TRUE(UiCharSelectGetInfo(m_page, &info));
    EXPECT_EQ(info.charCount, 2u);
    EXPECT_EQ(Notes(UI_SELECT_NOTIFY_DROP_NAME), 0u);
}

TEST_F(UiCharSelectRealmTest, PaidRenameAfterRetypingAndConfirming)
{
    m_page = UiScreenCreate(m_scene, 128, UI_PREGAME_CHILD_SELECT, UI_PREGAME_PAGE_SELECT, nullptr);
    ASSERT_TRUE(m_page);
    Step();
    // The realm's account bought two renames.
    EXPECT_EQ(UiCharRenamesLeft(), 2u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, UI_CHARSEL_RENAME)));
    FrameSendMessage(m_page, UI_SELECT_MSG_SHOWN_NAME, const_cast<char16_t*>(u"Ann Bell"), nullptr);
    Press(UI_CHARSEL_RENAME);
    const uint32_t dialog = FrameGetChild(m_page, UI_CHARSEL_RENAME_PAID_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(m_page));
    const uint32_t accept = FrameGetChild(dialog, UI_RENAME_ACCEPT);
    // The edit sits two levels down, inside the dialog's name control, so its change notification
    // goes to that control first.
    const uint32_t entryEdit =
        FrameGetChild(FrameGetChild(dialog, UI_RENAME_NAME_PAID), NAME_CHILD_EDIT);
    CtlEditSetText(entryEdit, u"Ann Cole");
    FrameNotifyParent(entryEdit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    // A valid new name alone is not enough: the old name must be retyped.
    EXPECT_FALSE(FrameIsEnabled(accept));
    const uint32_t retype = FrameGetChild(dialog, UI_RENAME_RETYPE);
    // Differs from "Ann Bell" in case and spacing and is still accepted, as in the delete dialog.
    CtlEditSetText(retype, u"ann  bell");
    FrameNotifyParent(retype, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(accept));
    FrameNotifyParent(accept, CTLBTN_NOTIFY_CLICKED, 0, 0);
    const uint32_t confirm = FrameGetChild(dialog, UI_RENAME_CONFIRM);
    ASSERT_TRUE(confirm);
    // Accepting opens a confirmation first; the wait appears once that is answered through this
    // button.
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_TRUE(FrameGetChild(dialog, UI_RENAME_WAIT));
    ASSERT_TRUE(StepUntil([] { return Notes(UI_SELECT_NOTIFY_RENAME) == 1; }));
    EXPECT_FALSE(FrameGetChild(m_page, UI_CHARSEL_RENAME_PAID_DIALOG));
    EXPECT_EQ(GcApiGetPaidRenameCount(), 1u);
    // One of the two renames is used up, so the count falls from 2 to 1.
    EXPECT_EQ(UiCharRenamesLeft(), 1u);
    UiCharSelectInfo info;
    ASSERT_TRUE(UiCharSelectGetInfo(m_page, &info));
    // The selection follows the character to its new name.
    EXPECT_EQ(info.selected, u"Ann Cole");
    EXPECT_TRUE(FrameIsEnabled(m_page));
}
