# Link dependencies of src/sound (target zyn_sound exists when this file is included).
# music: libogg splits the Ogg pages and packets, libvorbis synthesises the decoded frames.
pkg_check_modules(ZYN_OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(ZYN_VORBIS REQUIRED IMPORTED_TARGET vorbis)
target_link_libraries(zyn_sound PUBLIC PkgConfig::ZYN_VORBIS PkgConfig::ZYN_OGG)
