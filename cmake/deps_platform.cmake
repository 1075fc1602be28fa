# Link dependencies of src/platform (target zyn_platform exists when this file is included).
# window: SDL2 for the window, its input and message boxes.
# libjpeg-turbo: JPEG pictures (tools/zyndata writes the default skins with its encoder).
pkg_check_modules(ZYN_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ZYN_JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(zyn_platform PUBLIC PkgConfig::ZYN_SDL2 PkgConfig::ZYN_JPEG)
