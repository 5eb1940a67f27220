# The version resource of a shipped program (resources/version.rc.in): file
# and product version from the project's version, company, product and
# copyright from the maker's build settings, the program's own description
# and file name.
#
#   tavo_version_resource(TARGET FILE_NAME DESCRIPTION)
#   e.g. tavo_version_resource(tavoctl tavoctl.exe "Printer settings from the command line")
#
# DESCRIPTION is the body of a resource-script string: plain ASCII, or \x
# escapes of UTF-16 code units for other characters.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The body of a wide resource-script string for TEXT (UTF-8): ASCII as it is;
# a text with any other character as \x escapes of all its UTF-16 code units.
# windres reads the bytes of a UTF-8 string one by one whatever the code page
# pragma says, and rc.exe only with the right pragma: escapes read the same
# in both. Every character escaped, so no plain hex digit follows an escape.
function(tavo_rc_string out text)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c [[
import sys
text = sys.argv[1]
if all(32 <= ord(c) < 127 for c in text):
    print(text, end="")
else:
    units = text.encode("utf-16-le")
    print("".join("\\x%02X%02X" % (units[i + 1], units[i]) for i in range(0, len(units), 2)), end="")
]] "${text}"
    OUTPUT_VARIABLE escaped RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write '${text}' as a resource string")
  endif()
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

tavo_rc_string(TAVO_RC_MAKER "${TAVO_MAKER}")
tavo_rc_string(TAVO_RC_PRODUCT "${TAVO_PRODUCT}")
tavo_rc_string(TAVO_RC_COPYRIGHT "${TAVO_COPYRIGHT_TEXT}")

function(tavo_version_resource target file_name description)
  set(TAVO_VR_FILE_NAME "${file_name}")
  get_filename_component(TAVO_VR_INTERNAL_NAME "${file_name}" NAME_WE)
  set(TAVO_VR_DESCRIPTION "${description}")
  set(rc ${CMAKE_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
