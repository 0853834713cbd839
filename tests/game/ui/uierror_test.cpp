// Error texts of failed requests and lost connections, and their dialogs.
#include "game/ui/uierror.h"

#include "base/rtl/rtlmem.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "tests/game/ui/uitest.h"

namespace {

UiErrorRecord UierrorTestRecord(uint32_t code)
{
    UiErrorRecord record;
    MemZero(&record, sizeof(record));
    record.code = code;
    return record;
}

} // namespace

class UiErrorTest : public UiTest
{
};

TEST_F(UiErrorTest, CodesShowTheirTextAndTheCodeThePlayerReports)
{
    uint32_t code = 0;
    // A lost connection of code 5: text 1258, shown as "005".
    const std::u16string text =
        UiTestCoded(UiErrorFormat(UI_ERROR_CONTEXT_CONNECTION, UierrorTestRecord(5), &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(text, UiTestCoded(TextEncodeId(1258)));
    const uint32_t dialog = UiErrorShow(0, 16, UI_ERROR_CONTEXT_CONNECTION, UierrorTestRecord(5));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiErrorProc));

    // A portal error 175 with sub-code 1022: text 38529 and code 1751022;
    // sub-codes outside the table show the code's own text.
    UiErrorRecord portal = UierrorTestRecord(175);
    portal.subCode = 1022;
    EXPECT_EQ(UiTestCoded(UiErrorFormat(55, portal, &code)), UiTestCoded(TextEncodeId(38529)));
    EXPECT_EQ(code, 1751022u);
    portal.subCode = 1040;
    EXPECT_EQ(UiTestCoded(UiErrorFormat(59, portal, &code)), UiTestCoded(TextEncodeId(39415)));
    EXPECT_EQ(code, 1751040u);
    portal.subCode = 1050; // not in the table
    EXPECT_EQ(UiTestCoded(UiErrorFormat(60, portal, &code)), UiTestCoded(TextEncodeId(1272)));
    EXPECT_EQ(code, 175u);

    // Unknown codes show the unknown text; special rows carry their nested text.
    EXPECT_EQ(UiTestCoded(UiErrorCodeText(9999)), UiTestCoded(TextEncodeId(1272)));
    EXPECT_EQ(UiTestCoded(UiErrorCodeText(128)),
              UiTestCoded(TextEncode(81872, TEXT_PARAM_CODED_1, TextEncodeId(81862), 0)));
    EXPECT_EQ(UiTestCoded(UiErrorCodeText(241)), UiTestCoded(TextEncodeId(1262)));
}

// Some contexts show texts of their own for some codes, some with the
// detail text the record carries; the others fall back to the code's text.
TEST_F(UiErrorTest, ContextsShowTheirOwnTextsForTheirCodes)
{
    struct Case
    {
        unsigned context;
        uint32_t code, text;
        bool detail;
    } cases[] = {
        {14, 18, 1280, false},  {14, 21, 1277, true},    {14, 249, 1272, false},
        {14, 244, 99708, true}, {14, 5, 1258, false},    {18, 67, 1278, true},
        {18, 68, 1269, false},  {18, 18, 1272, false},   {37, 31, 1275, true},
        {37, 232, 1272, false}, {203, 232, 88054, true}, {203, 5, 1258, false},
    };
    for (const Case& c : cases) {
        UiErrorRecord record = UierrorTestRecord(c.code);
        MemCopy(&record.subCode, u"why", sizeof(u"why"));
        uint32_t code = 0;
        const std::u16string text = UiTestCoded(UiErrorFormat(c.context, record, &code));
        const std::u16string expected =
            c.detail ? UiTestCoded(TextEncode(c.text, TEXT_PARAM_LITERAL_1, u"why", 0))
                     : UiTestCoded(TextEncodeId(c.text));
        EXPECT_EQ(text, expected) << c.context << " " << c.code;
    }
    // 225 nests a text; 128 keeps the nested text of its usual one.
    uint32_t code = 0;
    EXPECT_EQ(UiTestCoded(UiErrorFormat(14, UierrorTestRecord(225), &code)),
              UiTestCoded(TextEncode(81873, TEXT_PARAM_CODED_1, TextEncodeId(81864), 0)));
    EXPECT_EQ(UiTestCoded(UiErrorFormat(14, UierrorTestRecord(128), &code)),
              UiTestCoded(UiErrorCodeText(128)));
}

TEST_F(UiErrorTest, BansCountWholeHoursAndYearsHaveTheirOwnTexts)
{
    struct Case
    {
        uint32_t minutes, kind, text, hours; // hours 0: a text without the number
    } cases[] = {
        {3600, 1, 1319, 60},   {61, 1, 1319, 2},     {1, 2, 1321, 1},
        {0, 1, 1271, 0},       {525600, 5, 1309, 0}, {525540, 5, 1318, 8759},
        {525600, 99, 1310, 0}, {600, 99, 1323, 10},  {0xFFFFFFFF, 4, 1315, 0},
    };
    for (const Case& c : cases) {
        const std::u16string expected =
            c.hours ? UiTestCoded(TextEncode(c.text, TEXT_PARAM_NUMBER_1, c.hours, 0))
                    : UiTestCoded(TextEncodeId(c.text));
        EXPECT_EQ(UiTestCoded(UiErrorBanText(c.minutes, c.kind)), expected)
            << c.minutes << " " << c.kind;
    }
    // Through a log-in failure of code 45.
    UiErrorRecord ban = UierrorTestRecord(45);
    ban.banMinutes = 3600;
    ban.banKind = 1;
    uint32_t code = 0;
    EXPECT_EQ(UiTestCoded(UiErrorFormat(14, ban, &code)),
              UiTestCoded(TextEncode(1319, TEXT_PARAM_NUMBER_1, 60u, 0)));
}

TEST_F(UiErrorTest, ServerAddressesAndDetailTextsStayInsideTheRecord)
{
    uint32_t code = 0;
    UiErrorRecord record = UierrorTestRecord(7);
    ExeAddr address;
    ExeAddrSet(&address, 0x7F000003, 6112);
    MemCopy(record.transaction, &address, sizeof(address));
    EXPECT_EQ(UiTestCoded(UiErrorFormat(UI_ERROR_CONTEXT_CONNECTION, record, &code)),
              UiTestCoded(TextEncode(1241, TEXT_PARAM_CODED_1, TextEncodeId(1257),
                                     TEXT_PARAM_LITERAL_2, u"127.0.0.3", 0)));

    // A detail text without its end is cut at the record's end.
    UiErrorRecord detail = UierrorTestRecord(21);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&detail.subCode);
    for (unsigned i = 0; i < UI_ERROR_TRANSACTION_BYTES + 12; i += 2) {
        bytes[i] = 'x';
        bytes[i + 1] = 0;
    }
    const char16_t* text = UiErrorFormat(18, detail, &code);
    ASSERT_TRUE(text);
    EXPECT_TRUE(TextValidateCoded(text));

    // Extra codes of a log-in failure are appended for support.
    UiErrorRecord extra = UierrorTestRecord(3);
    extra.extraA = -4;
    extra.extraB = 5;
    extra.extraC = 6;
    extra.extraD = -7;
    const std::u16string withExtra = UiTestCoded(UiErrorFormat(14, extra, &code));
    EXPECT_NE(withExtra.find(u"\n\n[-4:5:6:-7]"), std::u16string::npos);
    EXPECT_TRUE(TextValidateCoded(withExtra.c_str()));
}

TEST_F(UiErrorTest, DialogsCloseWithTheirNotificationAndCode227IsModal)
{
    const uint32_t modal = UiErrorShowCode(0, 17, 227);
    EXPECT_TRUE(FrameTestStyles(modal, 0x2000));
    const uint32_t plain = UiErrorShowCode(0, 18, 5);
    EXPECT_FALSE(FrameTestStyles(plain, 0x2000));
    const uint32_t question = UiErrorShowCode(0, 19, 104);
    EXPECT_TRUE(FrameHasClass(question, UiErrorQuestionProc));
    Step();
    CtlBtnClick(FrameGetChild(FrameGetChild(plain, 0), DLG_MSG_CHILD_BTN_5));
    Step();
    EXPECT_FALSE(FrameIsValid(plain) && !FrameIsDestroying(plain));
}

TEST_F(UiErrorTest, DialogsStandInTheMiddleOfTheScreenWhereverTheirWindowIs)
{
    // A window near the top-right corner, as an in-game window may be.
    const uint32_t window = FrameCreate(0, 0, 30, FrameDefProc, nullptr, nullptr);
    FrameSetRect(window, FramePoint{600, 450}, FramePoint{400, 300});
    Step();
    for (const bool modal : {false, true}) {
        const uint32_t dialog =
            UiErrorCreateFrame(window, modal ? 31 : 32, u"Refused.", false, modal);
        Step();
        const uint32_t box = FrameGetChild(dialog, 0);
        FramePoint size{0, 0};
        FrameGetGeometry(box, nullptr, &size, nullptr, nullptr);
        const FrameRect r = FrameGetVisibleRect(box);
        EXPECT_GT(size.x, 0.0f);
        // Nothing of the box is cut by the screen's edges.
        EXPECT_FLOAT_EQ(r.right - r.left, size.x) << modal;
        EXPECT_FLOAT_EQ(r.top - r.bottom, size.y) << modal;
        EXPECT_NEAR((r.left + r.right) / 2, 512.0f, 1.0f) << modal;
        EXPECT_NEAR((r.bottom + r.top) / 2, 384.0f, 1.0f) << modal;
        FrameDestroy(dialog);
        Step();
    }
}
