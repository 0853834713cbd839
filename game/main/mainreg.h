// The installer's registry store over the per-user registry file of the
// platform layer; start-up installs it (InSetRegStore).
#pragma once

struct InRegStore;

const InRegStore* MainGetRegStore();
