# Shared helpers for the folders' CMakeLists.

# bulwark_library(NAME [DEPS ...]): one library from every .cpp of the calling folder.
function(bulwark_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first sources are still to come links as an empty interface.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  # Installed, the headers sit under the package's include folder (see cmake/Package.cmake).
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# bulwark_splash_bitmap(TARGET): puts the splash window's bulwark.bmp beside the executable,
# where the splash reads it from the program's folder.
function(bulwark_splash_bitmap target)
  add_dependencies(${target} splash_bitmap)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/pictures/bulwark.bmp
            $<TARGET_FILE_DIR:${target}>/bulwark.bmp
    VERBATIM)
endfunction()

# bulwark_program(TARGET [CONSOLE]): makes an executable one of the programs scripts/run can
# build and start by name. CONSOLE marks a program that needs no display. The list is written to
# programs.txt in the build folder, one "name<TAB>console|window<TAB>path" line per program.
function(bulwark_program target)
  cmake_parse_arguments(ARG "CONSOLE" "" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bulwark_program(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bulwark_program(${target}): no such target")
  endif()
  set(kind window)
  if(ARG_CONSOLE)
    set(kind console)
  else()
    bulwark_splash_bitmap(${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY BULWARK_PROGRAMS "${target}\t${kind}\t$<TARGET_FILE:${target}>")
endfunction()

# bulwark_pictures(TARGET PICTURE...): drawings of toolkit/pictures as resources of the target,
# each read as ":/pictures/NAME" (SVG, shown through Qt's SVG image plugin).
function(bulwark_pictures target)
  set(files "")
  foreach(picture IN LISTS ARGN)
    list(APPEND files ${PROJECT_SOURCE_DIR}/toolkit/pictures/${picture})
  endforeach()
  qt_add_resources(${target} "${target}_pictures" PREFIX "/pictures"
                   BASE ${PROJECT_SOURCE_DIR}/toolkit/pictures FILES ${files})
endfunction()

# Writes the list of programs that bulwark_program registered; called once, at the end of the
# top-level CMakeLists.
function(bulwark_write_program_list)
  get_property(programs GLOBAL PROPERTY BULWARK_PROGRAMS)
  list(SORT programs)
  list(JOIN programs "\n" content)
  if(content)
    string(APPEND content "\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${content}")
endfunction()

# bulwark_tests(NAME [DEPS ...]): one test program from every *_test.cpp of the calling folder,
# its tests discovered one by one for CTest.
function(bulwark_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props "")
  if(ARG_LABELS)
    set(props PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TarnwickBulwarkHelpers.cmake)

# bulwark_split_sources(MARKER SHARED_VAR EDITION_VAR): the calling folder's .cpp files, split
# into those that mention MARKER (compiled once per edition of a library built twice) and the
# rest (compiled once for both, as an object library).
function(bulwark_split_sources marker shared_var edition_var)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(shared "")
  set(edition "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} marked REGEX "${marker}")
    if(marked)
      list(APPEND edition ${source})
    else()
      list(APPEND shared ${source})
    endif()
  endforeach()
  set(${shared_var} ${shared} PARENT_SCOPE)
  set(${edition_var} ${edition} PARENT_SCOPE)
endfunction()
