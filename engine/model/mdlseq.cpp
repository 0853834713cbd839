// Sequence playback: the primary slot plays the current sequence, the
// secondary slot a cross-fade source, an explicit blend or the far end of a
// looping sequence across its seam; deformer entries play partial-body
// sequences on single geo-anims. Sequences are found by key, with one step
// through the module's fallback table.
#include "engine/model/mdlseq.h"

#include "engine/model/mdlanim.h"

#include "base/rtl/hash.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Length of the automatic cross-fade and of the loop seam's fade.
const int32_t MDL_SEQ_CROSSFADE = 20000;
// At 100000 units a second this is 0.1 s. ModelAdvanceSequences fades the seam over this stretch
// on both sides, so a loop has to be longer than twice this before the seam is blended.
const int32_t MDL_SEQ_SEAM_HALF = 10000;
// Action point key whose children keep their time when the parent's
// sequence changes.
const uint32_t MDL_SEQ_KEEP_TIME_KEY = 36543;
// The value doubles as the default of a node and as the answer for a key that is not in the table,
// so a pair that names it as its fallback acts as if the pair were absent.
const uint32_t MDL_SEQ_NO_FALLBACK = 0xffffffffu;

struct MdlFallbackNode : THashKeyVal<uint32_t>
{
    uint32_t m_fallback = MDL_SEQ_NO_FALLBACK;
    CHashLink m_hashLink;
};

struct MdlFallbackTable
{
    // The link sits inside the node, and the table is told its offset, so the nodes have to stay
    // at a fixed address for as long as they are in the table.
    THashTable<MdlFallbackNode, THashKeyVal<uint32_t>> m_table{
        LINK_OFFSET(MdlFallbackNode, m_hashLink)};
    std::unique_ptr<MdlFallbackNode[]> m_nodes;
    // The body of a destructor runs before the members go, and m_nodes, declared last, would be
    // the first of them to go. Destroying the table here makes it let go of the nodes while they
    // still exist.
    ~MdlFallbackTable() { m_table.Destroy(); }
};

// Destroyed with the module's statics at exit.
std::unique_ptr<MdlFallbackTable> s_fallback;

// Turns seconds into model time units, cutting towards zero: 0.25 s gives 25000. The product is
// formed in double and held to the int32 range before the cast, which would be undefined outside
// it. The tests are written negated so that a NaN fails the first one and gives INT32_MIN.
int32_t MdlSeqUnits(float seconds)
{
    const double units = std::trunc(double(seconds) * 100000.0);
    if (!(units > -2147483648.0))
        return INT32_MIN;
    if (!(units < 2147483647.0))
        return INT32_MAX;
    return int32_t(units);
}

// The shape of a fade before m_scale is applied: up from 0 over m_rampIn, 1 in the middle, down to
// 0 over the last m_rampOut units. With no ramp in, and ramp out and total both 20000, 5000
// elapsed units give 1 - 5000 / 20000 = 0.75. The checks for a ramp above 0 keep the divisions
// from a zero divisor. Where the ramps overlap, the ramp in wins.
float MdlSeqEnvelope(const MdlBlendState& b)
{
    if (b.m_elapsed < b.m_rampIn && b.m_rampIn > 0)
        return 1.0f - float(b.m_rampIn - b.m_elapsed) / float(b.m_rampIn);
    if (b.m_elapsed > b.m_total - b.m_rampOut && b.m_rampOut > 0)
        return 1.0f - float(b.m_elapsed + b.m_rampOut - b.m_total) / float(b.m_rampOut);
    return 1.0f;
}

// Advances one slot by dt and fires the events of the stretch it covered.
bool MdlSeqSlotAdvance(CModel* model, MdlSeqSlot* slot, int32_t dt)
{
    // The result tells the caller whether the slot is still live: ModelAdvanceSequences marks the
    // model dirty on true and erases a deformer entry on false.
    const MdlSequence* seq = slot->m_sequence;
    if (!seq)
        return false;
    const int32_t s = seq->m_start;
    const int32_t e = seq->m_end;
    // A held slot keeps its time and fires nothing, yet reports true unless the sequence has no
    // length. That keeps a held deformer entry from being erased.
    if (slot->m_flags & MODEL_SEQ_HOLD)
        return e != s;
    const int32_t old = slot->m_time;
    // The sum is made in 64 bits and clamped, so a large dt near the limits of int32 cannot
    // overflow.
    const int64_t moved = int64_t(old) + dt;
    const int32_t time = int32_t(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
    slot->m_time = time;
    if (s <= time && time < e) {
        // Sound events take times counted from the sequence's start, model events take times on
        // the skeleton's own time line. The same split holds for the calls further down.
        ModelFireSoundEvents(model, old - s, time - s, *slot);
        ModelFireModelEvents(model, old, time, *slot);
        return true;
    }
    // An empty or reversed sequence does not move.
    if (e <= s)
        return false;
    // A one-shot stops on its end. The step that gets there fires the rest of the events and still
    // returns true; the next finds old at the end and returns false, so the last events are not
    // fired twice.
    if (slot->m_flags & MODEL_SEQ_ONCE) {
        slot->m_time = e;
        if (old >= e)
            return false;
        ModelFireSoundEvents(model, old - s, e - s, *slot);
        ModelFireModelEvents(model, old, e, *slot);
        return true;
    }
    // A loop start outside the sequence loops the whole of it.
    int32_t offset = seq->m_loopStart;
    if (offset < 0 || offset >= e - s)
        offset = 0;
    // Worked through with start 1000, end 5000 and loop start 1000: loop is 2000 and span 3000. A
    // time of 5600 wraps to 2000 + 3600 % 3000 = 2600, and a time of 5000 to 2000. Going
    // backwards, a time of 500 wraps to 5000 - 4500 % 3000 = 3500.
    const int32_t loop = s + offset;
    const int64_t span = int64_t(e) - loop;
    int32_t wrapped = time;
    // Reaching the end exactly wraps too: staying on the end would play the
    // whole loop's events again from the loop start.
    if (time >= e)
        wrapped = int32_t(loop + (int64_t(time) - loop) % span);
    else if (time < loop)
        wrapped = int32_t(e - (int64_t(e) - time) % span);
    slot->m_time = wrapped;
    // The wrap is fired as two stretches, from the old time to the end and from the loop start to
    // the wrapped time. Whole laps skipped by a very long step add no events of their own.
    ModelFireSoundEvents(model, old - s, e - s, *slot);
    ModelFireSoundEvents(model, offset, wrapped - s, *slot);
    ModelFireModelEvents(model, old, e, *slot);
    ModelFireModelEvents(model, loop, wrapped, *slot);
    return true;
}

// Hands a new key down to the linked children that follow their parent's sequence.
// ModelStartSequence calls this again for the child, so the key travels down the whole tree of
// followers.
void MdlSeqPropagate(CModel* model, uint32_t key)
{
    for (MdlAttachSlot& slot : model->m_actionPoints) {
        if (!slot.m_links)
            continue;
        // Starting a child's sequence can fire events that link more
        // children: walk a copy of the list.
        const std::vector<CModel*> children = *slot.m_links;
        for (CModel* child : children) {
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) ||
                child->m_skel->m_sequences.empty())
                continue;
            // The child goes on with the flags of its own primary slot, not with the parent's.
            // MODEL_SEQ_KEEP is added where its time must survive; it has an effect just when the
            // key leads to the sequence the child already plays.
            uint32_t flags = child->m_slotA.m_flags;
            if (slot.m_key == MDL_SEQ_KEEP_TIME_KEY || (child->m_flags & MODEL_FLAG_TRANSIENT))
                flags |= MODEL_SEQ_KEEP;
            // The key is looked up in the child's own skeleton. As its list is not empty here, the
            // lookup ends at worst with its first sequence and never with null.
            ModelStartSequence(child, ModelFindSequenceForKey(child, key), flags);
        }
    }
}

CModel* MdlSeqModel(HModel model)
{
    return ModelResolve(model, "iModel");
}

// The pointer goes into the skeleton's vector. Deformer entries are later matched by this address,
// so starting, moving and stopping them must arrive at the same record.
const MdlSequence* MdlSeqFirstWithKey(const CModel* model, uint32_t key)
{
    uint32_t start = 0, count = 0;
    MdlSeqFindSequences(model, key, &start, &count);
    return count ? &model->m_skel->m_sequences[start] : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Lookup, deformer entries and the fallback table

void MdlSeqFindSequences(const CModel* model, uint32_t key, uint32_t* start, uint32_t* count)
{
    // The binary search needs the sequences sorted by m_id, which also puts equal keys side by
    // side. With ids 3, 7, 7, 9 the key 7 gives start 1 and count 2; the key 8 gives start 3 and
    // count 0, so start means nothing until count has been checked.
    const std::vector<MdlSequence>& seqs = model->m_skel->m_sequences;
    auto first = std::lower_bound(seqs.begin(), seqs.end(), key,
                                  [](const MdlSequence& s, uint32_t k) { return s.m_id < k; });
    auto last = first;
    while (last != seqs.end() && last->m_id == key)
        ++last;
    *start = uint32_t(first - seqs.begin());
    *count = uint32_t(last - first);
}

// Entries of this sequence that already run are started over in place; otherwise the geo-anims
// named by the deformer record get new entries. The weight is used for new entries alone, and
// running ones keep theirs.
void MdlSeqStartDeformers(CModel* model, const MdlSequence* sequence, uint32_t variant,
                          float weight, uint32_t flags)
{
    if (model->m_skel->m_sequences.empty())
        return;
    // Written negated so that a NaN weight becomes 0 as well.
    if (!(weight > 0.0f))
        weight = 0.0f;
    else if (!(weight < 1.0f))
        weight = 1.0f;
    bool found = false;
    for (MdlDeformerEntry& entry : model->m_deformers) {
        if (entry.m_sequence != sequence)
            continue;
        found = true;
        entry.m_flags = flags;
        if (!(flags & MODEL_SEQ_KEEP))
            entry.m_time = sequence->m_start;
    }
    if (found) {
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    const CModelSkel* source = ModelAnimSource(model, sequence);
    const MdlDeformerRecord* record = nullptr;
    if (source) {
        const std::vector<MdlDeformerRecord>& records = source->m_anim.m_deformers;
        // Records have to be sorted by key, then variant. With (5,0), (5,2) and (7,0), asking for
        // variant 1 of key 5 lands on (5,2). Asking for variant 3 lands on (7,0), whose key
        // differs, so no record is found.
        auto it = std::lower_bound(
            records.begin(), records.end(), std::make_pair(sequence->m_id, variant),
            [](const MdlDeformerRecord& r, const std::pair<uint32_t, uint32_t>& k) {
                return r.m_key < k.first || (r.m_key == k.first && r.m_variant < k.second);
            });
        if (it != records.end() && it->m_key == sequence->m_id)
            record = &*it;
    }
    if (!record) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(0, u"model %s has no deformers for sequence 0x%x:%d",
                FileGetDisplayName(model->m_skel->m_name.c_str(), display), sequence->m_id,
                int(variant));
        return;
    }
    // The record may come from another skeleton than the model's, so a geo-anim number has to
    // exist in both; the smaller count is the limit.
    const size_t geoAnims =
        std::min(model->m_skel->m_anim.m_geoAnims.size(), source->m_anim.m_geoAnims.size());
    unsigned refused = 0;
    for (uint32_t i = 0; i < record->m_count; ++i) {
        const uint32_t number = record->m_geoAnims[i];
        // A number outside the bones would move memory past them.
        if (!number || number > geoAnims) {
            ++refused;
            continue;
        }
        // Numbers in the record count from 1, entries from 0: number 12 becomes geo-anim 11. This
        // is also why a 0 was refused above.
        model->m_deformers.push_back({flags, sequence->m_start, sequence, number - 1, weight});
    }
    if (refused) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"model %s: deformer of sequence 0x%x names %u geo-anims it lacks",
                FileGetDisplayName(model->m_skel->m_name.c_str(), display), sequence->m_id,
                refused);
    }
    // Stable, so that several deformers on one geo-anim stay in the order in which they were
    // started.
    std::stable_sort(model->m_deformers.begin(), model->m_deformers.end(),
                     [](const MdlDeformerEntry& a, const MdlDeformerEntry& b) {
                         return a.m_geoAnim < b.m_geoAnim;
                     });
    model->m_flags |= MODEL_FLAG_DIRTY;
}

// Jumps straight to a place in the sequence without firing the events in between. A t that is NaN
// counts as 0. With start 1000 and end 5000, a t of 0.25 gives the time 2000.
void MdlSeqSetDeformerPosition(CModel* model, const MdlSequence* sequence, float t)
{
    if (model->m_skel->m_sequences.empty())
        return;
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const int32_t time =
        sequence->m_start + int32_t(t * float(int64_t(sequence->m_end) - sequence->m_start));
    for (MdlDeformerEntry& entry : model->m_deformers) {
        if (entry.m_sequence == sequence)
            entry.m_time = time;
    }
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void MdlSeqStopDeformers(CModel* model, const MdlSequence* sequence)
{
    if (model->m_deformers.empty())
        return;
    std::erase_if(model->m_deformers,
                  [sequence](const MdlDeformerEntry& e) { return e.m_sequence == sequence; });
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void MdlSeqCreateFallbackTable(uint32_t count, const uint32_t (*pairs)[2])
{
    ASSERT_MSG(!s_fallback, "!s_fallback");
    s_fallback = std::make_unique<MdlFallbackTable>();
    // The table links to these nodes in place, so the array gets its full size at once and never
    // grows. Each pair is the key first, then its fallback.
    s_fallback->m_nodes = std::make_unique<MdlFallbackNode[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
        MdlFallbackNode& node = s_fallback->m_nodes[i];
        node.SetValue(pairs[i][0]);
        node.m_fallback = pairs[i][1];
        s_fallback->m_table.Add(&node, HashKey32(pairs[i][0]));
    }
}

uint32_t MdlSeqGetFallback(uint32_t key)
{
    if (!s_fallback)
        return MDL_SEQ_NO_FALLBACK;
    const MdlFallbackNode* node =
        s_fallback->m_table.Find(HashKey32(key), THashKeyVal<uint32_t>(key));
    return node ? node->m_fallback : MDL_SEQ_NO_FALLBACK;
}

void MdlSeqDestroyFallbackTable()
{
    s_fallback.reset();
}

// ---------------------------------------------------------------------------
// Slots

const MdlSequence* ModelFindSequenceForKey(const CModel* model, uint32_t key)
{
    const std::vector<MdlSequence>& seqs = model->m_skel->m_sequences;
    if (seqs.empty())
        return nullptr;
    if (const MdlSequence* seq = MdlSeqFirstWithKey(model, key))
        return seq;
    const uint32_t fallback = MdlSeqGetFallback(key);
    // The fallback's own fallback is not looked up, so two keys that name each other cannot make
    // the search run in circles.
    if (fallback != MDL_SEQ_NO_FALLBACK) {
        if (const MdlSequence* seq = MdlSeqFirstWithKey(model, fallback))
            return seq;
    }
    return &seqs[0];
}

// Puts a sequence on the primary slot and decides what becomes of the old one: dropped on a cut,
// moved to the secondary slot to fade out, or dropped in favour of a fade that still weighs half
// or more. The linked followers are started last.
void ModelStartSequence(CModel* model, const MdlSequence* sequence, uint32_t flags)
{
    if (!sequence)
        return;
    MdlBlendState& b = model->m_blend;
    // The sequence goes on from where it is with the new flags. Returning here also leaves a
    // running fade and the linked children as they are.
    if ((flags & MODEL_SEQ_KEEP) && model->m_slotA.m_sequence == sequence) {
        model->m_slotA.m_flags = flags;
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // A total of 0 means that no fade runs. The slot keeps the cut flag below, which also turns
    // off the seam blend in ModelAdvanceSequences.
    if (flags & MODEL_SEQ_CUT) {
        b.m_scale = 0.0f;
        b.m_elapsed = 0;
        b.m_total = 0;
        model->m_flags &= ~MODEL_FLAG_BLENDING;
    } else if (model->m_flags & MODEL_FLAG_BLENDING) {
        // An explicit blend that has faded below half hands over to a short
        // fade of the old primary.
        const float e = MdlSeqEnvelope(b) * b.m_scale;
        // With e at 0.4 the old primary weighed 0.6, so it starts its fade at 0.6 and is gone
        // after about 8000 units, or 0.08 s. MODEL_FLAG_BLENDING stays set, so ModelBlendSequence
        // is turned away until this short fade ends. At half or more the secondary slot is left
        // alone and just the primary changes.
        if (e < 0.5f) {
            model->m_slotB = model->m_slotA;
            b.m_scale = 1.0f - e;
            b.m_total = int32_t(e * 0.2f * 100000.0f);
            b.m_rampIn = 0;
            b.m_rampOut = b.m_total;
            b.m_elapsed = 0;
        }
    } else if (b.m_elapsed >= b.m_total || MdlSeqEnvelope(b) * b.m_scale < 0.5f) {
        // A running fade still at half or more keeps its older sequence.
        model->m_slotB = model->m_slotA;
        // The old sequence starts at full weight, so the pose does not jump, and the new one takes
        // over in 0.2 s. On a model's first start the old slot has no sequence, and
        // ModelAdvanceSequences then returns a weight of 0.
        b.m_scale = 1.0f;
        b.m_total = MDL_SEQ_CROSSFADE;
        b.m_rampIn = 0;
        b.m_rampOut = MDL_SEQ_CROSSFADE;
        b.m_elapsed = 0;
    }
    model->m_slotA.m_flags = flags;
    model->m_slotA.m_sequence = sequence;
    model->m_slotA.m_time = (flags & MODEL_SEQ_FROM_END) ? sequence->m_end : sequence->m_start;
    model->m_flags |= MODEL_FLAG_DIRTY;
    // Children are told the key, not the record, since they play it from their own skeleton.
    MdlSeqPropagate(model, sequence->m_id);
}

// Moves the primary slot, then whichever use of the secondary slot applies, then the deformers. An
// explicit blend comes before an automatic cross-fade, and the loop seam gets its turn when
// neither is running.
float ModelAdvanceSequences(CModel* model, int32_t dt)
{
    MdlBlendState& b = model->m_blend;
    if (MdlSeqSlotAdvance(model, &model->m_slotA, dt))
        model->m_flags |= MODEL_FLAG_DIRTY;
    float w = 0.0f;
    bool blending = false;
    if (model->m_flags & MODEL_FLAG_BLENDING) {
        b.m_elapsed += dt;
        if (b.m_elapsed > 0 && b.m_elapsed < b.m_total) {
            // For a blend of 100000 units with ramps of 20000 and a scale of 0.5, the weight after
            // 10000 units is 0.5 x 0.5 = 0.25.
            w = MdlSeqEnvelope(b) * b.m_scale;
            if (MdlSeqSlotAdvance(model, &model->m_slotB, dt))
                model->m_flags |= MODEL_FLAG_DIRTY;
            blending = true;
        } else {
            b.m_elapsed = 0;
            b.m_total = 0;
            model->m_flags &= ~MODEL_FLAG_BLENDING;
        }
    }
    if (!blending) {
        // The automatic fade uses the same state as an explicit blend, without the flag; a total
        // other than 0 marks it as running. A blend that ended just above has cleared the total,
        // so the same call goes on to the seam test.
        if (b.m_total) {
            b.m_elapsed += dt;
            if (b.m_elapsed > 0 && b.m_elapsed < b.m_total) {
                w = MdlSeqEnvelope(b) * b.m_scale;
                if (MdlSeqSlotAdvance(model, &model->m_slotB, dt))
                    model->m_flags |= MODEL_FLAG_DIRTY;
            } else {
                b.m_total = 0;
                b.m_elapsed = 0;
            }
        } else if (const MdlSequence* seq = model->m_slotA.m_sequence;
                   seq && !(model->m_slotA.m_flags & (MODEL_SEQ_CUT | MODEL_SEQ_ONCE)) &&
                   seq->m_loopStart == 0 &&
                   int64_t(seq->m_end) - seq->m_start > 2 * MDL_SEQ_SEAM_HALF) {
            // Across the seam of a loop the pose is half of each end, fading
            // out over 0.1 s on either side.
            const int32_t t = model->m_slotA.m_time;
            // Just after the start the partner is the end pose, just before the end it is the
            // start pose. Both sides reach a weight of 0.5 at the seam itself, where they mix the
            // same two poses, so nothing jumps. At 2500 units from the seam the weight is 0.5 -
            // 2500 / 20000 = 0.375. The total stays 0, so this is worked out afresh on each
            // advance.
            if (t - seq->m_start < MDL_SEQ_SEAM_HALF) {
                model->m_slotB = model->m_slotA;
                model->m_slotB.m_time = seq->m_end;
                b.m_scale = 0.0f;
                w = 0.5f - float(t - seq->m_start) / float(2 * MDL_SEQ_SEAM_HALF);
            } else if (seq->m_end - t < MDL_SEQ_SEAM_HALF) {
                model->m_slotB = model->m_slotA;
                model->m_slotB.m_time = seq->m_start;
                b.m_scale = 0.0f;
                w = 0.5f - float(seq->m_end - t) / float(2 * MDL_SEQ_SEAM_HALF);
            }
        }
    }
    for (size_t i = 0; i < model->m_deformers.size();) {
        MdlDeformerEntry& entry = model->m_deformers[i];
        // The entry is advanced as a local slot and its time written back by index, so the
        // reference is not used again once events have fired and might have changed the list.
        MdlSeqSlot slot{entry.m_flags, entry.m_time, entry.m_sequence};
        const bool moved = MdlSeqSlotAdvance(model, &slot, dt);
        model->m_deformers[i].m_time = slot.m_time;
        if (moved) {
            model->m_flags |= MODEL_FLAG_DIRTY;
            ++i;
        } else {
            // The next entry slides into place i, so i is not moved on. A one-shot entry stays for
            // the step that reaches its end and goes on the step after.
            model->m_deformers.erase(model->m_deformers.begin() + ptrdiff_t(i));
        }
    }
    // Without a second sequence there is nothing to blend with.
    if (!model->m_slotB.m_sequence)
        w = 0.0f;
    return w;
}

void ModelSeqStartOnLink(CModel* parent, CModel* child, uint32_t linkFlags)
{
    if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) || !parent->m_slotA.m_sequence ||
        child->m_skel->m_sequences.empty())
        return;
    // The child cuts to the parent's current key and begins at its own start, whatever time the
    // parent has reached. These flags stay on its slot, and MdlSeqPropagate uses them again when
    // the parent changes sequence.
    const uint32_t flags = (linkFlags & 0x1) ? MODEL_SEQ_CUT | MODEL_SEQ_ONCE : MODEL_SEQ_CUT;
    ModelStartSequence(child, ModelFindSequenceForKey(child, parent->m_slotA.m_sequence->m_id),
                       flags);
}

// ---------------------------------------------------------------------------
// The API

void ModelPlaySequence(HModel model, uint32_t key, uint32_t flags)
{
    CModel* m = MdlSeqModel(model);
    if (const MdlSequence* seq = ModelFindSequenceForKey(m, key))
        ModelStartSequence(m, seq, flags);
}

void ModelStartSequenceIndex(HModel model, uint32_t seqIndex, uint32_t flags)
{
    CModel* m = MdlSeqModel(model);
    const std::vector<MdlSequence>& seqs = m->m_skel->m_sequences;
    if (seqs.empty())
        return;
    ASSERT_MSG(seqIndex < seqs.size(), "seqIndex < m_skel->m_seqCount");
    ModelStartSequence(m, &seqs[seqIndex], flags);
}

// Lays a sequence over the primary one through the secondary slot. It weighs blendRatio at most,
// and the primary slot plays on beneath it. The ramps must fit into blendTime, or the two slopes
// would overlap.
void ModelBlendSequence(HModel model, uint32_t seqIndex, float startOffset, float blendTime,
                        float rampInTime, float rampOutTime, float blendRatio)
{
    CModel* m = MdlSeqModel(model);
    ASSERT_MSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    const std::vector<MdlSequence>& seqs = m->m_skel->m_sequences;
    if (seqs.empty())
        return;
    ASSERT_MSG(rampInTime + rampOutTime <= blendTime, "rampInTime+rampOutTime<=blendTime");
    // A blend that is running is not replaced; the new request is dropped. An automatic cross-fade
    // does not set this flag and is overwritten.
    if (m->m_flags & MODEL_FLAG_BLENDING)
        return;
    ASSERT_MSG(seqIndex < seqs.size(), "seqIndex < m_skel->m_seqCount");
    const MdlSequence* seq = &seqs[seqIndex];
    // Added in 64 bits and held to the sequence's end: with start 1000 and end 2500, an offset of
    // 0.02 s would give 3000 and becomes 2500.
    const int64_t start = int64_t(seq->m_start) + MdlSeqUnits(startOffset);
    m->m_slotB = {0, int32_t(std::min<int64_t>(start, seq->m_end)), seq};
    MdlBlendState& b = m->m_blend;
    b.m_total = MdlSeqUnits(blendTime);
    b.m_scale = blendRatio;
    b.m_elapsed = 0;
    b.m_rampIn = MdlSeqUnits(rampInTime);
    b.m_rampOut = MdlSeqUnits(rampOutTime);
    m->m_flags |= MODEL_FLAG_BLENDING | MODEL_FLAG_DIRTY;
    // Followers get the key on their primary slot, although this model plays it on its secondary
    // one.
    MdlSeqPropagate(m, seq->m_id);
}

void ModelGetSequences(HModel model, uint32_t key, uint32_t* seqCount, uint32_t* seqStartIndex)
{
    CModel* m = MdlSeqModel(model);
    ASSERT_MSG(seqCount, "seqCount");
    ASSERT_MSG(seqStartIndex, "seqStartIndex");
    // The internal lookup takes the start first and the count second, the reverse of this
    // function's own parameters.
    MdlSeqFindSequences(m, key, seqStartIndex, seqCount);
}

void ModelQuerySequence(HModel model, uint32_t seqIndex, ModelSequenceInfo* data)
{
    CModel* m = MdlSeqModel(model);
    ASSERT_MSG(data, "data");
    const std::vector<MdlSequence>& seqs = m->m_skel->m_sequences;
    if (seqs.empty()) {
        // Nothing to report: a key of 0 lasting no time.
        *data = ModelSequenceInfo{0, 0.0f, 0.0f};
        return;
    }
    if (seqIndex >= seqs.size()) {
        LogMsgW(2, u"Attempt to query invalid sequence %d on model %s", int(seqIndex),
                m->m_skel->m_name.c_str());
        // A bad index is logged and answered with the first sequence, so the caller still gets
        // usable data.
        seqIndex = 0;
    }
    const MdlSequence& seq = seqs[seqIndex];
    data->key = seq.m_id;
    // The difference is taken in 64 bits and scaled in double before it is narrowed: 25000 units
    // give 0.25 s.
    data->seconds = float(double(int64_t(seq.m_end) - seq.m_start) * 0.00001);
    data->value = seq.m_a;
}

const MdlSeqTime* ModelGetSequenceList(HModel model, uint32_t seqIndex, uint32_t* count)
{
    CModel* m = MdlSeqModel(model);
    ASSERT_MSG(count, "count");
    const std::vector<MdlSequence>& seqs = m->m_skel->m_sequences;
    if (seqIndex >= seqs.size()) {
        *count = 0;
        return nullptr;
    }
    *count = seqs[seqIndex].m_timeCount;
    // This is the skeleton's own table, not a copy, so the pointer is good no longer than that
    // data.
    return seqs[seqIndex].m_times;
}

// Appends to what the array already holds. A key shared by several sequences is listed once for
// each of them.
void ModelListSequenceKeys(HModel model, TArray<uint32_t>* sequenceArray)
{
    CModel* m = MdlSeqModel(model);
    ASSERT_MSG(sequenceArray, "sequenceArray");
    const std::vector<MdlSequence>& seqs = m->m_skel->m_sequences;
    sequenceArray->Reserve(sequenceArray->Count() + unsigned(seqs.size()));
    for (const MdlSequence& seq : seqs)
        sequenceArray->Push(seq.m_id);
}

void ModelPlayDeformer(HModel model, uint32_t key, float weight, uint32_t flags)
{
    CModel* m = MdlSeqModel(model);
    const MdlSequence* seq = MdlSeqFirstWithKey(m, key);
    if (!seq) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(0, u"model %s has no deformers for sequence 0x%x",
                FileGetDisplayName(m->m_skel->m_name.c_str(), display), key);
        return;
    }
    // Deformers need the exact key and do not use the fallback table. Variant 0 picks the lowest
    // variant the key has.
    MdlSeqStartDeformers(m, seq, 0, weight, flags);
}

void ModelSetDeformerPhase(HModel model, uint32_t key, float phase)
{
    CModel* m = MdlSeqModel(model);
    if (const MdlSequence* seq = MdlSeqFirstWithKey(m, key))
        MdlSeqSetDeformerPosition(m, seq, phase);
}

void ModelStopDeformer(HModel model, uint32_t key)
{
    CModel* m = MdlSeqModel(model);
    if (m->m_skel->m_sequences.empty())
        return;
    // ModelPlayDeformer also starts the first sequence with the key, so this finds the entries it
    // made.
    if (const MdlSequence* seq = MdlSeqFirstWithKey(m, key))
        MdlSeqStopDeformers(m, seq);
}

void ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*pairs)[2])
{
    MdlSeqCreateFallbackTable(count, pairs);
}
