// The stage planner: splits the texture layers of layered and binary
// materials into passes that fit the device's stage limit, and fills the
// records' operand sources. Everything lives on the stack; the back end asks
// for one pass at a time and earlier passes are planned again (not written).
//
// Layer tables of binary materials come from downloaded files, so a layer
// sequence the planner cannot split makes the pass fail (the back end then
// draws the fallback pass) instead of stopping the program.
#include <climits>
#include <cstdint>

#include "engine/gr/grmatint.h"

namespace {

const unsigned NONE = GR_TEXOPS;
const unsigned GRSTAGE_MAX_LAYERS = 64;

// Gives the op that stands for this one when its two operands change places, so that a later layer
// can be loaded first and the base layer applied onto it. Op 9 becomes 10 and 10 becomes 9, while
// 3 and 6 stay themselves; NONE means the layer cannot be moved to the front.
unsigned Reverse(unsigned op)
{
    static const unsigned table[16] = {0,  18, 17, 3,  20, 19, 6,  22,
                                       21, 10, 9,  12, 11, 13, 14, NONE};
    return op < 16 ? table[op] : NONE;
}

bool Commutative(unsigned op)
{
    return op == GR_TEXOP_ADD || op == GR_TEXOP_ADD_ALPHA || op == GR_TEXOP_SCREEN ||
           op == GR_TEXOP_MODULATE;
}

bool Associative(unsigned op)
{
    return op == GR_TEXOP_ADD || op == GR_TEXOP_MODULATE;
}

// Op that combines a layer with its vertex or constant argument, NONE if it has no argument. With
// several flags set the first test wins, so the add flag beats all the others.
unsigned ArgOp(uint32_t flags)
{
    if (flags & GR_TEXFLAG_ADD_ARG)
        return GR_TEXOP_ADD;
    if (flags & GR_TEXFLAG_DXTL)
        return GR_TEXOP_BLEND_ALPHA;
    if (flags & GR_TEXFLAG_MODULATE_ARG)
        return GR_TEXOP_MODULATE;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return GR_TEXOP_MODULATE_2X;
    return NONE;
}

// Layer sets are 64-bit masks, which ties GRSTAGE_MAX_LAYERS to 64: a shift by 64 or more is
// undefined.
inline uint64_t Bit(unsigned layer)
{
    return uint64_t(1) << layer;
}

int Lowest(uint64_t set)
{
    // __builtin_ctzll is undefined for 0, hence the separate answer for an empty set.
    return set ? __builtin_ctzll(set) : -1;
}

} // namespace

// A true result makes the planner give the first stage of a pass a real alpha op instead of
// GR_TEXOP_KEEP. Ops whose exchanged form is 16 or above count as well, such as 4, which maps to
// 20.
bool IGrTexOpIsAlphaConsuming(unsigned op)
{
    if (op >= 16)
        return true;
    return Reverse(op) >= 16 || op == GR_TEXOP_BLEND_PREMULTIPLIED || op == GR_TEXOP_ADD_INV_ALPHA;
}

// Walks the layers from the first one, run by run, until the asked pass is complete. On entry
// stageCounts[pass] is the limit, with the closing record included; on success it becomes the
// count used. Entries of earlier passes must hold the counts those calls returned, so passes are
// asked for in order from 0. `last` is meaningful only with a true result: a pass number past the
// end returns false with `last` set.
bool IGrStagePlan(unsigned layerCount, const unsigned* ops, const uint32_t* flags, unsigned pass,
                  unsigned* stageCounts, DdiStageDef* records, bool* last)
{
    *last = false;
    if (!layerCount || layerCount > GRSTAGE_MAX_LAYERS)
        return false;
    for (unsigned i = 0; i < layerCount; ++i)
        if (ops[i] >= GR_TEXOP_FIRST_EFFECT)
            return false;

    unsigned current = 0; // pass being built
    unsigned stage = 0;
    unsigned base = 0;
    unsigned passOp = NONE;
    unsigned loadRev = NONE;
    bool carryNew = false, carryState = false;

    auto write = [&](unsigned colorOp, unsigned alphaOp, int layer, uint32_t layerFlags) -> bool {
        if (stage >= stageCounts[current])
            return false;
        if (current == pass) {
            DdiStageDef& r = records[stage];
            r = {};
            r.colorOp = int32_t(colorOp);
            r.alphaOp = int32_t(alphaOp);
            r.texFlags = int32_t(layerFlags | (carryNew ? GR_TEXFLAG_NEW_PASS : 0) |
                                 (carryState ? GR_TEXFLAG_PASS_STATE : 0));
            r.texLayer = layer;
            r.pixelProgramId = -1;
            r.vertexProgramId = -1;
        }
        ++stage;
        // Updated after the record is written: this stage has the flag from its own layer, and
        // later stages and the closing record get it from here. carryNew is cleared with each
        // finished pass, carryState is not.
        carryNew = carryNew || (layerFlags & GR_TEXFLAG_NEW_PASS);
        carryState = carryState || (layerFlags & GR_TEXFLAG_PASS_STATE);
        return true;
    };

    while (base < layerCount) {
        // 1. Scan the run that starts at base.
        const unsigned m = layerCount - base;
        const bool startsLoad = ops[base] <= GR_TEXOP_LOAD_ALPHA_TEST_INV;
        // The load itself combines nothing, so the second layer names the op of the run: LOAD,
        // MODULATE, MODULATE is one modulate run.
        const unsigned runOp = startsLoad && m > 1 ? ops[base + 1] : ops[base];
        uint64_t tex = 0, ident = 0, arg = 0;
        int nonComm = -1;
        bool newPassFollows = false;
        unsigned runLen = 0;
        for (unsigned i = 0; i < m; ++i) {
            const unsigned layer = base + i;
            const uint32_t f = flags[layer];
            const unsigned op = ops[layer];
            if (i > 0 && (f & GR_TEXFLAG_NEW_PASS)) {
                newPassFollows = true;
                break;
            }
            const unsigned a = ArgOp(f);
            bool markNonComm = false;
            // An argument whose op differs from the run's, or does not commute, cannot be moved to
            // a later stage. Its layer has to be loaded first, so a run holds at most one of them,
            // and beyond the base its op must have an exchanged form.
            if (a != NONE && (a != runOp || !Commutative(a) || (startsLoad && m == 1))) {
                if (nonComm >= 0 || (i > 0 && Reverse(op) == NONE))
                    break;
                markNonComm = true;
            }
            if (startsLoad ? i > 1 : i > 0) {
                // Further layers join only if their order is free. A run without a load is also
                // combined with what earlier stages or passes produced, so there the op must be
                // associative too.
                if (op != runOp || !Commutative(op) || (!startsLoad && !Associative(op)))
                    break;
            }
            if (f & GR_TEXFLAG_TEXTURE_IDENTITY) {
                // An identity layer brings no texture, so without an argument it would have
                // nothing to contribute.
                if (a == NONE)
                    return false;
                ident |= Bit(layer);
            } else {
                tex |= Bit(layer);
            }
            if (a != NONE)
                arg |= Bit(layer);
            if (markNonComm)
                nonComm = int(layer);
            runLen = i + 1;
        }
        if (!runLen)
            return false;
        // 2.
        if (stage == 0) {
            passOp = ops[base];
            loadRev = NONE;
        }
        const bool runEndsAtLast = base + runLen == layerCount;
        const uint64_t nonCommBit = nonComm >= 0 ? Bit(unsigned(nonComm)) : 0;

        // 3.
        while (tex | ident | arg | nonCommBit) {
            const unsigned allowed = stageCounts[current];
            const unsigned stageBefore = stage;
            // 3.1 Load stage.
            if (stage == 0 && (tex & arg)) {
                // Only the first stage can take a texture and its argument together (IGrStageFill
                // sets the argument inputs at index 0 only). The layer that cannot wait goes
                // first.
                const unsigned layer =
                    nonComm >= 0 ? unsigned(nonComm) : unsigned(Lowest(tex & arg));
                bool make = true;
                unsigned rev = NONE;
                if (layer != base && startsLoad) {
                    rev = Reverse(ops[layer]);
                    if (rev == NONE)
                        return false;
                    if (rev >= 16 && allowed < 2)
                        make = false;
                }
                if (make) {
                    if (rev != NONE)
                        loadRev = rev;
                    const unsigned a = ArgOp(flags[layer]);
                    const bool alpha = IGrTexOpIsAlphaConsuming(passOp) ||
                                       (rev != NONE && IGrTexOpIsAlphaConsuming(rev));
                    if (!write(a, alpha ? a : GR_TEXOP_KEEP, int(layer), flags[layer]))
                        return false;
                    tex &= ~Bit(layer);
                    ident &= ~Bit(layer);
                    arg &= ~Bit(layer);
                    if (int(layer) == nonComm)
                        nonComm = -1;
                }
            }
            const uint64_t nc = nonComm >= 0 ? Bit(unsigned(nonComm)) : 0;
            // 3.2 Texture or identity stage.
            if (stage + 2 <= allowed) {
                const int layer = Lowest((ident | tex) & ~nc);
                if (layer >= 0) {
                    unsigned colorOp, alphaOp;
                    if (stage == 0) {
                        colorOp = GR_TEXOP_LOAD;
                        alphaOp = IGrTexOpIsAlphaConsuming(passOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
                    } else {
                        // When another layer took the load stage, the base layer follows with the
                        // exchanged op: if layer 1 with op 9 was loaded first, the GR_TEXOP_LOAD
                        // of layer 0 is written as op 10.
                        colorOp =
                            ops[layer] == GR_TEXOP_LOAD && loadRev != NONE ? loadRev : ops[layer];
                        if (loadRev != NONE && stage == 1 &&
                            ops[layer] > GR_TEXOP_LOAD_ALPHA_TEST_INV)
                            return false;
                        alphaOp = GR_TEXOP_KEEP;
                    }
                    const bool textured = (tex & Bit(unsigned(layer))) != 0;
                    if (!write(colorOp, alphaOp, textured ? layer : -1, flags[layer]))
                        return false;
                    tex &= ~Bit(unsigned(layer));
                    ident &= ~Bit(unsigned(layer));
                }
            }
            // 3.3 Argument stage.
            if (stage + 2 <= allowed && !(tex & ~nc) && (arg & ~nc) &&
                !(loadRev != NONE && stage == 1)) {
                // Arguments left over get stages of their own once the other textures are placed.
                // Opening a pass, such a stage is loaded and its op moves to passOp, so that it
                // acts on the result of the earlier passes.
                const unsigned layer = unsigned(Lowest(arg & ~nc));
                const unsigned a = ArgOp(flags[layer]);
                unsigned colorOp, alphaOp = GR_TEXOP_KEEP;
                if (stage == 0) {
                    passOp = a;
                    colorOp = GR_TEXOP_LOAD;
                    if (IGrTexOpIsAlphaConsuming(passOp))
                        alphaOp = GR_TEXOP_LOAD;
                } else {
                    colorOp = a;
                }
                if (!write(colorOp, alphaOp, -1, flags[layer]))
                    return false;
                ident &= ~Bit(layer);
                arg &= ~Bit(layer);
            }
            // 3.4 Does the pass go on?
            const uint64_t ncNow = nonComm >= 0 ? Bit(unsigned(nonComm)) : 0;
            const uint64_t left = tex | ident | arg | ncNow;
            // Two free records are needed, one for the next stage and one for the closing record.
            // A layer that must be loaded first cannot continue this pass when it is all that
            // remains.
            bool goOn = stage + 2 <= allowed && (nonComm < 0 || ((arg | tex) & ~ncNow));
            if (goOn) {
                // A loading pass may take in the following run as well. An add or modulate pass
                // can only gather the rest of its own run, and with other ops the pass ends here.
                if (passOp <= GR_TEXOP_LOAD_ALPHA_TEST_INV)
                    goOn = !((runEndsAtLast && !left) || (newPassFollows && !left) || carryNew);
                else if (passOp == GR_TEXOP_ADD || passOp == GR_TEXOP_MODULATE)
                    goOn = left && !carryNew;
                else
                    goOn = false;
            }
            if (goOn) {
                if (!left)
                    break; // the next run continues this pass
                // Another round would find the same state again and loop forever.
                if (stage == stageBefore)
                    return false; // no layer fits this pass
                continue;
            }
            // 3.5 Finish the pass.
            const uint32_t termFlags =
                (carryNew ? GR_TEXFLAG_NEW_PASS : 0) | (carryState ? GR_TEXFLAG_PASS_STATE : 0);
            if (stage >= stageCounts[current])
                return false;
            if (current == pass) {
                DdiStageDef& r = records[stage];
                r = {};
                // The closing record holds the op of the whole pass in colorOp; GR_TEXOPS in
                // alphaOp is the mark by which IGrStageFill recognises it.
                r.colorOp = int32_t(passOp);
                r.alphaOp = int32_t(GR_TEXOPS);
                r.texFlags = int32_t(termFlags);
                r.texLayer = -1;
                r.pixelProgramId = -1;
                r.vertexProgramId = -1;
            }
            ++stage;
            if (stage == 1 && (tex | ident | arg))
                return false; // a pass without stages would never end
            // A replayed pass must come out at the count returned for it before, or the asked pass
            // would start at the wrong layer.
            if (current < pass && stage != stageCounts[current])
                return false;
            if (current == pass)
                stageCounts[pass] = stage;
            stage = 0;
            loadRev = NONE;
            carryNew = false;
            ident &= ~Bit(base);
            // What is left of the run goes on in a new pass under the run's op. With a limit of 3,
            // LOAD, MODULATE, MODULATE gives a first pass of two layers closed by LOAD, then a
            // second that loads layer 2 and is closed by MODULATE.
            passOp = ops[base + runLen - 1];
            newPassFollows = false;
            const uint64_t rest = tex | ident | arg | (nonComm >= 0 ? Bit(unsigned(nonComm)) : 0);
            *last = !rest && runEndsAtLast;
            if (current == pass || *last)
                return current == pass;
            ++current;
            if (!rest)
                break;
        }
        // 4. The next run begins after this one.
        base += runLen;
    }
    return false;
}

// Turns the layer indices of a planned pass into texture references and input bits. It replaces
// texLayer, the index it reads `layers` with, so it must run just once on a plan, and `layers`
// needs an entry for each index used.
void IGrStageFill(DdiStageDef* records, unsigned count, const GrStageLayerInfo* layers)
{
    for (unsigned i = 0; i < count; ++i) {
        DdiStageDef& r = records[i];
        r.pixelProgramId = -1;
        r.vertexProgramId = -1;
        r.inputs = 0;
        const bool terminator = r.alphaOp == int32_t(GR_TEXOPS);
        const GrStageLayerInfo* info = r.texLayer >= 0 ? &layers[r.texLayer] : nullptr;
        const bool textured = info && info->texLayer >= 0;
        const uint32_t f = uint32_t(r.texFlags);
        if (!terminator) {
            if (!textured) {
                if (f & GR_TEXFLAG_ARG_COLOR_VERTEX)
                    r.inputs |= DDI_STAGE_INPUT_VERTEX_COLOR;
                else if (f & GR_TEXFLAG_ARG_COLOR_CONSTANT)
                    r.inputs |= DDI_STAGE_INPUT_CONSTANT_COLOR;
                else
                    r.colorOp = int32_t(GR_TEXOP_KEEP);
            } else {
                r.inputs |= DDI_STAGE_INPUT_TEXTURE_COLOR;
                // The first stage has no earlier result to combine with, so its second operand is
                // the argument; without one the op falls back to a plain load.
                if (i == 0) {
                    if (f & GR_TEXFLAG_ARG_COLOR_VERTEX)
                        r.inputs |= DDI_STAGE_INPUT_ARG_VERTEX_COLOR;
                    else if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_DXTL))
                        r.inputs |= DDI_STAGE_INPUT_ARG_CONSTANT_COLOR;
                    else
                        r.colorOp = int32_t(GR_TEXOP_LOAD);
                }
            }
            // Alpha follows the colour rules with its own flags, so colour can come from the
            // vertex while alpha comes from the constant.
            if (r.alphaOp != int32_t(GR_TEXOP_KEEP)) {
                if (!textured) {
                    if (f & GR_TEXFLAG_ARG_ALPHA_VERTEX)
                        r.inputs |= DDI_STAGE_INPUT_VERTEX_ALPHA;
                    else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                        r.inputs |= DDI_STAGE_INPUT_CONSTANT_ALPHA;
                    else
                        r.alphaOp = int32_t(GR_TEXOP_KEEP);
                } else {
                    r.inputs |= DDI_STAGE_INPUT_TEXTURE_ALPHA;
                    if (i == 0) {
                        if (f & GR_TEXFLAG_ARG_ALPHA_VERTEX)
                            r.inputs |= DDI_STAGE_INPUT_ARG_VERTEX_ALPHA;
                        else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                            r.inputs |= DDI_STAGE_INPUT_ARG_CONSTANT_ALPHA;
                        else
                            r.alphaOp = int32_t(GR_TEXOP_LOAD);
                    }
                }
            }
        }
        if (textured) {
            r.texLayer = info->texLayer;
            r.texArray = info->texArray;
            r.texTransform = info->texTransform;
        } else {
            r.texLayer = -1;
            r.texArray = INT_MAX;
            r.texTransform = -1;
        }
    }
}

// Writes a complete pass that needs no layer table: one untextured load stage and the closing
// record.
void IGrStageFallback(DdiStageDef records[2])
{
    records[0] = {0x10, int32_t(GR_TEXOP_LOAD), int32_t(GR_TEXOP_KEEP), 0, -1, -1, -1, -1, -1};
    records[1] = {0, int32_t(GR_TEXOP_LOAD), int32_t(GR_TEXOPS), 0, -1, -1, -1, -1, -1};
}
