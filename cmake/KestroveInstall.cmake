# The SDK: the in-tree targets under the names an adapter's project sees through
# find_package(Kestrove) (Kestrove::ola, ...), and what `cmake --install` puts under a prefix:
#   bin/                              kestrove, kestrove-company
#   ${libdir}/                        the shared platform, COM runtime and host libraries, and the
#                                     static libraries an adapter links
#   ${libdir}/kestrove/               the modules the command registers (Kestrove.so, Pellmark.so)
#   ${libdir}/cmake/Kestrove/         the package configuration, its version, the exported targets
#                                     and kestrove_add_adapter
#   include/kestrove/                 the headers, included from there as in the tree
#                                     (#include "ola/OLAString.h")
#   share/man/man1/, share/bash-completion/completions/
#                                     the command's manual page and bash completion
include(CMakePackageConfigHelpers)

# Package name of each exported target: Kestrove::<name>.
set(KESTROVE_SDK_TARGETS kplatform kcom ola xml logging host host_interfaces component_base Varnel VARiruvoror
                         typelibgen)
set_target_properties(kplatform PROPERTIES EXPORT_NAME platform)
set_target_properties(kcom PROPERTIES EXPORT_NAME com)
# The static archives carry the project's name once installed beside other packages' libraries.
foreach(target ola xml logging host component_base typelibgen)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kestrove-${target})
endforeach()
foreach(target IN LISTS KESTROVE_SDK_TARGETS)
  get_target_property(exportName ${target} EXPORT_NAME)
  if(NOT exportName)
    set(exportName ${target})
  endif()
  add_library(Kestrove::${exportName} ALIAS ${target})
endforeach()

# Installed programs and libraries find the libraries beside them, wherever the prefix is. The
# build tree has the same shape (bin/, lib/, lib/kestrove/), so they carry the same relative path
# there too: a build path rewritten at install time would be padded with empty entries, and an
# empty entry makes the loader search the working folder for every library, a slower start and
# a library planted there loaded in place of the system's.
file(RELATIVE_PATH binToLib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(kestrove kestrove-company PROPERTIES INSTALL_RPATH "$ORIGIN/${binToLib}")
set_target_properties(kcom Varnel VARiruvoror PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(Kestrove Pellmark PROPERTIES INSTALL_RPATH "$ORIGIN/..")
# Only where the build tree has the install's shape (a libdir of "lib", as build/lib is), and not
# in a sanitizer or fuzz build, which is never installed and whose binaries need the build path
# to clang's shared sanitizer runtime (cmake/Sanitizers.cmake).
if(binToLib STREQUAL "../lib" AND NOT (KESTROVE_SANITIZE OR KESTROVE_FUZZERS))
  set_target_properties(kestrove kestrove-company kcom Varnel VARiruvoror Kestrove Pellmark
                        PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()

install(TARGETS ${KESTROVE_SDK_TARGETS}
  EXPORT KestroveTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrove
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrove)
install(TARGETS Kestrove Pellmark LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kestrove)
install(TARGETS kestrove kestrove-company RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The command's manual page, rendered from its own --help and --version at build time, so it
# says what the command says.
find_program(HELP2MAN help2man REQUIRED)
set(manPage ${CMAKE_BINARY_DIR}/share/man/man1/kestrove.1)
add_custom_command(
  OUTPUT ${manPage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${CMAKE_PROJECT_DESCRIPTION} --output=${manPage}
          $<TARGET_FILE:kestrove>
  DEPENDS kestrove
  COMMENT "Writing the kestrove manual page"
  VERBATIM)
add_custom_target(kestrove-manual ALL DEPENDS ${manPage})
install(FILES ${manPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/kestrove.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrove)

# Headers: the platform (value types, C runtime, COM runtime), the value library, the builder,
# the log and the adapters' shared base; the host's interfaces and the record storage come with
# their targets' header sets.
set(includeDir ${CMAKE_INSTALL_INCLUDEDIR}/kestrove)
foreach(folder platform platform/com ola xml logging)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${headers} DESTINATION ${includeDir}/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/component/CNAComponent_Base.h DESTINATION ${includeDir}/component)

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrove)
install(EXPORT KestroveTargets NAMESPACE Kestrove:: DESTINATION ${packageDir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestroveConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KestroveConfig.cmake INSTALL_DESTINATION ${packageDir})
# An adapter asks for the SDK's interface level; every later release still serves it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestroveConfigVersion.cmake COMPATIBILITY AnyNewerVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestroveConfig.cmake ${PROJECT_BINARY_DIR}/KestroveConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KestroveAdapter.cmake ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KestroveAdapter.map
        DESTINATION ${packageDir})

# `cpack -G DEB` in a build folder: a Debian package of the same install, under /usr, depending
# on the Debian libraries the programs and libraries link (read from them by dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME kestrove)
set(CPACK_PACKAGE_VENDOR "Kestrove")
set(CPACK_PACKAGE_CONTACT "Kestrove developers <kestrove@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Recon Funding sync request adapter, its host tools and its SDK")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own shared libraries are found in the package, not among the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
include(CPack)
