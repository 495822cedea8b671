# quor_ui: the window, the navigation frame, the screens and the window's dialogs.
# Each screen lives in its own folder under pages/ (parts of a screen in subfolders of it); its files
# are picked up here.
file(GLOB QUOR_PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/pages/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/pages/*/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/*/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/pages/*/*/*.h)

add_library(quor_ui STATIC
  my_app/app_context.h
  my_app/page.h
  my_app/page.cpp
  my_app/navigator.cpp
  my_app/my_app.cpp
  my_app/widget_dialogs.cpp
  my_app/theme.cpp
  my_scaffold/database_dialog.cpp
  my_scaffold/icons.cpp
  my_scaffold/my_scaffold.cpp
  my_scaffold/side_bar.cpp
  ${QUOR_PAGE_SOURCES}
)
target_include_directories(quor_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quor_ui PUBLIC quor_core Qt6::Widgets Qt6::Svg)
# Voice memos play through Qt Multimedia; no header of quor_ui exposes it.
target_link_libraries(quor_ui PRIVATE Qt6::Multimedia)

# The hosts of the help page (https://<host>/<language path>); set them when building for a
# release, e.g. cmake -DQUOR_HELP_HOST=www.example.com -DQUOR_HELP_HOST_CN=www.example.cn
set(QUOR_HELP_HOST "www.quor.example" CACHE STRING "Host of the help page (English and German)")
set(QUOR_HELP_HOST_CN "cn.quor.example" CACHE STRING "Host of the Chinese help page")
target_compile_definitions(quor_ui PRIVATE QUOR_HELP_HOST="${QUOR_HELP_HOST}" QUOR_HELP_HOST_CN="${QUOR_HELP_HOST_CN}")
