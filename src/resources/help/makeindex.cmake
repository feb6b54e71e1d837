# Writes the help contents page from the titles of the topic pages in PAGES_DIR: the command
# and dialog pages each under their heading, in the order of their titles.
file(GLOB pages RELATIVE ${PAGES_DIR} ${PAGES_DIR}/dialog-*.html ${PAGES_DIR}/command-*.html ${PAGES_DIR}/topic-*.html)
set(dialogs "")
set(commands "")
foreach(page IN LISTS pages)
  file(READ ${PAGES_DIR}/${page} text)
  if(NOT text MATCHES "<title>([^<]*)</title>")
    message(FATAL_ERROR "help page ${page} has no title")
  endif()
  set(entry "${CMAKE_MATCH_1}\t${page}")
  if(page MATCHES "^dialog-")
    list(APPEND dialogs "${entry}")
  else()
    list(APPEND commands "${entry}")
  endif()
endforeach()
function(items out list)
  list(SORT list CASE INSENSITIVE)
  set(html "")
  foreach(entry IN LISTS list)
    string(REPLACE "\t" ";" parts "${entry}")
    list(GET parts 0 title)
    list(GET parts 1 page)
    string(APPEND html "<li><a href=\"${page}\">${title}</a></li>\n")
  endforeach()
  set(${out} "${html}" PARENT_SCOPE)
endfunction()
items(dialog_items "${dialogs}")
items(command_items "${commands}")
file(WRITE ${PAGES_DIR}/index.html "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Varlo DICOM Viewer Help</title>
<link rel=\"stylesheet\" href=\"help.css\">
</head>
<body>
<h1>Varlo DICOM Viewer Help</h1>
<p>Varlo DICOM Viewer opens, shows, edits and sends DICOM images and series. Each dialog's
Help button and F1 open the page of the dialog or command you are in; this page lists them all.</p>
<h2>Commands and tools</h2>
<ul>
${command_items}</ul>
<h2>Dialogs</h2>
<ul>
${dialog_items}</ul>
</body>
</html>
")
