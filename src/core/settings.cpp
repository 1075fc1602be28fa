/*
 * Holds the one settings record, all zero until something fills it.
 */
#include "core/settings.h"

ConfigSettings Cfg;
