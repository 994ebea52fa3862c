// The XML report (-infoxml): each ROM's entry as an Entry element with one
// Section element per section and one element per field, named after the
// field's label; the values escaped where they are written.
#pragma once

#include <ostream>

// Fills every report hook with the XML preset. Called once by the batch
// set-up, before the first file.
void use_xml_format();

// The root element around the entries: its start before the first entry,
// its end at the finish of the run.
void write_xml_report_begin(std::ostream& report);
void write_xml_report_end(std::ostream& report);
