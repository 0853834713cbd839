// Reads the animation sections of a runtime skeleton chunk into the
// skeleton's animation record: geo-anims and their key blocks, visibility
// tracks, deformer records, texture animations and model-event keys. The
// loader has already walked the chunk against its bounds; key blocks are
// copied into aligned arrays the tracks point into.
#include "engine/model/mdlint.h"

#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

// Deepest bone hierarchy the pose pass takes (levels of the world stack).
const unsigned MDL_ANIM_MAX_DEPTH = 24;

// A cursor over the chunk with a failure flag: once short, every read
// gives nothing.
struct MdlAnimCursor
{
    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_short = false;

    const uint8_t* Take(size_t count, size_t size)
    {
        if (m_short || (size && count > size_t(m_end - m_at) / size)) {
            m_short = true;
            return nullptr;
        }
        const uint8_t* at = m_at;
        m_at += count * size;
        return at;
    }
    template <typename T>
    T Get()
    {
        const uint8_t* p = Take(1, sizeof(T));
        return p ? MdlRead<T>(p) : T();
    }
};

// Where a track's keys lie before the storage arrays are final.
struct MdlTrackSpan
{
    uint32_t m_count;
    size_t m_time;
    size_t m_value;
};

struct MdlAnimBuilder
{
    MdlSkelAnim* m_anim;
    unsigned m_badTracks = 0;

    // Copies `count` key times and values; a track of one key or with times
    // that do not increase is kept without keys.
    MdlTrackSpan AddTrack(MdlAnimCursor* c, uint32_t count, unsigned components, bool packed)
    {
        // Packed blocks hold the times then the values; the loader checked
        // that they fit.
        const uint8_t* times = c->Take(count, 4);
        const uint8_t* values = packed ? c->Take(count, size_t(components) * 4) : nullptr;
        MdlTrackSpan span{0, m_anim->m_times.size(), m_anim->m_values.size()};
        if (!times || (packed && !values) || !count)
            return span;
        bool increasing = count >= 2;
        for (uint32_t i = 0; increasing && i + 1 < count; ++i)
            increasing =
                MdlRead<int32_t>(times + (i + 1) * 4) > MdlRead<int32_t>(times + i * 4);
        if (!increasing) {
            ++m_badTracks;
            return span;
        }
        for (uint32_t i = 0; i < count; ++i)
            m_anim->m_times.push_back(MdlRead<int32_t>(times + i * 4));
        for (uint32_t i = 0; values && i < count * components; ++i)
            m_anim->m_values.push_back(MdlRead<float>(values + i * 4));
        span.m_count = count;
        return span;
    }
    MdlKeyTrack Resolve(const MdlTrackSpan& span) const
    {
        MdlKeyTrack track;
        if (!span.m_count)
            return track;
        track.m_count = span.m_count;
        track.m_times = m_anim->m_times.data() + span.m_time;
        track.m_values = m_anim->m_values.data() + span.m_value;
        return track;
    }
};

} // namespace

void MdlParseSkeletonAnimation(CModelSkel* skel, const uint8_t* data, unsigned bytes)
{
    MdlSkelAnim& anim = skel->m_anim;
    anim = MdlSkelAnim();
    if (bytes < 88)
        return;
    const uint8_t* h = data;
    MdlAnimCursor c{data + 88, data + bytes};
    MdlAnimBuilder builder{&anim};

    c.Take(MdlRead<uint32_t>(h + 20), 16);
    c.Take(MdlRead<uint32_t>(h + 52), 24);

    uint32_t geoAnimCount = MdlRead<uint32_t>(h + 44);
    anim.m_lastPop = MdlRead<uint32_t>(h + 48);
    const uint8_t* heads = c.Take(geoAnimCount, 16);
    if (!heads)
        return;
    std::vector<std::array<MdlTrackSpan, 3>> spans(geoAnimCount);
    for (uint32_t i = 0; i < geoAnimCount; ++i) {
        const uint16_t t = c.Get<uint16_t>();
        const uint16_t r = c.Get<uint16_t>();
        const uint16_t s = c.Get<uint16_t>();
        spans[i][0] = builder.AddTrack(&c, t, 3, true);
        spans[i][1] = builder.AddTrack(&c, r, 4, true);
        spans[i][2] = builder.AddTrack(&c, s, 3, true);
    }

    const uint32_t visCount = MdlRead<uint32_t>(h + 56);
    struct VisHead
    {
        uint32_t channel, initial;
        size_t time;
        uint32_t count;
    };
    std::vector<VisHead> visHeads;
    for (uint32_t i = 0; i < visCount; ++i) {
        const uint32_t channel = c.Get<uint32_t>();
        const uint32_t count = c.Get<uint32_t>();
        const uint32_t initial = c.Get<uint32_t>();
        const uint8_t* times = c.Take(count, 4);
        VisHead head{channel, initial, anim.m_times.size(), times ? count : 0};
        for (uint32_t k = 0; times && k < count; ++k)
            anim.m_times.push_back(MdlRead<int32_t>(times + k * 4));
        visHeads.push_back(head);
    }

    const uint16_t timeCount = MdlRead<uint16_t>(h + 60);
    c.Take(timeCount, 5);
    c.Take(MdlRead<uint32_t>(h + 24), 23);

    const uint16_t deformerCount = MdlRead<uint16_t>(h + 82);
    struct DeformerHead
    {
        uint32_t word, key, variant, count;
        size_t first;
    };
    std::vector<DeformerHead> deformerHeads;
    for (unsigned i = 0; i < deformerCount; ++i) {
        DeformerHead head;
        head.word = c.Get<uint32_t>();
        head.key = c.Get<uint32_t>();
        head.variant = c.Get<uint32_t>();
        head.count = c.Get<uint32_t>();
        const uint8_t* numbers = c.Take(head.count, 4);
        head.first = anim.m_numbers.size();
        if (!numbers)
            head.count = 0;
        for (uint32_t k = 0; k < head.count; ++k)
            anim.m_numbers.push_back(MdlRead<uint32_t>(numbers + k * 4));
        deformerHeads.push_back(head);
    }

    const uint32_t eventCount = MdlRead<uint32_t>(h + 64);
    c.Take(eventCount, 4 + 18);
    c.Take(MdlRead<uint32_t>(h + 68), 12);

    const uint32_t texCount = MdlRead<uint32_t>(h + 72);
    const uint8_t* texHeads = c.Take(texCount, 20);
    std::vector<std::array<MdlTrackSpan, 2>> texSpans(texHeads ? texCount : 0);
    for (size_t i = 0; i < texSpans.size(); ++i) {
        const uint16_t f = c.Get<uint16_t>();
        const uint16_t g = c.Get<uint16_t>();
        texSpans[i][0] = builder.AddTrack(&c, f, 3, true);
        texSpans[i][1] = builder.AddTrack(&c, g, 3, true);
    }

    auto skipTracks = [&](unsigned count, unsigned keyBytes) {
        for (unsigned i = 0; i < count; ++i) {
            c.Get<uint32_t>();
            c.Take(c.Get<uint32_t>(), keyBytes);
        }
    };
    skipTracks(MdlRead<uint16_t>(h + 80), 8);
    skipTracks(h[84], 8);
    skipTracks(h[85], 8);
    skipTracks(h[86], 5);
    skipTracks(h[87], 20);

    const uint16_t keyCount = MdlRead<uint16_t>(h + 62);
    const uint8_t* keyTimes = c.Take(keyCount, 4);
    const uint8_t* keyPairs = c.Take(keyCount, 8);
    if (c.m_short) {
        // The loader's walk and this one disagree: keep nothing animated.
        LogMsg(2, "Model: animation sections of a skeleton could not be read");
        anim = MdlSkelAnim();
        return;
    }
    for (unsigned i = 0; i < keyCount; ++i) {
        anim.m_eventTimes.push_back(MdlRead<int32_t>(keyTimes + i * 4));
        anim.m_eventPairs.push_back(
            {MdlRead<uint32_t>(keyPairs + i * 8), MdlRead<uint32_t>(keyPairs + i * 8 + 4)});
    }

    // The pass pushes one level per geo-anim and pops its count first: a
    // count reaching past the pass's own levels, or a hierarchy too deep for
    // the transform stack, would break the caller's transforms.
    std::vector<uint32_t> flags(geoAnimCount);
    for (uint32_t i = 0; i < geoAnimCount; ++i)
        flags[i] = MdlRead<uint32_t>(heads + i * 16 + 12);
    // A skeleton made for combining names each bone's parent instead.
    bool hierarchy = !(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) ||
                     MdlParentsToPopCounts(&flags, &anim.m_lastPop);
    unsigned depth = 0;
    for (uint32_t i = 0; i < geoAnimCount && hierarchy; ++i) {
        const unsigned pop = flags[i] & MDL_GEOANIM_POP_MASK;
        hierarchy = pop <= depth && depth + 1 - pop <= MDL_ANIM_MAX_DEPTH;
        depth = depth + 1 - pop;
    }
    if (!hierarchy) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model '%s': bone hierarchy refused, the model is not posed",
                FileGetDisplayName(skel->m_name.c_str(), display));
        geoAnimCount = 0;
    }

    // The storage is final: point the records into it.
    anim.m_geoAnims.resize(geoAnimCount);
    for (uint32_t i = 0; i < geoAnimCount; ++i) {
        MdlGeoAnim& g = anim.m_geoAnims[i];
        std::memcpy(g.m_pivot, heads + i * 16, 12);
        g.m_flags = flags[i];
        g.m_translation = builder.Resolve(spans[i][0]);
        g.m_rotation = builder.Resolve(spans[i][1]);
        g.m_scale = builder.Resolve(spans[i][2]);
    }
    for (const VisHead& head : visHeads) {
        MdlVisTrack track{head.channel, head.initial, {}};
        track.m_keys.m_count = head.count;
        track.m_keys.m_times = head.count ? anim.m_times.data() + head.time : nullptr;
        anim.m_visTracks.push_back(track);
    }
    for (const DeformerHead& head : deformerHeads)
        anim.m_deformers.push_back({head.word, head.key, head.variant, head.count,
                                    head.count ? anim.m_numbers.data() + head.first : nullptr});
    for (size_t i = 0; i < texSpans.size(); ++i) {
        MdlTexAnim t;
        std::memcpy(t.m_base, texHeads + i * 20, 12);
        t.m_flags = MdlRead<uint32_t>(texHeads + i * 20 + 12);
        t.m_hash = MdlRead<uint32_t>(texHeads + i * 20 + 16);
        t.m_translation = builder.Resolve(texSpans[i][0]);
        t.m_scale = builder.Resolve(texSpans[i][1]);
        anim.m_texAnims.push_back(t);
    }
    if (builder.m_badTracks) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2,
                u"Model '%s': %u tracks with one key or times that do not increase play "
                u"without keys",
                FileGetDisplayName(skel->m_name.c_str(), display), builder.m_badTracks);
    }
}
