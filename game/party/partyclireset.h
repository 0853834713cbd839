// The party client's part of the disconnect reset: every party, battle entry
// and listing goes, with the requests, flags and formation lists; the own
// listing id and the search marks stay.
#pragma once

void PartyCliReset();
