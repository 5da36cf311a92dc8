# The Windows installer: its logic as a library (shared with the Windows
# tests), its texts as a resource object linked into every program that shows
# them, and the program itself.
add_library(installer_texts OBJECT app/texts.rc)

# zlib inflates compressed Flash movies for the preview; linked in statically,
# like the runtime, so that the program still imports system DLLs only.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED GLOBAL)  # the tests build a second copy of the installer library

add_library(installer_core STATIC
  app/flash_upgrade.cpp
  app/install_run.cpp
  app/installer_form.cpp
  app/message_box.cpp
  app/message_filter.cpp
  app/picture.cpp
  app/report.cpp
  app/startup.cpp
  app/texts.cpp
  package/extraction.cpp
  package/pk_stuff.cpp
  package/saver_data_file.cpp
  preview/flash_panel.cpp
  preview/flash_player.cpp
  system/file_stream.cpp
  system/file_utils.cpp
  system/flash_check.cpp
  system/numbered_folder.cpp
  system/ole_automation.cpp
  system/screen_saver.cpp
  system/system_library.cpp
  system/uninstall.cpp
)
target_link_libraries(installer_core PUBLIC scr_options pkformat swfheader ZLIB::ZLIB advapi32 shell32)

# "install" is reserved as a target name; the program is still install.exe.
add_executable(installer WIN32 app/main.cpp app/lean_runtime.cpp app/installer.rc)
set_target_properties(installer PROPERTIES OUTPUT_NAME install)
target_link_libraries(installer PRIVATE installer_core installer_texts)
