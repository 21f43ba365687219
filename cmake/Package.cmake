# What `cmake --install` puts in place for a host author: the client's headers and static
# libraries and a package configuration, so that a host needs only
#
#     find_package(TarnwickBulwark REQUIRED)
#     target_link_libraries(app PRIVATE TarnwickBulwark::client)
#
# Every installed library is named bulwark_<name> (libbulwark_client.a, libbulwark_platform_ui.a)
# so that none can clash with a library of the host's own.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BULWARK_INCLUDE_SUBDIR tarnwick-bulwark)
set(BULWARK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnwickBulwark)

# Target in the build, name in the package; the platform layer goes along because the client
# stands on it and a host may use its run time (vb::CInt, vb::Err) directly.
set(bulwark_installed
  platform_runtime    platform_runtime
  platform_kernel     platform_kernel
  platform_errorchain platform_errorchain
  platform_desktop    platform_desktop
  platform_ui         platform_ui
  platform_mail       platform_mail
  platform_automation platform_automation
  platform_data       platform_data
  interceptor         client
  interceptor_vb5     client_vb5
  reporter            reporter
  reporter_r2         reporter_r2)

set(bulwark_install_targets "")
while(bulwark_installed)
  list(POP_FRONT bulwark_installed target exported)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME bulwark_${exported})
  endif()
  target_include_directories(${target} INTERFACE
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${BULWARK_INCLUDE_SUBDIR}>)
  list(APPEND bulwark_install_targets ${target})
endwhile()

# Objects built with the sanitizers need their run-time libraries in the program that links
# them, so a sanitizer build's package says so itself.
if(BULWARK_SANITIZE)
  foreach(edition interceptor interceptor_vb5 reporter reporter_r2)
    target_link_options(${edition} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  endforeach()
endif()

install(TARGETS ${bulwark_install_targets}
        EXPORT TarnwickBulwarkTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${BULWARK_INCLUDE_SUBDIR})

# The headers keep their folders, so that #include "interceptor/instrumented.h" reads the same
# inside the suite and in a host.
foreach(folder platform/runtime platform/kernel platform/errorchain platform/desktop platform/ui platform/mail
               platform/automation platform/data interceptor reporter)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${BULWARK_INCLUDE_SUBDIR}/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT TarnwickBulwarkTargets
        NAMESPACE TarnwickBulwark::
        DESTINATION ${BULWARK_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnwickBulwarkConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TarnwickBulwarkConfig.cmake
                              INSTALL_DESTINATION ${BULWARK_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarnwickBulwarkConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TarnwickBulwarkConfig.cmake
              ${CMAKE_BINARY_DIR}/TarnwickBulwarkConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/TarnwickBulwarkHelpers.cmake
        DESTINATION ${BULWARK_PACKAGE_DIR})
