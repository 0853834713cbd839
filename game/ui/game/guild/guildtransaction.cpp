/*
 * Runs guild actions as transactions: sends the request to the guild client and reports the result
 * to the player. TransactionStart stores a record with the action's kind and name and sends the
 * request under a new id; GuildTransactionOnResult finds the record by that id, which comes back
 * as the cookie. Success is shown as a communication message, failure in an error frame. One
 * shared manager holds the records and must exist before TransactionStart; results that arrive
 * without a manager are ignored.
 */
#include "game/ui/game/guild/guildtransaction.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/ui/uierror.h"
#include "game/ui/uiurl.h"
#include "game/const/const.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const uint32_t GUILDTRANS_TEXT_GENERIC = 617;
const uint32_t GUILDTRANS_TEXT_CODE_11 = 71292;
const uint32_t GUILDTRANS_CODE_11 = 11;
const int32_t GUILDTRANS_COMM_TYPE = 10;
// The sound of joining a guild.
const char16_t GUILDTRANS_JOIN_SOUND[] = {0x11eb, 0x0102, 0};

// The kinds' names, for the generic error.
const uint32_t GUILDTRANS_KIND_NAMES[TRANSACTIONS] = {CONST_TEXT_NONE,
                                                      595,
                                                      596,
                                                      605,
                                                      593,
                                                      592,
                                                      599,
                                                      594,
                                                      607,
                                                      598,
                                                      600,
                                                      602,
                                                      603,
                                                      604,
                                                      610,
                                                      624,
                                                      606,
                                                      27532,
                                                      27533};
// Indexed by kind, like GUILDTRANS_KIND_NAMES. A new kind needs its entry at the same place in
// both; one missing at the end becomes 0 without a compile error.
const uint32_t GUILDTRANS_SUCCESS[TRANSACTIONS] = {
    CONST_TEXT_NONE, 1836,  1837, 27934, 1846, 1845, 27935,
    27932,           27933, 1840, 1841,  1847, 1848, 1849,
    27936,           27937, 1851, 27938, 27939};

struct GuildTransErrorRow
{
    uint32_t kind;
    uint32_t code;
    uint32_t textId;
};
// Matches every code, so its row has to stand after the specific rows of its kind, as the first
// match wins. For kind 3, code 19 gives 643, while code 50 falls to 641.
const uint32_t GUILDTRANS_ANY = ~0u;
const GuildTransErrorRow GUILDTRANS_ERRORS[] = {
    {1, 25, 619},    {1, 26, 620},    {1, 29, 621},    {2, 25, 622},
    {2, 26, 623},    {3, 10, 1852},   {3, 19, 643},    {3, GUILDTRANS_ANY, 641},
    {4, 3, 34372},   {4, 17, 642},    {7, 3, 34372},   {7, 17, 642},
    {5, 17, 1835},   {8, 17, 1835},   {6, 3, 1842},    {6, 4, 32230},
    {6, 5, 1843},    {6, 6, 32926},   {6, 7, 28236},   {6, 13, 28234},
    {6, 15, 28235},  {6, 22, 31698},  {6, 23, 28237},  {6, 25, 632},
    {9, 12, 629},    {9, 14, 625},    {9, 15, 626},    {9, 16, 628},
    {9, 18, 627},    {9, 21, 630},    {9, 23, 631},    {9, 25, 632},
    {9, 26, 633},    {10, 12, 629},   {10, 14, 625},   {10, 15, 626},
    {10, 16, 628},   {10, 18, 627},   {10, 21, 630},   {10, 23, 631},
    {10, 25, 632},   {10, 26, 633},   {11, 19, 643},   {11, 25, 634},
    {11, 26, 635},   {13, 19, 643},   {13, 25, 634},   {13, 26, 635},
    {12, 13, 28239}, {12, 25, 28238}, {14, 20, 28240}, {15, 19, 643},
    {15, 20, 28241}, {16, 25, 637},   {16, 26, 638},   {16, 29, 639},
    {17, 17, 1838},  {17, 25, 1839},  {18, 17, 27928}, {18, 25, 27929},
};

// What the report needs once the answer comes. The name is a copy, so the caller's string needn't
// last until then.
struct GuildTransRecord
{
    uint32_t kind;
    uint32_t id;
    char16_t name[GUILD_NAME_CHARS];
};

struct GuildTransManager
{
    uint32_t parent = 0;
    // Starts at 1 because TransactionStart returns 0 for a transaction that is no longer pending.
    uint32_t nextId = 1;
    std::vector<GuildTransRecord> pending;
};

std::unique_ptr<GuildTransManager> s_transactionMgr;

// Needs a manager, which its callers check first. The pointer goes into the vector and holds only
// until a record is added or removed.
const GuildTransRecord* GuildtransFind(uint32_t id)
{
    for (const GuildTransRecord& record : s_transactionMgr->pending)
        if (record.id == id)
            return &record;
    return nullptr;
}

const char16_t* GuildtransText(const GuildTransactionArg* operand)
{
    return operand && operand->text ? operand->text : u"";
}

// Calls the guild client's request of the kind.
void GuildtransSend(uint32_t kind, const GuildTransactionArg* operand, uint32_t id)
{
    // Answers to invitations and the removal of a guild use this value, the other kinds with an
    // operand its text. A missing operand counts as 0 or as an empty text.
    const uint32_t value = operand ? operand->value : 0;
    switch (kind) {
        case TRANSACTION_PROMOTE:
            GuildCliRequestB1(GuildtransText(operand), id);
            break;
        case TRANSACTION_DEMOTE:
            GuildCliRequestB2(GuildtransText(operand), id);
            break;
        case TRANSACTION_DISBAND:
        case TRANSACTION_LEAVE:
            // Disbanding and leaving send the same request; only the kind in the record tells them
            // apart in the report.
            ASSERT_MSG(!operand, "!operand");
            GuildCliRequestB9(id);
            break;
        case TRANSACTION_ACCEPT_ALLIANCE:
        case TRANSACTION_ACCEPT_MEMBER:
            GuildCliAcceptInvite(value, id);
            break;
        case TRANSACTION_DECLINE_ALLIANCE:
        case TRANSACTION_DECLINE_MEMBER:
            GuildCliDeclineInvite(value, id);
            break;
        case TRANSACTION_INVITE_GUILD:
            // The second argument tells the invitations apart: 0 guild, 1 guest, 2 member.
            // GuildCliRequestBD below takes 0 and 2 in the same way.
            GuildCliInvite(GuildtransText(operand), 0, id);
            break;
        case TRANSACTION_INVITE_GUEST:
            GuildCliInvite(GuildtransText(operand), 1, id);
            break;
        case TRANSACTION_INVITE_MEMBER:
            GuildCliInvite(GuildtransText(operand), 2, id);
            break;
        case TRANSACTION_KICK_GUEST:
            GuildCliRequestB6(GuildtransText(operand), id);
            break;
        case TRANSACTION_REMOVE_GUILD:
            GuildCliRequestB7(value, id);
            break;
        case TRANSACTION_KICK_MEMBER:
            GuildCliRequestB8(GuildtransText(operand), id);
            break;
        case TRANSACTION_LEAVE_ALLIANCE:
            ASSERT_MSG(!operand, "!operand");
            GuildCliRequestBA(id);
            break;
        case TRANSACTION_MAKE_OFFICER:
            GuildCliRequestBB(GuildtransText(operand), id);
            break;
        case TRANSACTION_WITHDRAW_GUILD:
            GuildCliRequestBD(0, GuildtransText(operand), id);
            break;
        case TRANSACTION_WITHDRAW_MEMBER:
            GuildCliRequestBD(2, GuildtransText(operand), id);
            break;
        default:
            break;
    }
}

} // namespace

void GuildTransactionCreate(uint32_t parent)
{
    ASSERT_MSG(!s_transactionMgr, "!s_transactionMgr");
    s_transactionMgr = std::make_unique<GuildTransManager>();
    s_transactionMgr->parent = parent;
}

void GuildTransactionDestroy()
{
    s_transactionMgr.reset();
}

bool GuildTransactionExists()
{
    return s_transactionMgr != nullptr;
}

uint32_t TransactionStart(uint32_t kind, const GuildTransactionArg* operand, const char16_t* name)
{
    ASSERT_MSG(kind > TRANSACTION_NONE && kind < TRANSACTIONS,
               "type > TRANSACTION_NONE && type < TRANSACTIONS");
    ASSERT_MSG(s_transactionMgr, "s_transactionMgr");
    const uint32_t id = s_transactionMgr->nextId++;
    GuildTransRecord record = {kind, id, {}};
    if (name) {
        // Copies at most GUILD_NAME_CHARS - 1 characters: a longer name is cut, and the
        // terminating zero still fits.
        unsigned i = 0;
        for (; i + 1 < GUILD_NAME_CHARS && name[i]; ++i)
            record.name[i] = name[i];
        record.name[i] = 0;
    }
    // Stored before the request goes out, because the answer may arrive within GuildtransSend, and
    // an id without a record is ignored. The return value is then 0.
    s_transactionMgr->pending.push_back(record);
    GuildtransSend(kind, operand, id);
    // The manager may be gone when the answer closed the window.
    return s_transactionMgr && GuildtransFind(id) ? id : 0;
}

bool GuildTransactionIsPending(uint32_t id)
{
    return s_transactionMgr && GuildtransFind(id);
}

// Code 0 is success. Otherwise the kind's rows come first, then code 11, then the generic text:
// kind 4 gives 642 for code 17, 71292 for 11 and 617 for 50. Kind 3 has a row for all codes, so
// its code 11 gives 641.
GuildTransactionReport GuildTransactionGetReport(uint32_t kind, uint32_t code)
{
    ASSERT_MSG(kind < TRANSACTIONS, "type < TRANSACTIONS");
    if (!code)
        return {GUILDTRANS_SUCCESS[kind], false};
    for (const GuildTransErrorRow& row : GUILDTRANS_ERRORS)
        if (row.kind == kind && (row.code == code || row.code == GUILDTRANS_ANY))
            return {row.textId, false};
    if (code == GUILDTRANS_CODE_11)
        return {GUILDTRANS_TEXT_CODE_11, false};
    return {GUILDTRANS_TEXT_GENERIC, true};
}

const char16_t* GuildTransactionReportText(uint32_t kind, uint32_t code, const char16_t* name)
{
    const GuildTransactionReport report = GuildTransactionGetReport(kind, code);
    const char16_t* shown = name ? name : u"";
    // The generic text also takes the kind's name and the code, and has the name as its second
    // parameter instead of the first.
    if (report.generic)
        return TextEncode(report.textId, TEXT_PARAM_CODED_1,
                          TextEncodeId(GUILDTRANS_KIND_NAMES[kind]), TEXT_PARAM_LITERAL_2, shown,
                          TEXT_PARAM_NUMBER_1, code, TEXT_PARAM_END);
    // A success without a name is encoded with no parameters; an error without one gets an empty
    // literal.
    if (!code && !shown[0])
        return TextEncodeId(report.textId);
    return TextEncode(report.textId, TEXT_PARAM_LITERAL_1, shown, TEXT_PARAM_END);
}

void GuildTransactionOnResult(const GuildCliResultRec* rec)
{
    if (!s_transactionMgr || !rec)
        return;
    auto& pending = s_transactionMgr->pending;
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&](const GuildTransRecord& r) { return r.id == rec->cookie; });
    // Also the way out for a second result with the same id, since the first removed the record.
    if (found == pending.end())
        return;
    // Copied because erase invalidates the element, while its kind and name are needed below.
    const GuildTransRecord record = *found;
    pending.erase(found);
    const char16_t* text = GuildTransactionReportText(record.kind, rec->code, record.name);
    if (!rec->code) {
        CommCliShowCodedText(GUILDTRANS_COMM_TYPE, text);
        // Accepting an alliance shows its message without the sound.
        if (record.kind == TRANSACTION_ACCEPT_MEMBER)
            UiPlaySound(GUILDTRANS_JOIN_SOUND, false);
        return;
    }
    UiErrorCreateFrame(s_transactionMgr->parent, GUILD_TRANSACTION_ERROR_CHILD, text, false, false);
}
