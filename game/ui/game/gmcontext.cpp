// The game-UI context.
#include "game/ui/game/gmcontext.h"

#include "base/os/win32/exe/errassert.h"
#include "game/ui/game/gmservices.h"

namespace {

// Owns the single game-UI context and ties the lifetime of five window contexts to it.
// GmContextCreate must run before GmContextGet and GmContextReset, which assert the context, and
// must not run twice without a destroy between. A reset refills the same object, so pointers from
// GmContextGet stay valid until GmContextDestroy.
const unsigned GMCONTEXT_COMMANDER_GROW = 21;
const unsigned GMCONTEXT_NAME_GROW = 128;
const float GMCONTEXT_MAP_ZOOM = 1.0f;
const uint32_t GMCONTEXT_BATTLE_TYPE = 11;

GmContext* s_gmContext;

void GmcontextSetEmptyText(TArray<char16_t>* text)
{
    // One element, the terminator, so readers find a valid empty string instead of an array
    // without elements.
    text->SetCount(1);
    (*text)[0] = 0;
}

void GmcontextResetFields(GmContext* context)
{
    context->ownDeckState = 0;
    for (uint32_t& state : context->heroDeckStates)
        state = 0;
    context->commanders.SetCount(0);
    for (uint32_t& hero : context->heroCommanderSlot)
        hero = 0;
    context->mapZoom = GMCONTEXT_MAP_ZOOM;
    context->battleType = GMCONTEXT_BATTLE_TYPE;
    GmcontextSetEmptyText(&context->guideNameType15);
    GmcontextSetEmptyText(&context->guideNameType4);
    context->partySearchTab = 0;
}

} // namespace

void GmContextCreate()
{
    ASSERT_MSG(!s_gmContext, "!s_gmContext");
    GmContext* context = new GmContext;
    context->commanders.SetGrowStep(GMCONTEXT_COMMANDER_GROW);
    context->commanders.Reserve(GM_HERO_SLOTS);
    context->guideNameType15.SetGrowStep(GMCONTEXT_NAME_GROW);
    context->guideNameType4.SetGrowStep(GMCONTEXT_NAME_GROW);
    GmcontextResetFields(context);
    // Set before the window contexts are created, so GmContextGet already works while they start
    // up. GmContextDestroy likewise clears it after they are gone.
    s_gmContext = context;
    AtnContextCreate();
    GuildContextCreate();
    HelpGuideCreate();
    ObContextCreate();
    PersonCreate();
}

void GmContextDestroy()
{
    // A call without a context, such as a second destroy, does nothing.
    if (!s_gmContext)
        return;
    AtnContextDestroy();
    GuildContextDestroy();
    HelpGuideDestroy();
    ObContextDestroy();
    PersonDestroy();
    delete s_gmContext;
    s_gmContext = nullptr;
}

void GmContextReset()
{
    AtnContextReset();
    GuildContextReset();
    HelpGuideReset();
    ObContextReset();
    PersonReset();
    SkillListContextClear();
    ASSERT_MSG(s_gmContext, "s_gmContext");
    GmcontextResetFields(s_gmContext);
}

GmContext* GmContextGet()
{
    ASSERT_MSG(s_gmContext, "s_gmContext");
    return s_gmContext;
}

bool GmContextExists()
{
    return s_gmContext != nullptr;
}
