/*
 * Keeps the client's account state in a context held in a property slot, and connects the account
 * messages of the game channel to the handlers that change it. A received record is decoded by its
 * row's definition and passed to that row's handler. The feature handler updates an array sorted
 * by id and then broadcasts the change to the frames and to an optional observer. The count
 * queries search the same array, so they depend on its order. The tables must be registered on the
 * channel before its messages can reach the handlers.
 */
#include "game/account/accountcliint.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/frame/frame.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/char/cli/charmsgmodulesint.h"
#include "game/const/constaccount.h"

#include <cstring>

using namespace charmsgmodules;

namespace {

// One observer at most: setting another replaces it, and null turns the extra call off.
AccountCliUiObserver s_accountObserver;

void* AccountcliCreate()
{
    return MEM_NEW(AccountCliContext);
}

void AccountcliDestroy(void* value)
{
    AccountCliContext* context = static_cast<AccountCliContext*>(value);
    // The templates live inside the context, so they go before its memory does.
    AccountCliTemplatesDestroy(&context->templates);
    MEM_DELETE(context);
}

// Its one static object registers the slot's create and destroy procedures during static
// initialization.
struct CAccountcliRegister
{
    CAccountcliRegister()
    {
        PropRegisterCreate(PROP_SLOT_ACCOUNT, AccountcliCreate);
        PropRegisterDestroy(PROP_SLOT_ACCOUNT, AccountcliDestroy);
    }
} s_accountcliRegister;

// The index of the feature's entry, or where it belongs.
unsigned AccountcliFeatureFind(const TArray<AccountCliFeature>& features, uint32_t id)
{
    // Binary search for the first id not below the wanted one, over ids in ascending order. With
    // ids 3, 9, 12, a search for 10 moves low to 2 and returns 2, where 10 would go; an empty
    // array gives 0.
    unsigned low = 0, high = features.Count();
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (features[mid].id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const AccountCliFeature* AccountcliFeatureGet(uint32_t id)
{
    const TArray<AccountCliFeature>& features = AccountCliGetContext()->features;
    const unsigned at = AccountcliFeatureFind(features, id);
    // The pointer goes into the array itself, so it holds only until a feature is inserted or the
    // array is cleared.
    return at < features.Count() && features[at].id == id ? &features[at] : nullptr;
}

// The words of a decoded record after its id.
void AccountcliWords(const void* record, uint32_t* words, unsigned count)
{
    std::memcpy(words, static_cast<const uint8_t*>(record) + 4, count * 4);
}

int AccountcliRecvFeature(const void* record, void*)
{
    uint32_t words[3];
    AccountcliWords(record, words, 3);
    // A dropped record still returns 1, as a stored one does.
    if (words[0] >= ACCOUNT_FEATURES) {
        LOG_AT(2, "Account: feature %u out of range dropped", words[0]);
        return 1;
    }
    TArray<AccountCliFeature>& features = AccountCliGetContext()->features;
    const unsigned at = AccountcliFeatureFind(features, words[0]);
    // The end test comes first, since an index equal to the count must not be read.
    if (at == features.Count() || features[at].id != words[0]) {
        features.Push({});
        // Shifts from the back so that no entry is overwritten before it is moved. Inserting 5
        // into 3, 9 grows the array to three, moves 9 to index 2 and leaves index 1 for 5.
        for (unsigned i = features.Count() - 1; i > at; --i)
            features[i] = features[i - 1];
    }
    features[at] = {words[0], words[1], words[2]};
    // A copy is broadcast, so a receiver that changes the array cannot alter the record under the
    // others.
    const AccountCliFeature rec = features[at];
    AccountCliBroadcast(ACCOUNT_UI_MSG_FEATURE, &rec);
    return 1;
}

int AccountcliRecvNotice(const void* record, void*)
{
    const char16_t* text =
        reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 4);
    AccountCliBroadcast(ACCOUNT_UI_MSG_NOTICE, text);
    return 1;
}

// Each definition starts with its message id, and the fields follow in the order the handler reads
// them.
const uint32_t DEF_ACCOUNT_RECV_0F[] = {0x0f, Int(2), Int(2), Int(2)};
const uint32_t DEF_ACCOUNT_RECV_10[] = {0x10, Int(1)};
const uint32_t DEF_ACCOUNT_RECV_11[] = {0x11, Int(2)};
const uint32_t DEF_ACCOUNT_RECV_12[] = {0x12, Int(2)};
const uint32_t DEF_ACCOUNT_RECV_16[] = {0x16, Text(ACCOUNT_NOTICE_CHARS)};
const uint32_t DEF_ACCOUNT_RECV_17[] = {0x17, Int(1), Int(1), Int(4), Int(4), Int(1)};
const uint32_t DEF_ACCOUNT_RECV_18[] = {0x18, ArrayCount(8, 2), ARRAY_DATA};
const uint32_t DEF_ACCOUNT_RECV_19[] = {0x19, Int(2), Int(1), Group(64), Int(4)};
const uint32_t DEF_ACCOUNT_RECV_1A[] = {0x1a, Int(2), Group(64), Int(4)};
const uint32_t DEF_ACCOUNT_RECV_1B[] = {0x1b};
const uint32_t DEF_ACCOUNT_RECV_1C[] = {0x1c, Int(2), Int(1)};
const uint32_t DEF_ACCOUNT_RECV_1D[] = {0x1d, ArrayCount(128, 2), ARRAY_DATA};

} // namespace

const MsgRecvRow ACCOUNT_RECV_ROWS[ACCOUNT_RECV_ROW_COUNT] = {
    {DEF_ACCOUNT_RECV_0F, arrsize(DEF_ACCOUNT_RECV_0F), AccountcliRecvFeature},
    {DEF_ACCOUNT_RECV_10, arrsize(DEF_ACCOUNT_RECV_10), AccountCliRecvFlagClear},
    {DEF_ACCOUNT_RECV_11, arrsize(DEF_ACCOUNT_RECV_11), AccountCliRecvPvpRemove},
    {DEF_ACCOUNT_RECV_12, arrsize(DEF_ACCOUNT_RECV_12), AccountCliRecvSkillClear},
    {DEF_ACCOUNT_RECV_16, arrsize(DEF_ACCOUNT_RECV_16), AccountcliRecvNotice},
    {DEF_ACCOUNT_RECV_17, arrsize(DEF_ACCOUNT_RECV_17), AccountCliRecvFlagSet},
    {DEF_ACCOUNT_RECV_18, arrsize(DEF_ACCOUNT_RECV_18), AccountCliRecvFlagsReplace},
    {DEF_ACCOUNT_RECV_19, arrsize(DEF_ACCOUNT_RECV_19), AccountCliRecvPvpSet},
    {DEF_ACCOUNT_RECV_1A, arrsize(DEF_ACCOUNT_RECV_1A), AccountCliRecvPvpStage},
    {DEF_ACCOUNT_RECV_1B, arrsize(DEF_ACCOUNT_RECV_1B), AccountCliRecvPvpCommit},
    {DEF_ACCOUNT_RECV_1C, arrsize(DEF_ACCOUNT_RECV_1C), AccountCliRecvSkillSet},
    {DEF_ACCOUNT_RECV_1D, arrsize(DEF_ACCOUNT_RECV_1D), AccountCliRecvSkillsReplace},
};

AccountCliContext* AccountCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_ACCOUNT);
    // Created on first use, so callers here use the result without a null test.
    if (!context) {
        context = AccountcliCreate();
        PropContextSetSlot(PROP_SLOT_ACCOUNT, context);
    }
    return static_cast<AccountCliContext*>(context);
}

void AccountCliBroadcast(uint32_t msgId, const void* param)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(param), nullptr);
    if (s_accountObserver)
        s_accountObserver(msgId, param);
}

void AccountCliSetUiObserver(AccountCliUiObserver observer)
{
    s_accountObserver = observer;
}

void AccountCliOnConnect() {}

void AccountCliReset()
{
    AccountCliGetContext()->features.Clear();
    AccountCliUnlocksReset();
}

uint32_t AccountCliFeatureGetCount(uint32_t featureId)
{
    const AccountCliFeature* feature = AccountcliFeatureGet(featureId);
    return feature ? feature->count : 0;
}

uint32_t AccountCliFeatureGetAvailable(uint32_t featureId)
{
    const AccountCliFeature* feature = AccountcliFeatureGet(featureId);
    // The comparison keeps the unsigned subtraction from wrapping: a count of 3 with 5 used gives
    // 0, not 4294967294.
    return feature && feature->count > feature->used ? feature->count - feature->used : 0;
}

void AccountCliRegisterTables()
{
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    // The first row's id stands for the whole table, which is registered in one call; this keeps a
    // repeated call from registering it twice.
    const bool registered = channel && MsgChannelGetRecvDef(channel, ACCOUNT_RECV_ROWS[0].cmds[0]);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, ACCOUNT_RECV_ROWS,
                           ACCOUNT_RECV_ROW_COUNT);
}

void AccountCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc)
{
    // The peer sends by the same definitions the client receives by, so the two layouts cannot
    // drift apart.
    MsgSendRow send[ACCOUNT_RECV_ROW_COUNT];
    for (unsigned i = 0; i < ACCOUNT_RECV_ROW_COUNT; ++i)
        send[i] = {ACCOUNT_RECV_ROWS[i].cmds, ACCOUNT_RECV_ROWS[i].count};
    MsgChannelRegister(channelKey, owner, send, ACCOUNT_RECV_ROW_COUNT, nullptr, 0);
}
