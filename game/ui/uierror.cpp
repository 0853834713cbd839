// Error texts of failed requests and lost connections, and the small dialogs
// that show them.
#include "game/ui/uierror.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitext.h"

#include <span>
#include <string>

namespace {

// Texts of the dialogs.
const uint32_t UIERROR_TEXT_WITH_CODE = 1240;
const uint32_t UIERROR_TEXT_UNKNOWN = 1272;
const uint32_t UIERROR_TEXT_ADDRESS = 1241;
const uint32_t UIERROR_TEXT_TWO_ADDRESSES = 38864;

// Codes with a dialog of their own.
const uint32_t UIERROR_CODE_REAUTH = 14;
const uint32_t UIERROR_CODE_QUESTION = 104;
const uint32_t UIERROR_CODE_MODAL = 227;

struct UierrorCodeRow
{
    uint32_t code;
    uint32_t text;
};

// The first matching row wins, and the order of rows carries no meaning. The first twenty codes
// share text 1262. A code without a row gets the unknown-error text; 128 and 167 need no row
// because UiErrorCodeText answers them first.
const UierrorCodeRow s_codeTexts[] = {
    {3, 1262},   {4, 1262},    {10, 1262},   {13, 1262},   {15, 1262},   {16, 1262},   {19, 1262},
    {20, 1262},  {24, 1262},   {40, 1262},   {42, 1262},   {46, 1262},   {48, 1262},   {50, 1262},
    {56, 1262},  {57, 1262},   {72, 1262},   {109, 1262},  {127, 1262},  {241, 1262},  {5, 1258},
    {6, 1255},   {7, 1257},    {9, 1283},    {11, 1265},   {12, 1256},   {17, 1279},   {26, 1264},
    {34, 1302},  {35, 1282},   {41, 1266},   {43, 1267},   {44, 1268},   {45, 1271},   {47, 1281},
    {49, 1263},  {58, 1253},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},  {103, 1243},
    {104, 1246}, {105, 1247},  {107, 1254},  {116, 1288},  {119, 1250},  {120, 1248},  {121, 1249},
    {122, 1251}, {125, 1297},  {126, 1298},  {133, 1245},  {140, 1306},  {141, 1305},  {164, 1259},
    {165, 1260}, {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475}, {247, 99707},
};

// Portal sub-codes: ranges that map one to one onto text ids.
struct UierrorPortalRow
{
    // Both ends belong to the range. text is the id for the first sub-code, and the ids of the
    // others follow it one by one.
    uint32_t first, last, text;
};

// Sub-code 1005 lies in 1001 to 1008 and gives 39379 + 4 = 39383. Ranges must not overlap, as the
// first hit is taken. A sub-code in a gap, such as 1033, falls back to the text of the main code.
const UierrorPortalRow s_portalTexts[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

struct UierrorKindRow
{
    uint32_t kind, text;
};

// Bans of a year or more, and shorter ones (with the hours), by kind.
const UierrorKindRow s_banLong[] = {
    {4, 1315},  {5, 1309},   {6, 1308},   {7, 1307},   {16, 1311},  {17, 1312},  {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053},
};
// A kind without a row gets 1323 here and 1310 in the table of long bans. Kind 25 is handled apart
// in UiErrorBanText because its text takes a second parameter.
const UierrorKindRow s_banHours[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},   {6, 1317},   {7, 1316},   {10, 1320},
    {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327},  {16, 1328},  {17, 1329},  {18, 1330},
    {19, 1331}, {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053},
};

// Territory names; other territories name no text.
uint32_t UierrorTerritoryNameTextId(int territory)
{
    const bool named = territory == -2 || (territory >= 0 && territory <= 6);
    return named ? UiTerritoryNameTextId(territory) : TEXT_STRING_NONE;
}

// Help links in the texts: link kind to URL id.
const unsigned s_helpUrls[] = {0, 17, 8, 37, 13, 14, 16, 18, 11, 12};

const unsigned UIERROR_ADDRESS_CHARS = 64;
// The 8 bytes are those from the start of the sub-code to the transaction data, so the detail text
// depends on the record keeping these fields next to each other.
const unsigned UIERROR_DETAIL_CHARS =
    (UI_ERROR_TRANSACTION_BYTES + 8) / sizeof(char16_t); // sub-code to the end of the data

bool UierrorAddressIsZero(const ExeAddr* address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(address);
    for (size_t i = 0; i < sizeof(ExeAddr); ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

// The record's address records, copied out of their byte fields.
ExeAddr UierrorAddressAt(const void* field)
{
    // Copied rather than cast, because the field is raw bytes that need not be aligned for an
    // ExeAddr. It must hold at least sizeof(ExeAddr) bytes.
    ExeAddr address;
    MemCopy(&address, field, sizeof(address));
    return address;
}

ExeAddr UierrorTransactionAddress(const UiErrorRecord& record)
{
    return UierrorAddressAt(record.transaction);
}

// A wide text held in a record field, cut at its end or at the field's end
// (a server's text without its terminator is cut, never read past).
void UierrorCopyText(const void* field, unsigned chars, char16_t* out, unsigned outChars)
{
    // One place in out is kept for the terminator, so outChars must be at least 1; with 0 the
    // subtraction would wrap. A field of 8 characters with room for 5 gives at most 4.
    const unsigned n = chars < outChars - 1 ? chars : outChars - 1;
    unsigned i = 0;
    for (; i < n; ++i) {
        char16_t c;
        MemCopy(&c, static_cast<const uint8_t*>(field) + i * sizeof(char16_t), sizeof(c));
        if (!c)
            break;
        out[i] = c;
    }
    out[i] = 0;
}

// The detail text that starts at the sub-code field.
const char16_t* UierrorDetailText(const UiErrorRecord& record, char16_t* buffer)
{
    // Reads on purpose past subCode into the fields behind it: for errors with a detail text, that
    // stretch holds characters instead of numbers.
    UierrorCopyText(&record.subCode, UIERROR_DETAIL_CHARS, buffer, UIERROR_DETAIL_CHARS + 1);
    return buffer;
}

const char16_t* UierrorWithDetail(uint32_t textId, const UiErrorRecord& record)
{
    char16_t detail[UIERROR_DETAIL_CHARS + 1];
    return TextEncode(textId, TEXT_PARAM_LITERAL_1, UierrorDetailText(record, detail), 0);
}

// A context's own texts for some codes, plain or with the record's detail
// text; the other codes show their usual text.
struct UierrorContextRow
{
    uint32_t code;
    uint32_t text;
    bool detail;
};

const char16_t* UierrorContextText(std::span<const UierrorContextRow> rows,
                                   const UiErrorRecord& record)
{
    for (const UierrorContextRow& row : rows) {
        if (row.code == record.code)
            return row.detail ? UierrorWithDetail(row.text, record) : TextEncodeId(row.text);
    }
    return UiErrorCodeText(record.code);
}

uint32_t UierrorLookup(const UierrorKindRow* rows, size_t count, uint32_t kind, uint32_t other)
{
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].kind == kind)
            return rows[i].text;
    }
    return other;
}

// The territory text; *addressShown tells whether the address is in it.
const char16_t* UierrorTerritoryText(uint32_t territory, const ExeAddr& address, bool* addressShown)
{
    const char16_t* name = TextEncodeId(UierrorTerritoryNameTextId(int(territory)));
    const char16_t* seventeen = TextEncodeId(17);
    // A known address becomes a parameter of text 1296. The flag then keeps UiErrorFormat from
    // adding the same address a second time.
    if (!UierrorAddressIsZero(&address)) {
        char16_t text[UIERROR_ADDRESS_CHARS];
        ExeAddrToString(&address, text, UIERROR_ADDRESS_CHARS, EXE_ADDR_FORMAT_IP);
        *addressShown = true;
        return TextEncode(1296, TEXT_PARAM_CODED_1, name, TEXT_PARAM_LITERAL_2, text,
                          TEXT_PARAM_CODED_3, seventeen, 0);
    }
    *addressShown = false;
    return TextEncode(1295, TEXT_PARAM_CODED_1, name, TEXT_PARAM_CODED_3, seventeen, 0);
}

const char16_t* UierrorPortalText(const UiErrorRecord& record, uint32_t* code)
{
    if (record.code == 173)
        return TextEncodeId(40825);
    if (record.code == 174)
        return TextEncodeId(41252);
    if (record.code == 175 || record.code == 179) {
        for (const UierrorPortalRow& row : s_portalTexts) {
            // Code 175 with sub-code 1005 sets *code to 1751005, so the number shown names both.
            // Without a matching row *code keeps the plain code that UiErrorFormat put there.
            if (record.subCode >= row.first && record.subCode <= row.last) {
                *code = record.code * 10000 + record.subCode;
                return TextEncodeId(row.text + (record.subCode - row.first));
            }
        }
    }
    return UiErrorCodeText(record.code);
}

// The coded text followed by a literal run.
const char16_t* UierrorAppendLiteral(const char16_t* coded, const char16_t* literal)
{
    // Static so that the returned pointer outlives the call. The next call overwrites it, so a
    // result must be used or copied before then.
    static std::u16string s_text;
    s_text = coded;
    // The marker and the terminator enclose the literal, so that it is read as plain characters
    // and not as coded text.
    s_text += CONCAT_LITERAL;
    s_text += literal;
    s_text += TERM_INTERMEDIATE;
    return s_text.c_str();
}

// The dialogs' procedures notify their parent and close.
void UierrorNotifyAndClose(uint32_t frameId, uint32_t notifyId)
{
    // The parent is told first, while the frame still exists; after FrameDestroy nothing here may
    // use frameId.
    FrameNotifyParent(frameId, notifyId, 0, 0);
    FrameDestroy(frameId);
}

// The message box inside a dialog. The dialog fills its parent, which may
// be any window; the box stands in the middle of the screen.
const uint32_t UIERROR_BOX_CODE = 0;

// The box of the dialog's creation message (the text, or none), with its OK
// button.
uint32_t UierrorCreateBox(uint32_t dialog, uint32_t styles, const void* createMsg)
{
    const char16_t* text = FrameCreateParam<char16_t>(createMsg);
    const uint32_t box = UiCtlMsgBoxCreate(dialog, styles, UIERROR_BOX_CODE, text);
    const FramePoint screen = FrameGetScreenSize();
    const FramePoint size = FrameMeasure(box, screen);
    FrameSetRect(box, FramePoint{0, 0}, size);
    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
    return box;
}

// Called once the dialog hangs in its parent: the box's place is counted
// from the parent's corner, not the screen's.
uint32_t UierrorCentre(uint32_t dialog)
{
    // A dialog of 0 passes through unchanged, so the creating functions can return the result of
    // this one directly.
    const uint32_t box = dialog ? FrameGetChild(dialog, UIERROR_BOX_CODE) : 0;
    if (!box)
        return dialog;
    const FramePoint screen = FrameGetScreenSize();
    const FramePoint size = FrameMeasure(box, screen);
    // On a screen of 1024 x 768 a box of 400 x 200 goes to 312, 284. That point is in screen
    // coordinates and is then converted to the parent's, which serve for the box because the
    // dialog fills its parent.
    FramePoint centre{(screen.x - size.x) / 2, (screen.y - size.y) / 2};
    if (const uint32_t parent = FrameGetParent(dialog))
        centre = FrameConvertPoint(0, centre, parent);
    FrameSetRect(box, centre, size);
    return dialog;
}

} // namespace

const char16_t* UiErrorCodeText(uint32_t code)
{
    // These two codes put a second text inside the first, which a table row with its single text
    // id cannot express.
    switch (code) {
        case 128:
            return TextEncode(81872, TEXT_PARAM_CODED_1, TextEncodeId(81862), 0);
        case 167:
            return TextEncode(31413, TEXT_PARAM_CODED_1, TextEncodeId(31412), 0);
        default:
            break;
    }
    for (const UierrorCodeRow& row : s_codeTexts) {
        if (row.code == code)
            return TextEncodeId(row.text);
    }
    return TextEncodeId(UIERROR_TEXT_UNKNOWN);
}

const char16_t* UiErrorBanText(uint32_t minutes, uint32_t kind)
{
    // A ban without a length shows 1271, the same text the code table gives for code 45.
    if (!minutes)
        return TextEncodeId(1271);
    // Rounds up, so 61 minutes give 2 hours. The sum is made in 64 bits so that adding 59 cannot
    // wrap for minute counts near the 32-bit limit.
    uint32_t hours = uint32_t((uint64_t(minutes) + 59) / 60);
    if (!hours)
        hours = 1;
    // 8760 hours are 365 days. 525540 minutes are still 8759 hours and get a text with the hours;
    // 525541 round up to 8760 and get one without them.
    if (hours > 8759)
        return TextEncodeId(UierrorLookup(s_banLong, arrsize(s_banLong), kind, 1310));
    // Only shorter bans come this far; a long one of kind 25 has no row in its table and shows
    // 1310.
    if (kind == 25)
        return TextEncode(79423, TEXT_PARAM_CODED_1, TextEncodeId(81877), TEXT_PARAM_NUMBER_1,
                          hours, 0);
    return TextEncode(UierrorLookup(s_banHours, arrsize(s_banHours), kind, 1323),
                      TEXT_PARAM_NUMBER_1, hours, 0);
}

const char16_t* UiErrorAddAddress(uint32_t code, const ExeAddr* address, const char16_t* message)
{
    // An empty first character marks an absent address, which is why both start zeroed. a is
    // filled before b, so b is set only when a is. With neither, the message comes back as the
    // same pointer.
    char16_t a[UIERROR_ADDRESS_CHARS] = {};
    char16_t b[UIERROR_ADDRESS_CHARS] = {};
    if (address && !UierrorAddressIsZero(address))
        ExeAddrToString(address, a, UIERROR_ADDRESS_CHARS, EXE_ADDR_FORMAT_IP);
    // Code 7 also names the game server of the last connect, unless that is the address already
    // given. It takes the second place when there is a first address, otherwise the first.
    if (code == 7) {
        ExeAddr game;
        MissionCliGetConnectHandoff(reinterpret_cast<uint8_t*>(&game));
        if (!UierrorAddressIsZero(&game) &&
            (!address || UierrorAddressIsZero(address) || ExeAddrCompare(address, &game) != 0))
            ExeAddrToString(&game, a[0] ? b : a, UIERROR_ADDRESS_CHARS, EXE_ADDR_FORMAT_IP);
    }
    if (a[0] && b[0])
        return TextEncode(UIERROR_TEXT_TWO_ADDRESSES, TEXT_PARAM_CODED_1, message,
                          TEXT_PARAM_LITERAL_2, a, TEXT_PARAM_LITERAL_3, b, 0);
    if (a[0])
        return TextEncode(UIERROR_TEXT_ADDRESS, TEXT_PARAM_CODED_1, message, TEXT_PARAM_LITERAL_2,
                          a, 0);
    return message;
}

// Each context decides two things: the text, and where in the record a server address stands, if
// it offers one. A case without one leaves address null, and the shared end adds what there is.
// *code is the record's code, except that contexts 55, 59 and 60 may replace it through
// UierrorPortalText.
const char16_t* UiErrorFormat(unsigned context, const UiErrorRecord& record, uint32_t* code)
{
    ASSERT_MSG(code, "errorCode");
    *code = record.code;
    // Copied for every context but used only where a case points address at it, since the same
    // bytes can hold text, such as the name that code 22 shows.
    const ExeAddr transaction = UierrorTransactionAddress(record);
    const ExeAddr* address = nullptr;
    const char16_t* text = nullptr;
    switch (context) {
        case 13:
        case 16: {
            if (record.code == 22) {
                char16_t name[UI_ERROR_TRANSACTION_BYTES / sizeof(char16_t) + 1];
                UierrorCopyText(record.transaction, UI_ERROR_TRANSACTION_BYTES / sizeof(char16_t),
                                name, arrsize(name));
                text = TextEncode(1270, TEXT_PARAM_LITERAL_1, name, 0);
            } else if (context == 16 && record.code == 70) {
                text = TextEncodeId(1252);
            } else {
                text = UiErrorCodeText(record.code);
            }
            if (context == 13)
                address = &transaction;
            break;
        }
        case 14: {
            static const UierrorContextRow s_rows[] = {
                {18, 1280, false},   {21, 1277, true},    {32, 1261, false},  {224, 81871, false},
                {226, 82873, false}, {227, 89055, false}, {244, 99708, true}, {249, 1272, false},
            };
            bool addressShown = false;
            // Codes 8, 45 and 225 come before the table because their texts are built from record
            // values or from a nested text, which a row cannot hold.
            if (record.code == 8)
                text = UierrorTerritoryText(record.territory, transaction, &addressShown);
            else if (record.code == 45)
                text = UiErrorBanText(record.banMinutes, record.banKind);
            else if (record.code == 225)
                text = TextEncode(81873, TEXT_PARAM_CODED_1, TextEncodeId(81864), 0);
            else
                text = UierrorContextText(s_rows, record);
            // When the territory text showed no address, the transaction's address is zero and
            // UiErrorAddAddress leaves it out.
            if (!addressShown)
                address = &transaction;
            // A nonzero extraA switches the whole group on: 5, 0, 12 and 3 append a blank line and
            // [5:0:12:3]. The longest result has 49 characters, which fits the buffer.
            if (record.extraA) {
                char16_t extra[64];
                StrPrintf(extra, arrsize(extra), u"\n\n[%d:%u:%u:%d]", int(record.extraA),
                          unsigned(record.extraB), unsigned(record.extraC), int(record.extraD));
                // Appended before the address, so the address text encloses it. When no address is
                // added, the caller receives the static string of UierrorAppendLiteral itself,
                // good only until the next such error.
                text = UierrorAppendLiteral(text, extra);
            }
            break;
        }
        case 18: {
            static const UierrorContextRow s_rows[] = {
                {21, 1277, true}, {67, 1278, true}, {68, 1269, false}};
            text = UierrorContextText(s_rows, record);
            break;
        }
        case 22:
        case 30: {
            // The server's address stands from the sub-code field in context
            // 22, from the flag field in context 30.
            static ExeAddr s_address;
            // The address is read after the switch, when a plain local of this block would be
            // gone, hence the static. It is set anew on each call.
            s_address =
                context == 22 ? UierrorAddressAt(&record.subCode) : UierrorAddressAt(&record.flag);
            text = UiErrorCodeText(record.code);
            address = &s_address;
            break;
        }
        case UI_ERROR_CONTEXT_CONNECTION:
            if (record.code == 19)
                text = TextEncodeId(record.flag ? 1290 : 1289);
            else if (record.code == 33)
                text = TextEncodeId(1291);
            else
                text = UiErrorCodeText(record.code);
            address = &transaction;
            break;
        case 35:
            if (record.code == 8) {
                bool addressShown = false;
                // The territory is the account's own here, not the record's as in context 14.
                text = UierrorTerritoryText(GcApiGetAccountTerritory(), transaction, &addressShown);
                if (!addressShown)
                    address = &transaction;
            } else {
                text = UiErrorCodeText(record.code);
            }
            break;
        case 37:
        case 203: {
            // Context 37 knows the first three.
            static const UierrorContextRow s_rows[] = {
                {25, 1273, true},   {29, 1274, true},   {31, 1275, true},
                {232, 88054, true}, {235, 87738, true},
            };
            // In context 37 code 232 is therefore not found and, having no row in the code table
            // either, shows the unknown-error text; in context 203 it gives 88054 with the detail.
            text = UierrorContextText(std::span(s_rows).first(context == 37 ? 3 : 5), record);
            break;
        }
        case 55:
        case 59:
        case 60:
            text = UierrorPortalText(record, code);
            break;
        default:
            text = UiErrorCodeText(record.code);
            break;
    }
    // Takes the record's code and not *code, because the game server's address is added for the
    // plain code 7.
    return UiErrorAddAddress(record.code, address, text);
}

namespace {

// The error dialog, and the question with OK (to try again) and Cancel.
int32_t UierrorDialogProc(const FrameMsgHdr* hdr, void* msg, void* out, bool question)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            // The base procedure handles the creation first, so the box is made as a child of a
            // frame that is already set up.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (question) {
                const uint32_t box = UierrorCreateBox(
                    hdr->frameId, DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2,
                    msg);
                DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_2, TextEncodeId(UI_TEXT_CANCEL));
                return result;
            }
            // The dialog's own style bits choose the message box's look.
            uint32_t styles =
                (hdr->styles & UI_ERROR_STYLE_NO_ICON)
                    ? DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_5
                    : DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5;
            if (hdr->styles & UI_ERROR_STYLE_WIDE)
                styles |= DLG_MSG_STYLE_WIDE;
            UierrorCreateBox(hdr->frameId, styles, msg);
            return result;
        }
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != UIERROR_BOX_CODE)
                return 0;
            // In the question, OK sends UI_ERROR_NOTIFY_CANCELLED and Cancel sends
            // UI_ERROR_NOTIFY_CLOSED, so parents must go by this pairing and not by the captions.
            // In the plain dialog OK sends UI_ERROR_NOTIFY_CLOSED. Its links of kinds 1 to 9 open
            // a page and leave it open; kind 0 and kinds beyond the table do nothing.
            if (rec->notifyId == DLG_MSG_NOTIFY_BTN_5)
                UierrorNotifyAndClose(hdr->frameId, question ? UI_ERROR_NOTIFY_CANCELLED
                                                             : UI_ERROR_NOTIFY_CLOSED);
            else if (question && rec->notifyId == DLG_MSG_NOTIFY_BTN_2)
                UierrorNotifyAndClose(hdr->frameId, UI_ERROR_NOTIFY_CLOSED);
            else if (!question && rec->notifyId == DLG_MSG_NOTIFY_ANCHOR &&
                     rec->param < arrsize(s_helpUrls) && s_helpUrls[rec->param])
                UiOpenUrlById(s_helpUrls[rec->param]);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

} // namespace

int32_t UiErrorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UierrorDialogProc(hdr, msg, out, false);
}

int32_t UiErrorQuestionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UierrorDialogProc(hdr, msg, out, true);
}

uint32_t UiErrorCreate(uint32_t parent, uint32_t childCode, const char16_t* text, uint32_t code)
{
    // Code 14 opens a screen in place of a dialog, and the text is dropped.
    if (code == UIERROR_CODE_REAUTH)
        return UiScreenCreate(parent, FRAME_STYLE_FILL_PARENT, childCode, UI_SCREEN_REAUTH,
                              nullptr);
    // The question shows its text without the code number.
    if (code == UIERROR_CODE_QUESTION)
        return UierrorCentre(FrameCreate(parent, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT,
                                         childCode, UiErrorQuestionProc,
                                         const_cast<char16_t*>(text), nullptr));
    char16_t number[16];
    // At least three digits: 7 becomes 007, while a combined code such as 1751005 is printed in
    // full. 16 characters hold any 32-bit number.
    StrPrintf(number, arrsize(number), u"%03u", code);
    const char16_t* shown = TextEncode(UIERROR_TEXT_WITH_CODE, TEXT_PARAM_CODED_1, text,
                                       TEXT_PARAM_LITERAL_2, number, 0);
    return UierrorCentre(
        FrameCreate(parent,
                    code == UIERROR_CODE_MODAL
                        ? UI_ERROR_STYLE_WIDE | FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT
                        : FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT,
                    childCode, UiErrorProc, const_cast<char16_t*>(shown), nullptr));
}

uint32_t UiErrorShow(uint32_t parent, uint32_t childCode, unsigned context,
                     const UiErrorRecord& record)
{
    // UiErrorFormat may hand back a combined code, and both the number shown and the choice of
    // dialog go by that one.
    uint32_t code = 0;
    const char16_t* text = UiErrorFormat(context, record, &code);
    return UiErrorCreate(parent, childCode, text, code);
}

// Without a record there is no address, detail or ban length: code 45 shows its general text 1271.
uint32_t UiErrorShowCode(uint32_t parent, uint32_t childCode, uint32_t code)
{
    return UiErrorCreate(parent, childCode, UiErrorCodeText(code), code);
}

// Differs from UiErrorCreate in its styles: the dialogs are not popup roots, and code 227 gets no
// wide box.
uint32_t UiErrorShowCodeWithText(uint32_t parent, uint32_t childCode, uint32_t code,
                                 const char16_t* detail)
{
    const char16_t* text = nullptr;
    // The same three texts as in context 37, with the detail given by the caller. A null detail
    // becomes an empty string, so the parameter is always filled.
    if (code == 25 || code == 29 || code == 31)
        text = TextEncode(code == 25   ? 1273
                          : code == 29 ? 1274
                                       : 1275,
                          TEXT_PARAM_LITERAL_1, detail ? detail : u"", 0);
    else
        text = UiErrorCodeText(code);
    if (code == UIERROR_CODE_QUESTION)
        return UierrorCentre(FrameCreate(parent, FRAME_STYLE_FILL_PARENT, childCode,
                                         UiErrorQuestionProc, const_cast<char16_t*>(text),
                                         nullptr));
    if (code == UIERROR_CODE_REAUTH)
        return UiScreenCreate(parent, FRAME_STYLE_FILL_PARENT, childCode, UI_SCREEN_REAUTH,
                              nullptr);
    char16_t number[16];
    StrPrintf(number, arrsize(number), u"%03u", code);
    const char16_t* shown = TextEncode(UIERROR_TEXT_WITH_CODE, TEXT_PARAM_CODED_1, text,
                                       TEXT_PARAM_LITERAL_2, number, 0);
    return UierrorCentre(FrameCreate(parent, FRAME_STYLE_FILL_PARENT, childCode, UiErrorProc,
                                     const_cast<char16_t*>(shown), nullptr));
}

// The text is shown as given, without a code number, so it must already be coded. styleFlag drops
// the icon. modal only chooses the wide box; the dialog is a popup root either way.
uint32_t UiErrorCreateFrame(uint32_t parent, uint32_t childCode, const char16_t* text,
                            bool styleFlag, bool modal)
{
    uint32_t styles =
        styleFlag ? UI_ERROR_STYLE_NO_ICON | FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT
                  : FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT;
    if (modal)
        styles |= UI_ERROR_STYLE_WIDE;
    return UierrorCentre(
        FrameCreate(parent, styles, childCode, UiErrorProc, const_cast<char16_t*>(text), nullptr));
}
