// The trade client's part of the disconnect reset. It keeps nothing per
// connection yet.
#pragma once

void TradeCliReset();
