/*
 * Collects a page in one string, which write_to then puts into a file. Text goes in as it stands,
 * so whatever a user may have typed must pass through html() before it is given to printf or
 * append.
 */
#include "debug/profiler/html_page.h"

#include <cstdarg>

#include "env/streams/stream.h"
#include "util/markup.h"
#include "vm/debug_flags.h"

namespace tarv::profiler {

const char kStyleSheet[] =
    "<style type=\"text/css\">a:link    {  /* Applies to all unvisited links */  text-decoration:  none;  "
    "font-weight:      normal;  color:            blue;  } a:visited {  /* Applies to all visited links */  "
    "text-decoration:  none;  font-weight:      normal;  color:            blue;  } a:hover   {  /* Applies to links "
    "under the pointer */  text-decoration:  underline;  font-weight:      bold;  background-color: blue;  color:    "
    "        #fff;  } a:active  {  /* Applies to activated links */  text-decoration:  underline;  font-weight:      "
    "bold;  background-color: black;  color: white;  }</style>";

void HtmlPage::printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    text_.append(vformatted(format, arguments));
    va_end(arguments);
}

void HtmlPage::debug(const char* format, ...) {
    // Below level 5 the caller still evaluates the arguments; only the formatting is saved.
    if (trace_level() < 5) return;
    va_list arguments;
    va_start(arguments, format);
    text_.append("<pre>").append(vformatted(format, arguments)).append("</pre>");
    va_end(arguments);
}

bool HtmlPage::write_to(const std::string& path) const {
    StreamPtr stream = sopen(path, "w");
    if (!stream) return false;
    const bool written = swrite(text_.data(), text_.size(), *stream) == static_cast<int64_t>(text_.size());
    // The close comes first in the expression, so that the stream is closed after a short write
    // too; a failing close also makes the result false.
    return sclose(stream) == 0 && written;
}

std::string html(std::string_view text) {
    return html_escaped(text);
}

}  // namespace tarv::profiler
