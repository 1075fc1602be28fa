# Link dependencies of zyn_platform (the target exists when this file is included).
# libsecret: the per-user secret store (platform/os/secret.cpp) talks to the Secret Service.
# SDL2: the window, its input and message boxes (platform/window).
# libjpeg-turbo: JPEG pictures (tools/zyndata writes the default skins with its encoder).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ZYN_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ZYN_JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(zyn_platform PUBLIC PkgConfig::LIBSECRET PkgConfig::ZYN_SDL2 PkgConfig::ZYN_JPEG)
