// What the mission client asks of the account client when a game connection
// opens and closes. The account client keeps nothing per connection yet.
#pragma once

void AccountCliOnConnect();
void AccountCliReset();
