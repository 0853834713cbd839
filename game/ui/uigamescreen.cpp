// Screens found by name, and the stand-in of a screen not yet registered.
#include "game/ui/uigamescreen.h"

#include "base/rtl/rtllog.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/hud/gmannouncement.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "game/ui/game/missions/gmmissionselect.h"
#include "game/ui/game/hud/gmskillmonitor.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/trade/gmtrade.h"
#include "game/ui/game/dialogue/gmvote.h"
#include "game/ui/game/view/gmview.h"
// Hero, pet and NPC windows and the skill offers.
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/dialogue/gmnpc.h"
#include "game/ui/game/dialogue/gmskilloffer.h"
// Build, look and friends windows.
#include "game/ui/game/windows/gmdeckbuilder.h"
#include "game/ui/game/appearance/gmdye.h"
#include "game/ui/game/windows/gmfriendslist.h"
#include "game/ui/game/appearance/gmstylist.h"
#include "game/ui/game/appearance/gmmercenary.h"
#include "game/ui/game/inventory/invaggregate.h"
#include "game/ui/game/inventory/invaux.h"
#include "game/ui/game/inventory/invsalvage.h"
#include "game/ui/game/inventory/invupgrade.h"
#include "game/ui/game/inventory/invaccount.h"
#include "game/ui/game/inventory/invequip.h"
#include "game/ui/game/inventory/invwindow.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/game/observe/obselect.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/ptsearch.h"
#include "game/ui/game/pvpitem/pvpitem.h"
#include "game/ui/game/quest/quest.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/score/scorehistory.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/store/store.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uilogin.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "game/ui/uipvp.h"
#include "game/ui/uireconnect.h"

#include <map>
#include <string>

const char16_t* const UI_SCREEN_LOAD = u"LoadScreen";
const char16_t* const UI_SCREEN_ACCOUNT_CREATE = u"AccountCreate";
const char16_t* const UI_SCREEN_ACCOUNT_EDIT = u"AccountEdit";
const char16_t* const UI_SCREEN_CHAR_CREATE = u"CharCreate";
const char16_t* const UI_SCREEN_STORE = u"Store";
const char16_t* const UI_SCREEN_PREGAME = u"Pregame";
const char16_t* const UI_SCREEN_GAME_VIEW = u"GameView";
const char16_t* const UI_SCREEN_SKILL_TEXT_OFFER = u"SkillTextOffer";
const char16_t* const UI_SCREEN_NET_WAIT = u"NetWait";
const char16_t* const UI_SCREEN_RECONNECT = u"Reconnect";
const char16_t* const UI_SCREEN_OPTIONS = u"Options";
const char16_t* const UI_SCREEN_REAUTH = u"Reauth";

namespace {

// The table is a local static, built on the first call, so a registration made while other static
// objects are still being set up already finds the built-in rows in place.
std::map<std::u16string, FrameProc>& UigamescreenTable()
{
    static std::map<std::u16string, FrameProc> s_table = {
        {UI_SCREEN_RECONNECT, UiReconnectProc},
        {u"CharCreate-PvpPvm", UiPvpPveProc},
        {u"DnStat", DnStatProc},
        {UI_SCREEN_PREGAME, UiPregameProc},
        {UI_PREGAME_PAGE_LOGIN, ActFrLoginProc},
        {UI_SCREEN_LOAD, LdFrameProc},
        {UI_SCREEN_NET_WAIT, DlgNetCancelProc},
        {UI_SCREEN_STORE, StoreProc},
        {UI_SCREEN_GAME_VIEW, GmViewProc},
        {UI_PREGAME_PAGE_SELECT, UiCharSelectProc},
        {u"MapWindowProc", MapWindowProc},
        {u"Party", PartyFrameProc},
        {u"DlgRedirect", PartyRedirectProc},
        {u"PartySearchProc", PartySearchProc},
        {u"PartyMinionsProc", PartyMinionsProc},
        {u"PartyBattleProc", PartyBattleProc},
        {u"WorldMap", MapWorldProc},
        {u"ObserveSelectProc", ObserveSelectProc},
        {u"StartMenuBar", StartMenuBarProc},
        {u"DlgTradeProc", DlgTradeProc},
        {u"VendorProc", VendorProc},
        {u"SkillMonitor", SkillMonitorProc},
        {u"SkillWarmup", SkillWarmupProc},
        {u"HelpGuideProc", HelpGuideProc},
        {u"VoteProc", VoteProc},
        {u"AnnouncementProc", AnnouncementProc},
        {u"SelectMissionProc", SelectMissionProc},
        // Hero, pet and NPC windows and the skill offers.
        {u"NPCInteractProc", NPCInteractProc},
        {u"AgentCommanderProc", AgentCommanderProc},
        {u"PetCommanderProc", PetCommanderProc},
        {u"DlgSkillCaptureProc", DlgSkillCaptureProc},
        {u"DlgSkillPlaceProc", DlgSkillPlaceProc},
        {u"SkillTomeProc", SkillTomeProc},
        // Build, look and friends windows.
        {u"DeckBuilderProc", DeckBuilderProc},
        {u"FriendsProc", FriendsProc},
        {u"DyeProc", DyeProc},
        {u"HairStyleProc", HairStyleProc},
        {u"MercenaryRosterProc", MercenaryRosterProc},
        {u"QuestProc", QuestProc},
        {u"InvAccountProc", InvAccountProc},
        // Inventory windows.
        {u"InventoryProc", InventoryProc},
        {u"InvEquipSetProc", InvEquipSetProc},
        // Skill and equipment template windows.
        {u"TempltCodeEquipProc", TempltCodeEquipProc},
        {u"TempltLoadEquipProc", TempltLoadEquipProc},
        {u"TempltManageProc", TempltManageProc},
        {u"TempltSaveEquipProc", TempltSaveEquipProc},
        {u"ScoreSummary", ScoreSummaryProc},
        {u"ScoreBoxes", ScoreBoxesProc},
        {u"PvpItemCreateProc", PvpItemCreateProc},
        // Inventory windows.
        {u"InvAggregateProc", InvAggregateProc},
        {u"InvAuxiliaryProc", InvAuxiliaryProc},
        {u"InvUpgradeProc", InvUpgradeProc},
        {u"SalvageProc", SalvageProc},
        {u"Book", BookProc},
        {u"ScoreChartProc", ScoreChartProc},
    };
    return s_table;
}

// The names the stand-ins show, by frame.
std::map<uint32_t, std::u16string>& UigamescreenNames()
{
    static std::map<uint32_t, std::u16string> s_names;
    return s_names;
}

// The stand-in's label colour.
const uint32_t UIGAMESCREEN_TEXT_COLOR = 0xFFD0D0D0;

} // namespace

// A second registration under the same name replaces the first, built-in rows included. Only
// UiScreenFind reads the table, so a change counts from the next lookup on. The name must not be
// null, because a string key is built from it.
void UiScreenRegister(const char16_t* name, FrameProc proc)
{
    if (proc)
        UigamescreenTable()[name] = proc;
    else
        UigamescreenTable().erase(name);
}

// The result is never null, since the built-in rows are real functions and UiScreenRegister does
// not store null.
FrameProc UiScreenFind(const char16_t* name)
{
    const auto found = UigamescreenTable().find(name);
    return found != UigamescreenTable().end() ? found->second : UiScreenStandInProc;
}

// Returns the new frame's id, or 0 when no frame came of it. The name must not be null, as the
// lookup builds a string from it.
uint32_t UiScreenCreate(uint32_t parent, uint32_t styles, uint32_t childCode, const char16_t* name,
                        void* createParam)
{
    const FrameProc proc = UiScreenFind(name);
    const uint32_t frameId = FrameCreate(parent, styles, childCode, proc, createParam, name);
    // A screen that refuses its creation parameter is gone again already.
    if (frameId && !FrameIsValid(frameId)) {
        LOG_AT_W(2, u"Screen %s could not be created", name ? name : u"");
        // Leaving here gives the caller one failure value instead of the id of a dead frame. It
        // also keeps that id out of the names map, where only FRAME_MSG_DESTROY would remove it.
        return 0;
    }
    // The id is known only after FrameCreate returns, so content built during creation finds no
    // name yet. Once the name is recorded, the content is invalidated so that it is built again,
    // this time with the text.
    if (frameId && proc == UiScreenStandInProc) {
        UigamescreenNames()[frameId] = name;
        FrameInvalidateContent(frameId);
    }
    return frameId;
}

int32_t UiScreenStandInProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DESTROY:
            // The entry goes before the base handles the message, and erasing is harmless for a
            // frame that never had one.
            UigamescreenNames().erase(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0; // only the name shows: what lies below stays visible
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The base builds its content first, and its result is returned unchanged whether or
            // not a label is added.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto found = UigamescreenNames().find(hdr->frameId);
            // A frame may have no name here, either because it is still being created or because
            // it was made without UiScreenCreate. The layer test reads one bit per layer, so the
            // label is set only when the text layer itself is being rebuilt.
            if (found != UigamescreenNames().end() &&
                (built->invalidLayers & (1u << FRAME_TEXT_LAYER)))
                FrameSetLayerText(hdr->frameId, found->second.c_str(),
                                  unsigned(found->second.size()), built->clientRect,
                                  FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, -1, 0,
                                  UIGAMESCREEN_TEXT_COLOR, nullptr, nullptr, FRAME_TEXT_LAYER);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
