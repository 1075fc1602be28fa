/*
 * Defines the one shared settings table; its pointers start out empty.
 */
#include "screens/menusettings.h"

MenuSettingsTable MenuSettings;
