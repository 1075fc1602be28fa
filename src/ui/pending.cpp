// Stand-ins for services of the interface toolkit that are not built yet. Each does only the
// least that lets its callers run; the issue that builds the service replaces it here. The
// message list's queue lives in core/messages and the language table in ui/language.
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/language.h"
#include "ui/messagedraw.h"
#include "ui/text.h"
#include "ui/textlist.h"
#include "ui/uisettings.h"

void SetBlinkPhase(int) {}
