#include "game/ui/store/storectl.h"

#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"
#include "game/ui/uiurl.h"

namespace {

const uint32_t STORECTL_TEXT_AMOUNT = 33142;
const uint32_t STORECTL_TEXT_AMOUNT_CUR2 = 34889;
const uint32_t STORECTL_TEXT_AMOUNT_CUR3 = 34891;
const uint32_t STORECTL_TEXT_SALE = 78936;
const uint32_t STORECTL_TEXT_JOIN = 2;
const uint32_t STORECTL_CLICK_SOUND = 175330;

} // namespace

void StoreFormatAmount(uint32_t currency, float amount, char16_t buffer[STORE_AMOUNT_CHARS])
{
    StrPrintf(buffer, STORE_AMOUNT_CHARS, u"%.2f", double(amount));
    if (currency == 2)
        for (char16_t* at = buffer; *at; ++at)
            if (*at == u'.')
                *at = u',';
}

const char16_t* StoreAmountText(uint32_t currency, float amount)
{
    char16_t buffer[STORE_AMOUNT_CHARS];
    StoreFormatAmount(currency, amount, buffer);
    const uint32_t id = currency == 2   ? STORECTL_TEXT_AMOUNT_CUR2
                        : currency == 3 ? STORECTL_TEXT_AMOUNT_CUR3
                                        : STORECTL_TEXT_AMOUNT;
    return TextEncode(id, TEXT_PARAM_LITERAL_1, buffer, 0);
}

const char16_t* StorePriceText(const StorePriceRec* price)
{
    const uint32_t c = price->currency;
    if (c >= NET_SHOP_CURS)
        return TextEncodeId(TEXT_STRING_NONE);
    if (c != 0) {
        const char16_t* amount = StoreAmountText(c, price->price[c]);
        if (price->regular > 0)
            return TextEncode(STORECTL_TEXT_SALE, TEXT_PARAM_CODED_1,
                              StoreAmountText(c, price->regular), TEXT_PARAM_CODED_2, amount, 0);
        return amount;
    }
    // Currency 0 shows the amounts of currencies 2 and 3 side by side.
    char16_t second[STORE_AMOUNT_CHARS];
    StoreFormatAmount(0, price->price[3], second);
    const char16_t* text = TextEncodeAppendId(StoreAmountText(2, price->price[2]),
                                              STORECTL_TEXT_JOIN);
    return TextEncodeAppend(text, STORECTL_TEXT_AMOUNT_CUR3, TEXT_PARAM_LITERAL_1, second, 0);
}

void StoreClickSound()
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(STORECTL_CLICK_SOUND, name);
    UiPlaySound(name, false);
}

int32_t StoreEditFilterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CHAR) {
        const auto* key = static_cast<const FrameKeyRec*>(msg);
        const char16_t ch = char16_t(key->key & 0xFFFF);
        if (ch == u'<' || ch == u'>')
            return 1;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

Vec2 Vec2Lerp(Vec2 a, Vec2 b, float t)
{
    return Vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
