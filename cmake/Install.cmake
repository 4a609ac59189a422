# What `cmake --install` puts under its prefix. The folders are fixed, because the command finds the libraries in ../lib
# and the server its tools in ../bin; so the installed tree can be moved as a whole.

set(table_libraries sql tablelib dictionary utils platform)

install(TARGETS keldb keldb-schema dbrev dbcheck DESTINATION bin)
install(TARGETS keldb_shared keldb_client DESTINATION lib)
install(DIRECTORY include/keldb DESTINATION include)
foreach(library ${table_libraries})
  install(TARGETS keldb_${library} DESTINATION lib)
  install(DIRECTORY src/${library} DESTINATION include/keldb/tables FILES_MATCHING PATTERN "*.h")
endforeach()

function(keldb_pkgconfig name description flags libraries)
  set(file ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [[
prefix=${pcfiledir}/../..

Name: @name@
Description: @description@
Version: @PROJECT_VERSION@
Cflags: -I${prefix}/include @flags@
Libs: -L${prefix}/lib -Wl,-rpath,${prefix}/lib @libraries@
]])
  install(FILES ${file} DESTINATION lib/pkgconfig)
endfunction()

list(TRANSFORM table_libraries PREPEND -lkeldb_)
list(JOIN table_libraries " " table_libraries)
keldb_pkgconfig(keldb "The keldb server, inside your own process" "" -lkeldb)
keldb_pkgconfig(keldbcli "The keldb client library, for a running `keldb serve`" "" -lkeldbcli)
keldb_pkgconfig(keldb-tables "keldb's table library and SQL, for C++20" [[-I${prefix}/include/keldb/tables]]
                "${table_libraries} -ltinyxml -lz -pthread")
