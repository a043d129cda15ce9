# The page table: which export folder kivo_desk embeds, how that folder is produced, and the
# generation step that turns a folder into a table library.

set(KIVO_API_BASE "https://api.kivo.invalid" CACHE STRING
    "Base address of the maker's API service (scheme and host, optionally a path)")
# Checked here so a bad value fails the configure step instead of the running program; the
# character set also keeps it safe inside a compile definition.
if(NOT KIVO_API_BASE MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR "KIVO_API_BASE must be an http(s) address without query, got '${KIVO_API_BASE}'")
endif()

set(KIVO_PAGES_DIR "" CACHE PATH
    "Export folder embedded into kivo_desk; empty: frontend/out (built here) when frontend/ exists, else the fixture site")
set(KIVO_FIXTURE_SITE_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/site)

# Every file below a folder, re-globbed when the folder's listing changes.
function(kivo_site_files out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Builds frontend/out from the front end's sources. A failing front-end build fails the whole
# build: nothing falls back to another folder. Sets out_stamp to the step's output.
function(kivo_frontend_export out_stamp)
  set(frontend ${PROJECT_SOURCE_DIR}/frontend)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${frontend}/*)
  set(sources "")
  foreach(file ${all})
    file(RELATIVE_PATH relative ${frontend} ${file})
    if(NOT relative MATCHES "^(node_modules|out|\\.[^/]*)/")
      list(APPEND sources ${file})
    endif()
  endforeach()
  find_program(KIVO_NPM npm REQUIRED)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/frontend_export.stamp)
  add_custom_command(OUTPUT ${stamp}
    BYPRODUCTS ${frontend}/out/index.html
    COMMAND ${CMAKE_COMMAND} -E env KIVO_API_BASE=${KIVO_API_BASE} ${KIVO_NPM} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${frontend}
    DEPENDS ${sources}
    COMMENT "Building the front end's static export"
    VERBATIM)
  set(${out_stamp} ${stamp} PARENT_SCOPE)
endfunction()

# kivo_page_table(target SITE dir [DEPENDS file...]): a library defining
# kivo::embedded_page_table() from the folder, regenerated when a DEPENDS file changes.
function(kivo_page_table target)
  cmake_parse_arguments(ARG "" "SITE" "DEPENDS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND kivo_embed_pages ${ARG_SITE} ${source}
    DEPENDS kivo_embed_pages ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_SITE} as ${target}"
    VERBATIM)
  kivo_add_library(${target} SOURCES ${source} LIBS kivo_pages)
endfunction()

# kivo_page_table_fixture: always the fixture site (tests, test builds of kivo_desk).
# kivo_page_table: the folder kivo_desk embeds.
function(kivo_page_tables)
  kivo_site_files(fixture_files ${KIVO_FIXTURE_SITE_DIR})
  kivo_page_table(kivo_page_table_fixture SITE ${KIVO_FIXTURE_SITE_DIR} DEPENDS ${fixture_files})
  if(KIVO_PAGES_DIR)
    kivo_site_files(site_files ${KIVO_PAGES_DIR})
    kivo_page_table(kivo_page_table SITE ${KIVO_PAGES_DIR} DEPENDS ${site_files})
  elseif(EXISTS ${PROJECT_SOURCE_DIR}/frontend)
    kivo_frontend_export(stamp)
    kivo_page_table(kivo_page_table SITE ${PROJECT_SOURCE_DIR}/frontend/out DEPENDS ${stamp})
  else()
    add_library(kivo_page_table ALIAS kivo_page_table_fixture)
  endif()
endfunction()
