# The layer check: every #include points down the layers (tools/layers/rules.txt
# names which folder may not include from which, and the one exception), and
# the libraries' link graph has no cycle. The graph is written at the end of
# the configuration to layers-links.txt in the build folder, one line a
# library: "name: the libraries it links".

function(tl_layers_collect DIR OUT)
  get_property(targets DIRECTORY ${DIR} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${DIR} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tl_layers_collect(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${OUT} ${targets} PARENT_SCOPE)
endfunction()

function(tl_layers_write_links)
  tl_layers_collect(${CMAKE_SOURCE_DIR} targets)
  set(text "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      continue()
    endif()
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(usage ${t} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND libs ${usage})
    endif()
    # Names inside generator expressions ($<LINK_ONLY:x>, link groups) count.
    string(REGEX REPLACE "\\$<[A-Z_]+:" "" libs "${libs}")
    string(REPLACE ">" "" libs "${libs}")
    string(REPLACE "," ";" libs "${libs}")
    set(deps)
    foreach(l ${libs})
      if(TARGET ${l})
        get_target_property(real ${l} ALIASED_TARGET)
        if(real)
          set(l ${real})
        endif()
        list(APPEND deps ${l})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES deps)
    list(JOIN deps " " deps)
    string(APPEND text "${t}: ${deps}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layers-links.txt CONTENT "${text}" @ONLY)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tl_layers_write_links)

add_test(NAME layers
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/layers/check.py
                 --source ${CMAKE_SOURCE_DIR} --links ${CMAKE_BINARY_DIR}/layers-links.txt)
add_test(NAME layers.check_test
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/layers/check_test.py)
set_tests_properties(layers layers.check_test PROPERTIES LABELS layers TIMEOUT 60)
