# Writes the desktop entry and the session-bus service for the program where this install puts
# it. Each file names the program by its full path, so an install whose prefix isn't on PATH
# starts from its entry too, and quotes it as its own format quotes a command, so a prefix with
# blanks, quotes or dollar signs still names one program.
#
# Run by `cmake --install`; src/CMakeLists.txt sets first: MVI_PACKAGING_DIR (these files'
# folder), MVI_STAGE_DIR (where the written copies are kept), MVI_BINDIR and MVI_DATADIR (the
# install folders, relative to the prefix or absolute).

# A value as a key file writes it: a backslash doubled, and tabs and line ends as escapes. Both
# formats read a value's escapes before anything else.
function(mvi_key_file_value text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# What stands in a command's word unquoted in either format.
set(mvi_plain_word "^[A-Za-z0-9_./+,:@=-]+$")

# The program as a word of a desktop entry's Exec: in double quotes when it holds anything else,
# with ", `, $ and \ escaped by a backslash inside them, and "%" doubled, as it would otherwise
# start a field code.
function(mvi_desktop_exec_word path out)
  set(word "${path}")
  if(NOT word MATCHES "${mvi_plain_word}")
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "\"" "\\\"" word "${word}")
    string(REPLACE "`" "\\`" word "${word}")
    string(REPLACE "$" "\\$" word "${word}")
    set(word "\"${word}\"")
  endif()
  string(REPLACE "%" "%%" word "${word}")
  mvi_key_file_value("${word}" word)
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# The program as a session-bus service's Exec: the bus splits the line as a shell would, without
# expanding anything, so a word holding anything else goes in single quotes, each quote of its
# own written '\''.
function(mvi_service_exec_word path out)
  set(word "${path}")
  if(NOT word MATCHES "${mvi_plain_word}")
    string(REPLACE "'" "'\\''" word "${word}")
    set(word "'${word}'")
  endif()
  mvi_key_file_value("${word}" word)
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

function(mvi_installed_folder folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

mvi_installed_folder("${MVI_BINDIR}" bindir)
mvi_installed_folder("${MVI_DATADIR}" datadir)
set(program "${bindir}/mirvo-media")
mvi_desktop_exec_word("${program}" MVI_DESKTOP_PROGRAM)
# TryExec is a path, not a command: only the value's own escapes.
mvi_key_file_value("${program}" MVI_DESKTOP_TRYEXEC)
mvi_service_exec_word("${program}" MVI_SERVICE_PROGRAM)

# Each install writes its own copies, in a folder named after where it goes, so two installs from
# one build don't meet.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(stage "${MVI_STAGE_DIR}/${place}")
configure_file("${MVI_PACKAGING_DIR}/org.mirvo.MirvoMedia.desktop.in" "${stage}/org.mirvo.MirvoMedia.desktop" @ONLY)
configure_file("${MVI_PACKAGING_DIR}/org.mirvo.MirvoMedia.service.in" "${stage}/org.mirvo.MirvoMedia.service" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${stage}/org.mirvo.MirvoMedia.desktop")
file(INSTALL DESTINATION "${datadir}/dbus-1/services" TYPE FILE FILES "${stage}/org.mirvo.MirvoMedia.service")
