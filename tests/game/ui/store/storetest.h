// What the store's tests do as a player does: type into a page's labelled
// edit, pick a list entry, and fill the checkout page with a card and a
// billing address.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"
#include "game/ui/store/storecheckout.h"

#include <gtest/gtest.h>

#include <cstdint>

inline void StoreTestType(uint32_t parent, uint32_t code, const char16_t* text)
{
    const uint32_t edit = FrameGetChild(FrameGetChild(parent, code), 0);
    ASSERT_TRUE(edit) << code;
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

inline void StoreTestPick(uint32_t parent, uint32_t code, uint32_t index)
{
    const uint32_t list = FrameGetChild(parent, code);
    ASSERT_TRUE(list) << code;
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
}

// A button of the store window, pressed: it must be there and enabled.
inline void StoreTestPress(uint32_t store, uint32_t code)
{
    const uint32_t button = FrameGetChild(store, code);
    ASSERT_TRUE(button) << code;
    ASSERT_TRUE(FrameIsEnabled(button)) << code;
    FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
}

// The first payment option, the card's name, number and security code, and
// a billing address in the first country of the list.
inline void StoreTestFillCheckout(uint32_t page, const char16_t* name, const char16_t* card,
                                  const char16_t* code)
{
    const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT);
    const uint32_t address = FrameGetChild(page, STORE_CHECKOUT_ADDRESS);
    StoreTestPick(payment, STORE_PAY_OPTIONS, 0);
    StoreTestType(payment, STORE_PAY_NAME, name);
    StoreTestType(payment, STORE_PAY_NUMBER, card);
    StoreTestType(payment, STORE_PAY_CODE, code);
    StoreTestType(address, STORE_ADDR_LINE1, u"1 Test Row");
    StoreTestType(address, STORE_ADDR_CITY, u"Sampletown");
    StoreTestType(address, STORE_ADDR_POSTAL, u"ZZ1 1ZZ");
    StoreTestPick(address, STORE_ADDR_COUNTRY, 1);
}

// A price answer in currency 1 that offers a card, not preselected.
inline StoreSubtotal StoreTestCardSubtotal()
{
    StoreSubtotal subtotal{};
    subtotal.currency = 1;
    subtotal.optionCount = 1;
    subtotal.optionTypes[0] = 1;
    subtotal.optionValues[0] = 0xFFFFFFFFu;
    return subtotal;
}
