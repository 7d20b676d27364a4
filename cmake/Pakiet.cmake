# Lays out Reduz.app/Contents the way the application expects to find itself:
# Info.plist, MacOS/Reduz (the executable, placed there by main/), Resources/ with
# the scripts and Resources/tresci/ with the text tables and the help file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(REDUZ_PLIST "${REDUZ_APP}/Contents/Info.plist")
set(PLIST_ARGS --id "${REDUZ_BUNDLE_ID}" --wersja "${REDUZ_WERSJA}" --build "${REDUZ_BUILD}")
set(PLIST_DEPS "${CMAKE_SOURCE_DIR}/scripts/plist.py")
if(REDUZ_SMAK)
  list(APPEND PLIST_ARGS --smak "${REDUZ_SMAK}")
  list(APPEND PLIST_DEPS "${REDUZ_SMAK}")
endif()
if(REDUZ_WEB_HOST)
  list(APPEND PLIST_ARGS --web-host "${REDUZ_WEB_HOST}")
endif()

add_custom_command(OUTPUT "${REDUZ_PLIST}"
  COMMAND ${Python3_EXECUTABLE} -B "${CMAKE_SOURCE_DIR}/scripts/plist.py" ${PLIST_ARGS} --wyjscie "${REDUZ_PLIST}"
  DEPENDS ${PLIST_DEPS}
  COMMENT "Writing Info.plist"
  VERBATIM)

add_custom_target(pakiet ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${REDUZ_APP}/Contents/Resources/tresci"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/resources" "${REDUZ_APP}/Contents/Resources"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/main/tresci" "${REDUZ_APP}/Contents/Resources/tresci"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${REDUZ_APP}/Contents/Resources/__pycache__"
  DEPENDS "${REDUZ_PLIST}" Reduz
  COMMENT "Laying out Reduz.app"
  VERBATIM)

# The demo certificate authority, only in a build that names one; a build
# folder reused from such a build loses it again.
if(REDUZ_DEMO_CA)
  add_custom_command(TARGET pakiet POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "${REDUZ_DEMO_CA}" "${REDUZ_APP}/Contents/Resources/demo-ca.pem"
    VERBATIM)
  target_compile_definitions(reduz_main PRIVATE REDUZ_DEMO_CA=1)
else()
  add_custom_command(TARGET pakiet POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f "${REDUZ_APP}/Contents/Resources/demo-ca.pem"
    VERBATIM)
endif()
