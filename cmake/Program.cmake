# The program's own folders form one library; the executable is only its entry point.
file(GLOB_RECURSE ORV_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp
  ${CMAKE_SOURCE_DIR}/state/*.cpp
  ${CMAKE_SOURCE_DIR}/capture/*.cpp
  ${CMAKE_SOURCE_DIR}/display/*.cpp
  ${CMAKE_SOURCE_DIR}/actions/*.cpp)
list(REMOVE_ITEM ORV_PROGRAM_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp)

add_library(orv_program STATIC ${ORV_PROGRAM_SOURCES})
target_include_directories(orv_program PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(orv_program PUBLIC orv_platform orv_settings orv_fltk orv_opencv JPEG::JPEG)

add_executable(orvanta ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(orvanta PRIVATE orv_program)
# The program starts the repair program, which lies beside it in the build tree.
add_dependencies(orvanta orvanta_repair)
