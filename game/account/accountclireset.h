// What the mission client asks of the account client when a game connection
// opens and closes: a closed connection empties the account features.
#pragma once

void AccountCliOnConnect();
void AccountCliReset();
