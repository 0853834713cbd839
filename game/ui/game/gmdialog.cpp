// Floating dialogs of the game view: the dialog table and the operations
// that open, close, toggle, restore and save them.
#include "game/ui/game/gmdialog.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constkey.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/attributes/attribframe.h"
#include "game/ui/game/autotourn/atnmain.h"
#include "game/ui/game/feat/featboard.h"
#include "game/ui/game/dev/gmdev.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"
#include "game/const/const.h"

namespace {

const uint32_t T = CONST_TEXT_NONE, K = GM_DLG_KEY_NONE, I = GM_DLG_ITEM_NONE, P = GM_DLG_PREF_NONE;
// The rows' frame styles: a window on the popup root, and one that is modal too.
const uint32_t W = FRAME_STYLE_POPUP_ROOT, M = FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL;
// The rows' chrome: a bare close button, a fixed-size titled dialog, a resizable one, and a
// commander's (thin, without the close key).
const uint32_t CB = UI_CTL_DLG_FLAG_CLOSE, CF = CB | UI_CTL_DLG_FLAG_TITLE,
               CR = CF | UI_CTL_DLG_FLAG_SIZE_X | UI_CTL_DLG_FLAG_SIZE_Y,
               CC = CF | UI_CTL_DLG_FLAG_NO_CLOSE_KEY | UI_CTL_DLG_FLAG_THIN;
// The rows' save flags: the open state saved, and restored without a start-menu item too.
const uint32_t S = GM_DLG_FLAG_SAVE_OPEN, SR = GM_DLG_FLAG_SAVE_OPEN | GM_DLG_FLAG_RESTORE_ANY;

// The dialog table: row n is the view's child n + 18.
const GmDialogRow GMDIALOG_ROWS[GM_DLGS] = {
    {u"AgentCommanderProc", u"AgentCommander0", CC, W, S, T, 220, I, 51},
    {u"AgentCommanderProc", u"AgentCommander1", CC, W, S, T, 221, I, 52},
    {u"AgentCommanderProc", u"AgentCommander2", CC, W, S, T, 222, I, 53},
    {u"AgentCommanderProc", u"AgentCommander3", CC, W, S, T, 294, I, 94},
    {u"AgentCommanderProc", u"AgentCommander4", CC, W, S, T, 295, I, 95},
    {u"AgentCommanderProc", u"AgentCommander5", CC, W, S, T, 296, I, 96},
    {u"AgentCommanderProc", u"AgentCommander6", CC, W, S, T, 297, I, 97},
    {u"AnnouncementProc", u"Announcement", CR, W, 0, 823, K, I, P},
    {u"AttributesProc", u"Attributes", CR, W, S, 706, 138, 1, 54},
    {u"AutoTournProc", u"AutoTourn", CR, W, 0, T, K, I, 55},
    {u"DeckBuilderProc", u"DeckBuilder", CR, W, S, T, 143, 2, 56},
    {u"DyeProc", u"Dye", CR, W, 0, 56399, K, I, 57},
    {u"FeatBoardProc", u"FeatBoard", CR, W, 0, T, K, I, P},
    {u"FriendsProc", u"Friends", CR, W, S, 1343, 185, 4, 58},
    {u"GuildProc", u"Guild", CR, W, S, 1344, 186, 5, 59},
    {u"HairStyleProc", u"HairStyle", CF, W, 0, 84433, K, I, 60},
    {u"HelpGuideProc", u"HelpGuide", CR, W, S, 69097, 228, 6, 61},
    {u"InventoryProc", u"Inventory", CF, W, S, T, 139, 7, 62},
    {u"InvAccountProc", u"InvAccount", CF, W, 0, 795, K, I, 63},
    {u"InvAggregateProc", u"InvAggregate", CR, W, S, 843, 184, 0, 64},
    {u"InvAuxiliaryProc", u"InvAuxiliary", CF, 0, GM_DLG_FLAG_AUXILIARY, 802, K, I, 65},
    {u"InvEquipSetProc", u"InvEquipSet", CF, W, 0, 1161, K, I, P},
    {u"InvUpgradeProc", u"InvUpgrade", CF, M, 0, 39909, K, I, 91},
    {u"MapWindowProc", u"MapWindow", CR, W, S, T, 182, 9, 66},
    {u"MercenaryRosterProc", u"MercenaryRoster", CF, W, 0, 93655, K, I, P},
    {u"NPCInteractProc", u"NPCInteract", CB, W, 0, T, K, I, P},
    {u"ObserveSelectProc", u"ObserveSelect", CR, W, S, 827, 194, 10, 68},
    {u"PartyBattleProc", u"PartyBattle", CR, W, 0, T, K, I, 71},
    {u"PartyMinionsProc", u"PartyMinions", CR, W, SR, 88052, 253, I, 93},
    {u"PartySearchProc", u"PartySearch", CR, W, S, 52266, 191, 14, 73},
    {u"PetCommanderProc", u"PetCommanderPlayer", CC, W, 0, T, 223, I, 74},
    {u"PetCommanderProc", u"PetCommanderHero0", CC, W, 0, T, 224, I, 75},
    {u"PetCommanderProc", u"PetCommanderHero1", CC, W, 0, T, 225, I, 76},
    {u"PetCommanderProc", u"PetCommanderHero2", CC, W, 0, T, 226, I, 77},
    {u"PetCommanderProc", u"PetCommanderHero3", CC, W, 0, T, 254, I, 98},
    {u"PetCommanderProc", u"PetCommanderHero4", CC, W, 0, T, 255, I, 99},
    {u"PetCommanderProc", u"PetCommanderHero5", CC, W, 0, T, 256, I, 100},
    {u"PetCommanderProc", u"PetCommanderHero6", CC, W, 0, T, 257, I, 101},
    {u"PvpItemCreateProc", u"PvpItemCreate", CR, W, 0, 50515, 218, I, 78},
    {u"QuestProc", u"Quest", CR, W, S, 1116, 142, 15, 79},
    {u"SalvageProc", u"Salvage", CF, M, 0, 38526, K, I, 80},
    {u"ScoreChartProc", u"ScoreChart", CR, W, S, 1151, 189, 16, 81},
    {u"SelectMissionProc", u"SelectMission", CR, W, 0, 836, K, I, 83},
    {u"DlgSkillCaptureProc", u"DlgSkillCapture", CR, W, 0, 860, K, I, P},
    {u"DlgSkillPlaceProc", u"DlgSkillPlace", CB, W, 0, T, K, I, P},
    {u"SkillTomeProc", u"SkillTome", CR, W, 0, T, K, I, 84},
    {u"TempltCodeEquipProc", u"TempltCodeEquip", CF, W, 0, 50525, 209, I, P},
    {u"TempltCodeEquipProc", u"TempltCodeSkill", CF, W, 0, 50526, 210, I, P},
    {u"TempltLoadEquipProc", u"TempltLoadEquip", CR, W, 0, 50525, 209, I, 85},
    {u"TempltLoadEquipProc", u"TempltLoadSkill", CR, W, 0, 50526, 210, I, 85},
    {u"TempltManageProc", u"TempltManage", CR, W, 0, 54203, 211, I, 87},
    {u"TempltSaveEquipProc", u"TempltSaveEquip", CR, W, 0, 50530, 212, I, 88},
    {u"TempltSaveEquipProc", u"TempltSaveSkill", CR, W, 0, 50531, 213, I, 89},
    {u"DlgTradeProc", u"DlgTrade", CF, W, 0, T, K, I, 90},
    {u"VendorProc", u"Vendor", CR, W, 0, T, K, I, P},
    {u"VendorProc", u"NPCInteract", CF, W, 0, T, K, I, P},
    {u"VoteProc", u"Vote", 0, M, 0, T, K, I, P},
};

const unsigned GMDIALOG_TRANSIENT[] = {GM_DLG_NPC_INTERACT, GM_DLG_VENDOR_NPC};
const unsigned GMDIALOG_TEMPLATES[7] = {46, 47, 48, 49, 50, 51, 52};

// Where a dialog without a saved place opens: cascaded over the middle of
// the 1024 x 768 design of the view.
const uint32_t GMDIALOG_FORM_X = 262, GMDIALOG_FORM_Y = 134, GMDIALOG_FORM_STEP = 8;
const uint32_t GMDIALOG_FORM_W = 400, GMDIALOG_FORM_H = 320;
const uint32_t GMDIALOG_FORM_X_WIDE = 150, GMDIALOG_FORM_Y_WIDE = 60;
const uint32_t GMDIALOG_FORM_W_WIDE = 620, GMDIALOG_FORM_H_WIDE = 520;
// The quest log's list and details, and the deck builder's roster,
// attributes and skills, stand one above the other.
const uint32_t GMDIALOG_FORM_Y_TALL = 84, GMDIALOG_FORM_H_TALL = 520;
const uint32_t GMDIALOG_FORM_X_TEMPLATES = 222, GMDIALOG_FORM_W_TEMPLATES = 580,
               GMDIALOG_FORM_H_TEMPLATES = 360;
const GrDims GMDIALOG_FORM_SIZE = {1024, 768};
const char16_t* const GMDIALOG_FORM = u"GmView-Dialog";
// The vendor's own forms and its big look.
const char16_t* const GMDIALOG_FORM_VENDOR = u"GmView-Vendor";
const char16_t* const GMDIALOG_FORM_VENDOR_BIG = u"GmView-Vendor-Big";
const uint32_t GMDIALOG_VENDOR_CHROME_BIG = 4;
const uint32_t GMDIALOG_FORM_X_VENDOR = 292, GMDIALOG_FORM_Y_VENDOR = 104;
const uint32_t GMDIALOG_FORM_W_VENDOR = 440, GMDIALOG_FORM_H_VENDOR = 560;

// The windows of the character panels make their procedures known the
// first time a dialog opens.
void GmdialogRegisterWindows()
{
    static const bool s_registered = (AttributesRegister(), AutoTournRegister(),
                                      FeatBoardRegister(), GuildRegister(), true);
    (void)s_registered;
}

void GmdialogDefineForm(uint32_t view)
{
    FrameFormControl controls[GM_DLGS + 1];
    for (unsigned i = 0; i < GM_DLGS; ++i) {
        const uint32_t step = GMDIALOG_FORM_STEP * (i % 12);
        // The tournament window's table of parties needs room; the account
        // storage stacks its pane tabs, a bag and the gold.
        // The stylist's pickers stand beside its preview; the dye window's
        // preview stands above its slots. The PvP equipment window's eight
        // tabs stand on one row above its four lists.
        const bool wide =
            i == GM_DLG_AUTO_TOURN || i == GM_DLG_HAIR_STYLE || i == GM_DLG_PVP_ITEM_CREATE;
        const bool tall = i == GM_DLG_QUEST || i == GM_DLG_DECK_BUILDER || i == GM_DLG_INV_ACCOUNT ||
                          i == GM_DLG_DYE;
        // The inventory takes the size of its content, centred right of
        // the middle.
        if (i == GM_DLG_INVENTORY) {
            controls[i] = {GM_CONTROL_DIALOG_FIRST + i, 760, 384, 0, 0, 0, 0, 0};
            continue;
        }
        // The template load and save windows show the list beside the
        // summary of a whole skill bar.
        const unsigned kind = i - GM_DLG_TEMPLATE_FIRST;
        if (i >= GM_DLG_TEMPLATE_FIRST && (kind == 2 || kind == 3 || kind == 5 || kind == 6)) {
            controls[i] = {GM_CONTROL_DIALOG_FIRST + i,
                           int32_t(GMDIALOG_FORM_X_TEMPLATES + step),
                           int32_t(GMDIALOG_FORM_Y + step),
                           GMDIALOG_FORM_W_TEMPLATES,
                           GMDIALOG_FORM_H_TEMPLATES,
                           0,
                           0,
                           0};
            continue;
        }
        controls[i] = {GM_CONTROL_DIALOG_FIRST + i,
                       int32_t((wide ? GMDIALOG_FORM_X_WIDE : GMDIALOG_FORM_X) + step),
                       int32_t((wide   ? GMDIALOG_FORM_Y_WIDE
                                : tall ? GMDIALOG_FORM_Y_TALL
                                       : GMDIALOG_FORM_Y) +
                               step),
                       wide ? GMDIALOG_FORM_W_WIDE : GMDIALOG_FORM_W,
                       wide   ? GMDIALOG_FORM_H_WIDE
                       : tall ? GMDIALOG_FORM_H_TALL
                              : GMDIALOG_FORM_H,
                       0,
                       0,
                       0};
    }
    // The game master's text style window, right of the middle below the
    // top edge.
    controls[GM_DLGS] = {GM_DEV_CHILD_TEXT, 520, 24, 404, 600, 0, 0, 0};
    FrameDefineForm(view, GMDIALOG_FORM, GMDIALOG_FORM_SIZE, GM_DLGS + 1, controls);
}

void GmdialogSetTexts(uint32_t frame, const GmDialogRow& row)
{
    if (row.title < CONST_TEXT_NONE)
        FrameSetTitle(frame, TextEncodeId(row.title));
    if (row.key == GM_DLG_KEY_NONE)
        return;
    unsigned index = 0;
    uint32_t key = 0;
    FrameSetHotkeyText(frame,
                       FrameEnumKeyRemap(row.key, &index, &key) ? ConstKeyGetName(key) : u"");
}

uint32_t GmdialogCode(unsigned dialog)
{
    return GM_CONTROL_DIALOG_FIRST + dialog;
}

// Applies a form of the view; where the form files have none, it is
// defined from the given places, which applies it.
void GmdialogApplyForm(uint32_t view, const char16_t* name, const FrameFormControl* controls,
                       unsigned count)
{
    if (!FrameSetForm(view, name))
        FrameDefineForm(view, name, GMDIALOG_FORM_SIZE, count, controls);
}

// The vendor window's two looks: the usual place of the dialog table and a
// larger one for the guild forms.
void GmdialogSetVendorForm(uint32_t view, bool big)
{
    const FrameFormControl control = {GmdialogCode(GM_DLG_VENDOR),
                                      int32_t(big ? GMDIALOG_FORM_X_WIDE : GMDIALOG_FORM_X_VENDOR),
                                      int32_t(big ? GMDIALOG_FORM_Y_WIDE : GMDIALOG_FORM_Y_VENDOR),
                                      big ? GMDIALOG_FORM_W_WIDE : GMDIALOG_FORM_W_VENDOR,
                                      big ? GMDIALOG_FORM_H_WIDE : GMDIALOG_FORM_H_VENDOR,
                                      0,
                                      0,
                                      0};
    GmdialogApplyForm(view, big ? GMDIALOG_FORM_VENDOR_BIG : GMDIALOG_FORM_VENDOR, &control, 1);
}

} // namespace

const GmDialogRow& GmDialogGetRow(unsigned dialog)
{
    ASSERT_MSG(dialog < GM_DLGS, "dialog < arrsize(s_floatingDialogs)");
    return GMDIALOG_ROWS[dialog];
}

void DialogApplyForm(uint32_t view)
{
    if (!FrameSetForm(view, GMDIALOG_FORM))
        GmdialogDefineForm(view);
}

uint32_t DialogGetFrame(uint32_t view, unsigned dialog)
{
    return dialog < GM_DLGS ? FrameGetChild(view, GmdialogCode(dialog)) : 0;
}

uint32_t DialogShow(uint32_t view, unsigned dialog, uint32_t show, void* createParam)
{
    const GmDialogRow& row = GmDialogGetRow(dialog);
    if (row.flags & GM_DLG_FLAG_SAVE_OPEN)
        PrefSetWindowVisible(row.pref, show != 0);
    const uint32_t code = GmdialogCode(dialog);
    uint32_t frame = FrameGetChild(view, code);
    if (!show) {
        if (frame)
            FrameDestroy(frame);
        return 0;
    }
    if (frame) {
        // Shown again without a parameter: it keeps its state. The game
        // windows never take the keyboard focus (new or shown again): the
        // focused frame gets every key no priority hotkey claims, and keys
        // do not pass on to the parent, so a focused window would stop the
        // view's walking keys and its toggle hotkeys.
        if (!createParam)
            return frame;
        FrameDestroy(frame);
    }
    ASSERT_MSG(code < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    GmdialogRegisterWindows();
    frame = FrameCreate(view, row.styles, code, UiScreenFind(row.procName), createParam, row.name);
    // A window that refuses its creation parameter is gone again already.
    if (!frame || !FrameIsValid(frame)) {
        LOG_AT(2, "Dialog %u could not be created", dialog);
        return 0;
    }
    if (s_gmView.hideMask[code])
        FrameShow(frame, 0);
    FrameSubclass(frame, UiCtlDlgProc, row.chrome);
    GmdialogSetTexts(frame, row);
    DialogApplyForm(view);
    if (row.pref < GM_DLG_PREF_NONE)
        DialogRestorePlacement(frame, (row.chrome & GM_DLG_CHROME_KEEP_WIDTH) != 0,
                               (row.chrome & GM_DLG_CHROME_KEEP_HEIGHT) != 0, row.pref);
    return frame;
}

uint32_t DialogToggle(uint32_t view, unsigned dialog, void* createParam)
{
    return DialogShow(view, dialog, DialogGetFrame(view, dialog) == 0, createParam);
}

void DialogRestorePlacement(uint32_t frame, bool keepWidth, bool keepHeight, unsigned pref)
{
    PrefWindow window;
    PrefGetWindow(pref, &window);
    FramePosition position;
    PrefWindowToPosition(window, &position);
    // A record that was never saved anchors nothing: the form's place stands.
    if (!position.flags)
        return;
    FrameSetPosition(frame, position);
    if (!keepWidth)
        FrameSetWidth(frame, 0);
    if (!keepHeight)
        FrameSetHeight(frame, 0);
}

void DialogSavePlacement(uint32_t frame, unsigned pref)
{
    FramePosition position;
    FrameGetPosition(frame, &position);
    PrefWindow window;
    PrefWindowFromPosition(pref, position, &window);
    PrefSetWindow(pref, window);
}

void DialogOnPlacementChanged(uint32_t view, uint32_t frame)
{
    if (!frame || FrameGetParent(frame) != view)
        return;
    const uint32_t code = FrameGetCode(frame);
    if (code == CONTROL_PARTY_MAIN) {
        DialogSavePlacement(frame, GM_DLG_PREF_PARTY);
        return;
    }
    if (code < GM_CONTROL_DIALOG_FIRST || code >= GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLGS))
        return;
    const unsigned dialog = code - GM_CONTROL_DIALOG_FIRST;
    if (dialog == GM_DLG_VENDOR)
        DialogSavePlacement(frame, GM_DLG_PREF_VENDOR);
    else if (GMDIALOG_ROWS[dialog].pref < GM_DLG_PREF_NONE)
        DialogSavePlacement(frame, GMDIALOG_ROWS[dialog].pref);
}

void DialogRefreshTexts(uint32_t view)
{
    for (unsigned dialog = 0; dialog < GM_DLGS; ++dialog) {
        if (const uint32_t frame = DialogGetFrame(view, dialog))
            GmdialogSetTexts(frame, GMDIALOG_ROWS[dialog]);
    }
}

void DialogReopenSaved(uint32_t view)
{
    for (unsigned dialog = 0; dialog < GM_DLGS; ++dialog) {
        const GmDialogRow& row = GMDIALOG_ROWS[dialog];
        if (!(row.flags & GM_DLG_FLAG_SAVE_OPEN) || !PrefGetWindowVisible(row.pref))
            continue;
        const bool allowed = row.startMenuItem == GM_DLG_ITEM_NONE
                                 ? (row.flags & GM_DLG_FLAG_RESTORE_ANY) != 0
                                 : StartMenuItemIsAvailable(row.startMenuItem);
        if (allowed && !DialogGetFrame(view, dialog))
            DialogShow(view, dialog, 1);
    }
}

void DialogOnClosed(uint32_t view, unsigned dialog)
{
    DialogShow(view, dialog, 0);
}

void GmViewCloseTransientDialogs(uint32_t view)
{
    for (unsigned dialog : GMDIALOG_TRANSIENT) {
        if (GMDIALOG_ROWS[dialog].flags & GM_DLG_FLAG_SAVE_OPEN)
            PrefSetWindowVisible(GMDIALOG_ROWS[dialog].pref, false);
        if (const uint32_t frame = DialogGetFrame(view, dialog))
            FrameDestroy(frame);
    }
}

void GmViewCloseAllDialogs(uint32_t view)
{
    for (unsigned dialog = 0; dialog < GM_DLGS; ++dialog) {
        if (dialog == GM_DLG_TRADE)
            continue;
        if (const uint32_t frame = DialogGetFrame(view, dialog))
            FrameClose(frame);
    }
    if (const uint32_t chat = FrameGetChild(view, GM_CONTROL_CHAT))
        FrameSendMessage(chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
}

unsigned GmViewTemplatesDialog(unsigned kind)
{
    ASSERT_MSG(kind < sizeof(GMDIALOG_TEMPLATES) / sizeof(GMDIALOG_TEMPLATES[0]),
               "templatesDialog < arrsize(templateToDialogMap)");
    return GMDIALOG_TEMPLATES[kind];
}

void GmViewOpenVendor(uint32_t view, const VendorServiceOffer& offer)
{
    // A kind without a page opens nothing.
    if (offer.service == CHAR_TRANSACTION_NONE || offer.service >= CHAR_TRANSACTIONS) {
        LOG_AT(2, "Vendor offer of kind %u has no page; ignored", offer.service);
        return;
    }
    const unsigned dialog =
        offer.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION ? GM_DLG_VENDOR_NPC : GM_DLG_VENDOR;
    if (offer.newInteraction) {
        if (const uint32_t open = DialogGetFrame(view, dialog))
            FrameDestroy(open);
        s_gmView.dialogAgent = offer.agent;
        GmViewCloseTransientDialogs(view);
    }
    // The window reads the offer while the message is delivered; it copies
    // what it keeps.
    void* param = const_cast<VendorServiceOffer*>(&offer);
    uint32_t frame;
    bool big = false;
    if (dialog == GM_DLG_VENDOR_NPC) {
        frame = DialogShow(view, dialog, 1);
    } else {
        big = offer.service == CHAR_TRANSACTION_GUILD_REGISTER ||
              offer.service == CHAR_TRANSACTION_GUILD_TABARD;
        frame = DialogGetFrame(view, dialog);
        const bool onlyTell = frame && (FrameGetUserData(frame) || !big);
        if (!onlyTell) {
            // An open window only changes its layout: its pages stay.
            if (!frame)
                frame = DialogShow(view, dialog, 1, param);
            if (!frame) {
                LOG_AT(2, "Vendor window %u could not be created", dialog);
                return;
            }
            FrameSetUserData(frame, big);
            GmdialogSetVendorForm(view, big);
            if (big) {
                FrameSetSubclassFlags(frame, UiCtlDlgProc, GMDIALOG_VENDOR_CHROME_BIG, 0);
            } else {
                DialogRestorePlacement(frame, true, true, GM_DLG_PREF_VENDOR);
            }
        }
    }
    if (!frame)
        return;
    const char16_t* name = AvValidate(offer.agent) ? CharCliAgentGetName(offer.agent) : nullptr;
    FrameSetTitle(frame, name ? name : TextEncodeId(UI_TEXT_NONE));
    FrameSendMessage(frame, VENDOR_MSG_OFFER, param, nullptr);
}

void GmViewApplyTradeForm(uint32_t view, bool prompt)
{
    const uint32_t trade = GmdialogCode(GM_DLG_TRADE);
    const FrameFormControl window[] = {
        {trade, 150, 160, 420, 360, 0, 0, 0},
        // The inventory takes the size of its content, right of the trade.
        {GmdialogCode(GM_DLG_INVENTORY), 740, 384, 0, 0, 0, 0, 0},
    };
    const FrameFormControl question[] = {{trade, 337, 300, 350, 120, 0, 0, 0}};
    if (prompt)
        GmdialogApplyForm(view, u"GmView-Trade-Prompt", question, 1);
    else
        GmdialogApplyForm(view, u"GmView-Trade", window, 2);
}

void GmViewOpenPetCommander(uint32_t view, uint32_t agent)
{
    CharCliPet pet;
    if (!CharCliAgentGetSummary(agent, &pet)) {
        LOG_AT(2, "Pet commander: agent %u has no summary; dropped", agent);
        return;
    }
    const uint32_t owner = pet.owner;
    unsigned dialog = GM_DLG_PET_COMMANDER_PLAYER;
    if (owner != AvGetControlledAgent()) {
        // Another owner is one of the player's heroes.
        const CharCliHeroActive* hero = CharCliHeroGetByAgent(owner);
        // The commander slots are kept by the hero's agent.
        const GmHeroCommander* slot = hero ? HeroCommanderGetSlot(owner) : nullptr;
        if (!slot) {
            LOG_AT(2, "Pet commander: the owner %u of agent %u has no commander slot", owner,
                   agent);
            return;
        }
        dialog = GM_DLG_PET_COMMANDER_HERO_0 + slot->slotIndex;
    }
    uint32_t param = agent;
    DialogShow(view, dialog, 1, &param);
}

void GmViewClosePetCommander(uint32_t view, uint32_t agent)
{
    for (unsigned dialog = GM_DLG_PET_COMMANDER_PLAYER; dialog <= GM_DLG_PET_COMMANDER_HERO_0 + 6;
         ++dialog) {
        const uint32_t frame = DialogGetFrame(view, dialog);
        if (frame) {
            const uint32_t commands = FrameAsk<uint32_t>(frame, PET_COMMANDER_MSG_GET_PET);
            if (commands == agent) {
                FrameClose(frame);
                return;
            }
        }
    }
}
