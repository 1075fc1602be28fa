/*
 * Holds the storage for the GL entry points and fills it at run time. The list macro is expanded
 * once to define null pointers and again to look up each address through SDL. LoadGlFunctions must
 * run with a GL context current before any other GL call, HasGlExtension included, since until
 * then the pointers are null.
 */
#include "platform/gfx/gl_funcs.h"

#include <cstring>

#include <SDL2/SDL.h>

#define ZYN_GL_DEFINE(type, name) type z##name = nullptr;
ZYN_GL_FUNCTIONS(ZYN_GL_DEFINE)
#undef ZYN_GL_DEFINE

bool LoadGlFunctions(std::string* missing)
{
    bool ok = true;
#define ZYN_GL_LOAD(type, name)                                                                    \
    z##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                \
    if (!z##name) {                                                                                \
        ok = false;                                                                                \
        if (missing) {                                                                             \
            *missing += #name;                                                                     \
            *missing += ' ';                                                                       \
        }                                                                                          \
    }
    // A missing name does not stop the loop, so one run reports every absent entry point. Names
    // are appended with a space after each, and the caller's string is not cleared first.
    ZYN_GL_FUNCTIONS(ZYN_GL_LOAD)
#undef ZYN_GL_LOAD
    return ok;
}

// The core profile has no single extension string, so the names are fetched one by one by index.
// The whole name is compared, so a name that is only the start of a longer one does not match.
bool HasGlExtension(const char* name)
{
    GLint count = 0;
    zglGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* e = reinterpret_cast<const char*>(zglGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}
