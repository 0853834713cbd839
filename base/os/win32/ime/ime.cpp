#include "base/os/win32/ime/ime.h"

bool ImeFilterMsg(OsWndMsg*)
{
    return false;
}

int ImeTranslateMsg(const OsWndMsg*, OsMsg*)
{
    return 0;
}

int ImeTranslateTsfMsg(const OsWndMsg*, OsMsg*)
{
    return 0;
}

void ImeOnFocus(OsWndId, bool)
{
}

void ImeInit()
{
}

void ImeAttachWindow(OsWndId)
{
}

void ImeRestoreContext(OsWndId)
{
}
