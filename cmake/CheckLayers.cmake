# cmake -DROOT=<app folder> -P CheckLayers.cmake
# Fails when a file of a layer includes a header of a higher one. The layers,
# lowest first: core and framework, controls, callgraph and project, views,
# shell, the program (main.cpp). Test folders may include anything; nobody
# names a header through "..".
# Inside views/ each family of views has a folder of its own: a file of a
# family includes the kits (views/kits/), its own family and the layers
# below, never another family's header but for the pairs listed below. A kit
# (views/kits/<kit>/) serves the families: it includes its own headers, those
# of the kits before it in the kit order below and the layers below, never a
# family's. views/view_registry.* opens every view and may include any family.
set(rank_core 0)
set(rank_framework 0)
set(rank_controls 1)
set(rank_callgraph 2)
set(rank_project 2)
set(rank_views 3)
set(rank_shell 4)

# The kits, lowest first: the panes' interfaces to one another, reports,
# metrics, menus, dialogs, list rows, graph drawing.
set(kits panes reports metrics menus dialogs lists graph)

# A derived view's own header or source including the header of its base
# view class in another family.
set(family_allowed
  "views/file_relation/file_relation_view.h -> views/function_call_view/function_call_view.h" # file_relation_view derives from function_call_view
  "views/class_relation/class_relation_view.h -> views/file_relation/file_relation_view.h" # class_relation_view derives from file_relation_view
  "views/class_relation/class_relation_view.h -> views/file_relation/file_relation_view2.h" # class_relation_view2 derives from file_relation_view2
  "views/class_relation/class_relation_view3.h -> views/file_relation/file_relation_view3.h" # class_relation_view3 derives from file_relation_view3
  "views/class_relation/view.h -> views/file_relation/view.h" # the class relation graph's window derives from the file relation graph's
  "views/class_relation/view.h -> views/file_relation/pair_graph_pane.h" # the class pair graph pane derives from the file pair graph pane
  "views/file_relation/file_relation_view_partial.h -> views/partial_graphs/graphdialogs/partial_relation_view.h" # file_relation_view_partial derives from the partial relation view
  "views/class_relation/class_relation_view_partial.h -> views/partial_graphs/graphdialogs/partial_relation_view.h" # class_relation_view_partial derives from the partial relation view
)
cmake_policy(SET CMP0057 NEW)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(faults "")
foreach(rel ${files})
  if(rel MATCHES "(^|/)tests/")
    continue()
  endif()
  if(rel STREQUAL "main.cpp")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" top "${rel}")
  if(NOT DEFINED rank_${top})
    continue()
  endif()
  # Both include forms count, and a path from the checkout ("app/...") is the
  # same header as one from app/.
  file(STRINGS ${ROOT}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header "${line}")
    # "./" and doubled slashes name the same header through the include
    # path; an absolute path would name it past every rule.
    string(REGEX REPLACE "/+" "/" header "${header}")
    string(REGEX REPLACE "(^|/)(\\./)+" "\\1" header "${header}")
    if(header MATCHES "^/")
      list(APPEND faults "${rel} includes ${header}, an absolute path")
      continue()
    endif()
    string(REGEX REPLACE "^app/" "" header "${header}")
    # A path that climbs out of the including folder would pass both rules unseen.
    if(header MATCHES "(^|/)\\.\\./")
      list(APPEND faults "${rel} includes ${header}, a path through ..")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" inc_top "${header}")
    if(NOT DEFINED rank_${inc_top})
      continue()
    endif()
    if(rank_${inc_top} GREATER rank_${top})
      list(APPEND faults "${rel} includes ${header}, a higher layer")
    elseif(top STREQUAL "views" AND inc_top STREQUAL "views"
           AND rel MATCHES "^views/([^/]+)/")
      set(family "${CMAKE_MATCH_1}")
      set(kit "")
      if(rel MATCHES "^views/kits/([^/]+)/")
        set(kit "${CMAKE_MATCH_1}")
      endif()
      if(header MATCHES "^views/kits/([^/]+)/")
        set(inc_kit "${CMAKE_MATCH_1}")
        if(kit)
          list(FIND kits ${kit} kit_rank)
          list(FIND kits ${inc_kit} inc_rank)
          if(kit_rank LESS 0 OR inc_rank LESS 0)
            list(APPEND faults "${rel} includes ${header}, a kit missing from the kit order")
          elseif(inc_rank GREATER kit_rank)
            list(APPEND faults "${rel} includes ${header}, a later kit")
          endif()
        endif()
      elseif(header MATCHES "^views/([^/]+)/")
        set(inc_family "${CMAKE_MATCH_1}")
        set(pair "${rel} -> ${header}")
        if(kit)
          list(APPEND faults "${rel} includes ${header}, a view family")
        elseif(NOT inc_family STREQUAL family AND NOT pair IN_LIST family_allowed)
          list(APPEND faults "${rel} includes ${header}, another view family")
        endif()
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the layers of app/:\n${text}")
endif()
