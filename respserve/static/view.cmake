# respserve's web view: its own script and style, and the charting library
# that draws its plots (uPlot, at the version package-lock.json pins),
# installed by npm into the build tree when the tree is configured and made
# part of the program (view_assets.cpp), so that an installed respserve needs
# no files beside it and the pages need no network. node_modules is never in
# the source tree.
find_program(RESPDB_NPM npm)
if(NOT RESPDB_NPM)
  message(FATAL_ERROR "respserve's web view needs npm (Debian package npm, with nodejs) to install its charting library")
endif()
set(view_source ${CMAKE_CURRENT_LIST_DIR})
set(view_modules ${CMAKE_BINARY_DIR}/view-modules)
file(SHA256 ${view_source}/package-lock.json view_lock_hash)
set(view_stamp ${view_modules}/installed.sha256)
set(view_installed "")
if(EXISTS ${view_stamp})
  file(READ ${view_stamp} view_installed)
endif()
if(NOT view_installed STREQUAL view_lock_hash OR NOT EXISTS ${view_modules}/node_modules/uplot/dist/uPlot.iife.min.js)
  message(STATUS "Installing the web view's charting library with npm into ${view_modules}")
  file(MAKE_DIRECTORY ${view_modules})
  file(COPY ${view_source}/package.json ${view_source}/package-lock.json DESTINATION ${view_modules})
  execute_process(COMMAND ${RESPDB_NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${view_modules} RESULT_VARIABLE view_npm_status)
  if(NOT view_npm_status EQUAL 0)
    message(FATAL_ERROR "npm ci in ${view_modules} failed (${view_npm_status}): the web view's charting library is missing")
  endif()
  file(WRITE ${view_stamp} ${view_lock_hash})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${view_source}/package-lock.json)

set(view_assets
  "view.js|text/javascript|${view_source}/view.js"
  "view.css|text/css|${view_source}/view.css"
  "uPlot.iife.min.js|text/javascript|${view_modules}/node_modules/uplot/dist/uPlot.iife.min.js"
  "uPlot.min.css|text/css|${view_modules}/node_modules/uplot/dist/uPlot.min.css"
  "uPlot.LICENSE|text/plain|${view_modules}/node_modules/uplot/LICENSE")
set(view_asset_files "")
foreach(asset IN LISTS view_assets)
  string(REGEX REPLACE "^.*\\|" "" path "${asset}")
  list(APPEND view_asset_files ${path})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/view_assets.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/view_assets.cpp "-DASSETS=${view_assets}"
          -P ${view_source}/embed.cmake
  DEPENDS ${view_source}/embed.cmake ${view_asset_files}
  COMMENT "Embedding the web view's scripts and styles"
  VERBATIM)
