# quor_ui: the window, the navigation frame, the screens and the window's dialogs.
add_library(quor_ui STATIC
  my_app/app_context.h
  my_app/page.h
  my_app/page.cpp
  my_app/navigator.cpp
  my_app/my_app.cpp
  my_app/widget_dialogs.cpp
  my_app/theme.cpp
  my_scaffold/icons.cpp
  my_scaffold/my_scaffold.cpp
  my_scaffold/side_bar.cpp
  pages/placeholder_page.cpp
)
target_include_directories(quor_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quor_ui PUBLIC quor_core Qt6::Widgets Qt6::Svg)
