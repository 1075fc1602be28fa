# Link dependencies of zyn_platform.
# libsecret: the per-user secret store (platform/os/secret.cpp) talks to the Secret Service.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(zyn_platform PUBLIC PkgConfig::LIBSECRET)
