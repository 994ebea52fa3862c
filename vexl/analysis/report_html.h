// The HTML report (-infohtml): each ROM's entry as a table of four
// columns, its values escaped.
#pragma once

#include <ostream>

// Fills the report hooks with the HTML preset; the entry hooks stay as they
// are. Called once by the batch set-up, before the first file.
void use_html_format();

// The heading the HTML log file "vexllog.htm" begins with.
void write_html_log_heading(std::ostream& log);
