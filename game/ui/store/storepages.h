// The store's pages that the window creates from its page table.
#pragma once

#include "engine/frame/frame.h"

int32_t StoreCheckoutProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCreateNewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreLinkExistingProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StorePhonePaymentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StorePromoProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* msg, void* out);
