// The sandbox page's district list.
#include "tools/gmctlsandbox/gmctlsandbox_district.h"

#include "engine/controls/ctldroplist.h"
#include "game/ui/controls/uictldistrict.h"

namespace {

// Runs the district selector against a fixed table of callbacks instead of a live client, so its
// list is the same on every run. The build function installs the table before it creates the
// selector, then sends it the player's district. The state function reads the selector's child
// list back as text, and the shutdown function takes the table out again. The table is a namespace
// constant, so the installed pointer stays valid throughout.
const uint32_t SANDBOX_DISTRICT_MISSION = 1;
const uint32_t SANDBOX_DISTRICT_COUNT = 3;
const unsigned s_sandboxTerritoryLanguages[] = {0, 2, 3};
const unsigned s_sandboxOneLanguage[] = {0};

// The made-up client: counts are always fresh; territories 0 to 4 form one
// group, territory 2 has three languages, and the account may enter the
// international districts.
const UiCtlDistrictEnv s_sandboxEnv = {
    [](uint32_t, int32_t) -> unsigned { return 1; },
    [](uint32_t, int32_t, unsigned language) -> uint32_t {
        return language == 0 ? SANDBOX_DISTRICT_COUNT : 1;
    },
    [](uint32_t, int32_t) {},
    [](unsigned a, int32_t b) { return a < 5 && (b == -2 || (b >= 0 && b < 5)); },
    [](int32_t territory, unsigned* count) -> const unsigned* {
        if (territory == 2) {
            *count = 3;
            return s_sandboxTerritoryLanguages;
        }
        *count = 1;
        return s_sandboxOneLanguage;
    },
    [](int32_t territory, unsigned language) -> unsigned {
        // A language that the territory lacks falls back to 0: territory 2 with language 3 gives
        // 3, territory 1 with language 3 gives 0.
        return territory == 2 && (language == 2 || language == 3) ? language : 0;
    },
    []() -> unsigned { return 2; },
    [] {
        return District{SANDBOX_DISTRICT_MISSION, 2, 0, 2};
    },
    [](unsigned) -> uint32_t { return 0; },
    []() -> unsigned { return 3; },
    [](unsigned language) -> uint32_t { return 100 + language; },
};

} // namespace

uint32_t GmCtlSandboxBuildDistrictList(uint32_t parent, uint32_t childCode, FramePoint pos,
                                       FramePoint size)
{
    UiCtlDistrictSetEnv(&s_sandboxEnv);
    const uint32_t selector = FrameCreate(parent, UI_CTL_DISTRICT_STYLE_FILL_WIDTH, childCode,
                                          UiCtlDistrictProc, nullptr, u"District");
    FrameSetRect(selector, pos, size);
    // Asking the installed table keeps this first selection in step with what the selector itself
    // is told.
    District current = s_sandboxEnv.playerDistrict();
    FrameSendMessage(selector, UI_CTL_DISTRICT_MSG_SET, &current, nullptr);
    return selector;
}

std::string GmCtlSandboxDistrictState(uint32_t selector)
{
    const uint32_t list = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST);
    if (!list)
        return "none";
    std::string state = FrameIsEnabled(list) ? "enabled" : "disabled";
    const uint32_t selected = CtlDropListGetSelection(list);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        const uint32_t value = CtlDropListGetItemData(list, i);
        state += ' ';
        if (i == selected)
            state += '*';
        // Each entry is packed into 32 bits: 0x02001002 prints as "2/0/1/2". The top two bytes are
        // cast to signed, so 0xFE prints as -2 instead of 254.
        state += std::to_string(int8_t(value >> 24)) + "/" + std::to_string(int8_t(value >> 16)) +
                 "/" + std::to_string((value >> 12) & 0xF) + "/" + std::to_string(value & 0xFFF);
    }
    return state;
}

void GmCtlSandboxDistrictShutdown()
{
    UiCtlDistrictSetEnv(nullptr);
}
