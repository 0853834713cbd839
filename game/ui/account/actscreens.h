// The account screens under their screen names: account creation, the
// account editor, the concise-text offer and the re-authentication dialog.
#pragma once

// Registers the account screens' procedures under their names (also done
// once before the program's main function runs).
void ActRegisterScreens();
