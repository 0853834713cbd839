// frametree: builds a frame tree from a small script over the recording
// graphics layer, runs the frame system's steps and prints the resolved
// rectangles, the drawing order and the recorded command list.
//
// Usage: frametree [script]   (without a script a built-in example runs)
//
// Script lines (# starts a comment):
//   screen W H                         screen size in pixels
//   frame NAME PARENT X Y W H [key=value...]
//        keys: style=HEX depth=N layers=HEX (layers filled with a quad)
//   anchor NAME FLAGS LEFT BOTTOM RIGHT TOP   a position record (flags hex)
//   layout OWNER CHILD FLAGS [SIBLING]        a layout item (codes are frames)
//   measure NAME W H                          the size the frame asks for
//   show NAME 0|1     depth NAME N     opacity NAME VALUE     destroy NAME
//   step [SECONDS]    print
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace {

// A frame made by the script. Entries stay after the frame is destroyed, so an id taken from here
// has to pass FrameIsValid, as it does in Lookup.
struct ToolFrame {
    std::string name;
    uint32_t id;
    uint32_t layers;
};

// A later frame line with the same name replaces the entry, and the name then means the newer
// frame.
std::map<std::string, ToolFrame> s_frames;
// The way back from id to name, for printing. When an id is given out again, the new frame's name
// overwrites the old one.
std::map<uint32_t, std::string> s_names;
// Filled after FrameCreate has returned. A message that reaches ToolProc during creation finds no
// mask yet, reads 0 and fills no layer.
std::map<uint32_t, uint32_t> s_layerMasks;
std::map<uint32_t, FramePoint> s_measures;
// Layout items name their children by code, so each created frame gets its own number, counting up
// from 1.
uint32_t s_nextCode = 1;

// The frames ok and cancel have a zero size here so that their measure and layout lines decide the
// rectangle. The second step and print show what the depth and show lines changed.
const char* const EXAMPLE = R"(# a window with a title, two buttons laid out and a popup menu
screen 1024 768
frame window root 100 100 400 300 layers=0x10
frame title window 0 270 400 30 layers=0x40
frame ok window 0 0 0 0 layers=0x10
frame cancel window 0 0 0 0 layers=0x10
measure ok 80 24
measure cancel 80 24
layout window ok 0x240
layout window cancel 0x4 ok
frame menu root 480 300 150 200 style=0x20 layers=0x10
frame hud root 0 0 1024 40 style=0x400
step
print
depth title 1
show menu 0
step
print
)";

// The one procedure behind all script frames: it answers the measure message from the script's
// table, fills the asked layers when content is built, and hands the rest to the base procedure.
int32_t ToolProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    // The count test keeps the lookup in the next line from inserting a zero size for a frame that
    // has no measure line.
    if (hdr->msgId == FRAME_MSG_MEASURE && s_measures.count(hdr->frameId)) {
        *static_cast<FrameMeasureRec*>(msg)->size = s_measures[hdr->frameId];
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        auto* built = static_cast<FrameContentBuiltRec*>(msg);
        // A layer is filled when the script asked for it and the message reports it invalid. With
        // layers=0x50 and invalidLayers 0x10 the mask is 0x10, so layer 4 gets a quad and layer 6
        // keeps what it has.
        const uint32_t mask = s_layerMasks[hdr->frameId] & built->invalidLayers;
        // Counting starts at 1, so bit 0 of a layers= value has no effect.
        for (unsigned layer = 1; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (!(mask >> layer & 1))
                continue;
            // Adding the layer number gives the quads different colours: layer 4 gets 0xff404044
            // and layer 6 gets 0xff404046.
            HGrMaterial material = GrBuildColorMaterialEx(0xff404040u + layer, 0, 0);
            FrameSetLayerMaterial(hdr->frameId, built->clientRect, material, FramePoint{1, 1},
                                  FramePoint{0, 0}, layer, nullptr);
            // The handle made for this quad is given back here; main counts the graphics objects
            // still alive at the end.
            HandleClose(material);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Turns a script name into an id. The root has id 0 and no table entry; an unknown or destroyed
// frame ends the program with code 2.
uint32_t Lookup(const std::string& name)
{
    if (name == "root")
        return 0;
    auto it = s_frames.find(name);
    if (it == s_frames.end() || !FrameIsValid(it->second.id)) {
        std::fprintf(stderr, "frametree: no frame '%s'\n", name.c_str());
        std::exit(2);
    }
    return it->second.id;
}

// An id the script did not name prints as its number, for instance #7.
std::string NameOf(uint32_t id)
{
    if (!id)
        return "root";
    auto it = s_names.find(id);
    return it == s_names.end() ? "#" + std::to_string(id) : it->second;
}

// Runs one step. Clearing the commands first makes the printed list cover this step alone, and
// rectangles are resolved before the content update because the content message hands ToolProc a
// client rectangle.
void Step(float seconds)
{
    GrRecord::ClearCommands();
    FrMsgRecycleIds();
    FrTimersAdvance(seconds);
    FrRectUpdatePass();
    FrContentUpdate(seconds);
    FrCacheRender(seconds);
}

void PrintTree(Frame* frame, int depth)
{
    const uint32_t id = frame->msg.m_frameId;
    const FrameRect& r = frame->rect.m_frame;
    const FrameRect& c = frame->rect.m_client;
    // The pair %*s with an empty string prints depth * 2 spaces, which indents children below
    // their parent.
    std::printf("%*s%-10s id %-3u frame (%.1f, %.1f, %.1f, %.1f) client (%.1f, %.1f, %.1f, %.1f)%s\n",
                depth * 2, "", NameOf(id).c_str(), id, double(r.left), double(r.bottom),
                double(r.right), double(r.top), double(c.left), double(c.bottom), double(c.right),
                double(c.top), FrIsVisible(frame) ? "" : " invisible");
    for (Frame* child = FrRelationGetRelative(frame, FRAME_REL_FIRST_CHILD, nullptr); child;
         child = FrRelationGetRelative(frame, FRAME_REL_NEXT_SIBLING, child))
        PrintTree(child, depth + 1);
}

void Print()
{
    std::printf("rectangles:\n");
    PrintTree(FrameLookup(0), 1);
    unsigned count = 0;
    // The array belongs to the frame cache; it is read here and not freed.
    Frame* const* order = FrCacheGetOrder(&count);
    std::printf("drawing order:");
    for (unsigned i = 0; i < count; ++i)
        std::printf(" %s(z%d)", NameOf(order[i]->msg.m_frameId).c_str(), order[i]->cacheZLevel);
    std::printf("\ncommands:\n%s\n", GrRecord::FormatCommands().c_str());
}

// Runs one script line. A line is a comment when its first word begins with '#'; an unknown
// command ends the program with code 2.
void RunLine(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#')
        return;
    if (cmd == "screen") {
        unsigned w = 0, h = 0;
        in >> w >> h;
        FrRectComputeScale(w, h);
        // A new screen size changes the scale, so the rectangles already resolved are worked out
        // again.
        FrRectResolveAll();
    } else if (cmd == "frame") {
        std::string name, parent;
        float x, y, w, h;
        in >> name >> parent >> x >> y >> w >> h;
        uint32_t styles = 0, layers = 0;
        int depth = 0;
        std::string option;
        while (in >> option) {
            const size_t eq = option.find('=');
            // Without '=' the position is npos, so the whole word becomes the key and the value
            // stays empty. Keys other than the three below are ignored.
            const std::string key = option.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
            if (key == "style")
                styles = uint32_t(std::stoul(value, nullptr, 16));
            else if (key == "layers")
                layers = uint32_t(std::stoul(value, nullptr, 16));
            else if (key == "depth")
                depth = std::stoi(value);
        }
        const uint32_t code = s_nextCode++;
        // The parent is looked up before the frame is created, so a script has to list parents
        // before their children.
        const uint32_t id = FrameCreate(Lookup(parent), styles, code, ToolProc, nullptr, nullptr);
        s_layerMasks[id] = layers;
        s_frames[name] = ToolFrame{name, id, layers};
        s_names[id] = name;
        // A zero width or height sets no rectangle and leaves the place to anchor or layout lines.
        if (w > 0 && h > 0)
            FrameSetRect(id, FramePoint{x, y}, FramePoint{w, h});
        if (depth)
            FrameSetDepth(id, depth);
    } else if (cmd == "anchor") {
        std::string name, flags;
        FramePosition pos{};
        in >> name >> flags >> pos.left >> pos.bottom >> pos.right >> pos.top;
        pos.flags = uint32_t(std::stoul(flags, nullptr, 16));
        FrameSetPosition(Lookup(name), pos);
    } else if (cmd == "layout") {
        std::string owner, child, flags, sibling;
        in >> owner >> child >> flags;
        // A missing fourth word makes the read fail, which selects FRAME_LAYOUT_PREVIOUS instead
        // of a named sibling.
        const uint32_t siblingCode =
            (in >> sibling) ? FrameGetCode(Lookup(sibling)) : FRAME_LAYOUT_PREVIOUS;
        FrameSetLayoutItem(Lookup(owner), FrameGetCode(Lookup(child)),
                           uint32_t(std::stoul(flags, nullptr, 16)), siblingCode);
    } else if (cmd == "measure") {
        std::string name;
        FramePoint size{0, 0};
        in >> name >> size.x >> size.y;
        s_measures[Lookup(name)] = size;
    } else if (cmd == "show") {
        std::string name;
        unsigned show = 1;
        in >> name >> show;
        FrameShow(Lookup(name), show);
    } else if (cmd == "depth") {
        std::string name;
        int depth = 0;
        in >> name >> depth;
        FrameSetDepth(Lookup(name), depth);
    } else if (cmd == "opacity") {
        std::string name;
        float opacity = 1;
        in >> name >> opacity;
        FrameSetOpacity(Lookup(name), opacity);
    } else if (cmd == "destroy") {
        std::string name;
        in >> name;
        FrameDestroy(Lookup(name));
    } else if (cmd == "step") {
        // On a bare "step" line the stream is already at its end, so the read leaves this default
        // of 1/60 second as it is.
        float seconds = 1.0f / 60;
        in >> seconds;
        Step(seconds);
    } else if (cmd == "print") {
        Print();
    } else {
        std::fprintf(stderr, "frametree: unknown command '%s'\n", cmd.c_str());
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string script = EXAMPLE;
    if (argc > 1) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::fprintf(stderr, "frametree: cannot read '%s'\n", argv[1]);
            return 2;
        }
        std::stringstream text;
        text << file.rdbuf();
        script = text.str();
    }
    // The root has to exist before the first line runs, since scripts hang their frames on it.
    FrRootCreate();
    // The size used until a screen line gives another.
    FrRectComputeScale(1024, 768);
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line))
        RunLine(line);
    // The frames go first, then their ids are recycled and the model cache is emptied, so that the
    // count below reports objects that nothing should hold any more.
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    if (GrRecord::LiveObjects()) {
        std::fprintf(stderr, "frametree: %u graphics objects left\n", GrRecord::LiveObjects());
        return 1;
    }
    return 0;
}
