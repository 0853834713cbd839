// The item module's message tables, their handlers and the player's item
// requests.
#include "game/item/itemclimsg.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/char/cli/charmsgmodulesint.h"
#include "game/item/itemassign.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemfile.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgconn.h"

#include <cstring>
#include <initializer_list>

using namespace charmsgmodules;

namespace {

// CItemSend::Send calls this anew for each message, so a connection replaced between two requests
// is picked up without extra work. The pointer must stay non-null because Send calls it unchecked;
// ItemCliSetConnectionProc keeps that rule by falling back to the default.
MsgConn* (*s_itemcliConnection)() = GcApiGetGameConnection;

// ---------------------------------------------------------------------------
// Send definitions

const uint32_t SEND_63[] = {0x63, Int(4)};
// The first word of a definition is the message id, and the words after it describe the fields in
// the order in which the matching request appends them. Changing a field here means changing the
// Word calls of that request too.
const uint32_t SEND_64[] = {0x64, Int(4), Int(4), Int(1)};
const uint32_t SEND_65[] = {0x65, Int(4), Int(1), Int(2), Int(1)};
const uint32_t SEND_66[] = {0x66, Int(2)};
const uint32_t SEND_67[] = {0x67, Int(4)};
// ItemCliDyeMix fills this list through CItemSend::List with 4-byte item ids and always leaves
// room for ITEM_DYE_MIX_MAX of them, however many are used.
const uint32_t SEND_68[] = {0x68, Int(4), ArrayCount(ITEM_DYE_MIX_MAX, 2), ARRAY_DATA};
const uint32_t SEND_69[] = {0x69, Int(4), Int(1)};
const uint32_t SEND_6A[] = {0x6a, Int(4), Int(4)};
const uint32_t SEND_6B[] = {0x6b, Int(4), Int(4)};
const uint32_t SEND_6C[] = {0x6c, Int(4), Int(4)};
const uint32_t SEND_6D[] = {0x6d, Int(4), Int(4)};
const uint32_t SEND_6E[] = {0x6e, Int(4)};
const uint32_t SEND_6F[] = {0x6f, Int(1), Group(6), Int(1), Int(4)};
const uint32_t SEND_70[] = {0x70, Int(4), Int(2), Int(1)};
const uint32_t SEND_71[] = {0x71, Int(2)};
const uint32_t SEND_72[] = {0x72, Int(1), Int(1)};
const uint32_t SEND_73[] = {0x73, Int(4), Int(4), Int(2), Int(1)};
const uint32_t SEND_75[] = {0x75, Int(2), Int(4), Int(4)};
const uint32_t SEND_76[] = {0x76};
const uint32_t SEND_77[] = {0x77};
const uint32_t SEND_78[] = {0x78};
const uint32_t SEND_79[] = {0x79, Int(1)};
const uint32_t SEND_7A[] = {0x7a, Int(4), Int(4)};
const uint32_t SEND_7D[] = {0x7d, Int(1), Int(4)};
const uint32_t SEND_7E[] = {0x7e, Int(2), Int(4)};
const uint32_t SEND_7F[] = {0x7f};
const uint32_t SEND_80[] = {0x80};
const uint32_t SEND_81[] = {0x81, Int(1)};
const uint32_t SEND_7B[] = {0x7b, Int(4), Int(2), Int(1)};
const uint32_t SEND_7C[] = {0x7c, Int(4)};
const uint32_t SEND_82[] = {0x82, Int(1), Int(1)};
const uint32_t SEND_83[] = {0x83, Int(2)};
// The list part is filled by ItemCliRequestPvpItem as four 16-bit values, which take two words of
// the record after the count word.
const uint32_t SEND_84[] = {0x84,       Int(2), Int(2), ArrayCount(4, 1),
                            ARRAY_DATA, Int(1), Int(1), Int(1)};
const uint32_t SEND_85[] = {0x85, Int(1), Int(1), Int(1)};

// ---------------------------------------------------------------------------
// Receive definitions

#define ITEM_DEFINE_FIELDS Int(4), Int(4), Int(1), Int(1), Int(2), Int(2), Int(1), Int(4), Int(4)
// ReadDetails consumes this block in exactly this order. Group is read as a count word followed by
// that many repetitions of the field after it, here one word per modifier. The block has to come
// last in a message, because the reader stops after the filled modifiers and does not step over
// unused room.
#define ITEM_DETAIL_FIELDS Int(4), Int(4), Text(ITEM_NAME_CHARS), Group(ITEM_MODIFIERS_MAX), Int(4)

// Whatever Int size a row declares, the handlers read the decoded field as one full 4-byte word.
// The last field here is declared as a plain integer, but RecvAssign takes its bits as a float.
const uint32_t RECV_134[] = {0x134, Int(4), Int(2), Int(4)};
const uint32_t RECV_135[] = {0x135, Int(4)};
const uint32_t RECV_136[] = {0x136, Int(4), Int(4)};
const uint32_t RECV_137[] = {0x137, Int(4), Int(1), Text(8), Text(8), Text(8), Text(8)};
const uint32_t RECV_138[] = {0x138, Int(4), Int(4)};
const uint32_t RECV_139[] = {0x139, Int(4), Text(ITEM_CUSTOM_NAME_CHARS)};
const uint32_t RECV_13A[] = {0x13a, Int(4), Int(4)};
const uint32_t RECV_13B[] = {0x13b, Int(1), Int(4)};
const uint32_t RECV_13C[] = {0x13c, Int(4), Int(2), Int(1)};
const uint32_t RECV_13D[] = {0x13d, Int(2), Int(4), Int(2), Int(1)};
const uint32_t RECV_13E[] = {0x13e, Int(2), Int(1), Int(1), Int(2), Int(1), Int(4)};
const uint32_t RECV_13F[] = {0x13f, Int(2), Int(4)};
const uint32_t RECV_140[] = {0x140, Int(2), Int(4)};
const uint32_t RECV_141[] = {0x141, Int(2)};
const uint32_t RECV_142[] = {0x142, Int(2), Int(2)};
const uint32_t RECV_143[] = {0x143, Int(2), Int(1)};
const uint32_t RECV_144[] = {0x144, Int(2)};
const uint32_t RECV_145[] = {0x145, Int(2), Int(1), Int(2), Int(1), Int(4)};
const uint32_t RECV_146[] = {0x146, Int(2), Int(1), Int(4), Int(4)};
const uint32_t RECV_147[] = {0x147, Int(2), Int(1)};
const uint32_t RECV_148[] = {0x148, Int(2), Int(2), Int(1)};
const uint32_t RECV_14A[] = {0x14a, Int(2), Int(4), Int(2), Int(1)};
const uint32_t RECV_14B[] = {0x14b, Int(2), Int(1), Int(1)};
const uint32_t RECV_14C[] = {0x14c, Int(2), Int(4)};
const uint32_t RECV_14D[] = {0x14d, Int(2), Int(2)};
const uint32_t RECV_14E[] = {0x14e, Int(2), Int(4)};
const uint32_t RECV_14F[] = {0x14f, Int(2), Int(4)};
const uint32_t RECV_150[] = {0x150, Int(2), Int(4)};
const uint32_t RECV_151[] = {0x151, Int(2), Int(4), Int(4)};
const uint32_t RECV_152[] = {0x152, Int(2), Int(4), Int(2), Int(1)};
const uint32_t RECV_153[] = {0x153, Int(4), Int(1), Int(1)};
const uint32_t RECV_154[] = {0x154, Int(4), Int(4)};
// Unlike 0x154, this message carries no value after the item, so the handler they share has to
// look at the id before it reads a second word.
const uint32_t RECV_155[] = {0x155, Int(4)};
const uint32_t RECV_156[] = {0x156, Int(4), Int(4), Int(4), Int(4)};
const uint32_t RECV_157[] = {0x157, Int(1), Int(1)};
const uint32_t RECV_158[] = {0x158, Int(4), Int(2)};
const uint32_t RECV_159[] = {0x159, Int(4), Int(1)};
const uint32_t RECV_15A[] = {0x15a, Int(4), Int(4)};
const uint32_t RECV_15C[] = {0x15c, Int(4), Int(4)};
// The seven Int fields after Group make up one entry, and RecvEquipSpec reads them as seven words
// per repetition.
const uint32_t RECV_15B[] = {0x15b,  Int(2), Group(7), Int(1), Int(2),
                             Int(1), Int(2), Int(2),   Int(2), Int(2)};
const uint32_t RECV_15D[] = {0x15d, ITEM_DEFINE_FIELDS};
const uint32_t RECV_15E[] = {0x15e, ITEM_DEFINE_FIELDS};
const uint32_t RECV_15F[] = {0x15f, Int(4), ITEM_DETAIL_FIELDS};
const uint32_t RECV_160[] = {0x160, ITEM_DEFINE_FIELDS, ITEM_DETAIL_FIELDS};
const uint32_t RECV_161[] = {0x161, ITEM_DEFINE_FIELDS, ITEM_DETAIL_FIELDS};
const uint32_t RECV_162[] = {0x162, Int(2), Int(4), ArrayCount(3, 2), ARRAY_DATA};
const uint32_t RECV_163[] = {0x163};
const uint32_t RECV_164[] = {0x164};
const uint32_t RECV_165[] = {0x165};
const uint32_t RECV_166[] = {0x166, Int(1)};
const uint32_t RECV_167[] = {0x167, Int(2), Int(2)};
const uint32_t RECV_168[] = {0x168, Int(1), Int(4)};
const uint32_t RECV_169[] = {0x169, Int(2), Int(4), ArrayCount(3, 2), ARRAY_DATA};
const uint32_t RECV_16A[] = {0x16a};
const uint32_t RECV_16B[] = {0x16b};
const uint32_t RECV_16C[] = {0x16c, Int(1)};

#undef ITEM_DEFINE_FIELDS
#undef ITEM_DETAIL_FIELDS

// Reads a decoded record field by field.
class CItemRecord
{
  public:
    // The cursor starts 4 bytes in because the first word of a record is the message id; handlers
    // serving several messages read that word separately. Nothing here checks bounds, so a handler
    // must not read more fields than its definition declares.
    explicit CItemRecord(const void* record) : m_at(static_cast<const uint8_t*>(record) + 4) {}
    // Copies the bytes instead of casting the pointer, which avoids any alignment or aliasing
    // trouble, and moves on one word so that the next call yields the next field.
    uint32_t Word()
    {
        uint32_t value;
        std::memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    // Same step as Word, but the four bytes are reinterpreted as a float and not converted from an
    // integer value.
    float Float()
    {
        float value;
        std::memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    // A text field sits in the record at a fixed width of chars UTF-16 units. At most chars - 1 of
    // them are taken, so a field of 8 yields up to 7 characters even when no terminator is found.
    std::u16string Text(unsigned chars)
    {
        std::u16string text;
        for (unsigned i = 0; i + 1 < chars; ++i) {
            char16_t c;
            std::memcpy(&c, m_at + 2 * i, 2);
            if (!c)
                break;
            text.push_back(c);
        }
        // The cursor moves by the whole field, not by the length found: a 3-character text in an
        // 8-unit field still advances 16 bytes. The next read would otherwise land inside the
        // unused part of the text.
        m_at += 2 * chars;
        return text;
    }

  private:
    const uint8_t* m_at;
};

// Reads the nine words of a definition block and narrows each to its member's size. The reader is
// taken by reference so that the cursor is left at the details block, which RecvDefine reads next
// for the longer messages.
ItemCliDefinition ReadDefinition(CItemRecord& r)
{
    ItemCliDefinition def;
    def.itemId = r.Word();
    def.fileId = r.Word();
    def.type = uint8_t(r.Word());
    def.byte1 = uint8_t(r.Word());
    def.word1 = uint16_t(r.Word());
    def.formulaPlusOne = uint16_t(r.Word());
    def.formulaParam = uint8_t(r.Word());
    def.flags = r.Word();
    def.unitValue = r.Word();
    return def;
}

ItemCliDetails ReadDetails(CItemRecord& r)
{
    ItemCliDetails details;
    details.value = r.Word();
    details.quantity = r.Word();
    details.baseName = r.Text(ITEM_NAME_CHARS);
    const uint32_t count = r.Word();
    // The count comes from the message, so the loop is also bounded by the room the definition
    // provides; a count above ITEM_MODIFIERS_MAX yields just the first ITEM_MODIFIERS_MAX
    // modifiers.
    for (uint32_t i = 0; i < count && i < ITEM_MODIFIERS_MAX; ++i)
        details.modifiers.push_back(r.Word());
    return details;
}

// Handlers. Each consumes its message; input that names nothing the client
// holds is dropped with a log line inside the operation it calls.

int RecvAssign(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    const uint32_t owner = r.Word();
    // At most one read may stand in an argument list. C++ leaves the evaluation order of arguments
    // open, so two reads in one call could swap fields; the earlier fields therefore go into
    // locals first. The other handlers follow the same rule.
    ItemCliAssign(item, owner, r.Float());
    return 1;
}

int RecvBookEntry(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t book = r.Word();
    const uint32_t entry = r.Word();
    // The strings own the text that the pointers refer to, so both arrays live until the call
    // below has returned. The pointers are valid only for that call.
    std::u16string texts[4];
    const char16_t* pointers[4];
    for (unsigned i = 0; i < 4; ++i) {
        texts[i] = r.Text(ITEM_BOOK_TEXT_CHARS);
        pointers[i] = texts[i].c_str();
    }
    ItemCliSetBookEntry(book, entry, pointers);
    return 1;
}

int RecvWantedFile(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    const uint32_t file = r.Word();
    // The message names a single file, so it is passed as a one-element list through the address
    // of the local.
    ItemCliFileTableAdd(item, 1, &file);
    return 1;
}

int RecvMarketEntry(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    ItemCliMarketAdd(item, a, b, r.Word());
    return 1;
}

int RecvMarketPublish(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t list = r.Word();
    ItemCliMarketPublish(list, r.Word());
    return 1;
}

int RecvTaken(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    ItemCliItemTaken(item, r.Word());
    return 1;
}

int RecvAgentRelay(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t value = r.Word();
    ItemCliAgentRelay(value, r.Word());
    return 1;
}

int RecvRelay1(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t value = r.Word();
    // Three messages with one value each share this handler, and the id in the record's first word
    // picks the UI message: 0x135 gives F1, 0x166 gives FF, and the remaining one, 0x16c, gives
    // 10A. A further row bound to this handler would also end up as 10A.
    uint32_t id;
    std::memcpy(&id, record, 4);
    const uint32_t ui = id == 0x135   ? ITEM_UI_MSG_F1
                        : id == 0x166 ? ITEM_UI_MSG_FF
                                      : ITEM_UI_MSG_10A;
    ItemCliBroadcast(ui, {value});
    return 1;
}

int RecvRelayNone(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    // Indexed by the distance from 0x163, so 0x164 picks entry 1, ITEM_UI_MSG_FD. The range test
    // below keeps 0x16a and 0x16b, which share the handler, from indexing past the three entries.
    static const uint32_t ui[] = {ITEM_UI_MSG_FC, ITEM_UI_MSG_FD, ITEM_UI_MSG_FE};
    const uint32_t msg = id >= 0x163 && id <= 0x165 ? ui[id - 0x163]
                         : id == 0x16a              ? ITEM_UI_MSG_108
                                                    : ITEM_UI_MSG_109;
    ItemCliBroadcast(msg, {});
    return 1;
}

int Recv136(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    ItemCliBroadcast(ITEM_UI_MSG_F2, {a, b});
    return 1;
}

int Recv168(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    ItemCliBroadcast(ITEM_UI_MSG_107, {a, b});
    return 1;
}

int Recv153(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    const uint32_t c = r.Word();
    ItemCliBroadcast(ITEM_UI_MSG_101, {a, b, c});
    return 1;
}

// 0x162 and 0x169: {a, b, value 0, value 1, value 2}; the count is not
// passed, unfilled values are zero.
int RecvRelayList(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    // The count has to be read even though it is not used, because the cursor moves only by
    // reading and the values follow it.
    r.Word(); // count
    const uint32_t v0 = r.Word();
    const uint32_t v1 = r.Word();
    const uint32_t v2 = r.Word();
    ItemCliBroadcast(id == 0x162 ? ITEM_UI_MSG_FB : ITEM_UI_MSG_106, {a, b, v0, v1, v2});
    return 1;
}

int RecvQuantity(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    ItemCliSetQuantity(item, r.Word());
    return 1;
}

int RecvCustomName(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    const std::u16string name = r.Text(ITEM_CUSTOM_NAME_CHARS);
    ItemCliSetCustomName(item, name.c_str());
    return 1;
}

int Recv13B(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t kind = r.Word();
    const uint32_t value = r.Word();
    // Only kind 3 reaches the UI, with a leading 0 ahead of the value. Any other kind is consumed
    // without effect.
    if (kind == 3)
        ItemCliBroadcast(ITEM_UI_MSG_E8, {0, value});
    return 1;
}

// Bound to 0x13c, which is accepted and has no effect on the client's state. It returns 1 like the
// other handlers.
int RecvIgnored(const void*, void*)
{
    return 1;
}

int RecvPutItem(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t item = r.Word();
    const uint32_t bag = r.Word();
    const uint32_t slot = r.Word();
    ItemCliItemPut(inventory, item, bag, slot);
    // The composite's content files are requested by the file code.
    return 1;
}

// Differs from RecvAttachBag by the kind word between the inventory and the bag slot. Bag slot and
// bag id are two different numbers and must keep this order.
int RecvCreateBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t kind = r.Word();
    const uint32_t bagSlot = r.Word();
    const uint32_t bagId = r.Word();
    const uint32_t size = r.Word();
    ItemCliBagCreate(inventory, kind, bagSlot, bagId, size, r.Word());
    return 1;
}

int RecvGold(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    // The amount is unsigned: 0x13f and 0x140 add it, 0x14e and 0x14f take it.
    const int64_t amount = r.Word();
    // The amount was widened to 64 bits before it is negated here. An 0x14e message with 250 thus
    // passes -250, whereas negating the 32-bit unsigned value would give 4294967046. The final
    // else stands for 0x14f, the last id bound to this handler.
    if (id == 0x13f)
        ItemCliAddGold(inventory, amount);
    else if (id == 0x14e)
        ItemCliAddGold(inventory, -amount);
    else if (id == 0x140)
        ItemCliAddGoldStorage(inventory, amount);
    else
        ItemCliAddGoldStorage(inventory, -amount);
    return 1;
}

// Serves both 0x141 and 0x144, which each carry just the inventory id and are treated alike.
int RecvDeleteInventory(const void* record, void*)
{
    CItemRecord r(record);
    ItemCliInventoryDelete(r.Word());
    return 1;
}

int RecvCompactBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    ItemCliBagCompact(inventory, r.Word());
    return 1;
}

int RecvCreateInventory(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    // The flag arrives as a number, and any non-zero value counts as true.
    ItemCliInventoryCreate(inventory, r.Word() != 0);
    return 1;
}

int RecvAttachBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t bagSlot = r.Word();
    const uint32_t bagId = r.Word();
    const uint32_t size = r.Word();
    ItemCliBagAttach(inventory, bagSlot, bagId, size, r.Word());
    return 1;
}

int RecvWeaponSet(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t set = r.Word();
    const uint32_t weapon = r.Word();
    ItemCliSetWeaponSet(inventory, set, weapon, r.Word());
    return 1;
}

int RecvActiveSet(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    ItemCliSetActiveWeaponSet(inventory, r.Word());
    return 1;
}

int RecvResizeBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t bagId = r.Word();
    ItemCliBagResize(inventory, bagId, r.Word());
    return 1;
}

int RecvMoveItem(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t item = r.Word();
    const uint32_t bag = r.Word();
    ItemCliItemMove(inventory, item, bag, r.Word());
    return 1;
}

// Takes two bag slots, whereas RecvResizeBag identifies its bag by bag id.
int RecvSwapBags(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t slot1 = r.Word();
    ItemCliBagSwapSlots(inventory, slot1, r.Word());
    return 1;
}

int RecvRemoveItem(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    ItemCliItemTake(inventory, r.Word());
    return 1;
}

int RecvRemoveBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    ItemCliBagRemove(inventory, r.Word());
    return 1;
}

int RecvHeldItem(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    ItemCliSetHeldItem(inventory, r.Word());
    return 1;
}

int RecvSwapItems(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t item1 = r.Word();
    ItemCliItemSwap(inventory, item1, r.Word());
    return 1;
}

int RecvDetachBag(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t item = r.Word();
    const uint32_t bag = r.Word();
    ItemCliBagDetach(inventory, item, bag, r.Word());
    return 1;
}

int RecvGoldValue(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    CItemRecord r(record);
    const uint32_t item = r.Word();
    // For 0x155 the value is set to 0 without touching the record, since that message ends after
    // the item. Only the chosen branch of the conditional is evaluated, so the second read happens
    // for 0x154 alone.
    ItemCliSetGoldValue(item, id == 0x154 ? r.Word() : 0);
    return 1;
}

int RecvKind(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    ItemCliSetKind(item, uint8_t(r.Word()));
    return 1;
}

int Recv15A(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    // Tells the UI only when both values are the same non-zero number: 5 and 5 broadcasts 5, while
    // 5 and 6, or 0 and 0, does nothing.
    if (a && a == b)
        ItemCliBroadcast(ITEM_UI_MSG_F5, {a});
    return 1;
}

// Handles three cases. Equal non-zero values only raise a UI message and remove nothing. Otherwise
// b, when non-zero, names an item to remove, and a, when non-zero, is announced afterwards. Two
// zeros do nothing.
int Recv15C(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t a = r.Word();
    const uint32_t b = r.Word();
    if (a && a == b) {
        ItemCliBroadcast(ITEM_UI_MSG_F9, {a});
        return 1;
    }
    if (b) {
        if (ItemCliItem* item = ItemCliFindItem(b)) {
            // The item leaves its inventory while the pointer is still good, and only then is it
            // removed by id. The broadcast comes last and passes the id, so the pointer is not
            // used after the removal.
            ItemCliInventoryDropItem(item);
            ItemCliRemoveItem(b);
            ItemCliBroadcast(ITEM_UI_MSG_REMOVED_F7, {b});
        } else {
            ItemCliDrop("remove: unknown item 0x%x", b);
        }
    }
    // Runs independently of the branch above: with a = 7 and b = 9, the UI hears of 7 even if item
    // 9 was unknown and only logged.
    if (a)
        ItemCliBroadcast(ITEM_UI_MSG_REMOVED_F6, {a});
    return 1;
}

int RecvEquipSpec(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t inventory = r.Word();
    const uint32_t count = r.Word();
    // Entries are stored flat with seven words each, so word 3 of entry 2 is at 2 * 7 + 3 = 17.
    // Zero-filling gives entries the message leaves out a defined value.
    uint32_t entries[ITEM_EQUIP_SPEC_ENTRIES * 7] = {};
    for (uint32_t i = 0; i < count && i < ITEM_EQUIP_SPEC_ENTRIES; ++i) {
        for (uint32_t v = 0; v < 7; ++v)
            entries[i * 7 + v] = r.Word();
    }
    ItemCliFillEquipSpec(inventory, count, entries);
    return 1;
}

int RecvDefine(const void* record, void*)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    CItemRecord r(record);
    const ItemCliDefinition def = ReadDefinition(r);
    // Four messages are told apart by two properties. 0x15d and 0x15e hold the definition alone,
    // so details must not be read from them; 0x160 and 0x161 go on with details. The last argument
    // is true for 0x15e and 0x161.
    if (id == 0x15d || id == 0x15e) {
        ItemCliDefine(def, nullptr, id == 0x15e);
        return 1;
    }
    const ItemCliDetails details = ReadDetails(r);
    ItemCliDefine(def, &details, id == 0x161);
    return 1;
}

// Here the item id stands in front of the details block, because the message has no definition
// block that would supply it.
int RecvDetails(const void* record, void*)
{
    CItemRecord r(record);
    const uint32_t item = r.Word();
    ItemCliStoreDetails(item, ReadDetails(r));
    return 1;
}

// ---------------------------------------------------------------------------
// Sending

class CItemSend
{
  public:
    explicit CItemSend(uint32_t id) { Word(id); }
    CItemSend& Word(uint32_t value)
    {
        // The id counts too, so a message has room for 15 further words. List goes through Word as
        // well and falls under the same limit.
        ASSERT_MSG(m_count < arrsize(m_words), "m_count < arrsize(m_words)");
        m_words[m_count++] = value;
        return *this;
    }
    // A counted list: its count, then room for max elements of elementBytes.
    CItemSend& List(unsigned count, unsigned max, unsigned elementBytes, const uint32_t* values)
    {
        Word(count);
        // Zeroed so that elements beyond count go out as 0 and not as leftover stack bytes.
        uint8_t area[16] = {};
        ASSERT_MSG(max * elementBytes <= sizeof(area) && count <= max, "list size");
        // Copies the first elementBytes bytes of each value, which are its low-order part on a
        // little-endian machine. Elements narrower than a word end up packed next to each other.
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(area + i * elementBytes, &values[i], elementBytes);
        // Covers the room for max elements, not just the used ones, so that the fields behind the
        // list keep a fixed position. The step rounds up to whole words: three 2-byte elements
        // take 6 bytes and produce two words.
        for (unsigned at = 0; at < max * elementBytes; at += 4) {
            uint32_t word;
            std::memcpy(&word, area + at, 4);
            Word(word);
        }
        return *this;
    }
    void Send()
    {
        // With no connection the message is dropped silently. The requests below do not learn of
        // this, so a true result means that their checks passed, not that anything was sent.
        if (MsgConn* conn = s_itemcliConnection())
            MsgConnSend(conn, m_count * 4, m_words);
    }

  private:
    // Left uninitialized on purpose of size only: Send passes m_count * 4 bytes, so words that
    // were never appended do not go out.
    uint32_t m_words[16];
    unsigned m_count = 0;
};

// Common precondition of the requests that name an item: the id is non-zero and ItemCliValidate
// accepts it. Callers that also need the item's data use ItemCliFindItem instead.
bool Live(uint32_t itemId)
{
    return itemId && ItemCliValidate(itemId);
}

// The own inventory's bag id at a bag slot (-1 or 21: 0).
uint32_t OwnBagId(int bagSlot)
{
    if (bagSlot == -1 || bagSlot == int(ITEM_BAG_SLOT_NONE))
        return 0;
    // A slot outside the valid range also yields 0, so a caller cannot tell it from the two slots
    // handled above. ItemCliSendItemPage therefore tests for those two itself before it treats 0
    // as a failure.
    return bagSlot >= 0 && bagSlot < int(ITEM_BAG_SLOTS) ? ItemCliBagGetId(bagSlot) : 0;
}

// The bag of a move or split request: bag slot -1 is the first free basic
// bag. Null when the request cannot be made.
const ItemCliBag* MoveTarget(const ItemCliItem* item, int bagSlot, uint32_t slot)
{
    // A null item is accepted as input, which lets callers pass the result of ItemCliFindItem
    // straight in. The own inventory must exist before it is dereferenced below.
    if (!item || !ItemCliHasOwnInventory())
        return nullptr;
    if (bagSlot == -1)
        bagSlot = int(ItemCliFirstFreeBasicBag());
    // Placed after the substitution so that it also checks the slot number returned by
    // ItemCliFirstFreeBasicBag before it is used as an index.
    if (bagSlot < 0 || bagSlot >= int(ITEM_BAG_SLOTS))
        return nullptr;
    const ItemCliBag* bag = ItemCliGetContext()->ownInventory->bag[bagSlot];
    // Refuses an empty bag slot, a slot past the end of the bag and a move onto the item's present
    // place. In a bag of 20 slots, 0 to 19 pass. Whether another item occupies the target is not
    // tested here.
    if (!bag || slot >= bag->slots.size() || (item->holder == bag && item->slot == slot))
        return nullptr;
    return bag;
}

} // namespace

// Each row pairs a definition with its length in words, the id included. The array size is fixed
// by ITEM_SEND_ROW_COUNT, so a new message needs that constant raised as well; raising it without
// adding a row would leave a zeroed row at the end.
const MsgSendRow ITEM_SEND_ROWS[ITEM_SEND_ROW_COUNT] = {
#define ROW(name)                                                                                  \
    {                                                                                              \
        name, arrsize(name)                                                                        \
    }
    ROW(SEND_63), ROW(SEND_64), ROW(SEND_65), ROW(SEND_66), ROW(SEND_67), ROW(SEND_68),
    ROW(SEND_69), ROW(SEND_6A), ROW(SEND_6B), ROW(SEND_6C), ROW(SEND_6D), ROW(SEND_6E),
    ROW(SEND_6F), ROW(SEND_70), ROW(SEND_71), ROW(SEND_72), ROW(SEND_73), ROW(SEND_75),
    ROW(SEND_76), ROW(SEND_77), ROW(SEND_78), ROW(SEND_79), ROW(SEND_7A), ROW(SEND_7D),
    ROW(SEND_7E), ROW(SEND_7F), ROW(SEND_80), ROW(SEND_81), ROW(SEND_7B), ROW(SEND_7C),
    ROW(SEND_82), ROW(SEND_83), ROW(SEND_84), ROW(SEND_85),
#undef ROW
};

// Binds each incoming definition to the handler that reads it, so the field order of the two must
// agree. Where several rows share a handler, that handler either treats them alike or branches on
// the id. Row 0 is also what ItemCliRegisterTables uses to detect an earlier registration.
const MsgRecvRow ITEM_RECV_ROWS[ITEM_RECV_ROW_COUNT] = {
#define ROW(name, handler)                                                                         \
    {                                                                                              \
        name, arrsize(name), handler                                                               \
    }
    ROW(RECV_134, RecvAssign),
    ROW(RECV_135, RecvRelay1),
    ROW(RECV_136, Recv136),
    ROW(RECV_137, RecvBookEntry),
    ROW(RECV_138, RecvQuantity),
    ROW(RECV_139, RecvCustomName),
    ROW(RECV_13A, RecvWantedFile),
    ROW(RECV_13B, Recv13B),
    ROW(RECV_13C, RecvIgnored),
    ROW(RECV_13D, RecvPutItem),
    ROW(RECV_13E, RecvCreateBag),
    ROW(RECV_13F, RecvGold),
    ROW(RECV_140, RecvGold),
    ROW(RECV_141, RecvDeleteInventory),
    ROW(RECV_142, RecvCompactBag),
    ROW(RECV_143, RecvCreateInventory),
    ROW(RECV_144, RecvDeleteInventory),
    ROW(RECV_145, RecvAttachBag),
    ROW(RECV_146, RecvWeaponSet),
    ROW(RECV_147, RecvActiveSet),
    ROW(RECV_148, RecvResizeBag),
    ROW(RECV_14A, RecvMoveItem),
    ROW(RECV_14B, RecvSwapBags),
    ROW(RECV_14C, RecvRemoveItem),
    ROW(RECV_14D, RecvRemoveBag),
    ROW(RECV_14E, RecvGold),
    ROW(RECV_14F, RecvGold),
    ROW(RECV_150, RecvHeldItem),
    ROW(RECV_151, RecvSwapItems),
    ROW(RECV_152, RecvDetachBag),
    ROW(RECV_153, Recv153),
    ROW(RECV_154, RecvGoldValue),
    ROW(RECV_155, RecvGoldValue),
    ROW(RECV_156, RecvMarketEntry),
    ROW(RECV_157, RecvMarketPublish),
    ROW(RECV_158, RecvTaken),
    ROW(RECV_159, RecvKind),
    ROW(RECV_15A, Recv15A),
    ROW(RECV_15C, Recv15C),
    ROW(RECV_15B, RecvEquipSpec),
    ROW(RECV_15D, RecvDefine),
    ROW(RECV_15E, RecvDefine),
    ROW(RECV_15F, RecvDetails),
    ROW(RECV_160, RecvDefine),
    ROW(RECV_161, RecvDefine),
    ROW(RECV_162, RecvRelayList),
    ROW(RECV_163, RecvRelayNone),
    ROW(RECV_164, RecvRelayNone),
    ROW(RECV_165, RecvRelayNone),
    ROW(RECV_166, RecvRelay1),
    ROW(RECV_167, RecvAgentRelay),
    ROW(RECV_168, Recv168),
    ROW(RECV_169, RecvRelayList),
    ROW(RECV_16A, RecvRelayNone),
    ROW(RECV_16B, RecvRelayNone),
    ROW(RECV_16C, RecvRelay1),
#undef ROW
};

void ItemCliRegisterTables()
{
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    const bool registered = channel && MsgChannelGetRecvDef(channel, ITEM_RECV_ROWS[0].cmds[0]);
    // The reference was needed only for the lookup and is given back before any registration.
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT,
                           ITEM_RECV_ROWS, ITEM_RECV_ROW_COUNT);
}

void ItemCliSetConnectionProc(MsgConn* (*connection)())
{
    // Passing null restores the default provider, so the stored pointer can be called without a
    // test.
    s_itemcliConnection = connection ? connection : GcApiGetGameConnection;
}

// ---------------------------------------------------------------------------
// Requests

bool ItemCliSendItem63(uint32_t itemId)
{
    if (!Live(itemId))
        return false;
    CItemSend(0x63).Word(itemId).Send();
    return true;
}

bool ItemCliSendItemPair64(uint32_t sourceItemId, uint32_t targetItemId, uint8_t value)
{
    if (!Live(sourceItemId) || !Live(targetItemId))
        return false;
    CItemSend(0x64).Word(sourceItemId).Word(targetItemId).Word(value).Send();
    return true;
}

bool ItemCliSendItemPage(uint32_t itemId, uint32_t page, int bagSlot, uint8_t value)
{
    // Valid pages are 0 to 17.
    if (!Live(itemId) || page >= 18)
        return false;
    uint32_t bagId = 0;
    // Slot -1 and ITEM_BAG_SLOT_NONE mean that no bag is named, and 0 is sent as the bag id. Any
    // other slot must lead to a bag of the own inventory, otherwise the request is refused and not
    // sent with 0.
    if (bagSlot != -1 && bagSlot != int(ITEM_BAG_SLOT_NONE)) {
        if (!ItemCliHasOwnInventory() || !(bagId = OwnBagId(bagSlot)))
            return false;
    }
    CItemSend(0x65).Word(itemId).Word(page).Word(bagId).Word(value).Send();
    return true;
}

// Only asks for the destruction; the local item is left as it is here.
bool ItemCliDestroyItem(uint32_t itemId)
{
    if (!Live(itemId))
        return false;
    CItemSend(0x67).Word(itemId).Send();
    return true;
}

bool ItemCliDyeMix(uint32_t targetItemId, unsigned dyeItemCount, const uint32_t* dyeItemIds)
{
    if (!Live(targetItemId) || !dyeItemCount || dyeItemCount > ITEM_DYE_MIX_MAX)
        return false;
    // All ids are checked before the record is built, so one stale dye item rejects the whole mix
    // and no partial list is sent.
    for (unsigned i = 0; i < dyeItemCount; ++i) {
        if (!Live(dyeItemIds[i]))
            return false;
    }
    CItemSend(0x68).Word(targetItemId).List(dyeItemCount, ITEM_DYE_MIX_MAX, 4, dyeItemIds).Send();
    return true;
}

bool ItemCliEquipBag(uint32_t itemId, uint32_t position)
{
    // Looks up the item itself because the type and openedBag are needed. Only a bag that is not
    // yet opened qualifies; ItemCliOpenBag has the opposite condition.
    const ItemCliItem* item = itemId ? ItemCliFindItem(itemId) : nullptr;
    if (!item || item->data.type != ITEM_TYPE_BAG || item->openedBag)
        return false;
    // Positions are 0-based for the caller and 1-based in the message, so position 0 is sent as 1.
    CItemSend(0x69).Word(itemId).Word(position + 1).Send();
    return true;
}

bool ItemCliApplyItem(uint32_t sourceItemId, uint32_t targetItemId)
{
    if (!Live(sourceItemId) || !Live(targetItemId))
        return false;
    CItemSend(0x6a).Word(sourceItemId).Word(targetItemId).Send();
    return true;
}

// Only the item is checked; value is passed on as given.
bool ItemCliUseItemWith(uint32_t itemId, uint32_t value)
{
    if (!Live(itemId))
        return false;
    CItemSend(0x6b).Word(itemId).Word(value).Send();
    return true;
}

bool ItemCliRemove(uint32_t itemId)
{
    if (!Live(itemId))
        return false;
    CItemSend(0x6e).Word(itemId).Send();
    return true;
}

bool ItemCliMoveItem(uint32_t itemId, int bagSlot, uint32_t slot)
{
    // The bag id is taken from the bag that was found, so a bagSlot of -1 is already resolved to a
    // real bag when the message is built.
    const ItemCliBag* bag = MoveTarget(ItemCliFindItem(itemId), bagSlot, slot);
    if (!bag)
        return false;
    CItemSend(0x70).Word(itemId).Word(bag->bagId).Word(slot).Send();
    return true;
}

bool ItemCliSendSlot6Bag(int bagSlot)
{
    // Accepts no slot but 6, and that slot must hold a bag, since the message carries its bag id.
    if (bagSlot != 6 || !ItemCliHasOwnInventory() || !ItemCliBagGetId(6))
        return false;
    CItemSend(0x71).Word(ItemCliBagGetId(6)).Send();
    return true;
}

bool ItemCliSendBagSlot(int bagSlot, int value)
{
    if (bagSlot < 0 || value < 0 || bagSlot >= int(ITEM_BAG_SLOTS) || !ItemCliHasOwnInventory() ||
        !ItemCliBagGetId(bagSlot))
        return false;
    // Sends the slot number itself, unlike ItemCliSendSlot6Bag. The bag id is looked up above only
    // to make sure that a bag is there.
    CItemSend(0x72).Word(uint32_t(bagSlot)).Word(uint32_t(value)).Send();
    return true;
}

bool ItemCliMoveQuantity(uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t slot)
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    const ItemCliBag* bag = MoveTarget(item, bagSlot, slot);
    // The order of the two tests matters: MoveTarget returns null for a null item, so a non-null
    // bag proves that item can be dereferenced. From a stack of 10, a quantity of 10 passes and 11
    // is refused.
    if (!bag || item->quantity < quantity)
        return false;
    CItemSend(0x73).Word(itemId).Word(quantity).Word(bag->bagId).Word(slot).Send();
    return true;
}

bool ItemCliTransferItem(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId)
{
    // The target inventory must be known to the client and both items must be live before anything
    // is sent.
    if (!targetInventoryId || !ItemCliFindInventory(targetInventoryId) || !Live(sourceItemId) ||
        !Live(targetItemId))
        return false;
    CItemSend(0x75).Word(targetInventoryId).Word(sourceItemId).Word(targetItemId).Send();
    return true;
}

// This request and the other void ones check nothing and have no refusal to report, which is why
// they return no result.
void ItemCliSendRequest76()
{
    CItemSend(0x76).Send();
}

void ItemCliSendRequest77()
{
    CItemSend(0x77).Send();
}

void ItemCliSendRequest78()
{
    CItemSend(0x78).Send();
}

void ItemCliSendRequest79(uint8_t value)
{
    CItemSend(0x79).Word(value).Send();
}

void ItemCliSendRequest7A(uint32_t a, uint32_t b)
{
    CItemSend(0x7a).Word(a).Word(b).Send();
}

bool ItemCliApplyUpgrade(uint8_t value, uint32_t upgradeItemId)
{
    if (!Live(upgradeItemId))
        return false;
    CItemSend(0x7d).Word(value).Word(upgradeItemId).Send();
    return true;
}

bool ItemCliSendToInventory(uint32_t targetInventoryId, uint32_t targetItemId)
{
    if (!targetInventoryId || !ItemCliFindInventory(targetInventoryId) || !Live(targetItemId))
        return false;
    CItemSend(0x7e).Word(targetInventoryId).Word(targetItemId).Send();
    return true;
}

void ItemCliSendRequest7F()
{
    CItemSend(0x7f).Send();
}

void ItemCliSendRequest80()
{
    CItemSend(0x80).Send();
}

bool ItemCliOpenBag(uint32_t itemId, int bagSlot, uint32_t position)
{
    const ItemCliItem* item = itemId ? ItemCliFindItem(itemId) : nullptr;
    // Requires a bag that is already open, the reverse of ItemCliEquipBag.
    if (!item || !item->openedBag || !ItemCliHasOwnInventory())
        return false;
    // Here a bag id of 0 is sent as it is, so slot -1, ITEM_BAG_SLOT_NONE and a slot out of range
    // do not stop the request. The position is again sent 1-based.
    CItemSend(0x7b).Word(itemId).Word(OwnBagId(bagSlot)).Word(position + 1).Send();
    return true;
}

bool ItemCliSendRequest7C(uint32_t itemId)
{
    if (!Live(itemId))
        return false;
    CItemSend(0x7c).Word(itemId).Send();
    return true;
}

bool ItemCliSetSlotColor(uint32_t equipSlot, uint32_t color)
{
    // Both values are checked against their exclusive limits; no inventory or item is needed.
    if (equipSlot >= ITEM_EQUIP_SLOTS || color >= ITEM_COLORS)
        return false;
    CItemSend(0x82).Word(equipSlot).Word(color).Send();
    return true;
}

bool ItemCliClearEquipSpec(uint32_t inventoryId)
{
    ItemCliInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        return false;
    // An inventory without a spec gets an empty one first. An existing spec keeps its entries and
    // is only marked invalid below.
    if (!inventory->hasEquipSpec) {
        inventory->hasEquipSpec = true;
        inventory->equipSpec = {};
    }
    // The local state changes before the message goes out and does so even when there is no
    // connection.
    inventory->equipSpecValid = false;
    CItemSend(0x83).Word(inventoryId).Send();
    return true;
}

bool ItemCliRequestPvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, unsigned unlockCount,
                           const uint32_t* unlockIds, uint8_t value1, uint32_t equipSlot,
                           uint8_t value2)
{
    // equipSlot may equal ITEM_EQUIP_SLOTS here, one more than ItemCliSetSlotColor accepts, while
    // pvpItemIndex must stay below its count.
    if (!ItemCliFindInventory(inventoryId) || unlockCount > ITEM_UPGRADE_SLOTS ||
        pvpItemIndex >= ITEM_PVP_ITEM_COUNT || equipSlot > ITEM_EQUIP_SLOTS)
        return false;
    uint32_t low[ITEM_UPGRADE_SLOTS_MAX] = {};
    for (unsigned i = 0; i < unlockCount; ++i) {
        // The range is tested on the full 32-bit id, before the mask below could turn a large id
        // into a small one.
        if (unlockIds[i] >= ITEM_PVP_UNLOCK_COUNT)
            return false;
        low[i] = unlockIds[i] & 0xFFFF;
    }
    // The list travels as 16-bit values.
    uint16_t packed[ITEM_UPGRADE_SLOTS_MAX * 2] = {};
    // Entries past unlockCount stay 0. On a little-endian machine the ids 5 and 7 become the words
    // 0x00070005 and 0.
    for (unsigned i = 0; i < unlockCount; ++i)
        packed[i] = uint16_t(low[i]);
    uint32_t words[2];
    std::memcpy(words, packed, sizeof(words));
    CItemSend record(0x84);
    // The count goes out next to both list words, used or not, so that the three fields behind the
    // list keep their place.
    record.Word(inventoryId).Word(pvpItemIndex).Word(unlockCount).Word(words[0]).Word(words[1]);
    record.Word(value1).Word(equipSlot).Word(value2).Send();
    return true;
}

void ItemCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    // Builds the tables for the opposite end of the conversation: what the client receives is what
    // the peer sends, so the two row sets change places and their counts with them. Only
    // definition and length are taken over, as sending needs no handler.
    MsgSendRow send[ITEM_RECV_ROW_COUNT];
    for (unsigned i = 0; i < ITEM_RECV_ROW_COUNT; ++i)
        send[i] = {ITEM_RECV_ROWS[i].cmds, ITEM_RECV_ROWS[i].count};
    MsgRecvRow recv[ITEM_SEND_ROW_COUNT];
    // Every message the client can send goes to the one dispatch procedure, which has to tell them
    // apart itself.
    for (unsigned i = 0; i < ITEM_SEND_ROW_COUNT; ++i)
        recv[i] = {ITEM_SEND_ROWS[i].cmds, ITEM_SEND_ROWS[i].count, dispatch};
    MsgChannelRegister(channelKey, owner, send, ITEM_RECV_ROW_COUNT, recv, ITEM_SEND_ROW_COUNT);
}
