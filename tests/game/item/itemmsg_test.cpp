// The item messages over a connection pair: what the server's messages do
// to the client's state, and what the player's requests send.
#include "engine/text/text.h"
#include "base/rtl/rtltime.h"
#include "game/item/itemassign.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemclireset.h"
#include "game/item/itemfile.h"
#include "net/msg/msgconn.h"
#include "tests/game/item/itemtest.h"
#include "tools/realm/realmscript.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const uint32_t ITEMMSG_KEY = 0x49;
// Only the address matters: it names the server's side as a peer, so that its tables can be
// registered under the same key as the client's, which use a null peer.
const int s_itemmsgServer = 0;

// Each side has one. The wire collects the bytes that side has sent until the test hands them
// over; only the server's peer is passed to the capture handler, so got fills up there alone.
struct ItemmsgPeer
{
    std::string wire;
    std::vector<std::vector<uint32_t>> got; // records received, as words
};

// Bytes are appended and not delivered at once, which lets a test decide when the other side sees
// them and check that nothing was sent at all.
void ItemmsgWire(void* param, const void* data, unsigned bytes)
{
    static_cast<ItemmsgPeer*>(param)->wire.append(static_cast<const char*>(data), bytes);
}

// The server keeps the id and the fields of each request (records of the
// send definitions are at most 16 words).
int ItemmsgCapture(const void* record, void* param)
{
    uint32_t words[16];
    std::memcpy(words, record, sizeof(words));
    static_cast<ItemmsgPeer*>(param)->got.emplace_back(words, words + 16);
    return 1;
}

// The connection proc is a lambda without captures and cannot reach the fixture's members, so the
// client's connection is kept here as well.
MsgConn* s_itemmsgClient = nullptr;

// Joins a client and a server connection in memory. Receive carries a record from the server to
// the client's real handlers, and Sent carries the client's requests back to the capturing server,
// so tests see the item code through its messages and not through direct calls alone.
class ItemMsgTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // The client's side sends the item send rows and handles the item receive rows; the peer
        // tables registered next give the server the other end of the same exchange, with
        // ItemmsgCapture as its handler.
        MsgChannelRegister(ITEMMSG_KEY, nullptr, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT,
                           ITEM_RECV_ROWS, ITEM_RECV_ROW_COUNT);
        ItemCliRegisterTablesPeer(ITEMMSG_KEY, &s_itemmsgServer, ItemmsgCapture);
        // Both connections are created with the same key bytes; each side must be able to read
        // what the other wrote.
        const uint8_t key[MSG_CONN_KEY_BYTES] = {4, 9};
        m_client = MsgConnCreateKeyed(ItemmsgWire, &m_clientPeer, ITEMMSG_KEY, nullptr, key);
        m_server =
            MsgConnCreateKeyed(ItemmsgWire, &m_serverPeer, ITEMMSG_KEY, &s_itemmsgServer, key);
        ASSERT_TRUE(m_client && m_server);
        s_itemmsgClient = m_client;
        ItemCliSetConnectionProc([] { return s_itemmsgClient; });
    }
    void TearDown() override
    {
        // The proc goes first, so that no item code can be given a connection that is about to be
        // destroyed. The tables go only after both connections that use them.
        ItemCliSetConnectionProc(nullptr);
        MsgConnDestroy(m_client, 0, 0);
        MsgConnDestroy(m_server, 0, 0);
        MsgChannelUnregister(ITEMMSG_KEY, nullptr);
        // The two registrations share a key and differ by peer, so each needs its own
        // unregistering.
        MsgChannelUnregister(ITEMMSG_KEY, &s_itemmsgServer);
        ItemTest::TearDown();
    }

    // A record of the server: the id, then one word per field; texts and
    // lists are written with Text and List.
    struct Record
    {
        std::vector<uint8_t> bytes;
        // Appends the value's four bytes as they lie in memory and returns the record, so that a
        // message can be written as one chain in field order.
        Record& W(uint32_t value)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), p, p + 4);
            return *this;
        }
        Record& Text(const std::u16string& text, unsigned chars)
        {
            std::u16string field = text;
            // Text fields have a fixed width. A shorter text is filled up with zeros and a longer
            // one is cut, so the fields after it keep their place.
            field.resize(chars);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data());
            bytes.insert(bytes.end(), p, p + chars * 2);
            return *this;
        }
    };

    // Sends the record from the server and lets the client handle it.
    void Receive(const Record& record)
    {
        // Sending only queues the record for the wire; the flush is what makes the bytes appear in
        // the server peer's buffer.
        MsgConnSend(m_server, unsigned(record.bytes.size()), record.bytes.data());
        MsgConnFlush(m_server);
        // The result must be 1 even for records the item code refuses: a bad value is dropped by
        // its handler and does not break the connection.
        ASSERT_EQ(MsgConnReceive(m_client, m_serverPeer.wire.data(),
                                 unsigned(m_serverPeer.wire.size()), nullptr),
                  1);
        // Without this the next call would hand the same bytes to the client a second time.
        m_serverPeer.wire.clear();
    }
    // The requests the client sent since the last call.
    std::vector<std::vector<uint32_t>> Sent()
    {
        MsgConnFlush(m_client);
        // An empty wire means that no request was made, and the function then returns an empty
        // list.
        if (!m_clientPeer.wire.empty()) {
            // The server peer passed here arrives as the param of ItemmsgCapture, which stores
            // each request in its got list.
            EXPECT_EQ(MsgConnReceive(m_server, m_clientPeer.wire.data(),
                                     unsigned(m_clientPeer.wire.size()), &m_serverPeer),
                      1);
        }
        m_clientPeer.wire.clear();
        std::vector<std::vector<uint32_t>> got = std::move(m_serverPeer.got);
        // A moved-from vector has no promised contents, so it is cleared before the next requests
        // are collected.
        m_serverPeer.got.clear();
        return got;
    }

    // Builds the ten words that open a definition: message id, item, file id, type and six zeros.
    // 0x15d is sent like this, while 0x160 and 0x161 go on with Details.
    static Record Define(uint32_t id, uint32_t item, uint32_t fileId, uint32_t type)
    {
        Record r;
        r.W(id).W(item).W(fileId).W(type).W(0).W(0).W(0).W(0).W(0).W(0);
        return r;
    }
    static Record Details(Record r, uint32_t value, uint32_t quantity, const std::u16string& name,
                          std::vector<uint32_t> modifiers)
    {
        // The count is written before the list is padded. With two modifiers it says 2, though
        // ITEM_MODIFIERS_MAX words follow.
        r.W(value).W(quantity).Text(name, ITEM_NAME_CHARS).W(uint32_t(modifiers.size()));
        modifiers.resize(ITEM_MODIFIERS_MAX); // the record holds the whole area
        for (uint32_t m : modifiers)
            r.W(m);
        return r;
    }
    // The own inventory 1 with a basic bag 10 (5 slots) at bag slot 0 and
    // the equipment bag 9, through the server's messages.
    void OwnInventoryByMessages()
    {
        // The inventory has to come first, since a bag for an unknown inventory is refused. The
        // bag message lists inventory, bag type, bag slot, bag id and slot count.
        Receive(Record().W(0x143).W(1).W(0));
        Receive(Record().W(0x13e).W(1).W(ITEM_BAG_BASIC).W(0).W(10).W(5).W(0));
        Receive(Record().W(0x13e).W(1).W(ITEM_BAG_EQUIP).W(0).W(9).W(ITEM_EQUIP_SLOTS).W(0));
    }

    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
    ItemmsgPeer m_clientPeer, m_serverPeer;
};

TEST_F(ItemMsgTest, ServerBuildsTheInventoryDefinesAndPlacesItems)
{
    OwnInventoryByMessages();
    // Bit 31 of the file id is not stored, so 0x80000123 is read back as 0x123 below.
    Receive(Details(Define(0x160, 5, 0x80000123, 2), 77, 3, std::u16string(TextEncodeId(5001)),
                    {ItemCodeMake(587, 9), ItemCodeMake(598, 0x101, 2)}));
    Receive(Details(Define(0x160, 6, 0x124, 24), 0, 1, std::u16string(TextEncodeId(5002)), {}));
    Receive(Record().W(0x13d).W(1).W(5).W(9).W(0));
    Receive(Record().W(0x14a).W(1).W(6).W(10).W(4));
    ASSERT_TRUE(ItemCliHasOwnInventory());
    EXPECT_EQ(ItemCliGetData(5)->fileId, 0x123u);
    EXPECT_EQ(ItemCliGetQuantity(5), 3u);
    EXPECT_TRUE(TextValidateCoded(ItemCliGetName(5, 3, 0)));
    EXPECT_NE(std::u16string(ItemCliGetName(5, 3, 0)), u"");
    EXPECT_EQ(ItemCliGetModifier587(5), 9u);
    // The modifier's two arguments come back packed: 0x101 shifted up by 8 bits, with 2 in the low
    // byte, gives 0x10102.
    EXPECT_EQ(ItemCliGetModifier598(5), (0x101u << 8) | 2);
    EXPECT_EQ(ItemCliGetEquipSlot(5), 0u);
    EXPECT_EQ(ItemCliGetBagSlotOf(6), 0u);
    EXPECT_EQ(ItemCliGetSlot(6), 4u);

    // Weapon sets, gold, storage gold, a swap, a split quantity.
    Receive(Record().W(0x146).W(1).W(2).W(5).W(6));
    Receive(Record().W(0x147).W(1).W(2));
    Receive(Record().W(0x13f).W(1).W(1500));
    // 0x13f added 1500 and this takes 500 away, which leaves the 1000 checked below.
    Receive(Record().W(0x14e).W(1).W(500));
    Receive(Record().W(0x140).W(1).W(30));
    uint32_t pair[2];
    ItemCliGetWeaponSet(2, pair);
    EXPECT_EQ(pair[0], 5u);
    EXPECT_EQ(pair[1], 6u);
    EXPECT_EQ(ItemCliGetActiveWeaponSet(), 2u);
    EXPECT_EQ(ItemCliGetGold(), 1000u);
    EXPECT_EQ(ItemCliGetGoldStorage(), 30u);
    // The two items trade places whatever their types: the type-24 item lands in equip slot 0, and
    // item 5 takes over slot 4 of bag 10.
    Receive(Record().W(0x151).W(1).W(5).W(6));
    EXPECT_EQ(ItemCliGetEquipSlot(6), 0u);
    EXPECT_EQ(ItemCliGetBagSlotOf(5), 0u);
    Receive(Record().W(0x138).W(5).W(2));
    EXPECT_EQ(ItemCliGetQuantity(5), 2u);
    Receive(Record().W(0x139).W(5).Text(u"Ayla", ITEM_CUSTOM_NAME_CHARS));
    EXPECT_TRUE(ItemCliHasCustomName(5));
    EXPECT_FALSE(ItemCliIsPlainSingle(5));
}

TEST_F(ItemMsgTest, MalformedMessagesAreDroppedWithoutACrash)
{
    OwnInventoryByMessages();
    Receive(Details(Define(0x160, 5, 0x123, 2), 0, 1, std::u16string(TextEncodeId(5001)), {}));
    // Each record is complete as a message and wrong only in its values. Item 5, inventory 1 and
    // bags 9 and 10 exist, so each record fails for the one thing it names wrongly.
    const std::vector<Record> bad = {
        Define(0x15d, 7, 0, 1),                              // file id 0
        Define(0x15d, 7, 5, 46),                             // type beyond the table
        Define(0x15d, 0xFFFFFFF0, 5, 1),                     // id beyond the item table
        Details(Define(0x160, 7, 5, 1), 0, 1, u"Plain", {}), // a name that is not coded
        Record().W(0x13d).W(1).W(5).W(10).W(5),              // slot beyond the bag
        Record().W(0x13d).W(1).W(0xFFFFFFF0).W(10).W(0),
        Record().W(0x13d).W(2).W(5).W(10).W(0), // unknown inventory
        Record().W(0x14a).W(1).W(5).W(77).W(0), // unknown bag
        Record().W(0x151).W(1).W(5).W(0xFFFFFFF0),
        Details(Record().W(0x15f).W(9), 0, 1, u"", {}),
        Record().W(0x138).W(9).W(4),
        Record().W(0x148).W(3).W(10).W(2),
        Record().W(0x142).W(1).W(99),
        Record().W(0x145).W(1).W(9).W(11).W(4).W(5), // not a basic slot
        Record().W(0x144).W(8),
        Record().W(0x141).W(8),
        Record().W(0x143).W(1).W(0), // exists already
        Record().W(0x159).W(0xFFFFFFF0).W(1),
        Record().W(0x152).W(1).W(5).W(10).W(0), // opens no bag
    };
    for (const Record& record : bad)
        Receive(record);
    EXPECT_FALSE(ItemCliValidate(7));
    EXPECT_FALSE(ItemCliValidate(0xFFFFFFF0));
    // No record may have put item 5 into bag 10 or changed the bag's size from the 5 slots it was
    // created with.
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    EXPECT_EQ(ItemCliBagGetSlotCount(0), 5u);
    EXPECT_FALSE(ItemCliIsInInventory(5));
    EXPECT_TRUE(ItemCliHasOwnInventory());
}

TEST_F(ItemMsgTest, RelayedMessagesAndRemoval)
{
    Receive(Record().W(0x13c).W(1).W(2).W(3));
    // After 0x13c with 1, 2, 3, a 0x13b that begins with 2 stays silent, while the one that begins
    // with 3 reaches the UI as 0 and 5.
    Receive(Record().W(0x13b).W(2).W(5));
    EXPECT_TRUE(ItemTestUiLog().empty());
    Receive(Record().W(0x13b).W(3).W(5));
    // Of the six fields the third, 1, is not passed on: the UI hears 7, 8, 9, 0, 0.
    Receive(Record().W(0x162).W(7).W(8).W(1).W(9).W(0).W(0));
    Receive(Record().W(0x163));
    EXPECT_EQ(ItemTestUiLog(), (std::vector<ItemTestUi>{
                                   {ITEM_UI_MSG_E8, {0, 5}},
                                   {ITEM_UI_MSG_FB, {7, 8, 9, 0, 0}},
                                   {ITEM_UI_MSG_FC, {}},
                               }));
    ItemTestUiLog().clear();

    OwnInventoryByMessages();
    Receive(Details(Define(0x160, 5, 0x123, 1), 0, 1, std::u16string(TextEncodeId(5001)), {}));
    Receive(Record().W(0x13d).W(1).W(5).W(10).W(1));
    ItemTestUiLog().clear();
    // Item id 0 names nothing, so this removal must pass without a notice; the next one names a
    // real item.
    Receive(Record().W(0x15c).W(0).W(0));
    EXPECT_TRUE(ItemTestUiLog().empty());
    Receive(Record().W(0x15c).W(0).W(5));
    EXPECT_FALSE(ItemCliValidate(5));
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    // The removal empties the item's bag slot, deletes its record and is announced as F7 alone,
    // never as F6.
    EXPECT_EQ(Ui(ITEM_UI_MSG_REMOVED_F7), (std::vector<ItemTestUi>{{ITEM_UI_MSG_REMOVED_F7, {5}}}));
    EXPECT_TRUE(Ui(ITEM_UI_MSG_REMOVED_F6).empty());
}

// World items, books, wanted files and markets arrive through the item
// table and reach their stores; a redefinition or a reset undoes them.
TEST_F(ItemMsgTest, WorldItemBookAndMarketMessagesReachTheirStores)
{
    // Market entries are stamped from the context's clock, so it is set to a fixed time before the
    // first one arrives.
    TimeSetContextTime(TIME_EPOCH_2001 + 5000 * TIME_UNITS_PER_SECOND, 0);
    const std::u16string sword = TextEncodeId(5001);
    Receive(Details(Define(0x160, 5, 0x123, 2), 0, 1, sword, {}));
    Receive(Details(Define(0x160, 6, 0x124, 2), 0, 1, sword, {}));
    float seconds = 30.0f;
    uint32_t bits;
    // Records are built from whole words, so the float travels as its bit pattern and not as a
    // converted integer.
    std::memcpy(&bits, &seconds, 4);
    Receive(Record().W(0x134).W(5).W(3).W(bits));
    EXPECT_TRUE(ItemCliIsAssigned(5));
    Receive(Record().W(0x158).W(5).W(0));
    EXPECT_FALSE(ItemCliIsAssigned(5));
    // Assigned once more, so that the redefinition below has a running assignment to end.
    Receive(Record().W(0x134).W(5).W(3).W(bits));
    Receive(Details(Define(0x160, 5, 0x123, 2), 0, 1, sword, {})); // redefined: unassigned
    EXPECT_FALSE(ItemCliIsAssigned(5));

    // The book message names row 2 and entry 1, followed by four texts that each fill a field of
    // ITEM_BOOK_TEXT_CHARS.
    Record book;
    book.W(0x137).W(2).W(1);
    for (const char16_t* text : {u"a", u"bb", u"", u"d"})
        book.Text(text, ITEM_BOOK_TEXT_CHARS);
    Receive(book);
    const char16_t* texts[4] = {};
    ASSERT_TRUE(ItemCliBookGetEntry(2, 1, texts));
    EXPECT_EQ(std::u16string(texts[1]), u"bb");

    Receive(Record().W(0x156).W(5).W(1).W(2).W(0));
    Receive(Record().W(0x156).W(6).W(3).W(4).W(0));
    // Entries gather unpublished until this message turns both of them into list 2 with the value
    // 7.
    Receive(Record().W(0x157).W(2).W(7));
    const ItemCliMarketEntry* entries = nullptr;
    uint32_t count = 0, value = 0;
    ASSERT_TRUE(ItemCliMarketGetList(2, &entries, &count, &value));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(value, 7u);
    Receive(Record().W(0x157).W(6).W(7)); // no such list: dropped
    // The replacing definition drops the item's market entry.
    Receive(Details(Define(0x161, 6, 0x124, 2), 0, 1, sword, {}));
    // The list is fetched again because the earlier pointer and count describe it as it was before
    // item 6 was dropped.
    ASSERT_TRUE(ItemCliMarketGetList(2, &entries, &count, &value));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].itemId, 5u);
    // Gives the reset an assignment to end besides the market list it has to clear.
    Receive(Record().W(0x134).W(5).W(3).W(bits));
    ItemCliReset();
    EXPECT_FALSE(ItemCliMarketGetList(2, &entries, &count, &value));
    EXPECT_FALSE(ItemCliIsAssigned(5));
    // The fixture's own TearDown does nothing about books, so the test that made a row destroys
    // it.
    ItemCliBooksDestroy();
}

TEST_F(ItemMsgTest, RequestsTheStateRefusesSendNothing)
{
    EXPECT_FALSE(ItemCliMoveItem(5, 0, 0)); // no inventory, no item
    OwnInventoryByMessages();
    // A stack of four at bag slot 0, slot 1: the refused and the accepted requests below are
    // measured against this place and quantity.
    Receive(Details(Define(0x160, 5, 0x123, 1), 0, 4, std::u16string(TextEncodeId(5003)), {}));
    Receive(Record().W(0x13d).W(1).W(5).W(10).W(1));
    EXPECT_FALSE(ItemCliMoveItem(5, 0, 1));        // where it already is
    EXPECT_FALSE(ItemCliMoveItem(5, 0, 5));        // beyond the bag
    EXPECT_FALSE(ItemCliMoveItem(5, 3, 0));        // no bag there
    EXPECT_FALSE(ItemCliMoveQuantity(5, 5, 0, 2)); // more than the stack
    EXPECT_FALSE(ItemCliDestroyItem(0xFFFFFFF0));
    EXPECT_FALSE(ItemCliSetSlotColor(9, 0));
    EXPECT_FALSE(ItemCliSetSlotColor(0, ITEM_COLORS));
    EXPECT_FALSE(ItemCliEquipBag(5, 0)); // not a bag item
    EXPECT_FALSE(ItemCliSendItemPage(5, 18, -1, 0));
    const uint32_t unlocks[1] = {ITEM_PVP_UNLOCK_COUNT};
    EXPECT_FALSE(ItemCliRequestPvpItem(1, 0, 1, unlocks, 0, 0, 0));
    // One check covers every refusal above, since any request sent by mistake would still be
    // waiting on the wire.
    EXPECT_TRUE(Sent().empty());

    // A bag slot of -1 means the bag the item is in. The request names bag id 10, not the bag
    // slot.
    EXPECT_TRUE(ItemCliMoveItem(5, -1, 3));
    // All four of the stack may be moved, while five were refused above.
    EXPECT_TRUE(ItemCliMoveQuantity(5, 4, 0, 2));
    const uint32_t dyes[2] = {5, 5};
    EXPECT_TRUE(ItemCliDyeMix(5, 2, dyes));
    const uint32_t pvp[2] = {389, 7};
    EXPECT_TRUE(ItemCliRequestPvpItem(1, 339, 2, pvp, 1, 9, 2));
    EXPECT_TRUE(ItemCliClearEquipSpec(1));
    const std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    // The capture keeps 16 words of every request, so only the words that belong to this message
    // are compared.
    EXPECT_EQ(std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 4),
              (std::vector<uint32_t>{0x70, 5, 10, 3}));
    EXPECT_EQ(std::vector<uint32_t>(sent[1].begin(), sent[1].begin() + 5),
              (std::vector<uint32_t>{0x73, 5, 4, 10, 2}));
    EXPECT_EQ(std::vector<uint32_t>(sent[2].begin(), sent[2].begin() + 5),
              (std::vector<uint32_t>{0x68, 5, 2, 5, 5}));
    // The unlock ids travel two to a word, the first in the low half: 389 and 7 become 0x70185.
    // The next word is an unused part of the list's fixed area.
    EXPECT_EQ(std::vector<uint32_t>(sent[3].begin(), sent[3].begin() + 6),
              (std::vector<uint32_t>{0x84, 1, 339, 2, 389 | (7u << 16), 0}));
    // The last three arguments start at word 6, behind the whole list area, however many unlocks
    // were given.
    EXPECT_EQ(std::vector<uint32_t>(sent[3].begin() + 6, sent[3].begin() + 9),
              (std::vector<uint32_t>{1, 9, 2}));
    EXPECT_EQ(std::vector<uint32_t>(sent[4].begin(), sent[4].begin() + 2),
              (std::vector<uint32_t>{0x83, 1}));
    EXPECT_FALSE(ItemCliHasEquipSpec(1));
    // The equipment record arrives and becomes valid.
    Record spec15b;
    // After the message id come the record's index 1 and the count 1, then the seven words of the
    // first entry.
    spec15b.W(0x15b).W(1).W(1).W(4).W(300).W(2).W(11).W(12).W(99).W(5);
    // The first entry has already filled seven words, so the padding starts at 7 and completes the
    // fixed area.
    for (unsigned i = 7; i < ITEM_EQUIP_SPEC_ENTRIES * 7; ++i)
        spec15b.W(0);
    Receive(spec15b);
    ItemCliEquipSpec spec;
    ASSERT_TRUE(ItemCliGetEquipSpec(1, &spec));
    EXPECT_EQ(spec.count, 1u);
    // The entry's third word is 2, so only the upgrades 11 and 12 come through, and the 99 sent in
    // the third place reads 0.
    const uint32_t expected[7] = {4, 300, 2, 11, 12, 0, 5}; // the third upgrade is not written
    EXPECT_EQ(std::memcmp(spec.entries[0].values, expected, sizeof(expected)), 0);
}

TEST_F(ItemMsgTest, TheRealmInventoryScriptBuildsTheOwnInventory)
{
    std::ifstream in(std::string(TL_REALM_SCRIPTS) + "/item-inventory.txt");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<RealmStep> steps;
    std::string error;
    // The script is parsed with the server's key and peer, the same pair its connection was
    // created with, so its steps fit the tables used for sending.
    ASSERT_TRUE(RealmScriptParse(text.str(), &steps, &error, ITEMMSG_KEY, &s_itemmsgServer))
        << error;
    for (const RealmStep& step : steps) {
        // Only sends can be played here: Receive does nothing but carry a server record to the
        // client.
        ASSERT_EQ(step.kind, RealmStep::SEND);
        Record record;
        record.bytes.assign(step.bytes.begin(), step.bytes.end());
        Receive(record);
    }
    bool visible = false;
    EXPECT_EQ(ItemCliGetEquipped(1, 0, &visible), 5u);
    EXPECT_TRUE(visible);
    EXPECT_EQ(ItemCliGetEquipped(1, 1, &visible), 0u);
    EXPECT_EQ(ItemCliGetModifier587(5), 9u);
    uint32_t pair[2];
    ItemCliGetWeaponSet(1, pair);
    EXPECT_EQ(pair[0], 5u);
    EXPECT_EQ(pair[1], 0u); // the shield went to storage
    EXPECT_EQ(ItemCliGetActiveWeaponSet(), 1u);
    EXPECT_EQ(ItemCliGetBagSlotOf(6), 7u);
    EXPECT_EQ(ItemCliGetQuantity(7), 15u);
    EXPECT_EQ(ItemCliGetSlot(7), 3u);
    EXPECT_EQ(ItemCliGetSlot(8), 2u);
    EXPECT_EQ(ItemCliGetGold(), 1000u);
    EXPECT_EQ(ItemCliGetGoldStorage(), 250u);
    std::vector<uint32_t> basic;
    ItemCliBagEnumItems(0, &basic);
    // Five slots with item 8 at slot 2 and item 7 at slot 3; the zeros are empty slots, which the
    // list keeps.
    EXPECT_EQ(basic, (std::vector<uint32_t>{0, 0, 8, 7, 0}));
    // Neither item may exist once the whole script has run.
    EXPECT_FALSE(ItemCliValidate(12));
    EXPECT_FALSE(ItemCliValidate(99));
}

} // namespace

// Takes over the connection pair unchanged; the separate name only gives the inventory's message
// rules a suite of their own.
class ItemCliInvTest : public ItemMsgTest
{
};

// The server's gold messages carry unsigned amounts: taking more than the
// purse (or the storage) holds leaves 0, never about 4.29 billion, and
// adding past the 32-bit range stops at its top; the clamped value is what
// the windows hear.
TEST_F(ItemCliInvTest, GoldNeverWrapsBelowZero)
{
    OwnInventoryByMessages();
    // Each case starts from 100 gold carried or stored.
    const struct
    {
        // 0x13f and 0x14e add to and take from the carried gold, 0x140 and 0x14f do so for the
        // storage. Unclamped, 100 - 500 would wrap to a huge number and 100 + 0xffffffff would
        // wrap to 99. The last row passes the signed range but still fits 32 bits, so it must not
        // be cut.
        uint32_t msg, amount, expected;
    } cases[] = {
        {0x14e, 500, 0},
        {0x14e, 0xffffffff, 0},
        {0x14e, 0x80000000, 0},
        {0x14f, 101, 0},
        {0x14e, 100, 0},
        {0x14e, 40, 60},
        {0x13f, 0xffffffff, 0xffffffff},
        {0x140, 0x80000000, 0x80000064},
    };
    for (const auto& c : cases) {
        const bool storage = c.msg == 0x14f || c.msg == 0x140;
        const uint32_t had = storage ? ItemCliGetGoldStorage() : ItemCliGetGold();
        // Everything held is taken away before 100 is added, so a case does not depend on what the
        // one before it left behind.
        Receive(Record().W(storage ? 0x14f : 0x14e).W(1).W(had));
        Receive(Record().W(storage ? 0x140 : 0x13f).W(1).W(100));
        ItemTestUiLog().clear();
        Receive(Record().W(c.msg).W(1).W(c.amount));
        EXPECT_EQ(storage ? ItemCliGetGoldStorage() : ItemCliGetGold(), c.expected)
            << std::hex << c.msg << " " << c.amount;
        const std::vector<ItemTestUi> heard =
            Ui(storage ? ITEM_UI_MSG_GOLD_STORAGE : ITEM_UI_MSG_GOLD);
        // Exactly one notice is due per message, and it carries the clamped total that the getter
        // also returns.
        ASSERT_EQ(heard.size(), 1u) << std::hex << c.msg << " " << c.amount;
        EXPECT_EQ(heard[0].values, (std::vector<uint32_t>{1, c.expected}))
            << std::hex << c.msg << " " << c.amount;
    }
}
