// Template codes: the input's bytes as a code text (each byte one
// character), read by the type decoder and both record decoders. A record
// that decodes is encoded again and gives back the same record; a refused
// code leaves a cleared record and the corrupt error; the type decoder's
// answer is one the record decoders agree with.
#include "fuzz/fuzzcommon.h"
#include "game/account/accountcode.h"

#include <cstring>

namespace {

bool FuzzAllZero(const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string code(data, data + size);
    code.push_back(0);
    const char16_t* text = code.c_str();

    AccountTemplateDataSkill skill;
    unsigned skillError = 99;
    const bool isSkill = AccountCliTemplateCodeToSkill(text, &skill, &skillError);
    FUZZ_CHECK(skillError ==
               (isSkill ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CORRUPT));
    AccountTemplateDataEquip equip;
    unsigned equipError = 99;
    const bool isEquip = AccountCliTemplateCodeToEquip(text, &equip, &equipError);
    FUZZ_CHECK(equipError ==
               (isEquip ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CORRUPT));

    const unsigned type = AccountCliTemplateCodeGetType(text);
    FUZZ_CHECK(type <= ACCOUNT_TEMPLATE_CODE_INVALID);
    if (type == ACCOUNT_TEMPLATE_CODE_SKILL)
        FUZZ_CHECK(isSkill);
    if (type == ACCOUNT_TEMPLATE_CODE_EQUIP)
        FUZZ_CHECK(isEquip);

    TArray<char16_t> again;
    if (isSkill) {
        AccountCliTemplateSkillToCode(skill, &again);
        AccountTemplateDataSkill back;
        FUZZ_CHECK(AccountCliTemplateCodeToSkill(again.Ptr(), &back, nullptr));
        FUZZ_CHECK(std::memcmp(&back, &skill, sizeof(skill)) == 0);
        FUZZ_CHECK(AccountCliTemplateCodeGetType(again.Ptr()) == ACCOUNT_TEMPLATE_CODE_SKILL);
    } else {
        FUZZ_CHECK(FuzzAllZero(&skill, sizeof(skill)));
    }
    if (isEquip) {
        AccountCliTemplateEquipToCode(equip, &again);
        AccountTemplateDataEquip back;
        FUZZ_CHECK(AccountCliTemplateCodeToEquip(again.Ptr(), &back, nullptr));
        FUZZ_CHECK(std::memcmp(&back, &equip, sizeof(equip)) == 0);
        FUZZ_CHECK(AccountCliTemplateCodeGetType(again.Ptr()) == ACCOUNT_TEMPLATE_CODE_EQUIP);
    } else {
        FUZZ_CHECK(FuzzAllZero(&equip, sizeof(equip)));
    }
    return 0;
}
