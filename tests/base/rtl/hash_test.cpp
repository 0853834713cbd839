/*
 * Checks the buffer hash and the hash table built on links inside the nodes. A node sits in two
 * lists at once: the full list, which keeps insertion order, and the list of the slot its hash
 * selects. The table allocates slots but does not own nodes, so the tests put plain local objects
 * in it and watch what happens when either side goes first. Look-ups compare the stored hash as
 * well as the key, and growth relinks the nodes without changing their order.
 */
#include "base/rtl/hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The key lives in the base class, so a search needs only a CKey and no whole entry. The default
// arguments let a vector create entries before they get their values.
struct CEntry : THashKeyVal<unsigned>
{
    explicit CEntry(unsigned key = 0, int tag = 0) : THashKeyVal<unsigned>(key), m_tag(tag) {}
    int m_tag;
    CHashLink m_hashLink;
};

typedef THashKeyVal<unsigned> CKey;
typedef HASHTABLE_DECLARE(CEntry, CKey, m_hashLink) CTable;

// Walks the full list and not the slots, so the result is insertion order whatever the slot count.
std::vector<int> Tags(const CTable& table)
{
    std::vector<int> tags;
    for (CEntry* e = table.Head(); e; e = table.Next(e))
        tags.push_back(e->m_tag);
    return tags;
}

TEST(HashBuffer, TableSeedAndKeys)
{
    EXPECT_EQ(HASH_BYTE_TABLE[0], 0x2EB3C21Du);
    EXPECT_EQ(HASH_BYTE_TABLE[3], 0x35699E30u);
    EXPECT_EQ(HASH_BYTE_TABLE[255], 0xFE23282Bu);
    // An empty buffer returns the seed unchanged, and the null pointer is not read. The hand-made
    // step below starts from this value.
    EXPECT_EQ(HashBuffer(nullptr, 0), 0x325D1EAEu);

    // One step by hand: h += T[h >> 24] ^ T[v] ^ (h >> 6).
    const uint8_t byte = 0x41;
    uint32_t h = 0x325D1EAE;
    h += HASH_BYTE_TABLE[h >> 24] ^ HASH_BYTE_TABLE[byte] ^ (h >> 6);
    EXPECT_EQ(HashBuffer(&byte, 1), h);

    // Integer keys hash as their bytes, lowest first, so 0x12345678 is 78 56 34 12. For 64 bits
    // the low word, 1, comes before the high word, 2.
    const uint8_t key32[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(HashKey32(0x12345678), HashBuffer(key32, 4));
    const uint8_t key64[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(HashKey64(0x0000000200000001ull), HashBuffer(key64, 8));
    // 1 and 256 hold the same bytes in a different order, so the hash has to depend on position.
    EXPECT_NE(HashKey32(1), HashKey32(256));
}

TEST(HashTable, AddFindRemoveKeepInsertionOrder)
{
    CTable table;
    EXPECT_EQ(table.SlotCount(), HASH_SLOT_COUNT_INITIAL);
    // Declared after the table, so the entries are destroyed first and take themselves out of it.
    CEntry a(10, 1), b(20, 2), c(10, 3), d(30, 4);
    for (CEntry* e : {&a, &b, &c, &d})
        table.Add(e);
    EXPECT_EQ(Tags(table), (std::vector<int>{1, 2, 3, 4}));

    EXPECT_EQ(table.Find(CKey(20)), &b);
    EXPECT_EQ(table.Find(CKey(99)), nullptr);
    // Duplicate keys: found in insertion order.
    EXPECT_EQ(table.Find(CKey(10)), &a);
    EXPECT_EQ(table.FindNext(&a, CKey(10)), &c);
    EXPECT_EQ(table.FindNext(&c, CKey(10)), nullptr);
    // A hash that differs from the key's own: the stored hash must match too.
    CEntry odd(50, 5);
    // Key 50 is filed under hash 7. A plain Find works out the hash from the key and so misses it;
    // the caller has to pass 7 again.
    table.Add(&odd, 7);
    EXPECT_EQ(table.Find(CKey(50)), nullptr);
    EXPECT_EQ(table.Find(7, CKey(50)), &odd);
    EXPECT_EQ(table.FindIf(7, [](const CEntry* e) { return e->m_tag == 5; }), &odd);

    table.Remove(&a);
    EXPECT_EQ(table.Find(CKey(10)), &c);
    EXPECT_EQ(Tags(table), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_FALSE(a.m_hashLink.m_linkToFull.IsLinked());
    EXPECT_FALSE(a.m_hashLink.m_linkToSlot.IsLinked());
}

TEST(HashTable, SlotGrowthAndLimit)
{
    CTable table;
    // Hashes 0, 8, 16, 24 share slot 0 of 8; a fifth would make five.
    CEntry e[5] = {CEntry(0, 0), CEntry(8, 1), CEntry(16, 2), CEntry(24, 3), CEntry(32, 4)};
    for (int i = 0; i < 4; ++i)
        table.Add(&e[i]);
    EXPECT_EQ(table.SlotCount(), 8u);
    // With mask 7 all five land in slot 0. Doubling to 16 makes the mask 15, which leaves 0, 16
    // and 32 in slot 0 and moves 8 and 24 to slot 8.
    table.Add(&e[4]);
    EXPECT_EQ(table.SlotCount(), 16u);
    EXPECT_EQ(table.m_slotMask, 15u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.Find(CKey(unsigned(i) * 8)), &e[i]);
    EXPECT_EQ(Tags(table), (std::vector<int>{0, 1, 2, 3, 4}));

    // Nodes that all share one hash push the slot count to the limit and no
    // further.
    CTable same;
    // The vector gets its full size first, because nodes that are linked must not be moved by a
    // reallocation.
    std::vector<CEntry> many(64);
    for (int i = 0; i < 64; ++i) {
        many[i] = CEntry(5, i);
        same.Add(&many[i]);
    }
    // More slots cannot separate equal hashes, so without a limit each further node would double
    // the table again.
    EXPECT_EQ(same.SlotCount(), HASH_SLOT_COUNT_LIMIT);
    int found = 0;
    // The tags must come out as 0, 1, 2 and so on, which shows that the repeated relinking kept
    // duplicates in insertion order.
    for (CEntry* n = same.Find(CKey(5)); n; n = same.FindNext(n, CKey(5)))
        EXPECT_EQ(n->m_tag, found++);
    EXPECT_EQ(found, 64);

    // Setting the slot count by hand relinks every node and may go past it.
    same.SetSlotCount(2048);
    EXPECT_EQ(same.SlotCount(), 2048u);
    same.SetSlotCount(2);
    EXPECT_EQ(same.Find(CKey(5)), &many[0]);
    same.Destroy();
}

TEST(HashTable, DestroyEmptiesAndTheTableStartsOver)
{
    CEntry a(1, 1), b(2, 2);
    CTable table;
    table.Add(&a);
    table.Add(&b);
    // Frees the slots and unlinks the nodes but leaves them alive. The table may still be
    // searched, and the next Add gives it the initial slots again.
    HashTableDestroy(&table);
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_EQ(table.Head(), nullptr);
    EXPECT_EQ(table.Find(CKey(1)), nullptr);
    EXPECT_FALSE(a.m_hashLink.m_linkToSlot.IsLinked());
    table.Remove(&b); // touches no freed slot

    table.Add(&b);
    EXPECT_EQ(table.SlotCount(), HASH_SLOT_COUNT_INITIAL);
    EXPECT_EQ(table.Find(CKey(2)), &b);

    // A node destroyed while in the table leaves it.
    {
        CEntry scoped(3, 3);
        table.Add(&scoped);
        EXPECT_EQ(table.Find(CKey(3)), &scoped);
    }
    EXPECT_EQ(table.Find(CKey(3)), nullptr);
    EXPECT_EQ(Tags(table), (std::vector<int>{2}));
}

TEST(HashTable, NameKeys)
{
    struct CNamed : CHashKeyStrI
    {
        explicit CNamed(const char16_t* name) : CHashKeyStrI(name) {}
        CHashLink m_hashLink;
    };
    HASHTABLE_DECLARE(CNamed, CHashKeyStrI, m_hashLink) byName;
    CNamed grass(u"Grass"), stone(u"Stone");
    byName.Add(&grass);
    byName.Add(&stone);
    EXPECT_EQ(byName.Find(CHashKeyStrI(u"GRASS")), &grass);
    EXPECT_EQ(byName.Find(CHashKeyStrI(u"stone")), &stone);
    EXPECT_EQ(byName.Find(CHashKeyStrI(u"Sand")), nullptr);
    // The hash has to ignore case just as the comparison does, or "Grass" and "GRASS" would be
    // looked up under different hashes.
    EXPECT_EQ(CHashKeyStrI(u"Grass").GetHash(), StrHashI(u"GRASS"));

    struct CExact : CHashKeyStrA
    {
        explicit CExact(const char* name) : CHashKeyStrA(name) {}
        CHashLink m_hashLink;
    };
    HASHTABLE_DECLARE(CExact, CHashKeyStrA, m_hashLink) exact;
    CExact file("HFile");
    exact.Add(&file);
    EXPECT_EQ(exact.Find(CHashKeyStrA("HFile")), &file);
    EXPECT_EQ(exact.Find(CHashKeyStrA("hfile")), nullptr);
}

TEST(HashTableDeathTest, Misuse)
{
    CTable table;
    // A slot is picked by masking the hash, so the count must be a power of two: 6 & 5 is 4 and
    // fails. 1 & 0 is 0 and would pass, hence the separate lower bound below.
    EXPECT_EXIT(table.SetSlotCount(6), testing::ExitedWithCode(1),
                "!\\(count & \\(count - 1\\)\\)");
    EXPECT_EXIT(table.SetSlotCount(1), testing::ExitedWithCode(1), "count >= 2");
    EXPECT_EXIT(table.Initialize(LINK_OFFSET(CEntry, m_hashLink)), testing::ExitedWithCode(1),
                "!m_slotListArray.Count\\(\\)");
    CEntry a(1, 1);
    table.Add(&a);
    // With a node in the table the check of the full list stops first, ahead of the slot check
    // seen above.
    EXPECT_EXIT(table.Initialize(LINK_OFFSET(CEntry, m_hashLink)), testing::ExitedWithCode(1),
                "!m_fullList.Head\\(\\)");
    // Without a link offset the table cannot find the links inside a node, so the first Add stops.
    THashTable<CEntry, CKey> unmade;
    EXPECT_EXIT(unmade.Add(&a), testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}

} // namespace
