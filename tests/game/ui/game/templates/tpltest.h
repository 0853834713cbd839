// Shared fixture of the template windows' tests: the game view's test world
// with the controlled character (agent 21 of player 7) and hero agent 30,
// their professions, attributes and skill bars fed through the character
// client's handlers, and a temporary home for the template files.
#pragma once

#include "game/account/accountcli.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/ui/game/templates/tplcheck.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <filesystem>
#include <string>
#include <vector>

class TplTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t HERO = 30;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        AddAgent(HERO, 0, 50, 50);
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContext* context = CharCliContextGet();
        context->playerControlledChar = m_controlled;
        CharCliPlayerAt(context, PLAYER, 0)->agent = AGENT;
        context->localPlayerId = PLAYER;
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    }

    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
            AccountCliTemplatesUnload(type);
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        CharCliSatellitesReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }

    static void Observe(bool on)
    {
        uint32_t& flags = MissionCliGetContext()->playerFlags;
        flags = on ? flags | PLAYER_FLAG_OBSERVER : flags & ~PLAYER_FLAG_OBSERVER;
    }
    static void Professions(uint32_t agent, uint32_t primary, uint32_t secondary,
                            uint32_t unlocked = 0)
    {
        const uint32_t set[5] = {0xb6, agent, primary, secondary, 0};
        CharCliOnProfessionSet(set, nullptr);
        const uint32_t bits[3] = {0xb5, agent, unlocked};
        CharCliOnProfessionBits(bits, nullptr);
    }
    // The agent's attributes as (attribute, ranks bought) pairs.
    static void Attributes(uint32_t agent, std::vector<std::pair<uint32_t, uint32_t>> pairs)
    {
        const uint32_t create[4] = {0x37, agent, 0, 0};
        CharCliOnAttribCreate(create, nullptr);
        std::vector<uint32_t> rec = {0x3a, agent, uint32_t(3 * pairs.size())};
        for (const auto& p : pairs)
            rec.push_back(p.first);
        for (const auto& p : pairs)
            rec.push_back(p.second);
        for (const auto& p : pairs)
            rec.push_back(p.second);
        rec.resize(64);
        CharCliOnAttribReplace(rec.data(), nullptr);
    }
    static void Bar(uint32_t agent, std::vector<uint32_t> skills)
    {
        uint32_t rec[21] = {0xd9, agent, uint32_t(skills.size())};
        for (size_t i = 0; i < skills.size() && i < 8; ++i)
            rec[3 + i] = skills[i];
        rec[11] = 0;
        rec[20] = 1;
        CharCliOnSkillBarLoad(rec, nullptr);
    }
    // A skill template of the given professions and skills.
    static AccountTemplateDataSkill Skills(uint32_t primary, uint32_t secondary,
                                           std::vector<uint32_t> skills = {})
    {
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        data.profSecondary = secondary;
        for (size_t i = 0; i < skills.size() && i < 8; ++i)
            data.skill[i] = skills[i];
        return data;
    }
    // The first skill row of the profession (elite or not).
    static uint32_t SkillOf(uint32_t profession, uint32_t skip = 0)
    {
        for (uint32_t id = 1; id < SKILLS; ++id) {
            const ConstSkill* row = ConstSkillGet(id);
            if (row && row->profession == profession && AccountCliTemplateSkillIsUsable(id) &&
                skip-- == 0)
                return id;
        }
        return 0;
    }

    CharCliChar* m_controlled = nullptr;
};
