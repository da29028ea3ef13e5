# Writes the page, or another file of markup, without its comments or the
# indentation of its lines, which a browser never needs. Run as a script:
#   cmake -DSOURCE=index.html -P web_html.cmake OUTPUT

file(READ ${SOURCE} page)
string(FIND "${page}" "<!--" begin)
while(begin GREATER -1)
  string(SUBSTRING "${page}" ${begin} -1 rest)
  string(FIND "${rest}" "-->" length)
  math(EXPR end "${begin} + ${length} + 3")
  string(SUBSTRING "${page}" 0 ${begin} before)
  string(SUBSTRING "${page}" ${end} -1 after)
  string(REGEX REPLACE "^\n" "" after "${after}")
  set(page "${before}${after}")
  string(FIND "${page}" "<!--" begin)
endwhile()
string(REGEX REPLACE "\n +" "\n" page "${page}")
file(WRITE ${CMAKE_ARGV4} "${page}")
