/*
 * Mirrors recorded agent view calls as player composites and prints what each one wears whenever
 * that changes. The start call sets up the archive, the device and the content that the composites
 * draw on, so it comes before the others. Each followed call then creates, changes or removes an
 * entry in a map keyed by agent, and the print call compares each entry's text with the last one
 * printed. The stop call closes the composites and takes down what the start call set up.
 */
#include "tools/gamereplay/replaycomposite.h"

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "tests/game/composite/compositetest.h"
#include "engine/gr/record/grddirecord.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

struct ReplayComposite
{
    HComposite composite = nullptr;
    std::string shown; // the last line printed
};

struct ReplayCompositeState
{
    std::filesystem::path dir;
    HArchive archive = nullptr;
    HGrDevice device = nullptr;
    std::map<uint32_t, ReplayComposite> composites; // by agent
};

ReplayCompositeState s_replayComposite;

void ReplayCompositeCreate(uint32_t agent)
{
    // An agent without a character is skipped, and an entry it already has stays as it was.
    if (!CharCliCharGet(agent))
        return;
    const CharCliClassRec* rec = CharCliAgentGetClassRec(agent);
    const uint32_t appearance = rec ? rec->word[CHAR_CLASS_WORD_APPEARANCE] : 0;
    const float origin[3] = {0, 0, 0};
    ReplayComposite& entry = s_replayComposite.composites[agent];
    // A repeated create call replaces the agent's composite, so the old handle is closed before it
    // is overwritten. Resetting the entry also clears the shown text, which makes the next print
    // report the new composite.
    CompositeClose(entry.composite);
    entry = {};
    entry.composite =
        CompositePlayerCreate(0, COMPOSITE_RES_FULL, appearance, origin, nullptr, nullptr);
}

// Gives text such as " worn 5 9 slots 5/0 9/0". With nothing worn it is still " worn slots", which
// differs from an empty shown text, so a new composite is printed at least once.
std::string ReplayCompositeLine(HComposite composite)
{
    std::string line;
    TArray<uint32_t> worn;
    CompositeGetItems(composite, &worn);
    line += " worn";
    for (unsigned i = 0; i < worn.Count(); ++i)
        line += " " + std::to_string(worn[i]);
    CompositeSummary summary = {};
    CompositeGetSummary(composite, &summary);
    line += " slots";
    for (unsigned i = 0; i < summary.count; ++i)
        line += " " + std::to_string(summary.ids[i]) + "/" + std::to_string(summary.dyes[i]);
    return line;
}

} // namespace

bool ReplayCompositeStart()
{
    ReplayCompositeState& s = s_replayComposite;
    s.dir = std::filesystem::temp_directory_path() /
            ("gamereplay-composites-" + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::create_directories(s.dir, error);
    unsigned code = 0;
    s.archive = FileOpenArchive((s.dir / "content.dat").u16string().c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr);
    if (!s.archive)
        return false;
    FileSetDefaultArchive(s.archive);
    DdiRecord::Install();
    s.device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetDefault(s.device);
    CompositeTestWriteContent(s.archive);
    CompositeTestWriteLate(s.archive);
    return true;
}

void ReplayCompositeFollow(const std::string& call)
{
    std::istringstream words(call);
    std::string name;
    uint32_t agent = 0, slot = 0, item = 0;
    words >> name >> agent;
    if (name == "AvCreatePlayerChar") {
        ReplayCompositeCreate(agent);
        return;
    }
    auto found = s_replayComposite.composites.find(agent);
    if (found == s_replayComposite.composites.end())
        return;
    HComposite composite = found->second.composite;
    if (name == "AvRemoveChar") {
        CompositeClose(composite);
        s_replayComposite.composites.erase(found);
    } else if (name == "AvCharQueueEquip" && words >> slot >> item) {
        // "AvCharQueueEquip 3 2 517" puts item 517 into slot 2 of agent 3. A slot number past the
        // end is ignored.
        if (slot < COMPOSITE_EQUIP_SLOTS)
            CompositeSetSlotItem(composite, slot, item, 0);
    } else if (name == "AvCharQueueUnequip" && words >> slot) {
        // Item 0 empties the slot.
        if (slot < COMPOSITE_EQUIP_SLOTS)
            CompositeSetSlotItem(composite, slot, 0, 0);
    }
}

void ReplayCompositePrint()
{
    CompositeProcessPending();
    for (auto& [agent, entry] : s_replayComposite.composites) {
        const std::string line = ReplayCompositeLine(entry.composite);
        if (line == entry.shown)
            continue;
        entry.shown = line;
        std::printf("  composite %u%s\n", agent, line.c_str());
    }
}

void ReplayCompositeStop()
{
    ReplayCompositeState& s = s_replayComposite;
    // The composites close before the shared composite state goes, and the archive closes before
    // its directory is deleted.
    for (auto& [agent, entry] : s.composites)
        CompositeClose(entry.composite);
    s.composites.clear();
    CompositeShutdown();
    CompositeDataClear();
    if (s.device)
        HandleClose(s.device);
    s.device = nullptr;
    FileSetDefaultArchive(nullptr);
    if (s.archive)
        HandleClose(s.archive);
    s.archive = nullptr;
    std::error_code error;
    std::filesystem::remove_all(s.dir, error);
}
