/*
 * Turns an account feature id into its name's text id, range-checked.
 */
#include "game/const/constaccount.h"

#include "game/const/data/account.inc"

uint32_t ConstAccountFeatureTest(uint32_t feature)
{
    ASSERT_MSG(feature < ACCOUNT_FEATURES, "feature < ACCOUNT_FEATURES");
    return s_accountFeatureName[feature];
}
