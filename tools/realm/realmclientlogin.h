// The client side of a realm log-in for tools and benchmarks that need the
// network client's character list: starts the network client against an
// in-process log-in server and logs in with a fresh portal token.
#pragma once

#include "tools/realm/realmaccounts.h"

#include <string>

struct EventContext;

// Starts the network client on the log-in server's port (127.0.0.1), then
// logs in to the account with a token of the portal user; steps the
// current event context (which must be `context`) until the log-in result
// arrives or waitMs pass. Sets its own handler of EVENT_MESSAGE. True when
// the log-in succeeded.
bool RealmClientLogIn(CRealmAccounts* accounts, unsigned authPort, const std::u16string& user,
                      const std::u16string& password, const std::u16string& account,
                      EventContext* context, unsigned waitMs);
