// The store's pages that the window creates from its page table.
#pragma once

#include "engine/frame/frame.h"

int32_t StoreCheckoutProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Notifications of the confirmation page to the store window.
const uint32_t STORE_CONFIRM_NOTIFY_CLOSE = 6;    // its close button was pressed
const uint32_t STORE_CONFIRM_NOTIFY_CONTINUE = 7; // its continue shopping button was pressed
int32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCreateNewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreLinkExistingProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StorePhonePaymentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StorePromoProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* msg, void* out);
