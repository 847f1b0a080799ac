# SPDX-License-Identifier: GPL-3.0-or-later
# What the release gives can be checked without a desktop: the install tree,
# the package and its dependencies (and what lintian says of it), the icon PNG
# against its SVG, the metainfo, the command line and the build without tests;
# the LV2 instrument rendered by a real DAW, Ardour 7 headless on its Dummy backend.
add_test(NAME release_install_tree COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/install_tree.sh ${CMAKE_BINARY_DIR})
add_test(NAME release_debian_package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/debian_package.sh ${CMAKE_BINARY_DIR})
add_test(NAME release_icon_rendering COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/icon_rendering.sh)
add_test(NAME release_metainfo COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/metainfo.sh ${CMAKE_BINARY_DIR})
add_test(NAME release_command_line COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/command_line.sh $<TARGET_FILE:sonaquill>)
add_test(NAME release_examples_current COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/examples_current.sh $<TARGET_FILE:make_examples>)
add_test(NAME release_build_without_tests COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/build_without_tests.sh ${CMAKE_BINARY_DIR})
add_test(NAME release_lv2_bundle COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/lv2_bundle.sh ${CMAKE_BINARY_DIR})
add_test(NAME release_ardour_render COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/ardour_render.sh ${CMAKE_BINARY_DIR})
