// The account screens under their screen names.
#include "game/ui/account/actscreens.h"

#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actskilloffer.h"
#include "game/ui/uigamescreen.h"

void ActRegisterScreens()
{
    UiScreenRegister(UI_SCREEN_ACCOUNT_CREATE, ActCreateProc);
    UiScreenRegister(UI_SCREEN_ACCOUNT_EDIT, ActEditProc);
    UiScreenRegister(UI_SCREEN_SKILL_TEXT_OFFER, ActDlgConciseSkillTextOfferProc);
    UiScreenRegister(UI_SCREEN_REAUTH, UiErrorAuthProc);
}

namespace {

// Registered before the program's main function runs, as the other
// screens' names are.
const bool s_actScreensRegistered = (ActRegisterScreens(), true);

} // namespace
