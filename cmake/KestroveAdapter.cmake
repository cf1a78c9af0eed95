# kestrove_add_adapter(NAME SOURCES file... RGS script.rgs TYPELIB file... [MANIFEST file])
#
# Makes the network adapter module NAME.so the way Kestrove.so is made: a module without the
# "lib" prefix that exports only DllCanUnloadNow, DllGetClassObject, DllRegisterServer and
# DllUnregisterServer, built on the value library, the builder, the log and the record storage.
#
#   SOURCES   the adapter's class and module sources
#   RGS       its registration script: the bytes of k<NAME>RegistryScript / k<NAME>RegistryScriptSize
#   TYPELIB   the sources of its type library's description, which define
#             `const TypeLibDesc& TypeLibraryToGenerate()`; a native generator turns it into the
#             bytes of k<NAME>TypeLib / k<NAME>TypeLibSize at build time
#   MANIFEST  optional manifest: k<NAME>Manifest / k<NAME>ManifestSize
#
# The module's objects are also the OBJECT library NAMEObjects, for tests that call the class
# in-process. The module registers these bytes as its resources when it is loaded.
set(_KESTROVE_ADAPTER_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kestrove_add_adapter name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "RGS;MANIFEST" "SOURCES;TYPELIB")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES OR NOT arg_RGS OR NOT arg_TYPELIB)
    message(FATAL_ERROR "kestrove_add_adapter(${name}): give SOURCES, RGS and TYPELIB (and nothing else but MANIFEST)")
  endif()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}-generated)
  cmake_path(ABSOLUTE_PATH arg_RGS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})

  add_executable(${name}TypeLibGen ${arg_TYPELIB})
  target_link_libraries(${name}TypeLibGen PRIVATE Kestrove::typelibgen Kestrove::host_interfaces)
  set(typelib ${generated}/${name}.tlb.json)
  add_custom_command(
    OUTPUT ${typelib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${name}TypeLibGen --resource ${typelib}
    DEPENDS ${name}TypeLibGen
    COMMENT "Writing ${name}'s type library"
    VERBATIM)

  set(files "k${name}RegistryScript=${arg_RGS}|k${name}TypeLib=${typelib}")
  set(inputs ${arg_RGS} ${typelib})
  if(arg_MANIFEST)
    cmake_path(ABSOLUTE_PATH arg_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND files "|k${name}Manifest=${arg_MANIFEST}")
    list(APPEND inputs ${arg_MANIFEST})
  endif()
  set(resources ${generated}/${name}Resources.cpp)
  add_custom_command(
    OUTPUT ${resources}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${resources} "-DFILES=${files}" -P ${_KESTROVE_ADAPTER_DIR}/EmbedFile.cmake
    DEPENDS ${inputs} ${_KESTROVE_ADAPTER_DIR}/EmbedFile.cmake
    COMMENT "Embedding ${name}'s resources"
    VERBATIM)

  set(libs Kestrove::component_base Kestrove::xml Kestrove::host Kestrove::logging Kestrove::ola
           Kestrove::host_interfaces Kestrove::Varnel Kestrove::VARiruvoror Kestrove::com Kestrove::platform)
  add_library(${name}Objects OBJECT ${arg_SOURCES} ${resources})
  set_target_properties(${name}Objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name}Objects PUBLIC ${libs})

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}Objects>)
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE ${libs})
  set(map ${_KESTROVE_ADAPTER_DIR}/KestroveAdapter.map)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
