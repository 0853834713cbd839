// The character messages whose fields do not reach the UI as they came:
// packed points and lists made into entries. Each hands its arguments to the
// stub observer.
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
    CharCliBroadcast(VN_UI_MSG_HERO_OFFERS, &ui, sizeof(ui));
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
    CharCliBroadcast(CHAR_UI_MSG_MINIMAP_POINT, &ui, sizeof(ui));
    return 1;
}
