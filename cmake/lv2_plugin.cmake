# SPDX-License-Identifier: GPL-3.0-or-later
# The LV2 instrument, sonaquill.lv2: the engine, the instrument file, the
# morph's rules and the bounded file reader, built position-independent and
# free of Qt into one module, and its Turtle generated from the parameter
# table by make_turtle. The bundle is complete in the build folder (hosts
# find it with LV2_PATH=<build folder>) and installs under lib/lv2/.
pkg_check_modules(LV2 REQUIRED IMPORTED_TARGET lv2)

set(SONAQUILL_LV2_BUNDLE ${CMAKE_BINARY_DIR}/sonaquill.lv2)
add_library(sonaquill_lv2 MODULE plugin/lv2_instrument.cpp)
set_target_properties(sonaquill_lv2 PROPERTIES
  OUTPUT_NAME sonaquill
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${SONAQUILL_LV2_BUNDLE}
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(sonaquill_lv2 PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sonaquill_lv2 PRIVATE sonaquill_instrument PkgConfig::LV2)
# Every symbol resolved inside the module or its libraries: a host loads it with no surprise.
target_link_options(sonaquill_lv2 PRIVATE LINKER:--no-undefined)

# The instrument's own window: the program's window contents as an X11 UI, a
# module of its own so that the instrument itself stays free of Qt. It keeps
# its symbols to itself (the static libraries' too) and stays loaded once
# loaded: Qt's application object and threads live as long as the process.
add_library(sonaquill_lv2_ui MODULE plugin/lv2_window.cpp)
set_target_properties(sonaquill_lv2_ui PROPERTIES
  OUTPUT_NAME sonaquill_ui
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${SONAQUILL_LV2_BUNDLE}
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(sonaquill_lv2_ui PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sonaquill_lv2_ui PRIVATE sonaquill_core PkgConfig::LV2)
target_link_options(sonaquill_lv2_ui PRIVATE LINKER:--no-undefined LINKER:--exclude-libs,ALL LINKER:-z,nodelete
  LINKER:--as-needed)
add_dependencies(sonaquill_lv2_ui sonaquill_lv2_turtle)

# The compiler's version notes (.comment) are of no use in a module, as in the program.
foreach(module sonaquill_lv2 sonaquill_lv2_ui)
  add_custom_command(TARGET ${module} POST_BUILD COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${module}>)
endforeach()

# The example instruments become the bundle's presets.
add_executable(make_turtle plugin/make_turtle.cpp)
target_link_libraries(make_turtle PRIVATE sonaquill_instrument)
file(GLOB LV2_PRESET_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.sonaquill)
set(SONAQUILL_LV2_TURTLE ${SONAQUILL_LV2_BUNDLE}/manifest.ttl ${SONAQUILL_LV2_BUNDLE}/sonaquill.ttl
  ${SONAQUILL_LV2_BUNDLE}/presets.ttl)
add_custom_command(
  OUTPUT ${SONAQUILL_LV2_TURTLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SONAQUILL_LV2_BUNDLE}
  COMMAND make_turtle ${SONAQUILL_LV2_BUNDLE} ${LV2_PRESET_EXAMPLES}
  DEPENDS make_turtle ${LV2_PRESET_EXAMPLES}
  COMMENT "Describing the LV2 instrument from the parameter table and the examples")
add_custom_target(sonaquill_lv2_turtle ALL DEPENDS ${SONAQUILL_LV2_TURTLE})
add_dependencies(sonaquill_lv2 sonaquill_lv2_turtle)

install(TARGETS sonaquill_lv2 sonaquill_lv2_ui LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lv2/sonaquill.lv2)
install(FILES ${SONAQUILL_LV2_TURTLE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/lv2/sonaquill.lv2)

# The plugin in a host of our own (tests/lv2_host_test.cpp), on lilv.
if(BUILD_TESTING)
  pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
  # The window's tests need an X display (the test command's Xvfb).
  add_executable(lv2_host_tests tests/lv2_host_test.cpp tests/lv2_window_test.cpp)
  target_include_directories(lv2_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(lv2_host_tests PRIVATE SONAQUILL_LV2_BUNDLE="${SONAQUILL_LV2_BUNDLE}"
    SONAQUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QT_NO_KEYWORDS)  # the instrument has a member named slots
  target_link_libraries(lv2_host_tests PRIVATE sonaquill_core PkgConfig::LILV PkgConfig::LV2 Qt6::Widgets ${CMAKE_DL_LIBS}
    GTest::gtest GTest::gtest_main)
  add_dependencies(lv2_host_tests sonaquill_lv2 sonaquill_lv2_ui)
  # Its windows show on an X server of its own.
  add_test(NAME lv2_host COMMAND bash ${CMAKE_SOURCE_DIR}/tests/with_display.sh $<TARGET_FILE:lv2_host_tests>)
  # Another Qt plugin's application object, preloaded into a GTK host by tests/e2e/lv2_window.sh.
  add_library(foreign_qt_application MODULE tests/foreign_qt_application.cpp)
  set_target_properties(foreign_qt_application PROPERTIES PREFIX "")
  target_link_libraries(foreign_qt_application PRIVATE Qt6::Widgets)
endif()
