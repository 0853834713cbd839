// The trade client's part of the disconnect reset: both offers are emptied,
// and the flags and the pending request are cleared.
#pragma once

void TradeCliReset();
