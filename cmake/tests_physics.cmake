# A second copy of the physics determinism tests (tumbling boxes, the scripted car drive, the
# drive round the banked ring world) whose physics, track geometry, deterministic maths, demo
# car and test worlds are compiled at -O0. They must give the
# same golden hashes as the optimised test program, so no optimisation level changes the bits
# of the simulation. Only these few sources are rebuilt; everything else comes from zyn.
if(TARGET test_physics)
  file(GLOB physics_o0_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/physics/*.cpp)
  set(track_o0_srcs)
  foreach(f IN ITEMS bodyworld cellgrid curves section surface)
    list(APPEND track_o0_srcs ${CMAKE_SOURCE_DIR}/src/track/${f}.cpp)
  endforeach()
  add_executable(test_physics_o0
    ${CMAKE_SOURCE_DIR}/tests/physics/determinism_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/physics/box_helper.cpp
    ${CMAKE_SOURCE_DIR}/tests/physics/cardeterminism_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/physics/car_helper.cpp
    ${CMAKE_SOURCE_DIR}/tools/zyndata/democar.cpp
    ${CMAKE_SOURCE_DIR}/tools/zyndata/setup_file.cpp
    ${CMAKE_SOURCE_DIR}/tests/physics/trackdeterminism_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/physics/trackworld_helper.cpp
    ${CMAKE_SOURCE_DIR}/tools/zyndata/world_file.cpp
    ${physics_o0_srcs}
    ${track_o0_srcs}
    ${CMAKE_SOURCE_DIR}/src/core/fixed.cpp
    ${CMAKE_SOURCE_DIR}/src/core/matrix3.cpp
    ${CMAKE_SOURCE_DIR}/src/core/detmath.cpp)
  # Given after the build type's flags, so this -O0 is the one that counts.
  target_compile_options(test_physics_o0 PRIVATE -O0)
  target_compile_definitions(test_physics_o0 PRIVATE
    ZYN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZYN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_include_directories(test_physics_o0 PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
  ${CMAKE_SOURCE_DIR}/tools)
  # The other writers (placed objects, models) come from zyntools at their usual level.
  target_link_libraries(test_physics_o0 PRIVATE zyntools zyn GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_physics_o0
    TEST_PREFIX "O0."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS unit TIMEOUT 300)
endif()
