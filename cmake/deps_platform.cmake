# Link dependencies of src/platform (target zyn_platform exists when this file is included).
# gfx and window: SDL2 for the window, its input and message boxes and the GL context; GL
# entry points are fetched through SDL.
# image: libjpeg-turbo for JPEG decode (and the encoder tools/zyndata writes skins with),
# libsquish for DXT1/DXT3 encode and decode.
# window: libX11 to ask the X server where the window really is (window managers frame it).
# os: libsecret for the per-user secret store (platform/os/secret.cpp).
# font: fontconfig lists the installed faces of a script, FreeType renders their characters.
pkg_check_modules(ZYN_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ZYN_X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(ZYN_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(Freetype REQUIRED)
pkg_check_modules(ZYN_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Debian's libsquish.pc has an empty prefix (it names /include and /lib), so the library and
# header are looked up directly.
find_path(ZYN_SQUISH_INCLUDE squish.h REQUIRED)
find_library(ZYN_SQUISH_LIBRARY squish REQUIRED)
target_include_directories(zyn_platform PUBLIC ${ZYN_SQUISH_INCLUDE})
target_link_libraries(zyn_platform PUBLIC
  PkgConfig::ZYN_SDL2 PkgConfig::ZYN_X11 PkgConfig::ZYN_JPEG PkgConfig::LIBSECRET ${ZYN_SQUISH_LIBRARY} OpenGL::OpenGL
  Freetype::Freetype PkgConfig::ZYN_FONTCONFIG)
