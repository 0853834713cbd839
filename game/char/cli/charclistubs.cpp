// The receive stubs of the character messages whose fields do not reach
// their handler as they came: split lists, packed points, lists made into
// entries, and messages passed as their sourced form. Each hands its
// handler's arguments to the stub observer before the handler runs.
#include "game/char/cli/charcliint.h"

#include "base/rtl/rtlcore.h"

#include <cstring>
#include <vector>

namespace {

// A record's 32-bit slots (the message layer widens every scalar).
class CCharclistubsRecord
{
  public:
    explicit CCharclistubsRecord(const void* record) : m_bytes(static_cast<const uint8_t*>(record))
    {
    }
    uint32_t Word(unsigned slot) const
    {
        uint32_t value;
        std::memcpy(&value, m_bytes + 4 * slot, 4);
        return value;
    }
    uint32_t Id() const { return Word(0); }
    const uint8_t* At(unsigned slot) const { return m_bytes + 4 * slot; }

  private:
    const uint8_t* m_bytes;
};

// The two halves of a packed minimap point, each sign-extended.
void CharclistubsUnpackPoint(uint32_t packed, int32_t point[2])
{
    point[0] = int16_t(packed & 0xFFFF);
    point[1] = int16_t(packed >> 16);
}

void CharclistubsReport(uint32_t msgId, const std::vector<uint32_t>& args)
{
    CharCliStubReport(msgId, args.data(), unsigned(args.size()));
}

// 0x77's array elements: hero id, a byte, two values, the flag byte.
const unsigned CHARCLISTUBS_OFFER_ELEMENT_WORDS = 5;
const unsigned CHARCLISTUBS_OFFER_ENTRY_WORDS = 30;
const unsigned CHARCLISTUBS_OFFER_MAX = 32;

} // namespace

// 0x3a: {agent, count C, C elements}: the first third of the elements are
// attribute ids, the next the first values, the next the second values;
// elements past three thirds are ignored.
int CharCliOnAttribList(const void* record, void* param)
{
    const CCharclistubsRecord r(record);
    const uint32_t count = r.Word(2) / 3;
    std::vector<uint32_t> args = {r.Word(1), count};
    for (unsigned i = 0; i < 3 * count; ++i)
        args.push_back(r.Word(3 + i));
    CharclistubsReport(r.Id(), args);
    return CharCliOnPending(record, param);
}

// 0x72 and 0x73: 0x72 is 0x73 without the name and the two lists of five.
int CharCliOnHeroData(const void* record, void* param)
{
    const CCharclistubsRecord r(record);
    std::vector<uint32_t> args;
    for (unsigned slot = 1; slot <= 8; ++slot)
        args.push_back(r.Word(slot));
    if (r.Id() == 0x73) {
        for (unsigned slot = 9; slot <= 19; ++slot)
            args.push_back(r.Word(slot));
        char16_t name[32];
        std::memcpy(name, r.At(20), sizeof(name));
        for (unsigned i = 0; i < 31 && name[i]; ++i)
            args.push_back(name[i]);
    } else {
        args.resize(args.size() + 11, 0); // no name, two lists of zeros
    }
    CharclistubsReport(r.Id(), args);
    return CharCliOnPending(record, param);
}

// 0x77: each offered hero becomes a 30-word entry; UI 0x100000b5 gets the
// leading byte, the count and the entries.
int CharCliOnHeroOffer(const void* record, void*)
{
    const CCharclistubsRecord r(record);
    const uint32_t count = r.Word(2);
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(count <= CHARCLISTUBS_OFFER_MAX, "count <= 32");
    std::vector<uint32_t> entries(count * CHARCLISTUBS_OFFER_ENTRY_WORDS, 0);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned at = 3 + i * CHARCLISTUBS_OFFER_ELEMENT_WORDS;
        uint32_t* entry = &entries[i * CHARCLISTUBS_OFFER_ENTRY_WORDS];
        entry[0] = r.Word(at);
        entry[2] = 20;
        entry[3] = r.Word(at + 1);
        entry[5] = r.Word(at + 2);
        entry[6] = r.Word(at + 3);
        entry[8] = r.Word(at + 4) ? 2 : 0;
    }
    std::vector<uint32_t> args = {r.Word(1), count};
    args.insert(args.end(), entries.begin(), entries.end());
    CharclistubsReport(r.Id(), args);
    struct
    {
        uint32_t value;
        uint32_t count;
        const uint32_t* entries;
    } ui = {r.Word(1), count, entries.data()};
    CharCliBroadcast(0x100000b5, &ui, sizeof(ui));
    return 1;
}

// 0x91: {packed point, value}: UI 0x1000009d with {x, y, value}.
int CharCliOnMinimapPoint(const void* record, void*)
{
    const CCharclistubsRecord r(record);
    struct
    {
        int32_t point[2];
        uint32_t value;
    } ui;
    CharclistubsUnpackPoint(r.Word(1), ui.point);
    ui.value = r.Word(2);
    CharclistubsReport(r.Id(), {uint32_t(ui.point[0]), uint32_t(ui.point[1]), ui.value});
    CharCliBroadcast(0x1000009d, &ui, sizeof(ui));
    return 1;
}

// 0x93: five lists of up to 32 elements, each passed with its byte count.
int CharCliOnBitArrays(const void* record, void* param)
{
    const CCharclistubsRecord r(record);
    std::vector<uint32_t> args;
    for (unsigned list = 0, slot = 1; list < 5; ++list, slot += 33) {
        const uint32_t count = r.Word(slot);
        args.push_back(count * 4);
        for (unsigned i = 0; i < count; ++i)
            args.push_back(r.Word(slot + 1 + i));
    }
    CharclistubsReport(r.Id(), args);
    return CharCliOnPending(record, param);
}

// 0xc6: {byte, value, up to 16 numbers}.
int CharCliOnDialogNumbers(const void* record, void* param)
{
    const CCharclistubsRecord r(record);
    const uint32_t count = r.Word(3);
    std::vector<uint32_t> args = {r.Word(1), r.Word(2), count};
    for (unsigned i = 0; i < count; ++i)
        args.push_back(r.Word(4 + i));
    CharclistubsReport(r.Id(), args);
    return CharCliOnPending(record, param);
}

// 0x9e, 0x9f, 0xa1, 0xa2: {kind, agent, source, value}; 0x9e and 0xa1 carry
// no source and pass 0, as 0x9f and 0xa2.
int CharCliOnAgentValue(const void* record, void* param)
{
    const CCharclistubsRecord r(record);
    const bool sourced = r.Id() == 0x9f || r.Id() == 0xa2;
    const std::vector<uint32_t> args = {r.Word(1), r.Word(2), sourced ? r.Word(3) : 0,
                                        r.Word(sourced ? 4 : 3)};
    CharclistubsReport(r.Id(), args);
    return CharCliOnPending(record, param);
}
