# What an installation holds: the simulated host with the analysis server
# beside it (where the connection manager looks for it), the effect module
# Vistrel.qxe once its folder exists, and the shared libraries of the
# platform stand-ins that they load. Everything finds those libraries through
# a run path relative to itself.
include(GNUInstallDirs)

set(vistrel_installed_libraries "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

foreach(target lumora-host zentari_analysis_server)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${vistrel_installed_libraries}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET VistrelModule)
  set_target_properties(VistrelModule PROPERTIES INSTALL_RPATH "${vistrel_installed_libraries}")
  install(TARGETS VistrelModule LIBRARY DESTINATION plugins)
endif()

get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(folder ${folders})
  if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/platform/")
    continue()
  endif()
  vistrel_targets_below(${folder} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
  endforeach()
endforeach()

# The bundled shot, where the installed host looks for it.
if(TARGET bundled_shot)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/host/bundled-shot/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel/bundled-shot)
endif()
