# Every file the programs read goes through the regular-file reader (src/platform/regular_file.*):
# regular files only, opened without waiting, never more than a limit fit for the file. This check
# finds reads in src/ that bypass it. It runs at configure time (torvel_check_file_reads) and as a
# test, which also sees files changed since: cmake -DTORVEL_SOURCE_ROOT=<checkout> -P <this file>
cmake_policy(VERSION 3.25)

# Ways to read a file by its name without the reader (CMake regular expressions, one line each).
set(torvel_read_patterns
  "QFile[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({]"      # a QFile object: read with readRegularFile
  "QFile::(readAll|readLine)"
  "ifstream|[^io]fstream[ <]"                          # standard streams
  "fopen[ \t]*\\([^;]*\"r"                             # C streams opened for reading
  "[^A-Za-z_]open[ \t]*\\([^;]*O_RDONLY"               # POSIX descriptors
  # pictures by name: read them with LoadPictureFile
  "Q(Image|Pixmap|Icon|Movie)([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t]*[^c ][^;]*(path|Path|file|File|older|Dir|\\.(jpg|bmp|png))"
  "\\.load[ \t]*\\([^)][^;]*(path|Path|file|File|older|Dir|\\.(jpg|bmp|png))"
  "QImageReader[ \t]*[({][^&)]"                        # a picture reader on a name, not a buffer
  "QSettings"
  "zip_open[ \t]*\\("                                  # archives are opened from bytes in memory
)

# Files that read by name on purpose, each with its reason.
set(torvel_read_allowed
  "src/platform/regular_file.cpp"    # the reader itself
  "src/platform/serial_port.cpp"     # serial devices are opened as devices
  "src/scope/scope_workbook.cpp"     # reads back the in-memory workbook it has just written
)

function(torvel_check_file_reads root)
  file(GLOB_RECURSE torvel_sources RELATIVE ${root}
    ${root}/src/*.cpp ${root}/src/*.h)
  set(torvel_bypasses "")
  foreach(source IN LISTS torvel_sources)
    if(source IN_LIST torvel_read_allowed)
      continue()
    endif()
    # Read as lines; list separators and brackets in the code are masked so each line stays one item.
    file(READ ${root}/${source} whole)
    string(REPLACE ";" "<sc>" text "${whole}")
    string(REPLACE "[" "<lb>" text "${text}")
    string(REPLACE "]" "<rb>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      foreach(pattern IN LISTS torvel_read_patterns)
        if(line MATCHES "${pattern}")
          string(STRIP "${line}" shown)
          string(APPEND torvel_bypasses "\n  ${source}:${number}: ${shown}")
          break()
        endif()
      endforeach()
    endforeach()
    # Libraries that open a file by name themselves: a database and the files SQLite opens beside
    # it are looked at by the reader first, and the connection is given the name that was looked
    # at, in one place (openCheckedDatabase); a help file is handed over as an in-memory copy read
    # by it.
    if(whole MATCHES "setDatabaseName" AND NOT source STREQUAL "src/params/db_alias.cpp")
      string(APPEND torvel_bypasses "\n  ${source}: names a database without openCheckedDatabase")
    endif()
    if(whole MATCHES "chm_open" AND NOT whole MATCHES "memfd_create")
      string(APPEND torvel_bypasses "\n  ${source}: opens a help file by name")
    endif()
  endforeach()

  if(torvel_bypasses)
    message(FATAL_ERROR "Files read without the regular-file reader (src/platform/regular_file.h):"
                        "${torvel_bypasses}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  torvel_check_file_reads(${TORVEL_SOURCE_ROOT})
endif()
